import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AssistantModelList } from "../../host/assistantCommands";
import {
  MISSING_ENDPOINT_OR_KEY,
  MODEL_LOAD_DELAY_MS,
  MODEL_LOAD_FAILED,
  createModelDiscovery,
  type DiscoveryConfig,
  type ModelDiscoveryTexts,
} from "./modelDiscovery";

const A = "https://a.example/v1/chat/completions";
const B = "https://b.example/v1/chat/completions";

function setUp(initial: Partial<DiscoveryConfig> = {}, options: { clearOnFailure?: boolean; texts?: Partial<ModelDiscoveryTexts> } = {}) {
  let config: DiscoveryConfig = { endpoint: A, apiKey: "key-1", provider: "custom", model: "m", activeProviderId: "p1", ...initial };
  const asked: DiscoveryConfig[] = [];
  const answers: Array<{ resolve(list: AssistantModelList): void; reject(error: unknown): void }> = [];
  const discovery = createModelDiscovery({
    config: () => config,
    requestModelList: (sent) => {
      asked.push({ ...sent });
      return new Promise((resolve, reject) => answers.push({ resolve, reject }));
    },
    texts: { loaded: (count, url) => `Loaded ${count} from ${url}`, empty: (url) => `None at ${url}`, ...options.texts },
    clearOnFailure: options.clearOnFailure,
  });
  const change = (partial: Partial<DiscoveryConfig>) => {
    const previous = config;
    config = { ...config, ...partial };
    discovery.configChanged(previous, config);
  };
  const status = () => discovery.state.getState().status;
  return { discovery, asked, answers, change, status };
}

const settle = async (ms = MODEL_LOAD_DELAY_MS) => {
  await vi.advanceTimersByTimeAsync(ms);
};

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("model discovery", () => {
  it("loads a moment after opening and shows what it found", async () => {
    const { discovery, asked, answers } = setUp();
    discovery.open();
    await settle(MODEL_LOAD_DELAY_MS - 1);
    expect(asked).toHaveLength(0);
    await settle(1);
    expect(asked.map((c) => c.endpoint)).toEqual([A]);
    answers[0].resolve({ endpoint: "https://a.example/v1/models", models: ["x", "y"] });
    await settle(0);
    expect(discovery.state.getState()).toMatchObject({ models: ["x", "y"], status: "Loaded 2 from https://a.example/v1/models", loading: false });
  });

  it("asks for nothing without an endpoint or key and says why", async () => {
    const { discovery, asked, status } = setUp({ apiKey: "  " });
    discovery.open();
    await settle();
    expect(asked).toHaveLength(0);
    expect(status()).toBe(MISSING_ENDPOINT_OR_KEY);
  });

  it("sends the key to no endpoint that is still being typed: an edited endpoint loads once it is left", async () => {
    const { discovery, asked, answers, change } = setUp();
    discovery.open();
    await settle();
    answers[0].resolve({ endpoint: "u", models: ["x"] });
    change({ endpoint: "https://b" });
    change({ endpoint: "https://b.ex" });
    await settle(2000);
    change({ apiKey: "key-2" });
    change({ endpoint: B });
    await settle(2000);
    expect(asked).toHaveLength(1);
    discovery.endpointCommitted();
    discovery.endpointCommitted();
    await settle();
    expect(asked.map((c) => [c.endpoint, c.apiKey])).toEqual([
      [A, "key-1"],
      [B, "key-2"],
    ]);
  });

  it("reloads once for a key typed into a settled endpoint, and for a chosen provider", async () => {
    const { discovery, asked, change } = setUp();
    discovery.open();
    await settle();
    for (const key of ["s", "sk", "sk-", "sk-new"]) {
      change({ apiKey: key });
      await settle(100);
    }
    await settle();
    change({ activeProviderId: "p2", endpoint: B, apiKey: "key-b" });
    await settle();
    change({ model: "other" });
    await settle();
    expect(asked.map((c) => [c.endpoint, c.apiKey])).toEqual([
      [A, "key-1"],
      [A, "sk-new"],
      [B, "key-b"],
    ]);
  });

  it("lets only the latest load set the list", async () => {
    const { discovery, asked, answers, change } = setUp();
    discovery.open();
    await settle();
    change({ apiKey: "key-2" });
    await settle();
    expect(asked).toHaveLength(2);
    answers[1].resolve({ endpoint: "u", models: ["new"] });
    answers[0].resolve({ endpoint: "u", models: ["old"] });
    await settle(0);
    expect(discovery.state.getState().models).toEqual(["new"]);
    discovery.close();
    const late = discovery.refresh();
    discovery.close();
    answers[2].resolve({ endpoint: "u", models: ["late"] });
    expect(await late).toEqual({ ok: false, stale: true });
    expect(discovery.state.getState().models).toEqual(["new"]);
  });

  it.each([
    [new Error("Add an API key in AI Help settings first."), "Add an API key in AI Help settings first.", false],
    ["Model discovery failed: connection refused", MODEL_LOAD_FAILED, false],
    ["Model discovery returned 401", MODEL_LOAD_FAILED, true],
  ])("a failure (%j) reads %j", async (error, message, clearOnFailure) => {
    const { discovery, answers } = setUp({}, { clearOnFailure });
    discovery.open();
    await settle();
    answers[0].resolve({ endpoint: "u", models: ["kept"] });
    await settle(0);
    const outcome = discovery.refresh();
    answers[1].reject(error);
    expect(await outcome).toMatchObject({ ok: false, message });
    expect(discovery.state.getState()).toMatchObject({ status: message, models: clearOnFailure ? [] : ["kept"], loading: false });
  });

  it("clears the status when endpoint, key, model or provider change, even while closed", async () => {
    const { discovery, change, status } = setUp({ apiKey: "" });
    discovery.open();
    expect(status()).toBe(MISSING_ENDPOINT_OR_KEY);
    discovery.close();
    change({ model: "x" });
    expect(status()).toBeNull();
  });

  it("asks a view's own notes anew each time, so they follow a language switch", async () => {
    let language = "en";
    const texts = { missing: () => `${language}: missing`, failed: () => `${language}: failed` };
    const { discovery, answers, change, status } = setUp({ apiKey: "" }, { texts });
    discovery.open();
    expect(status()).toBe("en: missing");
    language = "fi";
    change({ apiKey: "key-2" });
    change({ apiKey: "" });
    expect(status()).toBe("fi: missing");
    change({ apiKey: "key-3" });
    await settle();
    answers[0].reject("Model discovery returned 500");
    await settle(0);
    expect(status()).toBe("fi: failed");
  });
});
