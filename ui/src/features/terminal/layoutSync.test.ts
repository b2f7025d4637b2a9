import { afterEach, describe, expect, it, vi } from "vitest";
import { requestTerminalLayoutSync, subscribeTerminalLayoutSync, TERMINAL_LAYOUT_SYNC_EVENT } from "./layoutSync";

afterEach(() => vi.useRealTimers());

describe("terminal layout sync", () => {
  it("is raised on the next frame with its reason, and stops after unsubscribing", () => {
    vi.useFakeTimers();
    const reasons: string[] = [];
    const stop = subscribeTerminalLayoutSync((reason) => reasons.push(reason));
    requestTerminalLayoutSync("split layout resize");
    expect(reasons).toEqual([]);
    vi.advanceTimersToNextFrame();
    window.dispatchEvent(new CustomEvent(TERMINAL_LAYOUT_SYNC_EVENT));
    expect(reasons).toEqual(["split layout resize", "layout sync"]);
    stop();
    requestTerminalLayoutSync("again");
    vi.advanceTimersToNextFrame();
    expect(reasons).toHaveLength(2);
  });
});
