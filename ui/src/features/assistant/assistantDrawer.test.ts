import { describe, expect, it, vi } from "vitest";
import { createDefaultConfig, type AssistantConfig, type DeepPartial } from "../../config/schema";
import { mergeConfigValues } from "../../config/normalize";
import { createAssistantDrawer, DRAWER_MODEL_TEXTS } from "./assistantDrawer";
import { createModelDiscovery } from "./modelDiscovery";
import { testAssistantConnection } from "./assistantService";
import type { AssistantCompletionResult } from "../../host/assistantCommands";

// A failed configuration check must stop the test before anything is sent.
vi.mock("../../host/assistantCommands", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../host/assistantCommands")>()),
  requestAssistantCompletion: () => Promise.reject("should not be sent"),
}));

function setUp(
  assistant: Partial<AssistantConfig> = {},
  test: (config: AssistantConfig) => Promise<AssistantCompletionResult> = async () => ({ content: "ok", model: "m", finishReason: "stop" }),
) {
  let config: AssistantConfig = { ...createDefaultConfig("unix").assistant, apiKey: "k", ...assistant };
  const notices: Array<[string, string]> = [];
  const events: Array<[string, Record<string, unknown>]> = [];
  const errors: Array<string | null> = [];
  const include: boolean[] = [];
  const drawer = createAssistantDrawer({
    assistantConfig: () => config,
    saveAssistant: (partial: DeepPartial<AssistantConfig>) => {
      config = mergeConfigValues(config, partial);
    },
    setIncludeTerminalContext: (value) => include.push(value),
    setError: (message) => errors.push(message),
    testAssistantConnection: test,
    models: createModelDiscovery({
      config: () => config,
      requestModelList: () => Promise.reject("Model discovery returned 500 Internal Server Error: boom"),
      texts: DRAWER_MODEL_TEXTS,
      setTimer: () => 0,
      clearTimer: () => {},
    }),
    notify: (color, message) => notices.push([color, message]),
    track: (name, props) => events.push([name, props]),
  });
  return { drawer, config: () => config, notices, events, errors, include };
}

describe("the connection test", () => {
  it.each([
    ["a host error", () => Promise.reject("AI provider returned 401: bad key"), {}, "Could not verify the AI provider connection.", "error"],
    ["a missing model", testAssistantConnection, { model: " " }, "Add a model name in AI Help settings first.", "Error"],
  ] as const)("%s: no status, the message on the error line and in red", async (_name, test, assistant, message, errorKind) => {
    const { drawer, notices, errors, events } = setUp(assistant, test as never);
    await drawer.testConnection();
    expect(drawer.view.getState()).toMatchObject({ connectionStatus: null, testing: false });
    expect(errors).toEqual([message]);
    expect(notices).toEqual([["red", message]]);
    expect(events.map(([name]) => name)).toEqual(["ai_connection_test_started", "ai_connection_test_failed"]);
    expect(events[1][1]).toMatchObject({ surface: "assistant-window", errorKind, success: false });
  });

  it("shows the live reply as the status and in teal", async () => {
    const { drawer, notices, events } = setUp({ model: "configured", provider: "custom" }, async () => ({
      content: " Ready\nnow ",
      model: null,
      finishReason: "stop",
    }));
    await drawer.testConnection();
    expect(drawer.view.getState().connectionStatus).toBe("Live provider response from configured: Ready now");
    expect(notices).toEqual([["teal", "Live provider response from configured: Ready now"]]);
    expect(events[1]).toEqual(["ai_connection_test_succeeded", { surface: "assistant-window", provider: "custom", model: "configured", success: true }]);
  });

  it("loses its status when the settings it was made with change", async () => {
    const { drawer, config } = setUp();
    await drawer.testConnection();
    const before = config();
    drawer.configChanged(before, { ...before, temperature: 1 });
    expect(drawer.view.getState().connectionStatus).not.toBeNull();
    drawer.configChanged(before, { ...before, endpoint: "https://elsewhere/v1/chat/completions" });
    expect(drawer.view.getState().connectionStatus).toBeNull();
  });
});

