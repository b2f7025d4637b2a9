import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig, type AssistantConfig } from "../../config/schema";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { SECRET_MASK } from "../../lib/secretMask";
import { mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { useRuntimeConfigStore } from "../../stores/runtimeConfigStore";
import { MODEL_LOAD_DELAY_MS } from "../assistant/modelDiscovery";
import { AssistantTab, CONNECTION_TEST_FAILED, STALL_PROVIDER_MISSING } from "./AssistantTab";

const KEY = "sk-settings-0123456789";
const ENDPOINT = "https://ai.example/v1/chat/completions";
const MODELS_URL = "https://ai.example/v1/models";

// The whole tab renders again on every keystroke; on a loaded machine a case can take seconds.
const CASE_TIMEOUT_MS = 20_000;

let root: Root | null = null;
let host: FakeHost;

const byTestId = (id: string) => document.querySelector(`[data-testid="${id}"]`);
const all = (id: string) => Array.from(document.querySelectorAll(`[data-testid="${id}"]`));
const assistant = () => useConfigStore.getState().config.assistant;
const inputLabelled = (text: string, scope: ParentNode = document) => {
  const label = Array.from(scope.querySelectorAll("label")).find((node) => node.textContent === text)!;
  return document.getElementById(label.htmlFor) as HTMLInputElement;
};
const button = (text: string) => Array.from(document.querySelectorAll("button")).find((node) => node.textContent === text)!;
const settle = (ms = MODEL_LOAD_DELAY_MS) => act(async () => vi.advanceTimersByTimeAsync(ms));
const options = (id: string) => Array.from((byTestId(id) as HTMLSelectElement).options, (option) => option.textContent);

const type = (input: Element, value: string) =>
  act(async () => {
    const field = input as HTMLInputElement;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
const choose = (select: Element, value: string) =>
  act(async () => {
    (select as HTMLSelectElement).value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });

async function mount(partial: Partial<AssistantConfig>) {
  const config = createDefaultConfig("unix");
  const named = { ...config.assistant.namedProviders[0], endpoint: ENDPOINT, apiKey: KEY, model: "m-default" };
  act(() =>
    useConfigStore.setState({
      config: {
        ...config,
        assistant: { ...config.assistant, endpoint: ENDPOINT, apiKey: KEY, model: "m-default", provider: "custom", namedProviders: [named], ...partial },
      },
    }),
  );
  root = await mountWithMantine(<AssistantTab />);
}

// The site's runtime configuration that the tab fetches when shown.
let siteFetch: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  host = installFakeHost("settings");
  host.answers.request_assistant_models = () => ({ endpoint: MODELS_URL, models: ["alpha", "beta"] });
  siteFetch = vi.fn(async () => Response.json({ feedbackBaseUrl: "https://feedback.example/base/" }));
  vi.stubGlobal("fetch", siteFetch);
});
afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  setBridgeForTests(null);
  vi.unstubAllGlobals();
  useRuntimeConfigStore.setState(useRuntimeConfigStore.getInitialState());
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("the AI Help settings tab", { timeout: CASE_TIMEOUT_MS }, () => {
  it("fetches the window's runtime configuration each time it is shown", async () => {
    await mount({});
    await settle(0);
    expect(siteFetch).toHaveBeenCalledTimes(1);
    expect(siteFetch.mock.calls[0][0]).toBe("https://marrowlark.app/mrlk-metrics/api/v1/runtime-config");
    expect(useRuntimeConfigStore.getState().runtimeConfig).toMatchObject({ source: "production-remote", feedbackBaseUrl: "https://feedback.example/base" });
    await act(async () => root?.unmount());
    root = await mountWithMantine(<AssistantTab />);
    await settle(0);
    expect(siteFetch).toHaveBeenCalledTimes(2);
  });

  it("loads the active provider's models when shown and offers them after the current model", async () => {
    await mount({});
    await settle();
    expect(byTestId("assistant-settings-model-status")?.textContent).toBe(`Loaded 2 model ids from ${MODELS_URL}`);
    expect(options("assistant-detected-models")).toEqual(["Choose a discovered model...", "m-default", "alpha", "beta"]);
    await choose(byTestId("assistant-detected-models")!, "beta");
    expect(assistant()).toMatchObject({ model: "beta", namedProviders: [{ model: "beta" }] });
    // A model change clears the status; the list stays.
    expect(byTestId("assistant-settings-model-status")).toBeNull();
  });

  it("adds a preset with an empty key, says what is missing, and removes only while two are left", async () => {
    await mount({});
    await settle();
    const remove = () => all("assistant-provider-row").map((row) => (row.querySelector('[aria-label="Remove provider"]') as HTMLButtonElement).disabled);
    expect(remove()).toEqual([true]);
    await act(async () => button("+ Groq").click());
    expect(assistant()).toMatchObject({
      apiKey: "",
      provider: "custom",
      endpoint: "https://api.groq.com/openai/v1/chat/completions",
      model: "llama-3.3-70b-versatile",
    });
    expect(all("assistant-provider-row").map((row) => row.getAttribute("data-active"))).toEqual(["false", "true"]);
    await settle();
    expect(byTestId("assistant-settings-model-status")?.textContent).toBe("Add an endpoint and API key to auto-load model ids from the provider.");
    expect(remove()).toEqual([false, false]);
    await act(async () => (all("assistant-provider-row")[1].querySelector('[aria-label="Remove provider"]') as HTMLButtonElement).click());
    expect(assistant()).toMatchObject({ activeProviderId: "default-openrouter", apiKey: KEY, endpoint: ENDPOINT });
  });

  it("sends no key to an endpoint being typed: the list loads once the field is left", async () => {
    await mount({});
    await settle();
    const endpoint = byTestId("assistant-provider-endpoint")!;
    await type(endpoint, "https://other");
    await type(endpoint, "https://other.example/v1/chat/completions");
    await settle(2000);
    const asked = () =>
      host.calls.filter((call) => call.cmd === "request_assistant_models").map((call) => (call.args.request as { endpoint: string }).endpoint);
    expect(asked()).toEqual([ENDPOINT]);
    await act(async () => endpoint.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    await settle();
    expect(asked()).toEqual([ENDPOINT, "https://other.example/v1/chat/completions"]);
  });

  it.each([
    ["0", 0],
    ["warm", 0],
    ["1.5", 1.5],
    ["7", 7],
  ])("temperature %j saves %j", async (entry, saved) => {
    await mount({});
    await type(byTestId("assistant-settings-temperature")!, entry);
    expect(assistant().temperature).toBe(saved);
  });

  it("shows the vision fields only in vision mode and keeps their values", async () => {
    await mount({});
    const stall = byTestId("assistant-stall-recovery")!;
    expect(byTestId("assistant-stall-vision-interval")).toBeNull();
    await act(async () => inputLabelled("Compare terminal screenshots", stall).click());
    await type(byTestId("assistant-stall-vision-interval")!, "45");
    expect(stall.textContent).toContain("Vision mode compares two terminal screenshots");
    await act(async () => inputLabelled("Recent terminal text", stall).click());
    expect(byTestId("assistant-stall-vision-interval")).toBeNull();
    expect(assistant().idleDetection).toMatchObject({ mode: "text", visionIntervalSeconds: 45 });
  });

  it("loads stall recovery models only on request, and asks for a provider first", async () => {
    await mount({ idleDetection: { ...createDefaultConfig("unix").assistant.idleDetection, providerId: "gone" } });
    await settle();
    expect(byTestId("assistant-stall-status")).toBeNull();
    await act(async () => byTestId("assistant-stall-load-models")!.dispatchEvent(new MouseEvent("click", { bubbles: true })));
    expect(byTestId("assistant-stall-status")?.textContent).toBe(STALL_PROVIDER_MISSING);
    await choose(byTestId("assistant-stall-provider")!, "default-openrouter");
    await act(async () => byTestId("assistant-stall-load-models")!.dispatchEvent(new MouseEvent("click", { bubbles: true })));
    await settle(0);
    expect(byTestId("assistant-stall-status")?.textContent).toBe(`Loaded 2 model ids from ${MODELS_URL}`);
    expect(options("assistant-stall-detected-models")).toEqual(["Choose a discovered model...", "m-default", "alpha", "beta"]);
  });

  it.each([
    [{ content: "  ready\n\n for   help ", model: "served-model" }, "Live provider response from served-model: ready for help"],
    [{ content: "", model: "" }, "Live provider response received"],
  ])("the connection test reports the reply %j", async (reply, status) => {
    await mount({});
    host.answers.request_assistant_completion = () => reply;
    await act(async () => button("Test AI provider connection").click());
    await settle(0);
    expect(byTestId("assistant-settings-connection-status")?.textContent).toBe(status);
  });

  it("a host error in the test shows the general text, and the key shows only in its password field", async () => {
    await mount({});
    host.answers.request_assistant_completion = () => Promise.reject(`AI provider returned 401: bad key ${KEY}`);
    host.answers.request_assistant_models = () => Promise.reject(`Model discovery returned 401: ${KEY}`);
    await settle();
    await act(async () => button("Test AI provider connection").click());
    await settle(0);
    expect(byTestId("assistant-settings-connection-status")?.textContent).toBe(CONNECTION_TEST_FAILED);
    expect(byTestId("assistant-settings-model-status")?.textContent).toBe("Could not load model ids from the provider.");
    expect(document.body.textContent).not.toContain(KEY);
    const key = byTestId("assistant-provider-key") as HTMLInputElement;
    expect([key.type, key.value]).toEqual(["password", KEY]);
    expect(SECRET_MASK).not.toContain(KEY);
  });
});
