import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ANIMATION_RELEASE_GRACE_MS, AnimationHold, AnimationHolds, compositingMode, windowComposites } from "./animation";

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

  it("lets watchers hear an end before the host, and a start after it", () => {
    const heard: string[] = [];
    const ordered = new AnimationHolds((animating) => heard.push(`host ${animating}`));
    const stop = ordered.watch((animating) => heard.push(`watcher ${animating}`));
    const release = ordered.hold();
    release();
    vi.advanceTimersByTime(ANIMATION_RELEASE_GRACE_MS);
    expect(heard).toEqual(["host true", "watcher true", "watcher false", "host false"]);
    stop();
    ordered.hold();
    expect(heard).toHaveLength(5);
  });
});

describe("the window's compositing", () => {
  afterEach(() => {
    delete window.__MARROWLARK_COMPOSITING__;
    vi.useRealTimers();
  });

  it.each([
    [undefined, "always"],
    ["always", "always"],
    ["while-animating", "while-animating"],
    ["never", "never"],
    ["sometimes", "always"],
  ])("the host's word %s is taken as %s", (told, mode) => {
    window.__MARROWLARK_COMPOSITING__ = told;
    expect(compositingMode()).toBe(mode);
  });

  it("composites while an animation holds a window that composites only then", () => {
    vi.useFakeTimers();
    window.__MARROWLARK_COMPOSITING__ = "while-animating";
    expect(windowComposites()).toBe(false);
    const hold = new AnimationHold();
    hold.set(true);
    expect(windowComposites()).toBe(true);
    expect(windowComposites("never")).toBe(false);
    hold.set(false);
    vi.advanceTimersByTime(ANIMATION_RELEASE_GRACE_MS);
    expect(windowComposites()).toBe(false);
    expect(windowComposites("always")).toBe(true);
  });
});
