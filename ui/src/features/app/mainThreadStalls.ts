// Reports when the page's own thread was blocked long enough for the user to notice.

/** The watchdog's timer period. */
export const STALL_CHECK_INTERVAL_MS = 1_000;
/** A firing this late (2.5 s after the one before) means the thread was blocked. */
export const STALL_REPORT_LAG_MS = 1_500;

export interface StallWatchDeps {
  now(): number;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  /** What the warning says about the window and the settings at the time of the stall. */
  context(): Record<string, unknown>;
  logWarn(scope: string, message: string, payload?: unknown): void;
}

/** Starts the watchdog; the returned function stops it. */
export function watchMainThreadStalls(deps: StallWatchDeps): () => void {
  let expected = deps.now() + STALL_CHECK_INTERVAL_MS;
  const handle = deps.setInterval(() => {
    const now = deps.now();
    const lag = now - expected;
    expected = now + STALL_CHECK_INTERVAL_MS;
    if (lag >= STALL_REPORT_LAG_MS) {
      deps.logWarn("responsiveness", "Main thread stall detected", { lagMs: Math.round(lag), ...deps.context() });
    }
  }, STALL_CHECK_INTERVAL_MS);
  return () => deps.clearInterval(handle);
}
