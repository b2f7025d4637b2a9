import { describe, expect, it, vi } from "vitest";
import { answerMainWindowRequest, sourcesWithoutStores, type MainWindowBridgeSources } from "./mainWindowBridge";

const request = (kind: string, payload: unknown) => ({ requestId: "r", sourceWindowLabel: "assistant", kind, payload });

function sourcesWithTab(): MainWindowBridgeSources {
  return {
    ...sourcesWithoutStores,
    activeTab: () => ({ id: "tab-1", title: "build", shell: "bash", ptyId: 3 }),
    terminalText: () => ({ lastInput: "make", lastInputAt: 1_000, lastOutputAt: 2_000 }),
    recentTextByLines: (_tabId, maxLines) => `last ${maxLines} lines`,
    idleDetectionEnabled: () => true,
    setTabIdleDetectionEnabled: vi.fn(),
    writeToTab: vi.fn(() => Promise.resolve()),
    switchProfile: vi.fn(() => Promise.resolve(true)),
    now: () => 5_000,
  };
}

describe("main window answers", () => {
  it("describes the active tab, keys in their fixed order", async () => {
    const context = await answerMainWindowRequest(request("assistant:get-terminal-context", { maxLines: 400 }), sourcesWithTab());
    expect(Object.entries(context as object)).toEqual([
      ["activeTabId", "tab-1"],
      ["ptyId", 3],
      ["tabTitle", "build"],
      ["shell", "bash"],
      ["lastInput", "make"],
      ["lastInputAt", 1_000],
      ["lastOutputAt", 2_000],
      ["capturedAt", 5_000],
      ["recentOutput", "last 400 lines"],
      ["idleDetectionEnabled", true],
    ]);
  });

  it("answers an empty context when no tab is active", async () => {
    const sources = { ...sourcesWithoutStores, now: () => 7 };
    await expect(answerMainWindowRequest(request("assistant:get-terminal-context", { maxLines: 10 }), sources)).resolves.toEqual({
      activeTabId: null,
      ptyId: null,
      tabTitle: null,
      shell: null,
      lastInput: "",
      lastInputAt: 0,
      lastOutputAt: 0,
      capturedAt: 7,
      recentOutput: "",
      idleDetectionEnabled: false,
    });
  });

  it.each([
    [true, "ls -la\r"],
    [false, "ls -la"],
  ])("writes a command into the active tab (sendEnter %s)", async (sendEnter, written) => {
    const sources = sourcesWithTab();
    await expect(answerMainWindowRequest(request("assistant:write-command", { command: "ls -la", sendEnter }), sources)).resolves.toEqual({ ok: true });
    expect(sources.writeToTab).toHaveBeenCalledWith("tab-1", written);
  });

  it("switches idle detection and profiles through their stores", async () => {
    const sources = sourcesWithTab();
    await expect(answerMainWindowRequest(request("assistant:set-idle-detection", { tabId: "tab-9", enabled: false }), sources)).resolves.toEqual({ ok: true });
    expect(sources.setTabIdleDetectionEnabled).toHaveBeenCalledWith("tab-9", false);
    await expect(answerMainWindowRequest(request("profiles:switch", { profile: "work" }), sources)).resolves.toEqual({ changed: true });
    expect(sources.switchProfile).toHaveBeenCalledWith("work");
  });

  it.each([
    ["a command with no tab open", "assistant:write-command", { command: "ls", sendEnter: true }, "Open or focus a terminal tab first."],
    ["an unknown kind", "tabs:close-all", {}, "Unsupported bridge request: tabs:close-all"],
    [
      "a command that is not text",
      "assistant:write-command",
      { command: 1, sendEnter: true },
      "Invalid assistant:write-command request: command must be a string.",
    ],
    ["a missing line count", "assistant:get-terminal-context", {}, "Invalid assistant:get-terminal-context request: maxLines must be a number."],
    ["a profile switch without the profiles store", "profiles:switch", { profile: "work" }, "Profiles are not available yet."],
  ])("fails %s with its message", async (_name, kind, payload, message) => {
    await expect(answerMainWindowRequest(request(kind, payload), sourcesWithoutStores)).rejects.toThrow(message);
  });
});
