// The PTY ids whose shell this window has started, so that a pane mounted again restores its
// snapshot instead of starting a second shell. Page memory only: a reload spawns again.
const spawned = new Set<number>();

export function isPtySpawned(ptyId: number): boolean {
  return spawned.has(ptyId);
}

export function markPtySpawned(ptyId: number): void {
  spawned.add(ptyId);
}

export function forgetPtySpawned(ptyId: number): void {
  spawned.delete(ptyId);
}

export function clearSpawnedPtys(): void {
  spawned.clear();
}
