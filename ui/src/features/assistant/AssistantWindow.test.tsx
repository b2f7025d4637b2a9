import { act } from "react";
import type { Root } from "react-dom/client";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import DetachedAssistantWindow from "../../DetachedAssistantWindow";
import { PACKED_THEME_IDS } from "../../config/builtInThemeIds";
import { createDefaultConfig, type AppConfig, type AssistantConfig } from "../../config/schema";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { WINDOW_BRIDGE_REQUEST_EVENT, WINDOW_BRIDGE_RESPONSE_EVENT } from "../../host/windowBridge";
import { SECRET_MASK } from "../../lib/secretMask";
import { mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { useConversationStore } from "./conversationStore";
import type { AssistantDebugSnapshot } from "./assistantService";

const KEY = "sk-test-0123456789";
const OTHER_KEY = "np-key-987654321";

let root: Root | null = null;
let host: FakeHost;

function configWith(assistant: Partial<AssistantConfig>, debugPanel = false): AppConfig {
  const config = createDefaultConfig("unix");
  return { ...config, assistant: { ...config.assistant, ...assistant }, features: { ...config.features, assistantDebugPanel: debugPanel } };
}

const setAssistant = (assistant: Partial<AssistantConfig>, debugPanel = false) =>
  act(() => useConfigStore.setState({ config: configWith(assistant, debugPanel) }));

const byTestId = (id: string) => document.querySelector(`[data-testid="${id}"]`);
const click = (element: Element | null) => act(() => (element as HTMLElement).click());

beforeAll(async () => {
  host = installFakeHost("assistant");
  host.answers.load_config = () => JSON.stringify({ assistant: { apiKey: "" } });
  // The main window seeded the built-in themes earlier in the start.
  host.answers.list_custom_theme_ids = () => [...PACKED_THEME_IDS];
  // No main window here: its refusal answers each request at once, so none waits out its time-out
  // past the file's end.
  host.answers["event:emit_to"] = (args) => {
    if (args.event !== WINDOW_BRIDGE_REQUEST_EVENT) return null;
    const { requestId } = args.payload as { requestId: string };
    queueMicrotask(() => host.deliver(`${WINDOW_BRIDGE_RESPONSE_EVENT}:${requestId}`, { ok: false, error: "No main window in this test." }, "main"));
    return null;
  };
  root = await mountWithMantine(<DetachedAssistantWindow windowLabel="assistant" />);
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});

afterAll(async () => {
  act(() => root?.unmount());
  // A change the cases made may still wait for its auto-save; saving now cancels that timer, which
  // would otherwise fire after the file's page is gone.
  await act(async () => void (await useConfigStore.getState().saveConfig()));
  setBridgeForTests(null);
});

afterEach(() => {
  act(() => useConversationStore.getState().clearConversation());
});

describe("the API key guide", () => {
  it("shows while no key is set, offers the key pages, and comes back when the key is cleared", async () => {
    expect(byTestId("assistant-key-guide")).not.toBeNull();
    expect(byTestId("assistant-panel")).toBeNull();
    const buttons = Array.from(byTestId("assistant-key-guide")!.querySelectorAll("button"), (button) => button.textContent);
    expect(buttons).toEqual(["OpenRouter ↗", "NVIDIA Build ↗", "Groq ↗", "Mistral ↗", "I have a key - open setup"]);

    click(byTestId("assistant-key-guide-continue"));
    expect(byTestId("assistant-panel")).not.toBeNull();
    expect(byTestId("assistant-drawer")).not.toBeNull();

    setAssistant({ apiKey: KEY });
    setAssistant({ apiKey: " " });
    expect(byTestId("assistant-key-guide")).not.toBeNull();
    setAssistant({ apiKey: KEY });
    expect(byTestId("assistant-panel")).not.toBeNull();
  });
});

describe("the settings drawer", () => {
  const type = (input: Element | null, value: string) =>
    act(() => {
      const field = input as HTMLInputElement;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, value);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });

  it("searches the model choices and saves the one chosen; offers only a note without providers", () => {
    setAssistant({ apiKey: KEY, model: "my-model", namedProviders: [] });
    act(() => useConversationStore.getState().setShowSettings(true));
    const provider = byTestId("assistant-provider") as HTMLSelectElement;
    expect(Array.from(provider.options, (option) => option.textContent)).toEqual(["No providers - add one in Settings"]);

    const search = byTestId("assistant-model-search") as HTMLInputElement;
    expect(search.placeholder).toBe("Search 1 models...");
    type(search, "MY");
    const choices = () => Array.from(document.querySelectorAll('[data-testid="assistant-model-list"] [role="option"]'), (node) => node.textContent);
    expect(choices()).toEqual(["my-model"]);
    type(search, "gpt");
    expect(byTestId("assistant-model-list")).toBeNull();
    type(search, "");
    click(document.querySelector('[data-testid="assistant-model-list"] [role="option"]'));
    expect(useConfigStore.getState().config.assistant.model).toBe("my-model");
    expect(search.value).toBe("");
    expect(byTestId("assistant-model-list")).toBeNull();
  });
});

