// The Analog Static overlay: moving weak-signal static drawn by a shader over the whole workspace,
// at half resolution and at most 60 frames a second. One WebGL context for the window's life.
import type { EffectsConfig } from "../../config/schema";
import { AnimationHold } from "../../host/animation";
import { logDebug } from "../../lib/logger";
import { acquireGlContext, releaseGlContext } from "../../lib/webglContext";
import { ANALOG_STATIC_FRAGMENT_SHADER, ANALOG_STATIC_FRAGMENT_SHADER_MEDIUMP, ANALOG_STATIC_UNIFORMS } from "./effectShaders";
import { buildFullscreenProgram, deleteProgram, drawFullscreenPass, type ProgramRecord } from "./webglPrograms";
import { ANALOG_STATIC_CANVAS_ID } from "./overlayCanvases";

export { ANALOG_STATIC_CANVAS_ID } from "./overlayCanvases";

const SCOPE = "analog-static";
const FRAME_INTERVAL_MS = 1000 / 60;
/** Static is drawn at half the device resolution: grain, not detail. */
const RESOLUTION_SCALE = 0.5;
const MIN_CANVAS_PX = 64;
/**
 * The shader's time wraps sooner than the other effects': its hash multiplies time by up to ~85
 * and then by ~300, and past ~10^7 a float can no longer tell neighbouring pixels apart (bands).
 * A jump in random grain is not seen.
 */
const STATIC_TIME_WRAP_MS = 300_000;

export type AnalogStaticSettings = Pick<
  EffectsConfig,
  "staticEnabled" | "staticIntensity" | "staticDensity" | "staticAmplitude" | "staticOpacity" | "staticBrightness"
>;

const clampPercent = (value: number) => (Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0);

export function analogStaticUniforms(settings: AnalogStaticSettings) {
  return {
    intensity: clampPercent(settings.staticIntensity) / 100,
    density: 0.35 + (clampPercent(settings.staticDensity) / 100) * 1.4,
    drift: clampPercent(settings.staticAmplitude) / 100,
    brightness: clampPercent(settings.staticBrightness) / 100,
  };
}

export function isAnalogStaticActive(settings: AnalogStaticSettings): boolean {
  return settings.staticEnabled && settings.staticIntensity > 0 && settings.staticOpacity > 0;
}

export class AnalogStaticOverlay {
  private gl: WebGLRenderingContext | null = null;
  private glCanvas: HTMLCanvasElement | null = null;
  private record: ProgramRecord | null = null;
  private failed = false;
  private frameId: number | null = null;
  private lastDrawn = 0;
  private settings: AnalogStaticSettings | null = null;
  private readonly animation = new AnimationHold();
  private readonly onResize = () => this.fit();
  private readonly onWake = () => {
    if (document.visibilityState !== "hidden") this.startLoop();
  };

  constructor() {
    window.addEventListener("resize", this.onResize);
    document.addEventListener("visibilitychange", this.onWake);
    window.addEventListener("focus", this.onWake);
  }

  private canvas(): HTMLCanvasElement | null {
    return document.getElementById(ANALOG_STATIC_CANVAS_ID) as HTMLCanvasElement | null;
  }

  apply(settings: AnalogStaticSettings): void {
    this.settings = settings;
    const canvas = this.canvas();
    if (!canvas || !isAnalogStaticActive(settings)) {
      this.stopLoop();
      if (canvas) canvas.hidden = true;
      return;
    }
    if (!this.ensureProgram(canvas)) {
      canvas.hidden = true;
      return;
    }
    canvas.hidden = false;
    canvas.style.mixBlendMode = "screen";
    canvas.style.opacity = String(clampPercent(settings.staticOpacity) / 100);
    this.fit();
    this.startLoop();
  }

  private ensureProgram(canvas: HTMLCanvasElement): boolean {
    if (this.record && this.glCanvas === canvas && this.gl && !this.gl.isContextLost()) return true;
    if (this.failed && this.glCanvas === canvas) return false;
    this.releaseGl();
    this.glCanvas = canvas;
    this.gl = acquireGlContext(canvas);
    if (!this.gl) {
      this.failed = true;
      logDebug(SCOPE, "WebGL renderer unavailable");
      return false;
    }
    const high = buildFullscreenProgram(this.gl, ANALOG_STATIC_FRAGMENT_SHADER, ANALOG_STATIC_UNIFORMS, "analog-static");
    const built = high.record ? high : buildFullscreenProgram(this.gl, ANALOG_STATIC_FRAGMENT_SHADER_MEDIUMP, ANALOG_STATIC_UNIFORMS, "analog-static-mediump");
    if (!built.record) {
      this.failed = true;
      logDebug(SCOPE, "WebGL renderer unavailable", { error: built.error });
      return false;
    }
    this.record = built.record;
    this.failed = false;
    return true;
  }

  private fit(): void {
    const canvas = this.canvas();
    if (!canvas) return;
    const workspace = canvas.parentElement;
    const cssWidth = workspace?.clientWidth || window.innerWidth;
    const cssHeight = workspace?.clientHeight || window.innerHeight;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(MIN_CANVAS_PX, Math.floor(cssWidth * ratio * RESOLUTION_SCALE));
    const height = Math.max(MIN_CANVAS_PX, Math.floor(cssHeight * ratio * RESOLUTION_SCALE));
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    canvas.style.width = `${cssWidth}px`;
    canvas.style.height = `${cssHeight}px`;
  }

  private startLoop(): void {
    if (this.frameId !== null || !this.settings || !isAnalogStaticActive(this.settings) || !this.record) return;
    this.frameId = requestAnimationFrame(this.frame);
    this.animation.set(true);
  }

  private stopLoop(): void {
    if (this.frameId !== null) cancelAnimationFrame(this.frameId);
    this.frameId = null;
    this.animation.set(false);
  }

  private readonly frame = (now: number): void => {
    this.frameId = null;
    const canvas = this.canvas();
    const gl = this.gl;
    const record = this.record;
    if (
      !canvas ||
      canvas !== this.glCanvas ||
      !gl ||
      !record ||
      !this.settings ||
      !isAnalogStaticActive(this.settings) ||
      document.visibilityState === "hidden"
    )
      return this.stopLoop();
    this.frameId = requestAnimationFrame(this.frame);
    const elapsed = now - this.lastDrawn;
    if (elapsed < FRAME_INTERVAL_MS) return;
    this.lastDrawn = now - (elapsed % FRAME_INTERVAL_MS);
    const u = analogStaticUniforms(this.settings);
    gl.viewport(0, 0, canvas.width, canvas.height);
    drawFullscreenPass(gl, record, (loc) => {
      gl.uniform2f(loc.u_resolution, canvas.width, canvas.height);
      gl.uniform1f(loc.u_time, (now % STATIC_TIME_WRAP_MS) / 1000);
      gl.uniform1f(loc.u_intensity, u.intensity);
      gl.uniform1f(loc.u_density, u.density);
      gl.uniform1f(loc.u_drift, u.drift);
      gl.uniform1f(loc.u_brightness, u.brightness);
    });
  };

  private releaseGl(): void {
    if (this.gl) deleteProgram(this.gl, this.record);
    releaseGlContext(this.gl);
    this.gl = null;
    this.record = null;
  }

  dispose(): void {
    this.stopLoop();
    window.removeEventListener("resize", this.onResize);
    document.removeEventListener("visibilitychange", this.onWake);
    window.removeEventListener("focus", this.onWake);
    this.releaseGl();
    this.glCanvas = null;
  }
}
