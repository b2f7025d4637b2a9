// When a pane fits its widget to its element. Layout settles late (fonts, split panels, a window
// that was just shown), so one request makes several attempts; a new request replaces the last.
import type { PaneClock, TimerId } from "./paneClock";

/** Size-observer debounce: several panes of a split layout react to one change, so they wait longer. */
export const RESIZE_DELAY_MS = 50;
export const SPLIT_RESIZE_DELAY_MS = 120;
/** The last fit attempt with one tab in the workspace, after late layout changes have settled. */
export const LATE_FIT_DELAY_MS = 120;

export interface FitHooks {
  clock: PaneClock;
  /** Fits the widget now when its element has a size (then focuses it when asked). */
  attempt(focusAfter: boolean): void;
  /** Whether the widget's element is attached and has a width and height. */
  hasSize(): boolean;
  /** Whether a split layout is shown. */
  splitShown(): boolean;
}

/** In a split layout these wait a frame for the panels to settle before the first attempt. */
function waitsForLayout(reason: string): boolean {
  return reason.startsWith("resize observer") || reason.startsWith("layout sync:") || reason.includes("visible render");
}

export class FitScheduler {
  private frames: number[] = [];
  private lateTimer: TimerId | null = null;
  private resizeTimer: TimerId | null = null;
  private lastSize = { width: 0, height: 0 };

  constructor(private readonly hooks: FitHooks) {}

  schedule(reason: string, focusAfter: boolean): void {
    const { clock, attempt } = this.hooks;
    this.cancel();
    const split = this.hooks.splitShown();
    if (!(split && waitsForLayout(reason))) attempt(focusAfter);
    if (split) {
      this.frames.push(clock.frame(() => attempt(focusAfter)));
    } else {
      this.frames.push(clock.frame(() => this.frames.push(clock.frame(() => attempt(focusAfter)))));
      this.lateTimer = clock.timer(() => attempt(focusAfter), LATE_FIT_DELAY_MS);
    }
  }

  /** The element's observed size: a new one is fitted to once the changes pause. */
  resized(width: number, height: number): void {
    if (width <= 0 || height <= 0) return;
    if (width === this.lastSize.width && height === this.lastSize.height) return;
    this.lastSize = { width, height };
    const { clock } = this.hooks;
    clock.clearTimer(this.resizeTimer);
    this.resizeTimer = clock.timer(
      () => {
        if (this.hooks.hasSize()) this.schedule("resize observer", false);
      },
      this.hooks.splitShown() ? SPLIT_RESIZE_DELAY_MS : RESIZE_DELAY_MS,
    );
  }

  private cancel(): void {
    const { clock } = this.hooks;
    for (const id of this.frames) clock.cancelFrame(id);
    this.frames = [];
    clock.clearTimer(this.lateTimer);
    this.lateTimer = null;
  }
}
