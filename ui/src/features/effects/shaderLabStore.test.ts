import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../../host/testHost";
import { setBridgeForTests } from "../../host/bridge";
import { useConfigStore } from "../../stores/configStore";
import { createDefaultConfig } from "../../config/schema";
import {
  applyShaderLabSource,
  endShaderLabPreview,
  keepShaderLabPreview,
  listenShaderLabPreview,
  previewShaderLabSource,
  SHADER_LAB_PREVIEW_EVENT,
  useShaderLabStore,
} from "./shaderLabStore";

// The page has no WebGL here: a source containing "broken" fails like a compiler would.
vi.mock("./webglPrograms", async (original) => ({
  ...(await original<typeof import("./webglPrograms")>()),
  validateFragmentShader: (source: string) =>
    source.includes("broken") ? { valid: false, error: "ERROR: 0:3: 'broken' : undeclared identifier" } : { valid: true, error: null },
}));

beforeEach(() => {
  useConfigStore.setState({ config: createDefaultConfig() });
  useShaderLabStore.setState({ preview: null, validationError: null, paneFailures: {} });
});
afterEach(async () => {
  // A change the case made may still wait for its auto-save: saving now cancels that timer, which
  // would otherwise fire after the file's page is gone.
  await useConfigStore.getState().saveConfig();
  setBridgeForTests(null);
});

describe("applying and previewing shaders", () => {
  it("stores only sources that compile and keeps the last good one with the error shown", () => {
    installFakeHost("settings");
    expect(applyShaderLabSource("good one", 55.4).valid).toBe(true);
    expect(useConfigStore.getState().config.effects).toMatchObject({ shaderLabEnabled: true, shaderLabStrength: 55, shaderLabFragmentShader: "good one" });

    const failed = applyShaderLabSource("broken one", 10);
    expect(failed).toEqual({ valid: false, error: "ERROR: 0:3: 'broken' : undeclared identifier" });
    expect(useShaderLabStore.getState().validationError).toContain("undeclared identifier");
    expect(useConfigStore.getState().config.effects.shaderLabFragmentShader).toBe("good one");
  });

  it("sends a preview from the settings window to the main window, ends it and keeps it on request", () => {
    const host = installFakeHost("settings");
    expect(previewShaderLabSource("broken", 40).valid).toBe(false);
    expect(host.emitted()).toEqual([]);

    expect(previewShaderLabSource("candidate", 40).valid).toBe(true);
    expect(host.emitted()).toEqual([{ event: SHADER_LAB_PREVIEW_EVENT, payload: { source: "candidate", strength: 40 }, target: "main" }]);
    // Nothing stored while previewing.
    expect(useConfigStore.getState().config.effects.shaderLabFragmentShader).not.toBe("candidate");

    expect(keepShaderLabPreview()).toBe(true);
    expect(useConfigStore.getState().config.effects).toMatchObject({ shaderLabEnabled: true, shaderLabStrength: 40, shaderLabFragmentShader: "candidate" });
    expect(useShaderLabStore.getState().preview).toBeNull();
    expect(host.emitted().at(-1)).toEqual({ event: SHADER_LAB_PREVIEW_EVENT, payload: null, target: "main" });
    expect(keepShaderLabPreview()).toBe(false);
  });

  it("lets the main window take and drop previews", () => {
    const host = installFakeHost("main");
    const stop = listenShaderLabPreview();
    host.deliver(SHADER_LAB_PREVIEW_EVENT, { source: "candidate", strength: 400 }, "settings");
    expect(useShaderLabStore.getState().preview).toEqual({ source: "candidate", strength: 100 });
    host.deliver(SHADER_LAB_PREVIEW_EVENT, null, "settings");
    expect(useShaderLabStore.getState().preview).toBeNull();
    stop();
    previewShaderLabSource("local", 3);
    expect(useShaderLabStore.getState().preview).toEqual({ source: "local", strength: 3 });
    expect(host.emitted()).toEqual([]);
    endShaderLabPreview();
    expect(useShaderLabStore.getState().preview).toBeNull();
  });
});
