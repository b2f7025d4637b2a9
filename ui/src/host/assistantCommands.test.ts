import { afterEach, describe, expect, it } from "vitest";
import { setBridgeForTests } from "./bridge";
import { installFakeHost } from "./testHost";
import * as assistant from "./assistantCommands";

afterEach(() => setBridgeForTests(null));

const request: assistant.AssistantCompletionRequest = {
  endpoint: "http://127.0.0.1:9/v1/chat/completions",
  apiKey: "k",
  model: "m",
  provider: "custom",
  systemPrompt: "s",
  userPrompt: "u",
  temperature: 0.2,
};
const modelsRequest = { endpoint: request.endpoint, apiKey: "k", provider: "custom" };

describe("assistant command wrappers", () => {
  it.each([
    [() => assistant.requestAssistantCompletion(request), "request_assistant_completion", { request }],
    [() => assistant.requestAssistantCompletionStream("id-1", request), "request_assistant_completion_stream", { requestId: "id-1", request }],
    [() => assistant.cancelAssistantCompletionStream("id-1"), "cancel_assistant_completion_stream", { requestId: "id-1" }],
    [() => assistant.requestAssistantModels(modelsRequest), "request_assistant_models", { request: modelsRequest }],
  ])("%#: sends %s with the argument names the host decodes", async (call, cmd, args) => {
    const host = installFakeHost("assistant");
    host.answers[cmd] = () => "answer";
    await expect(call()).resolves.toBe("answer");
    expect(host.calls).toEqual([{ cmd, args }]);
  });

  it("rejects with the host's error string", async () => {
    const host = installFakeHost("assistant");
    host.answers.request_assistant_models = () => Promise.reject("Assistant API key is empty.");
    await expect(assistant.requestAssistantModels(modelsRequest)).rejects.toBe("Assistant API key is empty.");
  });

  it("names the stream event after the request id exactly", () => {
    expect(assistant.assistantStreamEventName("A b")).toBe("assistant-stream:A b");
  });
});
