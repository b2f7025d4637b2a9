import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { AssistantPanel } from "./AssistantPanel";
import { createAssistantEngine, type AssistantEngine } from "./assistantEngine";
import { useConversationStore, type ConversationEntry } from "./conversationStore";
import { useTerminalMirror } from "./terminalMirror";

let root: Root | null = null;

function engine(): AssistantEngine {
  return createAssistantEngine({
    assistantConfig: () => useConfigStore.getState().config.assistant,
    mirror: () => useTerminalMirror.getState().tab,
    mirrorText: () => null,
    listenStream: () => () => {},
    streamCompletion: () => new Promise(() => {}),
    cancelStream: async () => true,
    writeToPty: async () => null,
    saveIncludeTerminalContext: () => {},
    notify: () => {},
    track: () => {},
  });
}

async function show(messages: ConversationEntry[], fullPermissionsMode = false, isLoading = false) {
  const config = createDefaultConfig("unix");
  useConfigStore.setState({ config: { ...config, assistant: { ...config.assistant, fullPermissionsMode } } });
  useConversationStore.setState({ messages, isLoading });
  root = await mountWithMantine(<AssistantPanel engine={engine()} />);
}

const text = (testId: string) => Array.from(document.querySelectorAll(`[data-testid="${testId}"]`), (node) => node.textContent);

const proposal: ConversationEntry = {
  id: "a1",
  role: "assistant",
  text: "Clean it",
  mode: "chat",
  createdAt: 1,
  isStreaming: false,
  commands: [
    { label: "Wipe", kind: "command", command: "rm -rf build", sendEnter: true },
    { label: "Stop", kind: "control", control: "ctrl+c" },
  ],
};

beforeEach(() => {
  useTerminalMirror.setState({ tab: null });
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.replaceChildren();
  useConversationStore.setState({ messages: [], isLoading: false });
});

describe("the AI Help panel", () => {
  it("shows each action's risk and the button its approval calls for", async () => {
    await show([proposal]);
    expect(text("assistant-terminal")).toEqual(["No terminal selected"]);
    expect(text("assistant-action-risk")).toEqual(["danger", "safe"]);
    expect(text("assistant-action-button")).toEqual(["Review & Run", "Trigger"]);
    expect(text("assistant-full-permissions")).toEqual([]);
  });

  it("says plainly when full permissions are on", async () => {
    await show([proposal], true);
    expect(text("assistant-full-permissions")[0]).toContain("FULL PERMISSIONS MODE is on");
    expect(text("assistant-action-button")).toEqual(["Run now", "Trigger"]);
  });

  it.each([
    ["", "Waiting for model...", "AI Help is waiting for the model..."],
    ["Par", "Streaming...", "AI Help is streaming a reply..."],
  ])("a reply streaming with text %j reads %s", async (partial, marker, busy) => {
    await show([{ id: "a2", role: "assistant", text: partial, mode: "chat", createdAt: 1, isStreaming: true, commands: [] }], false, true);
    expect(document.querySelector('[data-testid="assistant-message"]')?.textContent).toContain(marker);
    expect(text("assistant-busy")).toEqual([busy]);
    expect(text("assistant-stop")).toEqual(["Stop"]);
  });
});
