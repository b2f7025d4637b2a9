// Animated effects tell the host while they draw: a host that composites in software composites
// the window only meanwhile (without compositing, each frame of a WebGL pass is read back into the
// painted page, at full load). Holds are counted per window; the host hears when the first one
// starts and, after a short grace, when the last one has ended.
import { setWindowAnimating } from "./commands";

/** A pass that stops and starts again within this time (a setting changed) does not switch twice. */
export const ANIMATION_RELEASE_GRACE_MS = 1000;

export class AnimationHolds {
  private holds = 0;
  private told = false;
  private releaseTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly tell: (animating: boolean) => void) {}

  /** Counts one running animation until the returned function is called (once counts). */
  hold(): () => void {
    this.holds += 1;
    if (this.releaseTimer !== null) clearTimeout(this.releaseTimer);
    this.releaseTimer = null;
    this.say(true);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.holds -= 1;
      if (this.holds > 0) return;
      this.releaseTimer = setTimeout(() => {
        this.releaseTimer = null;
        if (this.holds === 0) this.say(false);
      }, ANIMATION_RELEASE_GRACE_MS);
    };
  }

  private say(animating: boolean): void {
    if (this.told === animating) return;
    this.told = animating;
    this.tell(animating);
  }
}

// A host without the command, or a window without the bridge, simply keeps its compositing.
const windowHolds = new AnimationHolds((animating) => void setWindowAnimating(animating).catch(() => undefined));

/** One animation's hold on the window, switched on and off as its frame loop runs and stops. */
export class AnimationHold {
  private release: (() => void) | null = null;

  set(running: boolean): void {
    if (running && !this.release) this.release = windowHolds.hold();
    else if (!running && this.release) {
      this.release();
      this.release = null;
    }
  }
}
