import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ANIMATION_RELEASE_GRACE_MS, AnimationHolds } from "./animation";

describe("AnimationHolds", () => {
  let told: boolean[];
  let holds: AnimationHolds;
  beforeEach(() => {
    vi.useFakeTimers();
    told = [];
    holds = new AnimationHolds((animating) => told.push(animating));
  });
  afterEach(() => vi.useRealTimers());

  it("tells the first start and, after the grace, the end of the last one", () => {
    const first = holds.hold();
    const second = holds.hold();
    expect(told).toEqual([true]);
    first();
    first(); // a second release of the same hold must not end the other one
    vi.advanceTimersByTime(ANIMATION_RELEASE_GRACE_MS * 2);
    expect(told).toEqual([true]);
    second();
    vi.advanceTimersByTime(ANIMATION_RELEASE_GRACE_MS - 1);
    expect(told).toEqual([true]);
    vi.advanceTimersByTime(1);
    expect(told).toEqual([true, false]);
  });

  it("does not switch off for a pass that restarts within the grace, and on again for a later one", () => {
    holds.hold()();
    vi.advanceTimersByTime(ANIMATION_RELEASE_GRACE_MS / 2);
    const restarted = holds.hold();
    vi.advanceTimersByTime(ANIMATION_RELEASE_GRACE_MS * 2);
    expect(told).toEqual([true]);
    restarted();
    vi.advanceTimersByTime(ANIMATION_RELEASE_GRACE_MS);
    holds.hold();
    expect(told).toEqual([true, false, true]);
  });
});
