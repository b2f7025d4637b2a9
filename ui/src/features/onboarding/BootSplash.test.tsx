import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { BootSplash, SPLASH_DURATION_MS } from "./BootSplash";
import { createSplashRenderer } from "./splashRenderer";
import { BUILT_IN_SPLASH_PRESETS, SPLASH_FADE_OUT_MS } from "./splashTimeline";

/** An image that loads (or fails) on the next turn, as a packed asset does. */
function stubImage(outcome: "load" | "error") {
  vi.stubGlobal(
    "Image",
    class {
      naturalWidth = 256;
      naturalHeight = 256;
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      set src(_url: string) {
        setTimeout(() => (outcome === "load" ? this.onload?.() : this.onerror?.()), 0);
      }
    },
  );
}

let root: Root | null = null;
const saveConfig = vi.fn(async () => ({ ok: true as const }));

beforeEach(() => {
  vi.useFakeTimers();
  useConfigStore.getState().replaceConfig(createDefaultConfig(), { persist: false, broadcast: false });
  useConfigStore.setState({ saveConfig });
  saveConfig.mockClear();
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

const byTestId = (id: string) => document.querySelector(`[data-testid="${id}"]`) as HTMLElement | null;
const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
const tickDontShow = () => act(async () => (document.querySelector('input[type="checkbox"]') as HTMLInputElement).click());

describe("boot splash", () => {
  it("without WebGL shows the plain logo, fades out at 4 s and finishes at 5.4 s, once", async () => {
    stubImage("load");
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    const done = vi.fn();
    root = await mountWithMantine(<BootSplash onComplete={done} />);
    await advance(50);
    expect(byTestId("boot-splash-fallback")).not.toBeNull();
    expect(byTestId("boot-splash")!.dataset.phase).toBe("shown");
    await advance(SPLASH_DURATION_MS - SPLASH_FADE_OUT_MS - 50);
    expect(byTestId("boot-splash")!.dataset.phase).toBe("leaving");
    expect(done).not.toHaveBeenCalled();
    await advance(SPLASH_FADE_OUT_MS);
    expect(done).toHaveBeenCalledTimes(1);
    await advance(10_000);
    expect(done).toHaveBeenCalledTimes(1);
  });

  it("a logo that cannot load falls back too", async () => {
    stubImage("error");
    root = await mountWithMantine(<BootSplash onComplete={() => {}} />);
    await advance(10);
    expect(byTestId("boot-splash-fallback")).not.toBeNull();
  });

  it("OK with the box ticked finishes after the fade-out and stores the dismissal", async () => {
    stubImage("error");
    const done = vi.fn();
    root = await mountWithMantine(<BootSplash onComplete={done} />);
    await tickDontShow();
    await advance(500);
    await act(async () => byTestId("boot-splash-ok")!.click());
    await advance(SPLASH_FADE_OUT_MS - 1);
    expect(done).not.toHaveBeenCalled();
    await advance(1);
    expect(done).toHaveBeenCalledTimes(1);
    expect(useConfigStore.getState().config.features.bootSplashDismissed).toBe(true);
    expect(saveConfig).toHaveBeenCalledTimes(1);
  });

  it("running out with the box ticked stores nothing", async () => {
    stubImage("error");
    const done = vi.fn();
    root = await mountWithMantine(<BootSplash onComplete={done} />);
    await tickDontShow();
    await advance(SPLASH_DURATION_MS);
    expect(done).toHaveBeenCalledTimes(1);
    expect(useConfigStore.getState().config.features.bootSplashDismissed).toBe(false);
    expect(saveConfig).not.toHaveBeenCalled();
  });
});

/** A WebGL context that answers every call, recording which were made. */
function fakeContext(options: { compiles?: boolean } = {}) {
  const calls: string[] = [];
  const loseContext = vi.fn();
  const gl = new Proxy({} as Record<string, unknown>, {
    get(_target, name: string) {
      if (name === "getExtension") return (ext: string) => (ext === "WEBGL_lose_context" ? { loseContext } : null);
      if (name === "getShaderParameter") return () => options.compiles !== false;
      if (name === "getProgramParameter") return () => true;
      if (name === "getShaderInfoLog" || name === "getProgramInfoLog") return () => "";
      if (name === "isContextLost") return () => false;
      if (/^[A-Z_0-9]+$/.test(name)) return name;
      return (...args: unknown[]) => {
        calls.push(name);
        return { name, args };
      };
    },
  });
  const canvas = { getContext: () => gl, clientWidth: 100, clientHeight: 50, width: 0, height: 0 } as unknown as HTMLCanvasElement;
  return { canvas, calls, loseContext };
}

describe("splash renderer", () => {
  const image = {} as HTMLImageElement;
  const frame = {
    time: 0,
    amplitude: 0,
    pose: { scale: 1, rotationRad: 0, wobble: 0 },
    animation: BUILT_IN_SPLASH_PRESETS[0]!.values,
    pixelRatio: 2,
    timestamp: 0,
  };

  it("draws into a canvas of its CSS size in device pixels and gives its context back on dispose, once", () => {
    const { canvas, calls, loseContext } = fakeContext();
    const renderer = createSplashRenderer(canvas, image, { width: 10, height: 10 })!;
    renderer.draw(frame);
    expect([canvas.width, canvas.height]).toEqual([200, 100]);
    expect(calls).toContain("drawArrays");
    renderer.dispose();
    renderer.dispose();
    renderer.draw(frame);
    expect(loseContext).toHaveBeenCalledTimes(1);
    expect(calls.filter((c) => c === "drawArrays")).toHaveLength(1);
  });

  it("a shader that does not compile gives no renderer and no held context", () => {
    const { canvas, loseContext } = fakeContext({ compiles: false });
    expect(createSplashRenderer(canvas, image, { width: 10, height: 10 })).toBeNull();
    expect(loseContext).toHaveBeenCalledTimes(1);
  });
});
