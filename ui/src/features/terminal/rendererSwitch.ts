// Which renderer a pane's widget draws with: WebGL while the GPU switch is on, the pane is shown
// and the window presents WebGL drawing as it happens, else the DOM renderer. A WebGL renderer
// that cannot be made, or whose context is lost, falls back to the DOM renderer; every change is
// reported as the pane's runtime.
import { errorMessageOf } from "../../lib/errors";

export type RendererName = "canvas" | "webgl";

export interface RendererHooks {
  /** Loads a WebGL renderer into the widget; throws when there is none to be had. */
  loadWebgl(onContextLoss: () => void): { dispose(): void };
  /** Reports the renderer in use and whether WebGL is asked for. */
  report(renderer: RendererName, webglRequested: boolean): void;
  /** The configuration's GPU switch, as it is now. */
  gpuSwitch(): boolean;
  /**
   * Whether the window shows WebGL drawing when it is made. A window that does not composite
   * shows it only with the next repaint of something else: a keystroke's echo would come late.
   */
  webglPresented(): boolean;
  warn(message: string, details: Record<string, unknown>): void;
}

export class RendererSwitch {
  private webgl: { dispose(): void } | null = null;
  private disposed = false;

  constructor(private readonly hooks: RendererHooks) {}

  get usesWebgl(): boolean {
    return this.webgl !== null;
  }

  /** Draws with WebGL; when that fails, falls back (`reason` + " fallback"). */
  enable(reason: string): void {
    const { hooks } = this;
    const requested = hooks.gpuSwitch();
    if (!hooks.webglPresented()) {
      this.fallBack(requested);
      return;
    }
    if (this.webgl) {
      hooks.report("webgl", requested);
      return;
    }
    try {
      this.webgl = hooks.loadWebgl(() => {
        hooks.warn("WebGL context lost", { reason });
        this.fallBack(hooks.gpuSwitch());
      });
      hooks.report("webgl", requested);
    } catch (error) {
      hooks.warn("Failed to enable WebGL", { reason, error: errorMessageOf(error, "unknown error") });
      this.webgl = null;
      this.fallBack(requested);
    }
  }

  /** Draws with the DOM renderer; `requested` is reported as whether WebGL is still asked for. */
  fallBack(requested: boolean): void {
    if (this.webgl) {
      try {
        this.webgl.dispose();
      } catch (error) {
        this.hooks.warn("Failed to dispose WebGL addon cleanly", { error: errorMessageOf(error, "unknown error") });
      }
      this.webgl = null;
    }
    if (!this.disposed) this.hooks.report("canvas", requested);
  }

  /**
   * A change of the configuration or of the window's compositing: WebGL when `requested`, the
   * pane is shown and WebGL is presented, else the DOM renderer.
   */
  follow(requested: boolean, visible: boolean, reason: string): void {
    const wanted = requested && visible && this.hooks.webglPresented();
    if (wanted && !this.webgl) this.enable(reason);
    else if (!wanted && this.webgl) this.fallBack(requested);
    else this.hooks.report(this.webgl ? "webgl" : "canvas", requested);
  }

  /** The widget goes away: the WebGL renderer is released and nothing more is reported. */
  dispose(): void {
    this.disposed = true;
    this.fallBack(false);
  }
}
