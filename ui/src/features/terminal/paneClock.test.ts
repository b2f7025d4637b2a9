import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPaneClock } from "./paneClock";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("pane clock", () => {
  it("runs frames and timers until disposed, then nothing pending or later", () => {
    const clock = createPaneClock();
    const ran: string[] = [];
    clock.frame(() => ran.push("frame"));
    clock.timer(() => ran.push("timer"), 100);
    const cancelled = clock.timer(() => ran.push("cancelled"), 100);
    clock.clearTimer(cancelled);
    vi.advanceTimersToNextFrame();
    expect(ran).toEqual(["frame"]);
    vi.advanceTimersByTime(100);
    expect(ran).toEqual(["frame", "timer"]);

    clock.frame(() => ran.push("pending frame"));
    clock.timer(() => ran.push("pending timer"), 10);
    clock.dispose();
    clock.frame(() => ran.push("late frame"));
    clock.timer(() => ran.push("late timer"), 10);
    vi.advanceTimersByTime(1000);
    expect(ran).toEqual(["frame", "timer"]);
  });
});
