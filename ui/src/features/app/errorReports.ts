// Errors that nothing else caught go to the debug log. The listeners belong to the page: however
// often the window installs them (a remount, React's strict double start), one pair listens.
import { logError } from "../../lib/logger";

function onError(event: ErrorEvent): void {
  logError("app", "Unhandled window error", { message: event.message, source: event.filename, line: event.lineno, column: event.colno });
}

function onRejection(event: PromiseRejectionEvent): void {
  logError("app", "Unhandled promise rejection", { reason: String(event.reason) });
}

/** How many installs are holding the listeners. */
let holders = 0;

/** Installs the listeners unless they are in place; they go when the last holder disposes. */
export function installErrorReports(): () => void {
  if (holders++ === 0) {
    window.addEventListener("error", onError);
    window.addEventListener("unhandledrejection", onRejection);
  }
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    if (--holders > 0) return;
    window.removeEventListener("error", onError);
    window.removeEventListener("unhandledrejection", onRejection);
  };
}
