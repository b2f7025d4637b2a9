// The renderers of a pane's postprocess pass: the terminal's canvases are composed into one cached
// picture when the terminal renders, and every animation frame redraws the effect from that cache
// onto the pane's postprocess canvas. HSync Warp runs on the GPU or the CPU; Shader Lab on the GPU.
import { logWarn } from "../../lib/logger";
import { acquireGlContext, releaseGlContext } from "../../lib/webglContext";
import { HSYNC_FRAGMENT_SHADER, HSYNC_UNIFORMS } from "./effectShaders";
import { buildFullscreenProgram, deleteProgram, drawFullscreenPass, SHADER_LAB_UNIFORMS, wrappedTimeMs, type ProgramRecord } from "./webglPrograms";

export type RendererType = "gpu" | "cpu";

export interface HsyncParams {
  shiftRange: number;
  wavePeriod: number;
  speed: number;
}
export interface ShaderLabParams {
  strength: number;
}

export interface DebugInfo {
  compositeWidth: number;
  compositeHeight: number;
  sourceLayerCount: number;
  hasCache: boolean;
  lastCaptureAt: number;
  rendererType: RendererType;
}

export interface PostprocessRenderer<P> {
  /** The canvas the effect is drawn on, shown over the pane. */
  readonly canvas: HTMLCanvasElement;
  captureComposite(canvases: HTMLCanvasElement[], cssWidth: number, cssHeight: number): boolean;
  renderFromCache(params: P, frameTimeMs: number): boolean;
  copyCompositeTo(canvas: HTMLCanvasElement): boolean;
  getDebugInfo(): DebugInfo;
  clear(): void;
  dispose(): void;
}

interface CompositeFrame {
  cssWidth: number;
  cssHeight: number;
  offsetLeft: number;
  offsetTop: number;
}

/** The pane's cached picture of its terminal canvases, shared by whichever renderer runs. */
export class CompositeCache {
  readonly canvas: HTMLCanvasElement = document.createElement("canvas");
  private readonly context: CanvasRenderingContext2D | null = this.canvas.getContext("2d");
  frame: CompositeFrame | null = null;
  layerCount = 0;
  lastCaptureAt = 0;
  hasCache = false;
  /** Bumped on every capture, so a GPU renderer uploads each picture once. */
  generation = 0;

  constructor(private readonly outputParent: () => Element | null) {}

  get usable(): boolean {
    return this.context !== null;
  }

  capture(canvases: HTMLCanvasElement[], cssWidth: number, cssHeight: number): boolean {
    const context = this.context;
    if (!context || cssWidth <= 0 || cssHeight <= 0 || canvases.length === 0) return false;
    const reference = canvases.find((canvas) => canvas.width > 0 && canvas.height > 0);
    if (!reference) return false;
    const referenceBox = reference.getBoundingClientRect();
    const scaleX = referenceBox.width > 0 ? reference.width / referenceBox.width : 1;
    const scaleY = referenceBox.height > 0 ? reference.height / referenceBox.height : 1;
    if (this.canvas.width !== reference.width || this.canvas.height !== reference.height) {
      this.canvas.width = reference.width;
      this.canvas.height = reference.height;
    }
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.imageSmoothingEnabled = false;
    context.clearRect(0, 0, this.canvas.width, this.canvas.height);
    let layers = 0;
    for (const canvas of canvases) {
      if (canvas.width <= 0 || canvas.height <= 0) continue;
      const box = canvas === reference ? referenceBox : canvas.getBoundingClientRect();
      const x = Math.round((box.left - referenceBox.left) * scaleX);
      const y = Math.round((box.top - referenceBox.top) * scaleY);
      context.drawImage(canvas, x, y, Math.max(1, canvas.width), Math.max(1, canvas.height));
      layers += 1;
    }
    this.frame = this.frameOf(reference, referenceBox) ?? { cssWidth, cssHeight, offsetLeft: 0, offsetTop: 0 };
    this.layerCount = layers;
    this.lastCaptureAt = performance.now();
    this.hasCache = true;
    this.generation += 1;
    return true;
  }

