import { MantineProvider } from "@mantine/core";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { useConfigStore } from "../../stores/configStore";
import { ShaderLabCard } from "../settings/ShaderLabCard";
import { useShaderLabStore } from "../effects/shaderLabStore";
import { ShaderDesignerSession } from "./shaderDesignerSession";

// No WebGL here: a source containing "broken" fails as the driver would.
vi.mock("../effects/webglPrograms", async (original) => ({
  ...(await original<typeof import("../effects/webglPrograms")>()),
  validateFragmentShader: (source: string) =>
    source.includes("broken") ? { valid: false, error: "ERROR: 0:1: 'broken' : syntax error" } : { valid: true, error: null },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const sourceOf = (colour: string) => `precision mediump float; void main() { gl_FragColor = vec4(${colour}); }`;
const reply = (name: string, source: string, defaultStrength = 55) =>
  JSON.stringify({ name, description: "Glow.", defaultStrength, fragmentShaderSource: source });
const GOOD = [
  reply("Ember", sourceOf("1.0, 0.0, 0.0, 1.0"), 30),
  reply("Moss", sourceOf("0.0, 1.0, 0.0, 1.0"), 60),
  reply("Tide", sourceOf("0.0, 0.0, 1.0, 1.0"), 90),
];

let host: FakeHost;
let root: Root | null = null;
let replies: string[] = [];

async function mountCard(): Promise<void> {
  const element = document.createElement("div");
  document.body.append(element);
  root = createRoot(element);
  await act(async () => {
    root!.render(
      <MantineProvider env="test">
        <ShaderLabCard />
      </MantineProvider>,
    );
  });
}

async function unmountCard(): Promise<void> {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = "";
}

beforeEach(() => {
  host = installFakeHost("settings");
  host.answers.list_custom_shaders = () => ({ texts: [], skipped: [] });
  host.answers.get_custom_shaders_path_display = () => "/profile/shaders";
  host.answers.request_assistant_completion = () => ({ content: replies.shift() ?? "", model: "m", finishReason: "stop" });
  const config = createDefaultConfig();
  const local = { id: "local", name: "Local", endpoint: "http://127.0.0.1:9/v1/chat/completions", apiKey: "k", model: "m" };
  config.assistant = { ...config.assistant, namedProviders: [local], activeProviderId: "local", endpoint: local.endpoint, apiKey: "k", model: "m" };
  config.assistant.themeDesigner = { ...config.assistant.themeDesigner, providerId: "local" };
  useConfigStore.setState({ config });
  useShaderLabStore.setState({ preview: null, validationError: null, paneFailures: {} });
  replies = [];
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  setBridgeForTests(null);
  vi.restoreAllMocks();
});

// A shader select's dropdown transition can still have its closing timer pending after the last
// test; it must fire while the page still exists, not after the environment is torn down.
const TRANSITION_SETTLE_MS = 1000;
afterAll(() => new Promise<void>((resolve) => setTimeout(resolve, TRANSITION_SETTLE_MS)));

const effects = () => useConfigStore.getState().config.effects;
const status = () => document.querySelector('[data-testid="shader-designer-status"]')?.textContent ?? "";
const names = () => Array.from(document.querySelectorAll('[data-testid="shader-designer-candidate-name"]')).map((node) => node.textContent);
const previewSource = () => useShaderLabStore.getState().preview?.source ?? null;
const chats = () => host.calls.filter((call) => call.cmd === "request_assistant_completion");
const byTestId = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const click = (element: Element | null | undefined) => act(async () => (element as HTMLElement).click());
const cardButton = (index: number, testId: string) =>
  document.querySelectorAll('[data-testid="shader-designer-candidate"]')[index]?.querySelector(`[data-testid="${testId}"]`);

async function writeBrief(text: string) {
  const brief = byTestId("shader-designer-brief") as HTMLTextAreaElement;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(brief, text);
    brief.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function generate(brief = "warm phosphor glow") {
  await writeBrief(brief);
  await click(byTestId("shader-designer-generate"));
}

describe("Zeva Code Shaders", () => {
  it("lists three variants and previews the first without storing anything", async () => {
    await mountCard();
    const before = effects();
    replies = [...GOOD];
    await generate();
    expect(names()).toEqual(["Ember (Subtle)", "Moss (Balanced)", "Tide (Bold)"]);
    expect(status()).toBe("Generated 3 shader variants. Ember (Subtle) is loaded first so you can click through the others and keep the best one.");
    expect(useShaderLabStore.getState().preview).toEqual({ source: sourceOf("1.0, 0.0, 0.0, 1.0"), strength: 30 });
    expect(effects()).toBe(before);
    // The requests carry the brief and the editor's shader with its preset label.
    const prompts = chats().map((call) => (call.args.request as { userPrompt: string }).userPrompt);
    expect(prompts).toHaveLength(3);
    expect(prompts[2]).toMatch(/^User brief: warm phosphor glow\n\nVariant direction: Bold\./);
    expect(prompts[0]).toContain(`Current fragment shader source to optionally borrow from:\n\n${before.shaderLabFragmentShader.trim()}`);
  });

  it("keeps a loaded variant as the stored shader with its strength and fills the save fields", async () => {
    await mountCard();
    replies = [...GOOD];
    await generate();
    await click(cardButton(1, "shader-designer-load"));
    expect(previewSource()).toBe(sourceOf("0.0, 1.0, 0.0, 1.0"));
    expect(status()).toBe('Previewing "Moss (Balanced)". Keep it to make it the active shader.');
    expect(effects().shaderLabEnabled).toBe(false);

    await click(byTestId("shader-designer-keep"));
    expect(effects()).toMatchObject({ shaderLabEnabled: true, shaderLabStrength: 60, shaderLabFragmentShader: sourceOf("0.0, 1.0, 0.0, 1.0") });
    expect(previewSource()).toBeNull();
    expect(status()).toBe('Kept "Moss (Balanced)" as the active shader.');
    expect((byTestId("shader-save-name") as HTMLInputElement).value).toBe("Moss (Balanced)");
    expect((byTestId("shader-lab-source") as HTMLTextAreaElement).value).toBe(sourceOf("0.0, 1.0, 0.0, 1.0"));
    expect(byTestId("shader-designer-keep")).toBeNull();
  });

  it("reverts a preview, and ends one nobody kept when the panel goes", async () => {
    await mountCard();
    const before = effects();
    replies = [...GOOD];
    await generate();
    await click(byTestId("shader-designer-revert"));
    expect(previewSource()).toBeNull();
    expect(status()).toBe('Reverted the preview of "Ember (Subtle)".');

    await click(cardButton(2, "shader-designer-load"));
    expect(previewSource()).toBe(sourceOf("0.0, 0.0, 1.0, 1.0"));
    await act(async () => root!.unmount());
    root = null;
    expect(previewSource()).toBeNull();
    expect(effects()).toBe(before);
  });

  it.each([
    ["a blank brief", "   ", [], "Describe the effect you want before generating a shader.", 0],
    ["a second variant that does not compile", "glow", [GOOD[0], reply("Bad", "void main() { broken }")], "ERROR: 0:1: 'broken' : syntax error", 2],
    ["an empty reply", "glow", [""], "The selected provider returned an empty shader response.", 1],
  ])("shows %s in the status and keeps the earlier variants on screen", async (_case, brief, failing, message, requests) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mountCard();
    replies = [...GOOD];
    await generate();
    await click(byTestId("shader-designer-revert"));
    const sentBefore = chats().length;
    replies = [...failing];
    await generate(brief);
    expect(status()).toBe(message);
    expect(chats().length - sentBefore).toBe(requests);
    expect(names()).toEqual(["Ember (Subtle)", "Moss (Balanced)", "Tide (Bold)"]);
    // The failed run's first variant is neither previewed nor applied.
    expect(previewSource()).toBeNull();
    expect(effects().shaderLabEnabled).toBe(false);
  });

  it("says which setting is missing when the designer has no provider", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    useConfigStore.getState().updateConfig({ assistant: { namedProviders: [], activeProviderId: "", themeDesigner: { providerId: "" } } });
    await mountCard();
    await generate();
    expect(status()).toBe("Configure a Theme Designer provider before generating zeva-coded shaders.");
    expect(chats()).toHaveLength(0);
    expect(byTestId("shader-designer-generate")?.textContent).toBe("Generate 3 Variants");
  });

  // Three cards mount and two runs generate; on a loaded machine that takes seconds.
  it("starts each card shown on its own from a blank designer; within a session a card shown again finds its variants", { timeout: 20_000 }, async () => {
    replies = [...GOOD];
    await mountCard();
    await generate();
    await unmountCard();
    await mountCard();
    expect((byTestId("shader-designer-brief") as HTMLTextAreaElement).value).toBe("");
    expect(names()).toEqual([]);
    await unmountCard();

    const element = document.createElement("div");
    document.body.append(element);
    root = createRoot(element);
    const show = (card: boolean) =>
      act(async () => {
        root!.render(
          <MantineProvider env="test">
            <ShaderDesignerSession>{card ? <ShaderLabCard /> : null}</ShaderDesignerSession>
          </MantineProvider>,
        );
      });
    await show(true);
    replies = [...GOOD];
    await generate("slow swirl");
    // Another tab, then back: the preview ended with the card, the brief and variants stay.
    await show(false);
    expect(previewSource()).toBeNull();
    await show(true);
    expect((byTestId("shader-designer-brief") as HTMLTextAreaElement).value).toBe("slow swirl");
    expect(names()).toEqual(["Ember (Subtle)", "Moss (Balanced)", "Tide (Bold)"]);
  });

  it("saves a variant to the library under its own name without applying it", async () => {
    const saved: string[] = [];
    host.answers.save_custom_shader = (args) => {
      saved.push(String(args.content));
      return "/profile/shaders/tide-bold.json";
    };
    await mountCard();
    replies = [...GOOD];
    await generate();
    await click(cardButton(2, "shader-designer-save"));
    const file = JSON.parse(saved[0]);
    expect([file.metadata.id, file.metadata.name, file.metadata.defaultStrength]).toEqual(["tide-bold", "Tide (Bold)", 90]);
    expect(file.shader.fragmentShaderSource).toBe(sourceOf("0.0, 0.0, 1.0, 1.0"));
    expect(byTestId("shader-library-status")?.textContent).toBe('Saved "Tide (Bold)" to your profile shader folder.');
    expect(effects().shaderLabEnabled).toBe(false);
  });
});
