import { describe, expect, it } from "vitest";
import type { TerminalRuntime } from "../../stores/terminalRegistry";
import { clampOpacityPercent, opacityFieldValue, rendererIndicator, shareNotice, tabIndicator } from "./statusBarText";

function runtime(change: Partial<TerminalRuntime> = {}): TerminalRuntime {
  return {
    renderer: "canvas",
    webglRequested: false,
    webLinks: false,
    metrics: {
      fitCount: 3,
      layoutSyncCount: 7,
      outputChunkCount: 2,
      outputBytes: 1536,
      snapshotCount: 1,
      snapshotBytes: 10,
      lastFitMs: 1,
      averageFitMs: 1.25,
      lastSnapshotMs: 4,
      averageSnapshotMs: 4,
    },
    ...change,
  };
}

describe("status bar texts", () => {
  it.each([
    ["typed 10", opacityFieldValue("10"), 25],
    ["typed 150", opacityFieldValue(150), 100],
    ["an emptied field", opacityFieldValue(""), 25],
    ["not a number", Number.NaN, 100],
    ["a fraction", 57.6, 58],
  ])("opacity of %s", (_name, value, percent) => expect(clampOpacityPercent(value)).toBe(percent));

  it.each([
    ["no pane", true, null, false, "WebGL preferred"],
    ["WebGL on, links, gradient", true, runtime({ renderer: "webgl", webLinks: true }), true, "WebGL preferred | GPU on | Links on [Gradient]"],
    ["WebGL lost", true, runtime({ webglRequested: true }), false, "WebGL preferred | GPU fallback"],
    ["canvas only", false, runtime(), false, "Canvas only | GPU off"],
  ])("renderer indicator with %s", (_name, preferred, info, gradient, text) => expect(rendererIndicator(preferred, info, gradient)).toBe(text));

  it.each([
    ["no layout", { position: 2, total: 3, layoutPanes: null, runtime: runtime() }, "Tab 2 of 3"],
    ["no active tab", { position: 0, total: 0, layoutPanes: null, runtime: null }, "Tab 0 of 0"],
    ["a layout of one pane without counters", { position: 1, total: 1, layoutPanes: 1, runtime: null }, "Tab 1 of 1 | Layout 1 pane"],
    ["a layout with counters", { position: 1, total: 4, layoutPanes: 2, runtime: runtime() }, "Tab 1 of 4 | Layout 2 panes | Perf F3/1.3ms S1/4.0ms O2KB L7"],
  ])("tab indicator with %s", (_name, input, text) => expect(tabIndicator(input)).toBe(text));

  it.each([
    [{ delivered: true, method: "native" as const }, "blue", "Opened the share sheet."],
    [{ delivered: true, method: "clipboard" as const }, "blue", "Copied the share text to your clipboard."],
    [{ delivered: false, method: "clipboard" as const }, "yellow", "Could not copy the share text to your clipboard."],
  ])("share notice for %o", (outcome, color, message) => expect(shareNotice(outcome)).toEqual({ color, message }));
});
