// The Pure Noise overlay: random grey cells over the whole workspace at their own frame rate,
// optionally ramped in after the terminals have been quiet. It stops entirely while transparent
// and then waits with a single timer for the ramp to begin.
import type { EffectsConfig } from "../../config/schema";
import { AnimationHold } from "../../host/animation";
import { logDebug } from "../../lib/logger";
import { PURE_NOISE_CANVAS_ID } from "./overlayCanvases";

export { PURE_NOISE_CANVAS_ID } from "./overlayCanvases";

const SCOPE = "simple-noise";
const DEFAULT_FPS = 24;
const MIN_GRID = 24;
const MIN_RESOLUTION = 0.08;
/**
 * At most this many cells per frame: a 4K window at twice the pixel density and 100 % resolution
 * would otherwise fill 33 million random pixels 24 times a second on the page's only thread.
 */
export const MAX_NOISE_CELLS = 320 * 200;
const HIDDEN_RECHECK_MS = 1000;
const NO_ACTIVITY_RECHECK_MS = 1000;
const MIN_WAIT_MS = 50;
const WAKE_POLL_MS = 500;
const OPACITY_EPSILON = 0.001;

export type PureNoiseSettings = Pick<
  EffectsConfig,
  | "simpleNoiseEnabled"
  | "simpleNoiseAmount"
  | "simpleNoiseResolution"
  | "simpleNoiseFps"
  | "simpleNoiseMinBrightness"
  | "simpleNoiseMaxBrightness"
  | "simpleNoiseIdleEnabled"
  | "simpleNoiseIdleAmount"
  | "simpleNoiseIdleDelaySeconds"
  | "simpleNoiseIdleRampSeconds"
>;

const clamp = (value: number, lo: number, hi: number) => (Number.isFinite(value) ? Math.min(hi, Math.max(lo, value)) : lo);

/** The grid's size for a canvas of this many device pixels, capped at MAX_NOISE_CELLS. */
export function noiseGridSize(deviceWidth: number, deviceHeight: number, resolution: number): { width: number; height: number } {
  const c = clamp(resolution / 100, MIN_RESOLUTION, 1);
  let width = Math.max(MIN_GRID, Math.floor(deviceWidth * c));
  let height = Math.max(MIN_GRID, Math.floor(deviceHeight * c));
  if (width * height > MAX_NOISE_CELLS) {
    const shrink = Math.sqrt(MAX_NOISE_CELLS / (width * height));
    width = Math.max(MIN_GRID, Math.floor(width * shrink));
    height = Math.max(MIN_GRID, Math.floor(height * shrink));
  }
  return { width, height };
}

/** The overlay's opacity 0..1; `quietMs` is null while no tab activity is known. */
export function noiseOpacity(settings: PureNoiseSettings, quietMs: number | null): number {
  const amount = clamp(settings.simpleNoiseAmount, 0, 100);
  if (!settings.simpleNoiseIdleEnabled) return amount / 100;
  const delayMs = settings.simpleNoiseIdleDelaySeconds * 1000;
  const ramp = quietMs === null || quietMs <= delayMs ? 0 : Math.min(1, (quietMs - delayMs) / Math.max(1000, settings.simpleNoiseIdleRampSeconds * 1000));
  return (amount + (clamp(settings.simpleNoiseIdleAmount, 0, 100) - amount) * ramp) / 100;
}

/** The grey range 0..255 from the two brightness settings, in either order. */
export function greyRange(settings: PureNoiseSettings): { lo: number; hi: number } {
  const { simpleNoiseMinBrightness: a, simpleNoiseMaxBrightness: b } = settings;
  return { lo: Math.max(0, Math.min(a, b)), hi: Math.min(100, Math.max(a, b)) };
}

/**
 * The 256 opaque grey pixels (little-endian RGBA words) a random byte picks from:
 * grey = round((lo + r × (hi − lo)) ÷ 100 × 255) for r in 0..1.
 */
