// The PTY sessions of this window as its panes see them: which shells it has started (so that a
// pane mounted again restores its snapshot instead of starting a second shell), which spawns are
// still on their way, whose output has ended and how many panes listen to each. Page memory
// only: a reload spawns again.
const spawned = new Set<number>();
// Told when a session is closed, so whatever was kept for it can go.
const forgottenListeners = new Set<(ptyId: number) => void>();

export function isPtySpawned(ptyId: number): boolean {
  return spawned.has(ptyId);
}

export function markPtySpawned(ptyId: number): void {
  spawned.add(ptyId);
}

export function forgetPtySpawned(ptyId: number): void {
  spawned.delete(ptyId);
  for (const listener of forgottenListeners) listener(ptyId);
}

export function clearSpawnedPtys(): void {
  const ids = [...spawned];
  spawned.clear();
  for (const ptyId of ids) for (const listener of forgottenListeners) listener(ptyId);
}

/** Calls `listener` with each PTY id whose session is closed; answers the function that stops it. */
export function onPtyForgotten(listener: (ptyId: number) => void): () => void {
  forgottenListeners.add(listener);
  return () => forgottenListeners.delete(listener);
}

// Spawns still waiting for the host's answer, so that a pane mounted again meanwhile (a
// rearranged workspace, React's second mount in development) waits for it instead of starting a
// second shell under the same id, which would replace the first.
const pendingSpawns = new Map<number, Promise<boolean>>();
// Sessions whose output has ended: nothing more to keep moving.
const exited = new Set<number>();
// How many mounted panes listen to each session right now.
const attachedPanes = new Map<number, number>();

/** The outcome (true: started) of a spawn of `ptyId` still on its way, if there is one. */
export function pendingPtySpawn(ptyId: number): Promise<boolean> | undefined {
  return pendingSpawns.get(ptyId);
}

/** Holds `outcome` as the pending spawn of `ptyId` until it settles. */
export function trackPtySpawn(ptyId: number, outcome: Promise<boolean>): void {
  pendingSpawns.set(ptyId, outcome);
  void outcome.finally(() => {
    if (pendingSpawns.get(ptyId) === outcome) pendingSpawns.delete(ptyId);
  });
}

export function markPtyExited(ptyId: number): void {
  exited.add(ptyId);
}

export function hasPtyExited(ptyId: number): boolean {
  return exited.has(ptyId);
}

/** A pane starts listening to `ptyId` (`change` 1) or stops (-1). */
export function countAttachedPane(ptyId: number, change: 1 | -1): void {
  const count = (attachedPanes.get(ptyId) ?? 0) + change;
  if (count > 0) attachedPanes.set(ptyId, count);
  else attachedPanes.delete(ptyId);
}

export function hasAttachedPane(ptyId: number): boolean {
  return attachedPanes.has(ptyId);
}