  private frameOf(reference: HTMLCanvasElement, referenceBox: DOMRect): CompositeFrame | null {
    const parent = reference.parentElement;
    const parentBox = parent?.getBoundingClientRect();
    const cssWidth =
      parentBox && parentBox.width > 0 ? parentBox.width : referenceBox.width > 0 ? referenceBox.width : reference.width / (window.devicePixelRatio || 1);
    const cssHeight =
      parentBox && parentBox.height > 0 ? parentBox.height : referenceBox.height > 0 ? referenceBox.height : reference.height / (window.devicePixelRatio || 1);
    if (!(cssWidth > 0) || !(cssHeight > 0)) return null;
    const outputBox = this.outputParent()?.getBoundingClientRect();
    const offsetLeft = parentBox && outputBox ? parentBox.left - outputBox.left : 0;
    const offsetTop = parentBox && outputBox ? parentBox.top - outputBox.top : 0;
    return { cssWidth, cssHeight, offsetLeft, offsetTop };
  }

  /** Gives a canvas the composite's pixel size and the frame's CSS size and place. */
  place(canvas: HTMLCanvasElement): boolean {
    if (!this.frame) return false;
    if (canvas.width !== this.canvas.width || canvas.height !== this.canvas.height) {
      canvas.width = this.canvas.width;
      canvas.height = this.canvas.height;
    }
    const style = canvas.style;
    const px = (value: number) => `${value}px`;
    if (style.width !== px(this.frame.cssWidth)) style.width = px(this.frame.cssWidth);
    if (style.height !== px(this.frame.cssHeight)) style.height = px(this.frame.cssHeight);
    if (style.left !== px(this.frame.offsetLeft)) style.left = px(this.frame.offsetLeft);
    if (style.top !== px(this.frame.offsetTop)) style.top = px(this.frame.offsetTop);
    return true;
  }

  /** `place`, then the canvas's 2D context without smoothing or transform. */
  fit(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
    if (!this.place(canvas)) return null;
    const context = canvas.getContext("2d");
    if (!context) return null;
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.imageSmoothingEnabled = false;
    return context;
  }

  copyTo(canvas: HTMLCanvasElement): boolean {
    if (!this.hasCache) return false;
    const context = this.fit(canvas);
    if (!context) return false;
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.drawImage(this.canvas, 0, 0);
    return true;
  }

  debugInfo(rendererType: RendererType): DebugInfo {
    return {
      compositeWidth: this.canvas.width,
      compositeHeight: this.canvas.height,
      sourceLayerCount: this.layerCount,
      hasCache: this.hasCache,
      lastCaptureAt: this.lastCaptureAt,
      rendererType,
    };
  }
}

/** HSync's pixel values: shift S, period P and the speed factor E. */
export function hsyncPixels(params: HsyncParams, composite: { width: number; height: number }, frame: CompositeFrame): HsyncParams {
  const shiftRange = Math.max(0, (params.shiftRange * composite.width) / frame.cssWidth);
  const wavePeriod = Math.max(HSYNC_MIN_PERIOD_PX, (params.wavePeriod * composite.height) / frame.cssHeight);
  return { shiftRange, wavePeriod, speed: hsyncSpeedFactor(params.speed) };
}
/** A shorter wave would alias into noise. */
const HSYNC_MIN_PERIOD_PX = 8;

export function hsyncSpeedFactor(speed: number): number {
  return speed <= 0 ? 0 : 10 + 0.7 * speed;
}

function clearCanvas(canvas: HTMLCanvasElement): void {
  const context = canvas.getContext("2d");
  context?.clearRect(0, 0, canvas.width, canvas.height);
}

export function createHsyncCpuRenderer(output: HTMLCanvasElement, cache: CompositeCache): PostprocessRenderer<HsyncParams> | null {
  if (!output.getContext("2d")) return null;
  return {
    canvas: output,
    captureComposite: (canvases, cssWidth, cssHeight) => cache.capture(canvases, cssWidth, cssHeight),
    renderFromCache(params, frameTimeMs) {
      if (!cache.hasCache || !cache.frame) return false;
      const context = cache.fit(output);
      if (!context) return false;
      const { shiftRange, wavePeriod, speed } = hsyncPixels(params, cache.canvas, cache.frame);
      const t = wrappedTimeMs(frameTimeMs);
      const { width, height } = output;
      context.clearRect(0, 0, width, height);
      for (let y = 0; y < height; y += 1) {
        const phase = ((y - t * 0.001 * speed) / wavePeriod) * 2 * Math.PI;
        context.drawImage(cache.canvas, 0, y, width, 1, Math.sin(phase) * shiftRange, y, width, 1);
      }
      return true;
    },
    copyCompositeTo: (canvas) => cache.copyTo(canvas),
    getDebugInfo: () => cache.debugInfo("cpu"),
    clear: () => clearCanvas(output),
    dispose() {},
  };
}

