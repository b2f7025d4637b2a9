import { describe, expect, it } from "vitest";
import { watchMainThreadStalls } from "./mainThreadStalls";

/** A clock and one interval timer that fire only when the test says so. */
function fakeTimer(start: number) {
  let now = start;
  let tick: (() => void) | null = null;
  let activity: (() => void) | null = null;
  const warnings: unknown[] = [];
  const stop = watchMainThreadStalls({
    now: () => now,
    setInterval: (callback) => ((tick = callback), 1),
    clearInterval: () => (tick = null),
    onActivity: (listener) => ((activity = listener), () => (activity = null)),
    context: () => ({ activeTabId: "t1" }),
    logWarn: (_scope, _message, payload) => void warnings.push(payload),
  });
  return {
    /** The thread is free: the timer fires after `ms`. */
    fireAt(at: number) {
      now = at;
      tick?.();
    },
    /** Input or a host event arrives at `at`. */
    activityAt(at: number) {
      now = at;
      activity?.();
    },
    warnings,
    stop,
    running: () => tick !== null,
    listening: () => activity !== null,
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

  it("stops its timer and its activity listener", () => {
    const timer = fakeTimer(0);
    timer.stop();
    expect([timer.running(), timer.listening()]).toEqual([false, false]);
  });

  it("sleeps after a quiet spell and measures afresh from the activity that wakes it", () => {
    const timer = fakeTimer(0);
    timer.activityAt(4500);
    for (let at = 1000; at <= 14000; at += 1000) timer.fireAt(at);
    expect(timer.running()).toBe(true);
    timer.fireAt(15000);
    expect(timer.running()).toBe(false);
    // Asleep for a minute: the first firing after the wake is on time, not a minute late.
    timer.activityAt(75000);
    expect(timer.running()).toBe(true);
    timer.fireAt(76000);
    expect(timer.warnings).toEqual([]);
    // A block after the wake is still reported.
    timer.fireAt(80000);
    expect(timer.warnings).toEqual([{ lagMs: 3000, activeTabId: "t1" }]);
  });

  it("reports a block that outlasts the quiet spell before it sleeps", () => {
    const timer = fakeTimer(0);
    timer.fireAt(1000);
    timer.fireAt(14000);
    expect(timer.warnings).toEqual([{ lagMs: 12000, activeTabId: "t1" }]);
    expect(timer.running()).toBe(false);
  });
});
