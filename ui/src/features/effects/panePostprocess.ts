// A terminal pane's postprocess pass: which effect runs on the pane (Shader Lab before HSync),
// the capture on every render of the widget, the frame loop that redraws from the capture, and
// the view modes of the debug panel. With no effect on, nothing is listened to and no frame runs.
import type { IDisposable, Terminal } from "@xterm/xterm";
import { AnimationHold } from "../../host/animation";
import { logWarn } from "../../lib/logger";
import { setShaderLabPaneFailure } from "./shaderLabStore";
import { choosePass, type PassInput, type PassKind } from "./passChoice";
import {
  CompositeCache,
  createHsyncCpuRenderer,
  createHsyncGpuRenderer,
  createShaderLabRenderer,
  PaneGlSurface,
  type DebugInfo,
  type HsyncParams,
  type PostprocessRenderer,
  type ShaderLabRenderer,
} from "./postprocessRenderers";

const SCOPE = "terminal";
/** The terminal screen stays in the page and keeps rendering, but is not seen. */
const HIDDEN_SCREEN_OPACITY = "0.001";
export const CONTEXT_LOST_REASON = "The pane's WebGL context was lost, so Shader Lab is off on this pane.";

export type ViewMode = "source" | "composite" | "final";
export { choosePass, type PassInput, type PassKind } from "./passChoice";

export interface PassElements {
  host: HTMLElement;
  output: HTMLCanvasElement;
  debug: HTMLCanvasElement;
  /** The element the output canvas is placed in. */
  parent: HTMLElement;
}

export interface PassStats {
  frames: number;
  renders: number;
  captures: number;
  effect: "Shader Lab" | "HSync" | "Postprocess";
  info: DebugInfo | null;
}

export class PanePostprocess {
  private surface: PaneGlSurface | null = null;
  private readonly cache: CompositeCache;
  private renderer: PostprocessRenderer<HsyncParams> | ShaderLabRenderer | null = null;
  private kind: PassKind = "none";
  private gpu = false;
  private input: PassInput | null = null;
  private hsync: HsyncParams = { shiftRange: 0, wavePeriod: 0, speed: 0 };
  private strength = 0;
  private frameId: number | null = null;
  private renderListener: IDisposable | null = null;
  private viewMode: ViewMode = "final";
  private shown: "terminal" | "final" | "composite" = "terminal";
  private contextLost = false;
  private disposed = false;
  private readonly animation = new AnimationHold();
  readonly stats = { frames: 0, renders: 0, captures: 0 };

  constructor(
    private readonly elements: PassElements,
    private readonly terminal: Terminal,
    private readonly tabId: string,
  ) {
    this.cache = new CompositeCache(() => elements.parent);
  }

  get activeKind(): PassKind {
    return this.kind;
  }

  /** Settings, visibility, focus or the preview changed. Sliders only change uniforms. */
  update(input: PassInput): void {
    if (this.disposed) return;
    this.input = input;
    const { effects } = input;
    this.hsync = { shiftRange: effects.hsyncShiftRange, wavePeriod: effects.hsyncWavePeriod, speed: effects.hsyncSpeed };
    const choice = choosePass(input);
    this.strength = choice.strength;
    const kind = choice.kind === "shader-lab" && this.contextLost ? (effects.hsyncEnabled && input.visible ? "hsync" : "none") : choice.kind;
    if (kind === this.kind && (kind !== "hsync" || choice.gpu === this.gpu)) {
      if (kind === "shader-lab") this.switchSource(choice.source);
      return;
    }
    this.stop();
    this.disposeRenderer();
    if (kind === "none") return;
    if (kind === "shader-lab") this.startShaderLab(choice.source);
    else this.startHsync(choice.gpu);
  }

  private glSurface(): PaneGlSurface | null {
    if (!this.surface)
      this.surface = new PaneGlSurface(
        this.elements.parent,
        () => this.onContextLost(),
        () => this.onContextRestored(),
      );
    return this.surface.usable ? this.surface : null;
  }

  private startHsync(gpu: boolean): void {
    const surface = gpu ? this.glSurface() : null;
    const renderer = (surface && createHsyncGpuRenderer(this.cache, surface)) ?? createHsyncCpuRenderer(this.elements.output, this.cache);
    if (!renderer) return;
    this.renderer = renderer;
    this.kind = "hsync";
    this.gpu = gpu;
    this.start();
  }

  private startShaderLab(source: string): void {
    const { renderer, error } = createShaderLabRenderer(this.cache, this.glSurface(), source);
    if (!renderer) {
      logWarn(SCOPE, "Failed to enable Shader Lab", { tabId: this.tabId, error });
      return;
    }
    this.renderer = renderer;
    this.kind = "shader-lab";
    this.gpu = true;
    this.start();
  }

