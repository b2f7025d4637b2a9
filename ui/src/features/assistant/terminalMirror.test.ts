import { useIdleDetectionStore } from "../../stores/idleDetectionStore";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MIRROR_MIN_LINES, MIRROR_POLL_MS, mirroredTabOf, startTerminalMirror, useTerminalMirror } from "./terminalMirror";

const answer = {
  activeTabId: "t1",
  ptyId: 3,
  tabTitle: "",
  shell: null,
  lastInput: "ls",
  lastInputAt: 10,
  lastOutputAt: 30,
  capturedAt: 20,
  recentOutput: "$ ls\na\n",
  idleDetectionEnabled: true,
};

afterEach(() => {
  vi.useRealTimers();
  useTerminalMirror.setState({ tab: null });
});

describe("the mirrored tab", () => {
  it("takes the answer's tab, with the fallbacks for a blank title and shell", () => {
    expect(mirroredTabOf(answer)).toEqual({
      tabId: "t1",
      ptyId: 3,
      title: "Terminal",
      shell: "default",
      plainTextTail: "$ ls\na\n",
      lastInput: "ls",
      lastInputAt: 10,
      lastOutputAt: 30,
      lastUpdatedAt: 30,
      idleDetectionEnabled: true,
    });
  });

  it.each([
    ["no active tab", { ...answer, activeTabId: null }],
    ["a display tab", { ...answer, ptyId: null }],
    ["no answer", null],
  ])("is empty for %s", (_name, value) => {
    expect(mirroredTabOf(value)).toBeNull();
  });

  it("polls with at least 400 lines, empties on failure and drops answers after the stop", async () => {
    vi.useFakeTimers();
    const asked: number[] = [];
    let next: () => Promise<unknown> = async () => answer;
    const stop = startTerminalMirror((maxLines) => {
      asked.push(maxLines);
      return next();
    }, 120);
    await vi.advanceTimersByTimeAsync(0);
    expect(useTerminalMirror.getState().tab?.tabId).toBe("t1");
    expect(useIdleDetectionStore.getState().tabSettings).toEqual({ t1: { idleDetectionEnabled: true } });

    next = () => Promise.reject(new Error("Timed out"));
    await vi.advanceTimersByTimeAsync(MIRROR_POLL_MS);
    expect(useTerminalMirror.getState().tab).toBeNull();
    expect(useIdleDetectionStore.getState().tabSettings).toEqual({});

    let release: (value: unknown) => void = () => {};
    next = () => new Promise((resolve) => (release = resolve));
    await vi.advanceTimersByTimeAsync(MIRROR_POLL_MS);
    stop();
    release(answer);
    await vi.advanceTimersByTimeAsync(MIRROR_POLL_MS * 3);
    expect(useTerminalMirror.getState().tab).toBeNull();
    expect(asked).toEqual([MIRROR_MIN_LINES, MIRROR_MIN_LINES, MIRROR_MIN_LINES]);
  });
});
