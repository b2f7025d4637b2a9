// Reports when the page's own thread was blocked long enough for the user to notice.
import { watchHostDeliveries } from "../../host/bridge";

/** The watchdog's timer period. */
export const STALL_CHECK_INTERVAL_MS = 1_000;
/** A firing this late (2.5 s after the one before) means the thread was blocked. */
export const STALL_REPORT_LAG_MS = 1_500;
/** After this long without input or host events the watchdog's timer stops until the next one. */
export const STALL_WATCH_QUIET_MS = 10_000;

export interface StallWatchDeps {
  now(): number;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  /** Calls `listener` on whatever brings the page work; the returned function stops that. */
  onActivity(listener: () => void): () => void;
  /** What the warning says about the window and the settings at the time of the stall. */
  context(): Record<string, unknown>;
  logWarn(scope: string, message: string, payload?: unknown): void;
}

/**
 * Starts the watchdog; the returned function stops it. An idle page has nothing to block its
 * thread, so the timer runs only while input or host events arrive, and stops after a quiet
 * spell instead of waking the page every second.
 */
export function watchMainThreadStalls(deps: StallWatchDeps): () => void {
  let handle: unknown = null;
  let expected = 0;
  let lastActivity = deps.now();
  const tick = () => {
    const now = deps.now();
    const lag = now - expected;
    expected = now + STALL_CHECK_INTERVAL_MS;
    if (lag >= STALL_REPORT_LAG_MS) {
      deps.logWarn("responsiveness", "Main thread stall detected", { lagMs: Math.round(lag), ...deps.context() });
    }
    if (now - lastActivity >= STALL_WATCH_QUIET_MS) {
      deps.clearInterval(handle);
      handle = null;
    }
  };
  const arm = () => {
    expected = deps.now() + STALL_CHECK_INTERVAL_MS;
    handle = deps.setInterval(tick, STALL_CHECK_INTERVAL_MS);
  };
  const stopActivity = deps.onActivity(() => {
    lastActivity = deps.now();
    if (handle === null) arm();
  });
  arm();
  return () => {
    stopActivity();
    if (handle !== null) deps.clearInterval(handle);
    handle = null;
  };
}

// Input that makes the page work; host events (terminal output among them) come through the bridge.
const ACTIVITY_EVENTS = ["keydown", "pointerdown", "pointermove", "wheel", "focus", "resize", "marrowlark:answer"];

/** Calls `listener` on the window's input and on every host event delivered to this page. */
export function listenForPageActivity(listener: () => void): () => void {
  const options = { capture: true, passive: true };
  for (const name of ACTIVITY_EVENTS) window.addEventListener(name, listener, options);
  const stopHost = watchHostDeliveries(listener);
  return () => {
    for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, listener, options);
    stopHost();
  };
}
