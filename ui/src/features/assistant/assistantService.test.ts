import { afterEach, describe, expect, it } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost } from "../../host/testHost";
import {
  applyNamedProvider,
  assistantConfigProblem,
  buildAssistantRequest,
  providerIdForEndpoint,
  requestModelList,
  resolveProviderSlot,
  testAssistantConnection,
} from "./assistantService";

afterEach(() => setBridgeForTests(null));

const base = { endpoint: "http://127.0.0.1:1/v1/chat/completions", apiKey: "key", model: "m1", provider: "custom", temperature: 0.2 };

describe("settings checks before a request", () => {
  it.each([
    [{ apiKey: " ", endpoint: "" }, "Add an API key in AI Help settings first."],
    [{ endpoint: "\t" }, "Add an endpoint URL in AI Help settings first."],
    [{ model: " " }, "Add a model name in AI Help settings first."],
    [{}, null],
  ])("%j → %s", (fields, problem) => {
    expect(assistantConfigProblem({ ...base, ...fields })).toBe(problem);
  });

  it("sends nothing when a setting is missing, and lists models without a model", async () => {
    const host = installFakeHost("assistant");
    host.answers.request_assistant_models = () => ({ endpoint: "http://127.0.0.1:1/v1/models", models: ["a"] });
    expect(
      buildAssistantRequest({
        mode: "chat",
        question: "q",
        config: { ...base, apiKey: "" },
        includeTerminalContext: false,
        context: null,
        conversation: [],
        agent: null,
      }),
    ).toEqual({
      ok: false,
      error: "Add an API key in AI Help settings first.",
    });
    await expect(testAssistantConnection({ ...base, model: "" })).rejects.toThrow("Add a model name in AI Help settings first.");
    await expect(requestModelList({ ...base, model: "" })).resolves.toEqual({ endpoint: "http://127.0.0.1:1/v1/models", models: ["a"] });
    expect(host.calls).toEqual([{ cmd: "request_assistant_models", args: { request: { endpoint: base.endpoint, apiKey: "key", provider: "custom" } } }]);
  });
});

describe("the AI Help request", () => {
  it("carries the settings as given, both prompts and a snapshot without the key", () => {
    const context = { tabTitle: "t", shell: "bash", lastInput: "", recentOutput: "out", capturedAt: 5, lastInputAt: 0, lastOutputAt: 0 };
    const built = buildAssistantRequest(
      {
        mode: "chat",
        question: "q",
        config: { ...base, endpoint: ` ${base.endpoint} ` },
        includeTerminalContext: true,
        context,
        conversation: [{ role: "user", text: "q", mode: "chat", createdAt: 3 }],
        agent: null,
      },
      1000,
    );
    if (!built.ok) throw new Error(built.error);
    expect(Object.keys(built.request)).toEqual(["endpoint", "apiKey", "model", "provider", "systemPrompt", "userPrompt", "temperature"]);
    expect(built.request.endpoint).toBe(` ${base.endpoint} `);
    expect(built.request.userPrompt).toContain("<terminal_context>");
    expect(built.debugSnapshot).toMatchObject({
      createdAt: 1000,
      streaming: true,
      includeTerminalContext: true,
      terminalContext: { ...context, outputDeltaSinceLastAction: "", lastActionPreview: "", lastActionSettleOutcome: null },
      requestMessages: [
        { role: "system", content: built.request.systemPrompt },
        { role: "user", content: built.request.userPrompt },
      ],
      uiConversation: [{ role: "user", text: "q", mode: "chat", createdAt: 3 }],
      rawResponse: "",
      responseModel: null,
      error: null,
    });
    expect(built.debugSnapshot.requestId).toMatch(/^[0-9a-f-]{36}$/);
    expect(JSON.stringify(built.debugSnapshot)).not.toContain('"key"');
  });
});

describe("the connection test", () => {
  it.each([
    ["a chat model's reply passes", "Ready for terminal help.", null],
    [
      "a benchmark reply fails",
      "Hello from the FAKE LLM server",
      "The configured endpoint responded, but model m1 appears to be a benchmark or non-chat model. Switch to a real assistant/chat model on this provider.",
    ],
  ])("%s", async (_name, content, error) => {
    const host = installFakeHost("settings");
    host.answers.request_assistant_completion = () => ({ content, model: "m1", finishReason: "stop" });
    const result = testAssistantConnection(base);
    if (error) await expect(result).rejects.toThrow(error);
    else await expect(result).resolves.toEqual({ content, model: "m1", finishReason: "stop" });
    expect(host.calls[0].args.request).toMatchObject({
      temperature: 0,
      model: "m1",
      systemPrompt: "You are a connection test for a terminal assistant. Reply in plain text only.",
    });
  });

  it("passes the host's error string through", async () => {
    const host = installFakeHost("settings");
    host.answers.request_assistant_completion = () => Promise.reject("AI provider returned 500 Internal Server Error: oops");
    await expect(testAssistantConnection(base)).rejects.toBe("AI provider returned 500 Internal Server Error: oops");
  });
});

describe("choosing a provider", () => {
  const config = {
    ...createDefaultConfig("unix").assistant,
    activeProviderId: "main",
    model: " active-model ",
    namedProviders: [
      { id: "main", name: "Main", endpoint: "https://openrouter.ai/api/v1/chat/completions", apiKey: "k1", model: "p-model" },
      { id: "local", name: "Local", endpoint: "http://127.0.0.1:8/v1/chat/completions", apiKey: "k2", model: "l-model" },
    ],
  };

  it.each([
    ["https://openrouter.ai/api/v1/chat/completions", "openrouter"],
    ["http://127.0.0.1:8/v1/chat/completions", "custom"],
  ])("%s is %s", (endpoint, id) => {
    expect(providerIdForEndpoint(endpoint)).toBe(id);
  });

  it("applies a named provider's values and derives its provider id", () => {
    expect(applyNamedProvider(config, config.namedProviders[1])).toMatchObject({
      activeProviderId: "local",
      endpoint: "http://127.0.0.1:8/v1/chat/completions",
      apiKey: "k2",
      model: "l-model",
      provider: "custom",
    });
  });

  it.each([
    [{ providerId: "missing" }, null],
    [{ providerId: "local", modelOverride: " o " }, "o"],
    [{ providerId: "main" }, "active-model"],
    [{ providerId: "local", modelOverride: " " }, "l-model"],
  ])("slot %j sends with model %s", (slot, model) => {
    const resolved = resolveProviderSlot(config, slot);
    expect(resolved === null ? null : resolved.model).toBe(model);
  });
});
