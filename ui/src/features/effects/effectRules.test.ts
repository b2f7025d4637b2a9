// The rules of the effects that need no WebGL: which pass a pane runs, the noise overlay's grid,
// opacity and greys, and the wrapped time.
import { describe, expect, it, vi } from "vitest";
import { createDefaultConfig, type EffectsConfig } from "../../config/schema";
import { choosePass } from "./panePostprocess";
import { greyRange, greyWords, MAX_NOISE_CELLS, noiseGridSize, noiseOpacity, type PureNoiseSettings } from "./pureNoise";
import { analogStaticUniforms, isAnalogStaticActive } from "./analogStatic";
import { hsyncSpeedFactor } from "./postprocessRenderers";
import { TIME_WRAP_MS, wrappedTimeMs } from "./webglPrograms";

const effects = (partial: Partial<EffectsConfig> = {}): EffectsConfig => ({ ...createDefaultConfig().effects, ...partial });

describe("which pass a pane runs", () => {
  const both = effects({ hsyncEnabled: true, shaderLabEnabled: true });
  it.each([
    ["defaults: nothing", effects(), true, true, null, "none"],
    ["HSync on a visible pane", effects({ hsyncEnabled: true }), true, false, null, "hsync"],
    ["a hidden pane runs nothing", both, false, true, null, "none"],
    ["focused pane gets Shader Lab", both, true, true, null, "shader-lab"],
    ["other visible panes keep HSync", both, true, false, null, "hsync"],
    ["all visible panes get Shader Lab", { ...both, shaderLabPreviewScope: "all-visible-panes" }, true, false, null, "shader-lab"],
    ["a preview shows even while Shader Lab is off", effects(), true, true, { source: "p", strength: 5 }, "shader-lab"],
  ] as const)("%s", (_name, e, visible, focused, preview, kind) => {
    expect(choosePass({ effects: e, visible, focused, preview }).kind).toBe(kind);
  });

  it("draws the preview's source and strength in place of the stored ones", () => {
    expect(choosePass({ effects: effects({ shaderLabEnabled: true }), visible: true, focused: true, preview: { source: "p", strength: 5 } })).toMatchObject({
      source: "p",
      strength: 5,
    });
  });
});

const noise = (partial: Partial<PureNoiseSettings> = {}): PureNoiseSettings => ({ ...effects(), simpleNoiseEnabled: true, ...partial });

describe("Pure Noise", () => {
  it("ramps in after the idle delay: 0 while busy, 0.25 at 63 s, 0.5 from 66 s", () => {
    const ramp = noise({
      simpleNoiseIdleEnabled: true,
      simpleNoiseAmount: 0,
      simpleNoiseIdleAmount: 50,
      simpleNoiseIdleDelaySeconds: 60,
      simpleNoiseIdleRampSeconds: 6,
    });
    expect(noiseOpacity(ramp, 0)).toBe(0);
    expect(noiseOpacity(ramp, 60_000)).toBe(0);
    expect(noiseOpacity(ramp, 63_000)).toBeCloseTo(0.25);
    expect(noiseOpacity(ramp, 66_000)).toBeCloseTo(0.5);
    expect(noiseOpacity(ramp, 600_000)).toBeCloseTo(0.5);
    // No activity known yet: the base amount.
    expect(noiseOpacity({ ...ramp, simpleNoiseAmount: 24 }, null)).toBeCloseTo(0.24);
    expect(noiseOpacity(noise({ simpleNoiseAmount: 140 }), null)).toBe(1);
  });

  it("caps the grid of a 4K window at twice the pixel density", () => {
    const grid = noiseGridSize(3840 * 2, 2160 * 2, 100);
    expect(grid.width * grid.height).toBeLessThanOrEqual(MAX_NOISE_CELLS);
    expect(grid.width / grid.height).toBeCloseTo(16 / 9, 1);
    expect(noiseGridSize(200, 100, 50)).toEqual({ width: 100, height: 50 });
    expect(noiseGridSize(100, 40, 20)).toEqual({ width: 24, height: 24 });
    expect(noiseGridSize(1000, 1000, 1)).toEqual({ width: 80, height: 80 });
  });

  it("swaps brightness bounds given the wrong way round", () => {
    expect(greyRange(noise({ simpleNoiseMinBrightness: 80, simpleNoiseMaxBrightness: 20 }))).toEqual({ lo: 20, hi: 80 });
    expect(greyRange(noise({ simpleNoiseMinBrightness: 100, simpleNoiseMaxBrightness: 100 }))).toEqual({ lo: 100, hi: 100 });
    // Both at 100: white cells only; the default 32..68 spans 82..173, all opaque.
    expect(new Set(greyWords(noise({ simpleNoiseMinBrightness: 100, simpleNoiseMaxBrightness: 100 })))).toEqual(new Set([0xffffffff]));
    const words = greyWords(noise());
    expect([words[0] & 0xff, words[255] & 0xff, words[0] >>> 24]).toEqual([82, 173, 255]);
  });
});

describe("Analog Static and the time uniforms", () => {
  it("is active only with intensity and opacity above zero, and maps its settings", () => {
    expect(isAnalogStaticActive({ ...effects(), staticEnabled: true })).toBe(true);
    expect(isAnalogStaticActive({ ...effects(), staticEnabled: true, staticOpacity: 0 })).toBe(false);
    expect(isAnalogStaticActive({ ...effects(), staticEnabled: true, staticIntensity: 0 })).toBe(false);
    expect(analogStaticUniforms({ ...effects(), staticDensity: 200, staticIntensity: -5 })).toMatchObject({ density: 1.75, intensity: 0 });
  });

  it("wraps frame time and maps HSync speed", () => {
    expect(wrappedTimeMs(TIME_WRAP_MS * 30 + 1500)).toBe(1500);
    expect(wrappedTimeMs(-1)).toBe(TIME_WRAP_MS - 1);
    expect([hsyncSpeedFactor(0), hsyncSpeedFactor(-3), hsyncSpeedFactor(10)]).toEqual([0, 0, 17]);
  });
});

describe("a pane with effects off", () => {
  it("listens to nothing and schedules no frame", async () => {
    const { PanePostprocess } = await import("./panePostprocess");
    const onRender = vi.fn(() => ({ dispose() {} }));
    const frames = vi.spyOn(window, "requestAnimationFrame");
    const element = () => document.createElement("div");
    const pass = new PanePostprocess(
      { host: element(), parent: element(), output: document.createElement("canvas"), debug: document.createElement("canvas") },
      { onRender, refresh: vi.fn(), rows: 24 } as never,
      "tab-1",
    );
    for (const visible of [true, false]) pass.update({ effects: effects(), visible, focused: visible, preview: null });
    pass.update({ effects: effects({ hsyncEnabled: true }), visible: false, focused: false, preview: null });
    expect(onRender).not.toHaveBeenCalled();
    expect(frames).not.toHaveBeenCalled();
    pass.dispose();
    frames.mockRestore();
  });
});
