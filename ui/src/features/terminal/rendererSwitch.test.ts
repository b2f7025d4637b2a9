import { describe, expect, it } from "vitest";
import { RendererSwitch } from "./rendererSwitch";

// A WebGL renderer that loads or fails as told, and the reports and warnings the switch gives.
function harness(options: { gpu?: boolean; loads?: boolean; presented?: boolean } = {}) {
  const state = { gpu: options.gpu ?? true, loads: options.loads ?? true, presented: options.presented ?? true, live: 0, loseContext: () => {} };
  const reports: string[] = [];
  const warnings: string[] = [];
  const renderer = new RendererSwitch({
    loadWebgl: (onContextLoss) => {
      if (!state.loads) throw new Error("WebGL2 is not supported");
      state.live += 1;
      state.loseContext = onContextLoss;
      return { dispose: () => (state.live -= 1) };
    },
    report: (name, requested) => reports.push(`${name}${requested ? "" : " (not requested)"}`),
    gpuSwitch: () => state.gpu,
    webglPresented: () => state.presented,
    warn: (message, details) => warnings.push(`${message}: ${JSON.stringify(details)}`),
  });
  return { renderer, state, reports, warnings };
}

describe("renderer switch", () => {
  it("loads one WebGL renderer however often it is enabled, and releases it on fallback", () => {
    const h = harness();
    h.renderer.enable("initialization");
    h.renderer.enable("window wake");
    expect(h.state.live).toBe(1);
    expect(h.reports).toEqual(["webgl", "webgl"]);
    h.renderer.fallBack(true);
    expect(h.state.live).toBe(0);
    expect(h.renderer.usesWebgl).toBe(false);
    expect(h.reports.at(-1)).toBe("canvas");
  });

  it("falls back to the DOM renderer when WebGL cannot be had or its context is lost", () => {
    const failing = harness({ loads: false });
    failing.renderer.enable("initialization");
    expect(failing.reports).toEqual(["canvas"]);
    expect(failing.warnings).toEqual(['Failed to enable WebGL: {"reason":"initialization","error":"WebGL2 is not supported"}']);

    const lost = harness();
    lost.renderer.enable("visible render");
    lost.state.gpu = false; // the switch as it is when the loss comes is reported
    lost.state.loseContext();
    expect(lost.state.live).toBe(0);
    expect(lost.reports).toEqual(["webgl", "canvas (not requested)"]);
    expect(lost.warnings).toEqual(['WebGL context lost: {"reason":"visible render"}']);
  });

  it.each([
    ["switch on, shown, none loaded", true, true, false, true, 1, "webgl"],
    ["switch on, shown, loaded", true, true, true, true, 1, "webgl"],
    ["switch on, hidden, loaded", true, false, true, true, 0, "canvas"],
    ["switch off, shown, loaded", false, true, true, true, 0, "canvas (not requested)"],
    ["switch off, hidden, none loaded", false, false, false, true, 0, "canvas (not requested)"],
    ["switch on, shown, loaded, WebGL no longer presented", true, true, true, false, 0, "canvas"],
  ])("a change with the %s", (_name, requested, visible, loaded, presented, live, report) => {
    const h = harness({ gpu: requested });
    if (loaded) h.renderer.enable("initialization");
    h.state.presented = presented;
    h.renderer.follow(requested, visible, "theme update");
    expect(h.state.live).toBe(live);
    expect(h.reports.at(-1)).toBe(report);
  });

  it("draws with the DOM renderer, as a fallback, while the window does not present WebGL, and with WebGL once it does", () => {
    const h = harness({ presented: false });
    h.renderer.enable("initialization");
    h.renderer.enable("window wake");
    expect(h.state.live).toBe(0);
    expect(h.reports).toEqual(["canvas", "canvas"]);
    expect(h.warnings).toEqual([]);
    h.state.presented = true;
    h.renderer.follow(true, true, "compositing on");
    expect(h.state.live).toBe(1);
    expect(h.reports.at(-1)).toBe("webgl");
  });

  it("releases WebGL when the pane goes and reports nothing more", () => {
    const h = harness();
    h.renderer.enable("initialization");
    h.renderer.dispose();
    expect(h.state.live).toBe(0);
    expect(h.reports).toEqual(["webgl"]);
  });
});