export function greyWords(settings: PureNoiseSettings): Uint32Array {
  const { lo, hi } = greyRange(settings);
  const words = new Uint32Array(256);
  for (let b = 0; b < 256; b += 1) {
    const grey = Math.min(255, Math.max(0, Math.round(((lo + (b / 255) * (hi - lo)) / 100) * 255)));
    words[b] = (0xff000000 | (grey << 16) | (grey << 8) | grey) >>> 0;
  }
  return words;
}

export interface PureNoiseSources {
  /** The latest output or input time (ms, epoch) among the shown tabs; null when none is known. */
  lastActivityAt(): number | null;
  now(): number;
}

type LoopState = "stopped" | "waiting" | "animating";

export class PureNoiseOverlay {
  private settings: PureNoiseSettings | null = null;
  private context: CanvasRenderingContext2D | null = null;
  private contextCanvas: HTMLCanvasElement | null = null;
  private pixels: ImageData | null = null;
  private frameId: number | null = null;
  private waitTimer: ReturnType<typeof setTimeout> | null = null;
  private wakePoll: ReturnType<typeof setInterval> | null = null;
  private lastFrameAt = -Infinity;
  private lastOpacity = -1;
  private state: LoopState = "stopped";
  private readonly animation = new AnimationHold();
  private seed = (Math.random() * 0xffffffff) >>> 0 || 1;
  private readonly onWake = () => {
    if (document.visibilityState !== "hidden") this.run("document visible");
  };

  constructor(private readonly sources: PureNoiseSources) {
    document.addEventListener("visibilitychange", this.onWake);
    window.addEventListener("focus", this.onWake);
  }

  private canvas(): HTMLCanvasElement | null {
    return document.getElementById(PURE_NOISE_CANVAS_ID) as HTMLCanvasElement | null;
  }

  apply(settings: PureNoiseSettings): void {
    this.settings = settings;
    if (settings.simpleNoiseEnabled && settings.simpleNoiseIdleEnabled) {
      if (!this.wakePoll) this.wakePoll = setInterval(() => this.poll(), WAKE_POLL_MS);
    } else this.stopPoll();
    this.run("apply effect");
  }

  private setState(state: LoopState, reason: string): void {
    if (this.state === state) return;
    this.state = state;
    this.animation.set(state === "animating");
    logDebug(SCOPE, state === "stopped" ? "Loop stopped" : state === "waiting" ? "Loop waiting" : "Loop animating", { reason });
  }

  private quietMs(): number | null {
    const last = this.sources.lastActivityAt();
    return last === null ? null : this.sources.now() - last;
  }

  private opacity(): number {
    return this.settings ? noiseOpacity(this.settings, this.quietMs()) : 0;
  }

  private run(reason: string): void {
    this.clearWait();
    const settings = this.settings;
    if (!settings || !settings.simpleNoiseEnabled) {
      this.halt();
      this.setState("stopped", "effect disabled");
      return;
    }
    if (document.visibilityState === "hidden") {
      this.halt();
      this.waitFor(HIDDEN_RECHECK_MS, "document hidden");
      return;
    }
    if (this.opacity() <= 0) {
      this.halt();
      this.scheduleWait();
      return;
    }
    if (this.frameId === null) this.frameId = requestAnimationFrame(this.frame);
    this.setState("animating", reason);
  }

  /** Clears and hides the canvas and stops the frame loop. */
  private halt(): void {
    if (this.frameId !== null) cancelAnimationFrame(this.frameId);
    this.frameId = null;
    const canvas = this.canvas();
    if (canvas) {
      this.context?.clearRect(0, 0, canvas.width, canvas.height);
      canvas.hidden = true;
    }
    this.lastOpacity = -1;
  }

  private scheduleWait(): void {
    const settings = this.settings;
    if (!settings || !settings.simpleNoiseEnabled) return this.setState("stopped", "effect disabled");
    if (!settings.simpleNoiseIdleEnabled || settings.simpleNoiseIdleAmount <= 0) return this.setState("stopped", "zero opacity");
    const quiet = this.quietMs();
    if (quiet === null) return this.waitFor(NO_ACTIVITY_RECHECK_MS, "no tab activity");
    this.waitFor(Math.max(MIN_WAIT_MS, settings.simpleNoiseIdleDelaySeconds * 1000 - quiet), "zero opacity");
  }

