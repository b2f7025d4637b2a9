import { describe, expect, it } from "vitest";
import { CURSOR_BLINK_REST_MS, restCursorBlink, type BlinkClock } from "./cursorBlinkRest";

function fakeClock() {
  let now = 0;
  const timers = new Map<number, { at: number; fn: () => void }>();
  let next = 1;
  const clock: BlinkClock = {
    now: () => now,
    setTimeout: (fn, ms) => {
      timers.set(next, { at: now + ms, fn });
      return next++;
    },
    clearTimeout: (handle) => timers.delete(handle as number),
  };
  const advance = (ms: number) => {
    const end = now + ms;
    for (;;) {
      const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      timers.delete(due[0]);
      now = due[1].at;
      due[1].fn();
    }
    now = end;
  };
  return { clock, advance, pending: () => timers.size };
}

describe("restCursorBlink", () => {
  it("blinks while in use and rests once quiet; activity only moves the time stamp", () => {
    const { clock, advance, pending } = fakeClock();
    const terminal = { options: { cursorBlink: false } };
    const rest = restCursorBlink(terminal, true, clock);
    expect(terminal.options.cursorBlink).toBe(true);

    advance(CURSOR_BLINK_REST_MS - 1);
    for (let i = 0; i < 100; i += 1) rest.wake();
    expect(pending()).toBe(1);
    advance(CURSOR_BLINK_REST_MS - 1);
    expect(terminal.options.cursorBlink).toBe(true);
    advance(1);
    expect(terminal.options.cursorBlink).toBe(false);
    expect(pending()).toBe(0);

    rest.wake();
    expect(terminal.options.cursorBlink).toBe(true);
    rest.dispose();
    advance(CURSOR_BLINK_REST_MS * 2);
    expect(terminal.options.cursorBlink).toBe(true);
  });

  it("never blinks when the setting is off, and follows the setting when it changes", () => {
    const { clock, advance, pending } = fakeClock();
    const terminal = { options: { cursorBlink: true } };
    const rest = restCursorBlink(terminal, false, clock);
    rest.wake();
    expect(terminal.options.cursorBlink).toBe(false);
    expect(pending()).toBe(0);

    rest.setWanted(true);
    expect(terminal.options.cursorBlink).toBe(true);
    rest.setWanted(false);
    expect(terminal.options.cursorBlink).toBe(false);
    advance(CURSOR_BLINK_REST_MS * 2);
    expect(terminal.options.cursorBlink).toBe(false);
  });
});
