import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FitScheduler, LATE_FIT_DELAY_MS, RESIZE_DELAY_MS, SPLIT_RESIZE_DELAY_MS } from "./fitScheduler";
import { createPaneClock } from "./paneClock";

function harness(split: boolean) {
  const attempts: boolean[] = [];
  const state = { split, hasSize: true };
  const fits = new FitScheduler({
    clock: createPaneClock(),
    attempt: (focusAfter) => attempts.push(focusAfter),
    hasSize: () => state.hasSize,
    splitShown: () => state.split,
  });
  return { fits, attempts, state };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("fit scheduling", () => {
  // Attempts made so far: at once, after one frame, after two frames, after the late delay.
  it.each([
    ["one tab", false, "initial open", [1, 1, 2, 3]],
    ["one tab", false, "resize observer", [1, 1, 2, 3]],
    ["split", true, "visible focus", [1, 2, 2, 2]],
    ["split", true, "resize observer", [0, 1, 1, 1]],
    ["split", true, "layout sync:panel", [0, 1, 1, 1]],
    ["split", true, "window visible render", [0, 1, 1, 1]],
  ])("%s, %s: attempts %j", (_layout, split, reason, expected) => {
    const h = harness(split);
    const counts: number[] = [];
    h.fits.schedule(reason, false);
    counts.push(h.attempts.length);
    vi.advanceTimersToNextFrame();
    counts.push(h.attempts.length);
    vi.advanceTimersToNextFrame();
    counts.push(h.attempts.length);
    vi.advanceTimersByTime(LATE_FIT_DELAY_MS);
    counts.push(h.attempts.length);
    expect(counts).toEqual(expected);
  });

  it("a new request replaces the attempts still pending", () => {
    const h = harness(false);
    h.fits.schedule("initial open", false);
    h.fits.schedule("visible focus", true);
    vi.advanceTimersByTime(1000);
    expect(h.attempts).toEqual([false, true, true, true]);
  });

  it("fits to a new observed size once the changes pause, longer in a split layout", () => {
    const h = harness(false);
    h.fits.resized(100, 50);
    vi.advanceTimersByTime(RESIZE_DELAY_MS - 1);
    h.fits.resized(0, 50); // no size: ignored
    h.fits.resized(120, 50); // restarts the wait
    vi.advanceTimersByTime(RESIZE_DELAY_MS - 1);
    expect(h.attempts).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(h.attempts).toEqual([false]);

    h.fits.resized(120, 50); // the same size again: nothing to do
    vi.advanceTimersByTime(1000);
    const settled = h.attempts.length;
    h.state.split = true;
    h.fits.resized(130, 50);
    vi.advanceTimersByTime(SPLIT_RESIZE_DELAY_MS - 1);
    expect(h.attempts).toHaveLength(settled);
    vi.advanceTimersByTime(1 + 1000);
    expect(h.attempts).toHaveLength(settled + 1); // after one frame: the split layout settles first

    h.state.hasSize = false; // the element went away meanwhile
    h.fits.resized(140, 50);
    vi.advanceTimersByTime(1000);
    expect(h.attempts).toHaveLength(settled + 1);
  });
});
