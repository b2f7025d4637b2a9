// The PTY ids whose shell this window has started, so that a pane mounted again restores its
// snapshot instead of starting a second shell. Page memory only: a reload spawns again.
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
