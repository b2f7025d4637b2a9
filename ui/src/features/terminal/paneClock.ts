// The animation frames and timers of one pane: none of them runs once the pane is gone, and all of
// them are cancelled together when it goes.

export type TimerId = ReturnType<typeof setTimeout>;

export interface PaneClock {
  /** Runs `fn` on the next animation frame, unless the pane is gone by then. */
  frame(fn: () => void): number;
  cancelFrame(id: number): void;
  /** Runs `fn` after `ms`, unless the pane is gone by then. */
  timer(fn: () => void, ms: number): TimerId;
  clearTimer(id: TimerId | null): void;
  /** Cancels everything pending; nothing requested later runs either. */
  dispose(): void;
}

export function createPaneClock(): PaneClock {
  const frames = new Set<number>();
  const timers = new Set<TimerId>();
  let disposed = false;
  return {
    frame(fn) {
      const id = requestAnimationFrame(() => {
        frames.delete(id);
        if (!disposed) fn();
      });
      frames.add(id);
      return id;
    },
    cancelFrame(id) {
      cancelAnimationFrame(id);
      frames.delete(id);
    },
    timer(fn, ms) {
      const id = setTimeout(() => {
        timers.delete(id);
        if (!disposed) fn();
      }, ms);
      timers.add(id);
      return id;
    },
    clearTimer(id) {
      if (id === null) return;
      clearTimeout(id);
      timers.delete(id);
    },
    dispose() {
      disposed = true;
      for (const id of timers) clearTimeout(id);
      for (const id of frames) cancelAnimationFrame(id);
      timers.clear();
      frames.clear();
    },
  };
}