  private waitFor(ms: number, reason: string): void {
    this.clearWait();
    this.waitTimer = setTimeout(() => {
      this.waitTimer = null;
      this.run("wait over");
    }, ms);
    this.setState("waiting", reason);
  }

  private clearWait(): void {
    if (this.waitTimer !== null) clearTimeout(this.waitTimer);
    this.waitTimer = null;
  }

  private poll(): void {
    if (document.visibilityState === "hidden" || this.state === "animating") return;
    if (this.opacity() > 0) this.run("wake poll");
    else if (this.waitTimer === null) this.scheduleWait();
  }

  private stopPoll(): void {
    if (this.wakePoll !== null) clearInterval(this.wakePoll);
    this.wakePoll = null;
  }

  private readonly frame = (now: number): void => {
    this.frameId = null;
    const settings = this.settings;
    const canvas = this.canvas();
    if (!settings || !canvas) return this.run("canvas gone");
    if (document.visibilityState === "hidden") return this.run("document hidden");
    const opacity = this.opacity();
    if (opacity <= 0) return this.run("zero opacity");
    this.frameId = requestAnimationFrame(this.frame);
    if (Math.abs(opacity - this.lastOpacity) > OPACITY_EPSILON) {
      canvas.style.opacity = String(opacity);
      this.lastOpacity = opacity;
    }
    canvas.hidden = false;
    const fps = settings.simpleNoiseFps > 0 ? settings.simpleNoiseFps : DEFAULT_FPS;
    if (now - this.lastFrameAt < 1000 / fps) return;
    this.lastFrameAt = now;
    this.draw(canvas, settings);
  };

  /**
   * One frame: the canvas itself is the grid (CSS stretches it over the workspace, pixelated), so
   * a frame costs one write per cell and no scaled copy.
   */
  private draw(canvas: HTMLCanvasElement, settings: PureNoiseSettings): void {
    const workspace = canvas.parentElement;
    const ratio = window.devicePixelRatio || 1;
    const cssWidth = Math.max(1, Math.round(workspace?.clientWidth || window.innerWidth));
    const cssHeight = Math.max(1, Math.round(workspace?.clientHeight || window.innerHeight));
    const grid = noiseGridSize(cssWidth * ratio, cssHeight * ratio, settings.simpleNoiseResolution);
    if (canvas.width !== grid.width) canvas.width = grid.width;
    if (canvas.height !== grid.height) canvas.height = grid.height;
    if (this.contextCanvas !== canvas) {
      // A CPU-backed canvas: every frame is written whole from script, and an accelerated one
      // makes each write wait for an upload to the GL side.
      this.context = canvas.getContext("2d", { willReadFrequently: true });
      this.contextCanvas = canvas;
      this.pixels = null;
    }
    const context = this.context;
    if (!context) return;
    if (!this.pixels || this.pixels.width !== grid.width || this.pixels.height !== grid.height) this.pixels = context.createImageData(grid.width, grid.height);
    const cells = new Uint32Array(this.pixels.data.buffer);
    const words = greyWords(settings);
    // xorshift32: a few integer operations per cell where Math.random costs a call.
    let x = this.seed;
    for (let i = 0; i < cells.length; i += 1) {
      x ^= x << 13;
      x ^= x >>> 17;
      x ^= x << 5;
      cells[i] = words[x & 0xff];
    }
    this.seed = x || 1;
    context.putImageData(this.pixels, 0, 0);
  }

  dispose(): void {
    this.clearWait();
    this.stopPoll();
    this.halt();
    document.removeEventListener("visibilitychange", this.onWake);
    window.removeEventListener("focus", this.onWake);
    this.context = null;
    this.contextCanvas = null;
    this.pixels = null;
    this.setState("stopped", "teardown");
  }
}
