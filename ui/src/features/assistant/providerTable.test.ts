import { describe, expect, it } from "vitest";
import { createDefaultConfig, type AssistantConfig, type NamedProvider } from "../../config/schema";
import { makeThemeFile, serializeThemeFile } from "../../config/themeFile";
import { CUSTOM_PROVIDER, PROVIDER_PRESETS, addProvider, editProvider, removeProvider, selectProvider, setActiveModel } from "./providerTable";

const one: NamedProvider = { id: "one", name: "One", endpoint: "https://one.example/v1/chat/completions", apiKey: "k1", model: "m1" };
const two: NamedProvider = { id: "two", name: "Two", endpoint: "https://openrouter.ai/api/v1/chat/completions", apiKey: "k2", model: "m2" };
const three: NamedProvider = { id: "three", name: "Three", endpoint: "https://three.example/v1/chat/completions", apiKey: "k3", model: "m3" };

function withProviders(providers: NamedProvider[], active: NamedProvider, extra: Partial<AssistantConfig> = {}): AssistantConfig {
  return selectProvider({ ...createDefaultConfig().assistant, namedProviders: providers, ...extra }, active);
}

const preset = (name: string) => PROVIDER_PRESETS.find((entry) => entry.name === name)!;

describe("the provider table", () => {
  it("holds the ten presets, each an OpenAI-compatible chat-completions URL on its own host", () => {
    expect(PROVIDER_PRESETS.map((entry) => entry.id)).toEqual([
      "preset-openrouter",
      "preset-openai",
      "preset-nvidia",
      "preset-groq",
      "preset-deepseek",
      "preset-mistral",
      "preset-xai",
      "preset-moonshot",
      "preset-minimax",
      "preset-chutes",
    ]);
    for (const entry of PROVIDER_PRESETS) expect(new URL(entry.endpoint).pathname).toMatch(/\/v1\/chat\/completions$/);
    expect(new URL(preset("Groq").endpoint).pathname).toBe("/openai/v1/chat/completions");
    expect(new URL(preset("OpenRouter").endpoint).pathname).toBe("/api/v1/chat/completions");
  });

  it("adds a preset or a custom row with an empty key and makes it active", () => {
    const start = withProviders([two], two);
    const groq = addProvider(start, preset("Groq"), "uuid-1");
    expect(groq.namedProviders.at(-1)).toEqual({ id: "uuid-1", name: "Groq", endpoint: preset("Groq").endpoint, apiKey: "", model: "llama-3.3-70b-versatile" });
    expect(groq).toMatchObject({
      activeProviderId: "uuid-1",
      endpoint: preset("Groq").endpoint,
      apiKey: "",
      model: "llama-3.3-70b-versatile",
      provider: "custom",
    });
    const custom = addProvider(groq, CUSTOM_PROVIDER, "uuid-2");
    expect(custom).toMatchObject({ activeProviderId: "uuid-2", endpoint: "", apiKey: "", model: "" });
    expect(custom.namedProviders.map((entry) => entry.name)).toEqual(["Two", "Groq", "Custom"]);
  });

  it("edits only the row of an inactive provider, and the top-level values too for the active one", () => {
    const start = withProviders([one, two], one);
    const inactive = editProvider(start, 1, { endpoint: "https://elsewhere.example/v1" });
    expect(inactive.namedProviders[1].endpoint).toBe("https://elsewhere.example/v1");
    expect(inactive).toMatchObject({ endpoint: one.endpoint, apiKey: "k1", provider: "custom" });
    const active = editProvider(start, 0, { endpoint: two.endpoint, apiKey: "new" });
    expect(active).toMatchObject({ endpoint: two.endpoint, apiKey: "new", model: "m1", provider: "openrouter" });
    expect(editProvider(start, 5, { name: "x" })).toBe(start);
  });

  it("moves every feature that named a removed provider to the first remaining one and clears its override", () => {
    const start = withProviders([one, two, three], two, {
      idleDetection: {
        ...createDefaultConfig().assistant.idleDetection,
        providerId: "two",
        model: "text-override",
        visionProviderId: "three",
        visionModel: "vision-override",
      },
      themeDesigner: { ...createDefaultConfig().assistant.themeDesigner, providerId: "two", model: "designer-override" },
    });
    const removed = removeProvider(start, 1);
    expect(removed.namedProviders.map((entry) => entry.id)).toEqual(["one", "three"]);
    expect(removed.idleDetection).toMatchObject({ providerId: "one", model: "", visionProviderId: "three", visionModel: "vision-override" });
    expect(removed.themeDesigner).toMatchObject({ providerId: "one", model: "" });
    expect(removed).toMatchObject({ activeProviderId: "one", endpoint: one.endpoint, apiKey: "k1", model: "m1", provider: "custom" });
  });

  it("keeps the active provider and the slots when another row goes, and never removes the last row", () => {
    const start = withProviders([one, two], one, { themeDesigner: { ...createDefaultConfig().assistant.themeDesigner, providerId: "one", model: "kept" } });
    const removed = removeProvider(start, 1);
    expect(removed).toMatchObject({ activeProviderId: "one", apiKey: "k1" });
    expect(removed.themeDesigner).toMatchObject({ providerId: "one", model: "kept" });
    expect(removeProvider(removed, 0)).toBe(removed);
  });

  it("a duplicated id keeps its features when one of its rows goes", () => {
    const twin = { ...one, name: "One again" };
    const start = withProviders([one, twin, two], one, { idleDetection: { ...createDefaultConfig().assistant.idleDetection, providerId: "one", model: "o" } });
    const removed = removeProvider(start, 0);
    expect(removed).toMatchObject({ activeProviderId: "one", idleDetection: { providerId: "one", model: "o" } });
  });

  it("sets the active model on the active provider, or only at the top level when no provider is active", () => {
    const start = withProviders([one, two], two);
    const chosen = setActiveModel(start, "picked");
    expect(chosen.model).toBe("picked");
    expect(chosen.namedProviders.map((entry) => entry.model)).toEqual(["m1", "picked"]);
    const orphan = setActiveModel({ ...start, activeProviderId: "gone" }, "alone");
    expect(orphan.model).toBe("alone");
    expect(orphan.namedProviders).toEqual(start.namedProviders);
  });
});

describe("the keys outside the configuration file", () => {
  it("an exported theme of a configuration with keys holds none of them", () => {
    const config = createDefaultConfig("unix");
    const keyed = { ...config, assistant: withProviders([one, two], two) };
    const text = serializeThemeFile(makeThemeFile("Mine", "", keyed, null));
    for (const key of ["k1", "k2"]) expect(text).not.toContain(`"${key}"`);
    expect(text).not.toContain("apiKey");
  });
});
