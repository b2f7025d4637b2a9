// Animated effects tell the host while they draw: a host that composites in software composites
// the window only meanwhile (without compositing, each frame of a WebGL pass is read back into the
// painted page, at full load). Holds are counted per window; the host hears when the first one
// starts and, after a short grace, when the last one has ended.
//
// Whether the window composites is known here too: without compositing the web view presents no
// WebGL drawing until something else repaints the page, so a terminal drawn with WebGL would show
// each keystroke's echo only with the next one.
import { setWindowAnimating } from "./commands";

/** When the host composites this window: always, only while an animation holds it, or never. */
export type CompositingMode = "always" | "while-animating" | "never";

declare global {
  interface Window {
    __MARROWLARK_COMPOSITING__?: string;
  }
}

/** The host's word; a page without it (a browser, the tests) composites as browsers do. */
export function compositingMode(): CompositingMode {
  const told = typeof window !== "undefined" ? window.__MARROWLARK_COMPOSITING__ : undefined;
  return told === "while-animating" || told === "never" ? told : "always";
}

/** A pass that stops and starts again within this time (a setting changed) does not switch twice. */
export const ANIMATION_RELEASE_GRACE_MS = 1000;

export class AnimationHolds {
  private holds = 0;
  private told = false;
  private releaseTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly watchers = new Set<(animating: boolean) => void>();

  constructor(private readonly tell: (animating: boolean) => void) {}

  /** Whether the host was last told that the window animates. */
  get animating(): boolean {
    return this.told;
  }

  /** Hears each change of `animating`; answers the function that stops it. */
  watch(watcher: (animating: boolean) => void): () => void {
    this.watchers.add(watcher);
    return () => {
      this.watchers.delete(watcher);
    };
  }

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

  // Watchers hear an end before the host does, and a start after it: what draws with WebGL
  // stops before the window's compositing does, and begins once it is asked for.
  private say(animating: boolean): void {
    if (this.told === animating) return;
    this.told = animating;
    if (!animating) this.notify(false);
    this.tell(animating);
    if (animating) this.notify(true);
  }

  private notify(animating: boolean): void {
    for (const watcher of Array.from(this.watchers)) watcher(animating);
  }
}

// A host without the command, or a window without the bridge, simply keeps its compositing.
const windowHolds = new AnimationHolds((animating) => void setWindowAnimating(animating).catch(() => undefined));

/** Whether the window composites now, so that WebGL drawing is presented as it happens. */
export function windowComposites(mode: CompositingMode = compositingMode()): boolean {
  return mode === "always" || (mode === "while-animating" && windowHolds.animating);
}

/** Hears each change of `windowComposites()`; answers the function that stops it. */
export function watchWindowCompositing(listener: (composites: boolean) => void): () => void {
  if (compositingMode() !== "while-animating") return () => {};
  return windowHolds.watch(listener);
}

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
