// A blinking cursor redraws the terminal twice a second, which is nearly all an idle window
// costs. Like GTK's text widgets, the cursor blinks while the terminal is in use and rests,
// shown steadily, once nothing has been typed, written or focused for a while.

/** Quiet time after which the cursor stops blinking (GTK's own blink timeout). */
export const CURSOR_BLINK_REST_MS = 10_000;

export interface BlinkingTerminal {
  options: { cursorBlink?: boolean };
}

export interface BlinkClock {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realClock: BlinkClock = {
  now: () => performance.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface CursorBlinkRest {
  /** Activity (a key, output, focus): blink again when the setting asks for it. */
  wake(): void;
  /** The setting changed. */
  setWanted(wanted: boolean): void;
  dispose(): void;
}

export function restCursorBlink(terminal: BlinkingTerminal, wanted: boolean, clock: BlinkClock = realClock): CursorBlinkRest {
  let lastActive = clock.now();
  let timer: unknown = null;
  let disposed = false;

  const arm = (ms: number) => {
    timer = clock.setTimeout(() => {
      timer = null;
      const quiet = clock.now() - lastActive;
      if (quiet >= CURSOR_BLINK_REST_MS) terminal.options.cursorBlink = false;
      else arm(CURSOR_BLINK_REST_MS - quiet);
    }, ms);
  };

  const wake = () => {
    if (disposed) return;
    lastActive = clock.now();
    if (!wanted) return;
    // One timer at a time: a flood of output only moves the time stamp.
    if (terminal.options.cursorBlink !== true) terminal.options.cursorBlink = true;
    if (timer === null) arm(CURSOR_BLINK_REST_MS);
  };

  const stop = () => {
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
  };

  terminal.options.cursorBlink = wanted;
  wake();
  return {
    wake,
    setWanted(next) {
      wanted = next;
      if (!next) {
        stop();
        if (terminal.options.cursorBlink !== false) terminal.options.cursorBlink = false;
      }
      wake();
    },
    dispose() {
      disposed = true;
      stop();
    },
  };
}
