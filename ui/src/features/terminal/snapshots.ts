// A pane's pictures of its screen: the serialized snapshot kept for the next mount (taken once
// input and output pause), the text a returning pane draws, and the preview image of the pane.
import type { HeldOutput } from "./outputPipe";
import type { PaneClock, TimerId } from "./paneClock";

/** Snapshot debounce: several panes of a split layout react to one change, so they wait longer. */
export const SNAPSHOT_DELAY_MS = 350;
export const SPLIT_SNAPSHOT_DELAY_MS = 800;

export interface SnapshotHooks {
  clock: PaneClock;
  /** The widget's buffer as text; may throw. */
  serialize(): string;
  /** Keeps the snapshot. */
  store(text: string): void;
  /** Counts a snapshot taken and kept in `ms`, of `length` code units. */
  record(ms: number, length: number): void;
  /** Whether output has arrived that the widget has not parsed yet. */
  parsing(): boolean;
  splitShown(): boolean;
  warn(message: string, error: unknown): void;
}

export class SnapshotScheduler {
  private timer: TimerId | null = null;

  constructor(private readonly hooks: SnapshotHooks) {}

  /** Takes a snapshot once input and output have paused for a while. */
  schedule(): void {
    const { clock } = this.hooks;
    clock.clearTimer(this.timer);
    // Output that arrived but is still being parsed is no pause: the host is only waiting for the
    // page. The snapshot, a walk over the whole buffer, waits until the widget has caught up.
    this.timer = clock.timer(
      () => (this.hooks.parsing() ? this.schedule() : this.take()),
      this.hooks.splitShown() ? SPLIT_SNAPSHOT_DELAY_MS : SNAPSHOT_DELAY_MS,
    );
  }

  /** Whether a snapshot is waiting for its pause. */
  scheduled(): boolean {
    return this.timer !== null;
  }

  take(): void {
    const { hooks } = this;
    hooks.clock.clearTimer(this.timer);
    this.timer = null;
    const start = performance.now();
    let text: string;
    try {
      text = hooks.serialize();
    } catch (error) {
      hooks.warn("Failed to serialize terminal", error);
      return;
    }
    hooks.store(text);
    hooks.record(performance.now() - start, text.length);
  }
}

export interface SavedSession {
  serializedSnapshot: string;
  plainTextTail: string;
}

/** What a pane mounted again for a live session draws: its snapshot and what came since. */
export function restoredText(saved: SavedSession | undefined, held: HeldOutput | null): string {
  const snapshot = saved?.serializedSnapshot ?? "";
  const since = held?.text ?? "";
  // Without a snapshot, or with more output since than is kept, the raw tail (which holds all
  // of it, bounded) is the best picture there is.
  return snapshot !== "" && (held === null || held.complete) ? snapshot + since : (saved?.plainTextTail ?? since);
}

/**
 * The pane's picture as a PNG data URL: the effects' canvas when it is shown, else the widget's
 * canvases composed at their places; null when there is nothing to compose.
 */
export function capturePreview(host: HTMLElement, postprocessCanvas: HTMLCanvasElement | null): string | null {
  const post = postprocessCanvas;
  if (post && !post.hidden && post.width > 0 && post.height > 0) return post.toDataURL("image/png");
  const screen = host.querySelector(".xterm-screen");
  const canvases = screen ? Array.from(screen.querySelectorAll("canvas")) : [];
  if (!screen || canvases.length === 0) return null;
  const screenBox = screen.getBoundingClientRect();
  const first = canvases[0];
  const scale = first.getBoundingClientRect().width > 0 ? first.width / first.getBoundingClientRect().width : 1;
  const out = document.createElement("canvas");
  out.width = Math.round(screenBox.width * scale);
  out.height = Math.round(screenBox.height * scale);
  const context = out.getContext("2d");
  if (!context || out.width === 0 || out.height === 0) return null;
  context.imageSmoothingEnabled = false;
  for (const canvas of canvases) {
    const box = canvas.getBoundingClientRect();
    context.drawImage(canvas, (box.left - screenBox.left) * scale, (box.top - screenBox.top) * scale, box.width * scale, box.height * scale);
  }
  return out.toDataURL("image/png");
}