/**
 * The pane's one WebGL context, made the first time a GPU renderer needs it and kept until the pane
 * goes away: renderers come and go with the settings, the context does not. Programs are cached by
 * source, so only a new source compiles. Its canvas lies over the pane as the GPU renderers'
 * output: copying each frame into a 2D canvas would make the page's thread wait for the GL work.
 */
export class PaneGlSurface {
  readonly canvas: HTMLCanvasElement = document.createElement("canvas");
  readonly gl: WebGLRenderingContext | null;
  private texture: WebGLTexture | null = null;
  private uploaded = -1;
  private readonly programs = new Map<string, ProgramRecord>();
  lost = false;

  constructor(parent: Element, onLost: () => void, onRestored: () => void) {
    this.canvas.className = "terminal-postprocess-canvas terminal-postprocess-gl";
    this.canvas.hidden = true;
    parent.append(this.canvas);
    this.gl = acquireGlContext(this.canvas);
    this.canvas.addEventListener("webglcontextlost", (event) => {
      // Asking for the context back: the engine may then restore it.
      event.preventDefault();
      this.lost = true;
      this.texture = null;
      this.programs.clear();
      this.uploaded = -1;
      onLost();
    });
    this.canvas.addEventListener("webglcontextrestored", () => {
      this.lost = false;
      onRestored();
    });
  }

  get usable(): boolean {
    return this.gl !== null && !this.lost && !this.gl.isContextLost();
  }

  /** The program for a source: cached, or built now; the error when it does not build. */
  program(source: string, uniforms: readonly string[], label: string): { record: ProgramRecord | null; error: string | null } {
    const gl = this.gl;
    if (!gl || !this.usable) return { record: null, error: "WebGL is unavailable, so Shader Lab cannot render this effect." };
    const cached = this.programs.get(source);
    if (cached) return { record: cached, error: null };
    const built = buildFullscreenProgram(gl, source, uniforms, label);
    if (built.record) this.programs.set(source, built.record);
    return built;
  }

  /** Drops every cached program except these sources. */
  keepPrograms(sources: readonly string[]): void {
    if (!this.gl) return;
    for (const [source, record] of this.programs) {
      if (sources.includes(source)) continue;
      deleteProgram(this.gl, record);
      this.programs.delete(source);
    }
  }

  ensureTexture(): boolean {
    const gl = this.gl;
    if (!gl || !this.usable) return false;
    if (this.texture) return true;
    this.texture = gl.createTexture();
    if (!this.texture) return false;
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return true;
  }

  /** Uploads the composite when it changed since the last upload. */
  upload(cache: CompositeCache): boolean {
    const gl = this.gl;
    if (!gl || !this.ensureTexture()) return false;
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    if (this.uploaded === cache.generation) return true;
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, cache.canvas);
    this.uploaded = cache.generation;
    return true;
  }

  /** Draws one pass at the composite's size onto the surface's own canvas. */
  draw(cache: CompositeCache, record: ProgramRecord, setUniforms: (uniforms: ProgramRecord["uniforms"]) => void): boolean {
    const gl = this.gl;
    if (!gl || !this.usable || !cache.hasCache || !cache.place(this.canvas)) return false;
    if (!this.upload(cache)) return false;
    gl.viewport(0, 0, this.canvas.width, this.canvas.height);
    drawFullscreenPass(gl, record, setUniforms);
    return true;
  }

  clear(): void {
    const gl = this.gl;
    if (!gl || !this.usable) return;
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
  }

  dispose(): void {
    const gl = this.gl;
    if (gl && this.usable) {
      for (const record of this.programs.values()) deleteProgram(gl, record);
      if (this.texture) gl.deleteTexture(this.texture);
    }
    this.programs.clear();
    this.texture = null;
    releaseGlContext(gl);
    this.canvas.remove();
  }
}