describe("the drawer's saves", () => {
  it("refresh: a failed load goes to the model status and a yellow notification", async () => {
    const { drawer, notices, events } = setUp();
    await drawer.refreshModels();
    expect(drawer.models.state.getState().status).toBe("Could not load model ids from the provider.");
    expect(notices).toEqual([["yellow", "Could not load model ids from the provider."]]);
    expect(events.map(([name, props]) => [name, props.errorKind])).toEqual([
      ["ai_models_refresh_started", undefined],
      ["ai_models_refresh_failed", "error"],
    ]);
  });

  it.each([
    ["0", 6, 120],
    ["text", 6, 120],
    ["50", 50, 50],
  ])("max steps and context lines %j save %j and %j", (entry, steps, lines) => {
    const { drawer, config } = setUp();
    drawer.setMaxSteps(entry);
    drawer.setContextLines(entry);
    expect(config()).toMatchObject({ agentModeMaxSteps: steps, contextLineLimit: lines });
  });

  it("choosing a provider applies it; an unknown choice changes nothing", () => {
    const { drawer, config } = setUp({
      namedProviders: [{ id: "g", name: "Groq", endpoint: "https://api.groq.com/openai/v1/chat/completions", apiKey: "gk", model: "llama" }],
    });
    const before = config();
    drawer.chooseProvider("");
    expect(config()).toBe(before);
    drawer.chooseProvider("g");
    expect(config()).toMatchObject({
      activeProviderId: "g",
      endpoint: "https://api.groq.com/openai/v1/chat/completions",
      apiKey: "gk",
      model: "llama",
      provider: "custom",
    });
  });

  it("an edited endpoint, key or model reaches the active named provider too, so choosing it again keeps them", () => {
    const groq = { id: "g", name: "Groq", endpoint: "https://api.groq.com/openai/v1/chat/completions", apiKey: "", model: "llama" };
    const other = { id: "o", name: "Other", endpoint: "https://o.example/v1/chat/completions", apiKey: "ok", model: "om" };
    const { drawer, config } = setUp({ namedProviders: [groq, other], activeProviderId: "g", endpoint: groq.endpoint, apiKey: "", model: "llama" });
    drawer.editActive({ apiKey: "gsk-typed" });
    drawer.editActive({ endpoint: "https://openrouter.ai/api/v1/chat/completions" });
    drawer.editActive({ model: "chosen" });
    drawer.chooseProvider("o");
    drawer.chooseProvider("g");
    expect(config()).toMatchObject({ apiKey: "gsk-typed", endpoint: "https://openrouter.ai/api/v1/chat/completions", model: "chosen", provider: "openrouter" });
    expect(config().namedProviders[1]).toEqual(other);
  });

  it("with no active named provider an edit changes only the active values", () => {
    const { drawer, config } = setUp({ activeProviderId: "gone" });
    const providers = config().namedProviders;
    drawer.editActive({ apiKey: "k2", endpoint: "https://h.example/v1" });
    expect(config()).toMatchObject({ apiKey: "k2", endpoint: "https://h.example/v1", provider: "custom" });
    expect(config().namedProviders).toEqual(providers);
  });

  it("full permissions: asked first until the warning was accepted once", () => {
    const { drawer, config } = setUp();
    drawer.setFullPermissions(true);
    expect(drawer.view.getState().confirmingFullPermissions).toBe(true);
    drawer.declineFullPermissions();
    expect(config().fullPermissionsMode).toBe(false);
    drawer.setFullPermissions(true);
    drawer.acceptFullPermissions();
    expect(config()).toMatchObject({ fullPermissionsMode: true, fullPermissionsWarningAcknowledged: true });
    drawer.setFullPermissions(false);
    drawer.setFullPermissions(true);
    expect(drawer.view.getState().confirmingFullPermissions).toBe(false);
    expect(config().fullPermissionsMode).toBe(true);
  });

  it("agent mode and the context switch report and reach the conversation", () => {
    const { drawer, config, events, include } = setUp();
    drawer.setAgentMode(true);
    drawer.setIncludeTerminalContext(false);
    expect(config()).toMatchObject({ agentModeEnabled: true, includeTerminalContext: false });
    expect(include).toEqual([false]);
    expect(events).toEqual([
      [
        "ai_agent_mode_toggled",
        { surface: "assistant-window", provider: "openrouter", model: "openai/gpt-4.1-mini", featureKey: "agenticMode", accessState: "enabled" },
      ],
    ]);
  });
});
