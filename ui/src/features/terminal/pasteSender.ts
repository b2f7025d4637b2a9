// Sends a pane's pastes to its shell: a short paste as one input, a long one slice by slice, each
// write awaited, and the slow paste in small slices that a newer slow paste or the pane's end stops.
import type { PasteModeSetting } from "./paste";
import { PASTE_SLICE_PAUSE_MS, planPaste, planSlowPaste, SLOW_PASTE_PAUSE_MS } from "./pasteSlices";
import type { Platform } from "./platform";

export interface PasteHooks {
  /** The writer of the session shown now; a paste goes on writing to the session it began in. */
  writer(): (data: string) => Promise<unknown>;
  /** A paste of one write goes the way typed input goes. */
  type(data: string): void;
  /** A paste of several writes has reached the shell whole; `encoded` is what the shell got. */
  pasted(encoded: string): void;
  /** Redraws the widget on the next frame. */
  refresh(): void;
  failed(message: string, error: unknown): void;
  sleep(ms: number): Promise<void>;
}

export class PasteSender {
  private slowGeneration = 0;
  private stopped = false;

  constructor(
    private readonly hooks: PasteHooks,
    private readonly platform: Platform,
  ) {}

  async paste(text: string, setting: PasteModeSetting): Promise<void> {
    const { hooks } = this;
    const plan = planPaste(text, setting, this.platform);
    if (plan.slices.length === 0) return;
    if (plan.slices.length === 1) {
      hooks.type(plan.encoded);
      hooks.refresh();
      return;
    }
    const write = hooks.writer();
    try {
      for (let i = 0; i < plan.slices.length; i += 1) {
        if (i > 0) await hooks.sleep(PASTE_SLICE_PAUSE_MS);
        await write(plan.slices[i]);
      }
    } catch (error) {
      hooks.failed("Failed to write pasted input to PTY", error);
      return;
    }
    hooks.pasted(plan.encoded);
    hooks.refresh();
  }

  async slowPaste(text: string): Promise<void> {
    const { hooks } = this;
    const plan = planSlowPaste(text);
    this.slowGeneration += 1;
    const generation = this.slowGeneration;
    const write = hooks.writer();
    try {
      for (let i = 0; i < plan.slices.length; i += 1) {
        if (i > 0) await hooks.sleep(SLOW_PASTE_PAUSE_MS);
        if (generation !== this.slowGeneration) return;
        await write(plan.slices[i]);
      }
    } catch (error) {
      hooks.failed("Failed to paste text slowly to PTY", error);
      return;
    }
    if (this.stopped) return;
    hooks.pasted(plan.encoded);
    hooks.refresh();
  }

  /** The pane goes away: a running slow paste stops before its next slice. */
  stop(): void {
    this.stopped = true;
    this.slowGeneration += 1;
  }
}
