import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AssistantConfig } from "../../config/schema";
import { mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { MODEL_LOAD_DELAY_MS } from "./modelDiscovery";
import { useModelDiscovery } from "./useModelDiscovery";

const A = "https://a.example/v1/chat/completions";
const B = "https://b.example/v1/chat/completions";
let root: Root | null = null;
let asked: Array<[string, string]> = [];

const save = (assistant: Partial<AssistantConfig>) =>
  act(async () => useConfigStore.getState().updateConfig({ assistant }, { persist: false, broadcast: false }));

function View({ slot }: { slot?: string }) {
  const { discovery, models, status } = useModelDiscovery({
    select: (assistant) => {
      if (slot === undefined) return assistant;
      const named = assistant.namedProviders.find((provider) => provider.id === slot);
      return named ? { ...named, provider: "custom", activeProviderId: named.id } : null;
    },
    texts: { loaded: (count, url) => `Loaded ${count} from ${url}`, empty: (url) => `None at ${url}` },
    requestModelList: async (config) => {
      asked.push([config.endpoint, config.apiKey]);
      return { endpoint: `${config.endpoint}#models`, models: ["m1", "m2"] };
    },
  });
  return (
    <div>
      <input data-testid="endpoint" onBlur={() => discovery.endpointCommitted()} />
      <span data-testid="status">{status}</span>
      <span data-testid="models">{models.join(",")}</span>
    </div>
  );
}

const settle = () => act(async () => vi.advanceTimersByTimeAsync(MODEL_LOAD_DELAY_MS));
const text = (id: string) => document.querySelector(`[data-testid="${id}"]`)!.textContent;

beforeEach(async () => {
  vi.useFakeTimers();
  asked = [];
  await save({
    endpoint: A,
    apiKey: "k1",
    activeProviderId: "p1",
    namedProviders: [
      { id: "p1", name: "One", endpoint: A, apiKey: "k1", model: "m" },
      { id: "p2", name: "Two", endpoint: B, apiKey: "k2", model: "m" },
    ],
  });
});
afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  vi.useRealTimers();
});

describe("model discovery bound to the configuration", () => {
  it("loads on showing, not while the endpoint is typed, and again once the field is left", async () => {
    root = await mountWithMantine(<View />);
    await settle();
    expect(text("models")).toBe("m1,m2");
    expect(text("status")).toBe(`Loaded 2 from ${A}#models`);
    await save({ endpoint: "https://b" });
    await settle();
    await save({ endpoint: B });
    await settle();
    expect(asked).toEqual([[A, "k1"]]);
    await act(async () =>
      (document.querySelector('[data-testid="endpoint"]') as HTMLInputElement).dispatchEvent(new FocusEvent("focusout", { bubbles: true })),
    );
    await settle();
    await save({ apiKey: "k9" });
    await settle();
    expect(asked).toEqual([
      [A, "k1"],
      [B, "k1"],
      [B, "k9"],
    ]);
  });

  it("follows a feature's own provider slot and stops when the view goes", async () => {
    root = await mountWithMantine(<View slot="p2" />);
    await settle();
    await save({
      namedProviders: [useConfigStore.getState().config.assistant.namedProviders[0], { id: "p2", name: "Two", endpoint: B, apiKey: "k3", model: "m" }],
    });
    await settle();
    await act(async () => root?.unmount());
    root = null;
    await save({ namedProviders: [{ id: "p2", name: "Two", endpoint: B, apiKey: "k4", model: "m" }] });
    await settle();
    expect(asked).toEqual([
      [B, "k2"],
      [B, "k3"],
    ]);
  });
});
