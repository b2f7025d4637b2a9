import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { MantineProvider } from "@mantine/core";
import { createRoot } from "react-dom/client";
import { useConfigStore } from "../../stores/configStore";
import { DRAFT_COMPILE_DELAY_MS, ShaderLabCard } from "./ShaderLabCard";
import { useShaderLabStore } from "../effects/shaderLabStore";

// No WebGL here: a source containing "broken" fails as the driver would.
vi.mock("../effects/webglPrograms", async (original) => ({
  ...(await original<typeof import("../effects/webglPrograms")>()),
  validateFragmentShader: (source: string) =>
    source.includes("broken") ? { valid: false, error: "ERROR: 0:1: 'broken' : syntax error" } : { valid: true, error: null },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;

// Mantine's test mode: no transitions, whose timers would outlive the test's page.
async function mountCard(): Promise<Root> {
  const element = document.createElement("div");
  document.body.append(element);
  const created = createRoot(element);
  await act(async () => {
    created.render(
      <MantineProvider env="test">
        <ShaderLabCard />
      </MantineProvider>,
    );
  });
  return created;
}
let host: FakeHost;

beforeEach(() => {
  host = installFakeHost("settings");
  host.answers.list_custom_shaders = () => ({ texts: [], skipped: [] });
  host.answers.get_custom_shaders_path_display = () => "/profile/shaders";
  useConfigStore.setState({ config: createDefaultConfig() });
  useShaderLabStore.setState({ preview: null, validationError: null, paneFailures: {} });
});

afterEach(async () => {
  vi.useRealTimers();
  // A change the case made may still wait for its auto-save: saving now cancels that timer, which
  // would otherwise fire after the file's page is gone.
  await act(async () => void (await useConfigStore.getState().saveConfig()));
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  setBridgeForTests(null);
});

const status = () => document.querySelector('[data-testid="shader-lab-status"]')?.textContent ?? "";
const effects = () => useConfigStore.getState().config.effects;
const button = (text: string) => Array.from(document.querySelectorAll("button")).find((b) => b.textContent === text)!;

async function type(text: string) {
  const editor = document.querySelector<HTMLTextAreaElement>('[data-testid="shader-lab-source"]')!;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(editor, text);
    editor.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const waitForCompile = () => act(async () => vi.advanceTimersByTime(DRAFT_COMPILE_DELAY_MS));

describe("Shader Lab card", () => {
  it("compiles the draft after the pause, keeps the last good shader over an error and applies the fix", async () => {
    root = await mountCard();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const original = effects().shaderLabFragmentShader;
    await type("void main() { broken }");
    await act(async () => vi.advanceTimersByTime(DRAFT_COMPILE_DELAY_MS - 10));
    // A keystroke within the pause starts it again.
    await type("void main() { broken  }");
    await act(async () => vi.advanceTimersByTime(DRAFT_COMPILE_DELAY_MS - 10));
    expect(status()).toMatch(/^Compiling draft\.\.\./);
    await waitForCompile();
    expect(status()).toBe("Compile error ERROR: 0:1: 'broken' : syntax error");
    expect(effects().shaderLabFragmentShader).toBe(original);

    await type("void main() { fixed }");
    await waitForCompile();
    expect(effects().shaderLabFragmentShader).toBe("void main() { fixed }");
    expect(status()).toMatch(/^Live preview active/);
  });

  it("resets to the selected preset with its strength, names it in the summary and fills the save fields", async () => {
    useConfigStore.getState().updateEffects({ shaderLabPreset: "negative", shaderLabStrength: 77 });
    root = await mountCard();
    await act(async () => button("Reset Source To Preset").click());
    expect(effects()).toMatchObject({ shaderLabEnabled: true, shaderLabStrength: 0, shaderLabPreset: "negative" });
    expect(document.querySelector('[data-testid="effect-card-shader-lab"]')?.textContent).toContain("Negative live preview");
    expect(document.querySelector<HTMLInputElement>('[data-testid="shader-save-name"]')?.value).toBe("Negative");
  });

  it("saves the editor's shader to the library and lists it", async () => {
    const saved: string[] = [];
    host.answers.save_custom_shader = (args) => {
      saved.push(String(args.content));
      return "/profile/shaders/negative.json";
    };
    host.answers.list_custom_shaders = () => ({ texts: saved, skipped: [] });
    useConfigStore.getState().updateEffects({ shaderLabPreset: "negative" });
    root = await mountCard();
    await act(async () => button("Reset Source To Preset").click());
    await act(async () => button("Save Current Shader").click());
    expect(document.querySelector('[data-testid="shader-library-status"]')?.textContent).toBe('Saved "Negative" to your profile shader folder.');
    expect(document.querySelector('[data-testid="shader-library-negative"]')?.textContent).toContain("Negative");
    expect(JSON.parse(saved[0]).shader.fragmentShaderSource).toBe(effects().shaderLabFragmentShader);
  });
});
