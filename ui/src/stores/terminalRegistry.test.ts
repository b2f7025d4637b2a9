import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createTerminalRegistry, DEFERRED_NOTIFY_MS, type TerminalActions } from "./terminalRegistry";

function fakeActions(): TerminalActions & { focused: number } {
  const actions = {
    focused: 0,
    focus: () => void actions.focused++,
    write: vi.fn(),
    pasteText: vi.fn(),
    capturePreviewDataUrl: () => "data:image/png;base64,AA==",
    serialize: () => "buffer",
    findNext: () => true,
    findPrevious: () => true,
    clear: vi.fn(),
    selectAll: vi.fn(),
    copySelection: () => "selected",
    hasSelection: () => true,
  };
  return actions;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("terminal registry", () => {
  it("forwards to a mounted pane and answers defaults without one", () => {
    const registry = createTerminalRegistry();
    expect([
      registry.capturePreviewDataUrl("t1"),
      registry.serialize("t1"),
      registry.findNext("t1", "x"),
      registry.findPrevious("t1", "x"),
      registry.copySelection("t1"),
      registry.hasSelection("t1"),
      registry.get("t1"),
      registry.getRuntime("t1"),
    ]).toEqual([null, "", false, false, "", false, null, null]);
    const actions = fakeActions();
    registry.register("t1", actions);
    registry.write("t1", "hi");
    expect(actions.write).toHaveBeenCalledWith("hi");
    expect([registry.serialize("t1"), registry.copySelection("t1"), registry.hasSelection("t1")]).toEqual(["buffer", "selected", true]);
    expect(registry.getRuntime("t1")).toMatchObject({ renderer: "canvas", webglRequested: false, webLinks: false });
    expect(registry.getRuntime("")).toBeNull();
  });

  it("counts output, fits and snapshots with running means, told to listeners at most once per interval", () => {
    const registry = createTerminalRegistry();
    const listener = vi.fn();
    registry.subscribe(listener);
    registry.recordOutput("t1", 100);
    registry.recordOutput("t1", -5);
    registry.recordFit("t1", 10);
    registry.recordFit("t1", 20);
    registry.recordSnapshot("t1", 4, 1000);
    registry.recordLayoutSync("t1");
    expect(listener).not.toHaveBeenCalled();
    vi.advanceTimersByTime(DEFERRED_NOTIFY_MS);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(registry.getRuntime("t1")?.metrics).toMatchObject({
      outputChunkCount: 2,
      outputBytes: 100,
      fitCount: 2,
      lastFitMs: 20,
      averageFitMs: 15,
      snapshotCount: 1,
      snapshotBytes: 1000,
      averageSnapshotMs: 4,
      layoutSyncCount: 1,
    });
    registry.setRuntime("t1", { renderer: "webgl", metrics: { fitCount: 7 } });
    expect(listener).toHaveBeenCalledTimes(2);
    expect(registry.getRuntime("t1")).toMatchObject({ renderer: "webgl", metrics: { fitCount: 7, outputBytes: 100 } });
  });

  it("a pane unregistering cancels a pending deferred notification", () => {
    const registry = createTerminalRegistry();
    registry.register("t1", fakeActions());
    const listener = vi.fn();
    registry.subscribe(listener);
    registry.recordOutput("t1", 1);
    registry.unregister("t1");
    expect(listener).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(DEFERRED_NOTIFY_MS * 2);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(registry.getRuntime("t1")).toBeNull();
  });

  it("focuses a pane when it mounts, unless its tab stopped being active meanwhile", () => {
    const registry = createTerminalRegistry();
    let active = true;
    registry.requestFocusWhenReady("t1", () => active);
    const first = fakeActions();
    registry.register("t1", first);
    expect(first.focused).toBe(1);

    registry.requestFocusWhenReady("t2", () => active);
    active = false;
    const second = fakeActions();
    registry.register("t2", second);
    expect(second.focused).toBe(0);

    registry.requestFocusWhenReady("t1");
    expect(first.focused).toBe(2);
  });
});