  /** A new source for the running Shader Lab pass; a failing one leaves the last good program. */
  private switchSource(source: string): void {
    const renderer = this.renderer as ShaderLabRenderer | null;
    if (!renderer || renderer.source === source) return;
    const error = renderer.setSource(source);
    if (error) logWarn(SCOPE, "Shader Lab kept its last good shader", { tabId: this.tabId, error });
  }

  private start(): void {
    this.animation.set(true);
    this.renderListener = this.terminal.onRender(() => {
      this.stats.renders += 1;
      this.capture();
    });
    this.frameId = requestAnimationFrame(() => {
      // A first picture without waiting for output.
      this.terminal.refresh(0, this.terminal.rows - 1);
      this.loop();
    });
  }

  private capture(): void {
    const renderer = this.renderer;
    if (!renderer) return;
    const screen = this.elements.host.querySelector(".xterm-screen");
    const canvases = screen ? Array.from(screen.querySelectorAll("canvas")) : [];
    const { clientWidth, clientHeight } = this.elements.host;
    if (canvases.length === 0 || clientWidth <= 0 || clientHeight <= 0) return;
    if (renderer.captureComposite(canvases, clientWidth, clientHeight)) this.stats.captures += 1;
  }

  private loop = (): void => {
    this.frameId = requestAnimationFrame(this.loop);
    const renderer = this.renderer;
    if (!renderer) return;
    this.stats.frames += 1;
    const now = performance.now();
    const drawn =
      this.kind === "shader-lab"
        ? (renderer as ShaderLabRenderer).renderFromCache({ strength: this.strength }, now)
        : (renderer as PostprocessRenderer<HsyncParams>).renderFromCache(this.hsync, now);
    this.show(drawn);
  };

  private show(drawn: boolean): void {
    let next: typeof this.shown = "terminal";
    if (drawn && this.viewMode === "final") next = "final";
    if (drawn && this.viewMode === "composite") next = this.renderer?.copyCompositeTo(this.elements.debug) ? "composite" : "terminal";
    if (next === "composite" || next !== this.shown) this.applyShown(next);
  }

  private applyShown(next: typeof this.shown): void {
    if (next === this.shown) return;
    this.shown = next;
    const screen = this.elements.host.querySelector<HTMLElement>(".xterm-screen");
    if (screen) screen.style.opacity = next === "terminal" ? "" : HIDDEN_SCREEN_OPACITY;
    const drawnOn = this.renderer?.canvas ?? null;
    this.elements.output.hidden = !(next === "final" && drawnOn === this.elements.output);
    if (this.surface) this.surface.canvas.hidden = !(next === "final" && drawnOn === this.surface.canvas);
    this.elements.debug.hidden = next !== "composite";
  }

  setViewMode(mode: ViewMode): void {
    this.viewMode = mode;
  }

  /** Redraws every row, so the next render captures the current state. */
  forceCapture(): void {
    this.terminal.refresh(0, this.terminal.rows - 1);
  }

  snapshotStats(): PassStats {
    return {
      ...this.stats,
      effect: this.kind === "shader-lab" ? "Shader Lab" : this.kind === "hsync" ? "HSync" : "Postprocess",
      info: this.renderer?.getDebugInfo() ?? null,
    };
  }

  private stop(): void {
    if (this.frameId !== null) cancelAnimationFrame(this.frameId);
    this.frameId = null;
    this.animation.set(false);
    this.renderListener?.dispose();
    this.renderListener = null;
    this.applyShown("terminal");
    this.renderer?.clear();
  }

  private disposeRenderer(): void {
    this.renderer?.dispose();
    this.renderer = null;
    this.kind = "none";
    this.gpu = false;
  }

  private onContextLost(): void {
    const wasShaderLab = this.kind === "shader-lab";
    const wasGpu = this.gpu;
    if (!wasGpu) return;
    this.contextLost = true;
    this.stop();
    this.disposeRenderer();
    if (wasShaderLab) {
      logWarn(SCOPE, "Shader Lab turned off after WebGL context loss", { tabId: this.tabId });
      setShaderLabPaneFailure(this.tabId, CONTEXT_LOST_REASON);
    }
    // HSync carries on with the CPU renderer meanwhile.
    if (this.input) this.update(this.input);
  }

  private onContextRestored(): void {
    this.contextLost = false;
    setShaderLabPaneFailure(this.tabId, null);
    if (!this.input) return;
    this.stop();
    this.disposeRenderer();
    this.update(this.input);
  }

  dispose(): void {
    if (this.disposed) return;
    this.stop();
    this.disposeRenderer();
    this.disposed = true;
    this.surface?.dispose();
    this.surface = null;
    setShaderLabPaneFailure(this.tabId, null);
  }
}
