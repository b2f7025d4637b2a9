import { describe, expect, it } from "vitest";
import { watchMainThreadStalls } from "./mainThreadStalls";

/** A clock and one interval timer that fire only when the test says so. */
function fakeTimer(start: number) {
  let now = start;
  let tick: (() => void) | null = null;
  const warnings: unknown[] = [];
  const stop = watchMainThreadStalls({
    now: () => now,
    setInterval: (callback) => ((tick = callback), 1),
    clearInterval: () => (tick = null),
    context: () => ({ activeTabId: "t1" }),
    logWarn: (_scope, _message, payload) => void warnings.push(payload),
  });
  return {
    /** The thread is free: the timer fires after `ms`. */
    fireAt(at: number) {
      now = at;
      tick?.();
    },
    warnings,
    stop,
    running: () => tick !== null,
  };
}

describe("main-thread stall watchdog", () => {
  it("stays quiet while the timer fires on time or slightly late", () => {
    const timer = fakeTimer(0);
    for (const at of [1000, 2000, 3400, 4400]) timer.fireAt(at);
    expect(timer.warnings).toEqual([]);
  });

  it.each([
    // A 3 s block that starts right after a firing delays the next one to 3 s after it.
    [1000, 4000, 2000],
    // The same block that starts just before the next firing was due.
    [1000, 4999, 2999],
    [1000, 3499, null],
    [1000, 3500, 1500],
  ])("last firing at %i, next at %i: lag %s", (previous, late, lag) => {
    const timer = fakeTimer(0);
    timer.fireAt(previous);
    timer.fireAt(late);
    timer.fireAt(late + 1000);
    expect(timer.warnings).toEqual(lag === null ? [] : [{ lagMs: lag, activeTabId: "t1" }]);
  });

  it("stops its timer", () => {
    const timer = fakeTimer(0);
    timer.stop();
    expect(timer.running()).toBe(false);
  });
});
