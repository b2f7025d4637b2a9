// Every view with a model list (the AI Help tab, the AI Help drawer, the theme designer) asks the
// provider again for a new key and not for an unrelated setting.
import { act, type ReactNode } from "react";
import type { Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import DetachedAssistantWindow from "./DetachedAssistantWindow";
import { THEME_DESIGNER_DEPS } from "./DetachedSettingsWindow";
import { createDefaultConfig, type AppConfig } from "./config/schema";
import { setBridgeForTests } from "./host/bridge";
import { installFakeHost, type FakeHost } from "./host/testHost";
import { WINDOW_BRIDGE_REQUEST_EVENT, WINDOW_BRIDGE_RESPONSE_EVENT } from "./host/windowBridge";
import { mountWithMantine } from "./lib/testMount";
import { useConfigStore } from "./stores/configStore";
import { useConversationStore } from "./features/assistant/conversationStore";
import { MODEL_LOAD_DELAY_MS } from "./features/assistant/modelDiscovery";
import { AssistantTab } from "./features/settings/AssistantTab";
import { ThemeDesignerSection } from "./features/themeDesigner/ThemeDesignerSection";
import { ThemeDesignerSession } from "./features/themeDesigner/themeDesignerSession";

const ENDPOINT = "https://ai.example/v1/chat/completions";
const KEY = "sk-first-0123";
const NEW_KEY = "sk-second-4567";
// Each view renders whole on every change; on a loaded machine a case can take seconds.
const CASE_TIMEOUT_MS = 20_000;
const WAIT = { timeout: CASE_TIMEOUT_MS / 2 };

function configWithKey(): AppConfig {
  const config = createDefaultConfig("unix");
  const local = { id: "local", name: "Local", endpoint: ENDPOINT, apiKey: KEY, model: "m" };
  config.assistant = {
    ...config.assistant,
    namedProviders: [local],
    activeProviderId: "local",
    endpoint: ENDPOINT,
    apiKey: KEY,
    model: "m",
    provider: "custom",
    themeDesigner: { ...config.assistant.themeDesigner, providerId: "local" },
  };
  return config;
}

function answerBridgeRequests(host: FakeHost) {
  // No main window here: its refusal answers the drawer window's mirror requests at once.
  host.answers["event:emit_to"] = (args) => {
    if (args.event !== WINDOW_BRIDGE_REQUEST_EVENT) return null;
    const { requestId } = args.payload as { requestId: string };
    queueMicrotask(() => host.deliver(`${WINDOW_BRIDGE_RESPONSE_EVENT}:${requestId}`, { ok: false, error: "No main window in this test." }, "main"));
    return null;
  };
}

// The view, its window, and an element that is there once the view shows its model list.
const USERS: Array<[string, string, string, () => ReactNode]> = [
  ["the AI Help tab", "settings", "assistant-providers", () => <AssistantTab />],
  ["the AI Help drawer", "assistant", "assistant-drawer", () => <DetachedAssistantWindow windowLabel="assistant" />],
  [
    "the theme designer",
    "settings",
    "theme-designer",
    () => (
      <ThemeDesignerSession deps={THEME_DESIGNER_DEPS}>
        <ThemeDesignerSection />
      </ThemeDesignerSession>
    ),
  ],
];

let root: Root | null = null;

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  await act(async () => void (await useConfigStore.getState().saveConfig()));
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setBridgeForTests(null);
  useConversationStore.getState().setShowSettings(false);
  document.body.innerHTML = "";
});

describe("views with a model list", () => {
  it.each(USERS)("%s asks again for a new key and not for another setting", { timeout: CASE_TIMEOUT_MS }, async (_name, windowLabel, shownId, view) => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => Response.json({})),
    );
    const host = installFakeHost(windowLabel);
    answerBridgeRequests(host);
    host.answers.load_config = () => JSON.stringify(configWithKey());
    host.answers.list_custom_theme_ids = () => [];
    host.answers.request_assistant_models = () => ({ endpoint: "https://ai.example/v1/models", models: ["alpha"] });
    const asked = () => host.calls.filter((call) => call.cmd === "request_assistant_models").map((call) => (call.args.request as { apiKey: string }).apiKey);
    const settle = () => act(async () => vi.advanceTimersByTimeAsync(MODEL_LOAD_DELAY_MS));

    act(() => useConfigStore.setState({ config: configWithKey() }));
    useConversationStore.getState().setShowSettings(true);
    root = await mountWithMantine(view(), windowLabel);
    // The window loads its configuration first; from the first list on, the clock is the test's.
    await vi.waitFor(() => expect(document.querySelector(`[data-testid="${shownId}"]`)).not.toBeNull(), WAIT);
    await vi.waitFor(() => expect(asked()).toEqual([KEY]), WAIT);
    vi.useFakeTimers();

    act(() => useConfigStore.getState().updateConfig({ assistant: { contextLineLimit: 40 } }));
    await settle();
    expect(asked()).toEqual([KEY]);

    act(() => {
      const { namedProviders } = useConfigStore.getState().config.assistant;
      useConfigStore.getState().updateConfig({ assistant: { apiKey: NEW_KEY, namedProviders: [{ ...namedProviders[0], apiKey: NEW_KEY }] } });
    });
    await settle();
    expect(asked()).toEqual([KEY, NEW_KEY]);
  });
});