const HSYNC_LABEL = "hsync-gpu";

export function createHsyncGpuRenderer(cache: CompositeCache, surface: PaneGlSurface): PostprocessRenderer<HsyncParams> | null {
  if (!surface.usable) return null;
  const built = surface.program(HSYNC_FRAGMENT_SHADER, HSYNC_UNIFORMS, HSYNC_LABEL);
  if (!built.record) {
    logWarn("terminal", `${HSYNC_LABEL} program error:`, built.error);
    return null;
  }
  if (!surface.ensureTexture()) return null;
  const record = built.record;
  return {
    canvas: surface.canvas,
    captureComposite: (canvases, cssWidth, cssHeight) => cache.capture(canvases, cssWidth, cssHeight),
    renderFromCache(params, frameTimeMs) {
      if (!cache.frame) return false;
      const gl = surface.gl;
      if (!gl) return false;
      const pixels = hsyncPixels(params, cache.canvas, cache.frame);
      return surface.draw(cache, record, (u) => {
        gl.uniform1i(u.u_composite, 0);
        gl.uniform2f(u.u_resolution, cache.canvas.width, cache.canvas.height);
        gl.uniform1f(u.u_time, wrappedTimeMs(frameTimeMs));
        gl.uniform1f(u.u_shiftRange, pixels.shiftRange);
        gl.uniform1f(u.u_wavePeriod, pixels.wavePeriod);
        gl.uniform1f(u.u_speed, pixels.speed);
      });
    },
    copyCompositeTo: (canvas) => cache.copyTo(canvas),
    getDebugInfo: () => cache.debugInfo("gpu"),
    clear: () => surface.clear(),
    dispose() {},
  };
}

export interface ShaderLabRenderer extends PostprocessRenderer<ShaderLabParams> {
  /** The source now drawn: the last one that built. */
  readonly source: string;
  /** Switches to another source; on failure the last good program stays and the error is answered. */
  setSource(source: string): string | null;
}

const SHADER_LAB_LABEL = "shader-lab";

export function createShaderLabRenderer(
  cache: CompositeCache,
  surface: PaneGlSurface | null,
  source: string,
): { renderer: ShaderLabRenderer | null; error: string | null } {
  if (!surface || !surface.usable) return { renderer: null, error: "WebGL is unavailable, so Shader Lab cannot render this effect." };
  if (!cache.usable) return { renderer: null, error: "Shader Lab could not create its composite canvas." };
  const first = surface.program(source, SHADER_LAB_UNIFORMS, SHADER_LAB_LABEL);
  if (!first.record) return { renderer: null, error: first.error };
  if (!surface.ensureTexture()) return { renderer: null, error: "Shader Lab could not create its source texture." };
  surface.keepPrograms([HSYNC_FRAGMENT_SHADER, source]);
  let record = first.record;
  let current = source;
  const renderer: ShaderLabRenderer = {
    canvas: surface.canvas,
    get source() {
      return current;
    },
    setSource(next) {
      if (next === current) return null;
      const built = surface.program(next, SHADER_LAB_UNIFORMS, SHADER_LAB_LABEL);
      if (!built.record) return built.error ?? "Shader compilation failed.";
      record = built.record;
      current = next;
      surface.keepPrograms([HSYNC_FRAGMENT_SHADER, current]);
      return null;
    },
    captureComposite: (canvases, cssWidth, cssHeight) => cache.capture(canvases, cssWidth, cssHeight),
    renderFromCache(params, frameTimeMs) {
      const gl = surface.gl;
      if (!gl) return false;
      const { width, height } = cache.canvas;
      return surface.draw(cache, record, (u) => {
        gl.uniform1i(u.u_composite, 0);
        gl.uniform2f(u.u_resolution, width, height);
        gl.uniform2f(u.u_texel, width > 0 ? 1 / width : 0, height > 0 ? 1 / height : 0);
        gl.uniform1f(u.u_time, wrappedTimeMs(frameTimeMs) / 1000);
        gl.uniform1f(u.u_strength, Math.max(0, params.strength / 100));
      });
    },
    copyCompositeTo: (canvas) => cache.copyTo(canvas),
    getDebugInfo: () => cache.debugInfo("gpu"),
    clear: () => surface.clear(),
    dispose() {},
  };
  return { renderer, error: null };
}