describe("the header and the full-permissions warning", () => {
  const button = (name: string) => document.querySelector(`[aria-label="${name}"]`);

  it("zooms the text a pixel at a time within 11 to 24 px and toggles the debug panel", () => {
    setAssistant({ apiKey: KEY });
    act(() => useConfigStore.getState().updateTypography({ assistant: { fontSize: 23 } }));
    click(button("Increase AI Help zoom"));
    click(button("Increase AI Help zoom"));
    expect(byTestId("assistant-font-size")?.textContent).toBe("24px");
    act(() => useConfigStore.getState().updateTypography({ assistant: { fontSize: 12 } }));
    click(button("Decrease AI Help zoom"));
    click(button("Decrease AI Help zoom"));
    expect(useConfigStore.getState().config.theme.typography.assistant.fontSize).toBe(11);
    expect(byTestId("assistant-debug")).toBeNull();
    click(button("Toggle AI debug panel"));
    expect(byTestId("assistant-debug")?.textContent).toContain("Exact outbound payload and raw inbound text");
  });

  it("asks before full permissions go on the first time", async () => {
    setAssistant({ apiKey: KEY, fullPermissionsMode: false, fullPermissionsWarningAcknowledged: false });
    act(() => useConversationStore.getState().setShowSettings(true));
    click(byTestId("assistant-full-permissions-switch"));
    expect(useConfigStore.getState().config.assistant.fullPermissionsMode).toBe(false);
    const dialog = await vi.waitFor(() => {
      const text = document.querySelector('[role="dialog"]')?.textContent ?? "";
      expect(text).toContain("FULL PERMISSIONS MODE");
      return text;
    });
    expect(dialog).toContain("FULL PERMISSIONS MODE lets AI Help run suggested commands and control keys without opening the review dialog first.");
    expect(dialog).toContain("Use this only when you want YOLO behavior.");
    expect(dialog).toContain("Keep asking every time");
    click(byTestId("assistant-enable-full-permissions"));
    expect(useConfigStore.getState().config.assistant).toMatchObject({ fullPermissionsMode: true, fullPermissionsWarningAcknowledged: true });
  });
});

describe("the key in the window's views", () => {
  // Every place where the window shows a text that came from a request, a reply or the settings.
  const snapshot: AssistantDebugSnapshot = {
    requestId: "r1",
    createdAt: 0,
    provider: "custom",
    endpoint: `https://host.example/v1/chat/completions?key=${KEY}`,
    model: "m",
    temperature: 0.2,
    streaming: true,
    includeTerminalContext: true,
    terminalContext: {
      tabTitle: "t",
      shell: "bash",
      lastInput: `export KEY=${KEY}`,
      recentOutput: `$ echo ${OTHER_KEY}`,
      capturedAt: 0,
      lastInputAt: 0,
      lastOutputAt: 0,
      outputDeltaSinceLastAction: "",
      lastActionPreview: "",
      lastActionSettleOutcome: null,
    },
    requestMessages: [
      { role: "system", content: "s" },
      { role: "user", content: `<task>is ${KEY} right?</task>` },
    ],
    uiConversation: [{ role: "user", text: `is ${KEY} right?`, mode: "chat", createdAt: 0 }],
    rawResponse: `<answer>Your key ${KEY}</answer>`,
    renderedResponse: `Your key ${KEY}`,
    responseModel: null,
    error: `AI provider returned 401: bad key ${KEY}`,
  };

  it("masks it in the debug panel, the conversation, the error and status lines, and keeps it only in its password field", async () => {
    setAssistant({ apiKey: KEY, namedProviders: [{ id: "p", name: "P", endpoint: "https://host.example/v1", apiKey: OTHER_KEY, model: "m" }] }, true);
    act(() => {
      const store = useConversationStore.getState();
      store.setShowSettings(true);
      store.setDebugSnapshot(snapshot);
      store.appendUserMessage(`is ${KEY} right?`, "chat");
      const id = store.startAssistantMessage("chat", { tabId: null, ptyId: null });
      store.finalizeAssistantMessage(id, `Your key ${KEY}`, [
        { kind: "command", label: "Use it", command: `curl -H "Authorization: Bearer ${KEY}" x`, description: `sends ${KEY}`, sendEnter: false },
      ]);
      store.setError(`AI provider returned 401: bad key ${KEY}`);
    });
    const sections = Array.from(document.querySelectorAll('[data-testid="assistant-debug-section"]'));
    expect(sections).toHaveLength(7);
    const text = document.body.textContent ?? "";
    expect(text).not.toContain(KEY);
    expect(text).not.toContain(OTHER_KEY);
    // The snapshot holds a key in every section.
    for (const section of sections) expect(section.textContent).toContain(SECRET_MASK);
    const field = byTestId("assistant-api-key") as HTMLInputElement;
    expect(field.type).toBe("password");
    expect(field.value).toBe(KEY);
    expect(byTestId("assistant-error")?.textContent).toBe(`AI provider returned 401: bad key ${SECRET_MASK}`);
  });

  it("before the first request the panel says so in every section", () => {
    setAssistant({ apiKey: KEY }, true);
    const sections = Array.from(document.querySelectorAll(".assistant-debug-text"), (node) => node.textContent);
    expect(sections).toEqual(Array(7).fill("(no request sent yet)"));
  });
});
