// Fails a test file that leaves a real timer running past its end: such a timer fires after the
// file's page is gone (a late auto-save meets "window is not defined") or into the next file.
// Each timeout and interval set through the global functions is recorded with the place that set
// it until it has run or been cleared; what is still pending after the file's last hook is
// cleared and named in the failure. Fake timers replace these functions while they are on, and
// their pending timers are dropped when the real ones come back, so they never count.
import { afterAll } from "vitest";

type Handle = ReturnType<typeof setTimeout>;
interface Pending {
  kind: "setTimeout" | "setInterval";
  delay: number;
  origin: string;
}

// Frames of these files say nothing about which test's code set the timer.
const NOT_AN_ORIGIN = /testTimerGuard|node_modules|node:internal|^\s*at new Promise|<anonymous>/;
const UNKNOWN_ORIGIN = "(unknown)";
/** How many frames of the setting code a failure names per timer. */
const ORIGIN_FRAMES = 3;

const pending = new Map<Handle, Pending>();
const real = {
  setTimeout: globalThis.setTimeout,
  clearTimeout: globalThis.clearTimeout,
  setInterval: globalThis.setInterval,
  clearInterval: globalThis.clearInterval,
};

function originOf(stack: string | undefined): string {
  const frames = (stack ?? "")
    .split("\n")
    .slice(1)
    .filter((line) => !NOT_AN_ORIGIN.test(line));
  return (
    frames
      .slice(0, ORIGIN_FRAMES)
      .map((line) => line.trim().replace(/^at /, ""))
      .join(" < ") || UNKNOWN_ORIGIN
  );
}

function track(kind: Pending["kind"], set: typeof setTimeout) {
  return ((callback: unknown, delay?: number, ...args: unknown[]) => {
    if (typeof callback !== "function") return set(callback as () => void, delay, ...args);
    const run = (...given: unknown[]) => {
      if (kind === "setTimeout") pending.delete(handle);
      (callback as (...a: unknown[]) => void)(...given);
    };
    const handle: Handle = set(run, delay, ...args);
    pending.set(handle, { kind, delay: Number(delay ?? 0), origin: originOf(new Error().stack) });
    return handle;
  }) as typeof setTimeout;
}

function untrack(clear: (handle?: Handle) => void) {
  return (handle?: Handle) => {
    if (handle !== undefined) pending.delete(handle);
    clear(handle);
  };
}

globalThis.setTimeout = track("setTimeout", real.setTimeout);
globalThis.setInterval = track("setInterval", real.setInterval as unknown as typeof setTimeout) as unknown as typeof setInterval;
globalThis.clearTimeout = untrack(real.clearTimeout as (handle?: Handle) => void) as typeof clearTimeout;
globalThis.clearInterval = untrack(real.clearInterval as (handle?: Handle) => void) as typeof clearInterval;

// Registered before any file's own hooks, so it runs after all of them.
afterAll(() => {
  const left = [...pending.entries()];
  pending.clear();
  for (const [handle, timer] of left) {
    if (timer.kind === "setTimeout") real.clearTimeout(handle);
    else real.clearInterval(handle);
  }
  // A timer that no frame of ours set (a library's own transition, say) is cleared but not
  // blamed: the test has no handle on it, and whether it is still pending is a matter of timing.
  const ours = left.filter(([, timer]) => timer.origin !== UNKNOWN_ORIGIN);
  if (ours.length === 0) return;
  const lines = ours.map(([, timer]) => `  ${timer.kind} of ${timer.delay} ms set at ${timer.origin}`);
  throw new Error(`${ours.length} timer(s) still running at the end of this file; await, flush or clear them in the test:\n${lines.join("\n")}`);
});
