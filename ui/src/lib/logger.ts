// The interface's logger, shared by every window: console lines per feature scope and, in the
// main window, forwarding of every entry to the host's debug log. The host's log call is handed in
// by the window's start, so the logger sits below the bridge.
import { knownSecrets, maskSecrets } from "./secretMask";

export type LogLevel = "debug" | "warn" | "error";
/** Receives forwarded entries; the payload is already text (or undefined). */
export type LogSink = (level: LogLevel, scope: string, message: string, payload: string | undefined) => unknown;

declare global {
  interface Window {
    __MARROWLARK_DEBUG__?: boolean;
  }
}

let sink: LogSink | null = null;

export function setDebugLogging(on: boolean): void {
  window.__MARROWLARK_DEBUG__ = on;
}

export function isDebugLogging(): boolean {
  return window.__MARROWLARK_DEBUG__ === true;
}

export function setLogSink(next: LogSink | null): void {
  sink = next;
}

// Error objects keep their fields off the enumerable list, so plain JSON would make them "{}".
function plainError(error: Error): Record<string, unknown> {
  const plain: Record<string, unknown> = { ...error, name: error.name, message: error.message };
  if (error.stack) plain.stack = error.stack;
  return plain;
}

/** The payload as text for the host: JSON, or its string conversion when JSON is impossible. */
export function serializeLogPayload(payload: unknown): string | undefined {
  if (payload === undefined) return undefined;
  try {
    const text = JSON.stringify(payload, (_key, value: unknown) => (value instanceof Error ? plainError(value) : value));
    return text === undefined ? String(payload) : text;
  } catch {
    return String(payload);
  }
}

// An entry never carries an API key: a host error may quote a provider's answer, and an answer
// may echo the key it was sent with.
function writeLog(level: LogLevel, scope: string, rawMessage: string, payload?: unknown): void {
  if (level === "debug" && !isDebugLogging()) return;
  const secrets = knownSecrets();
  const message = maskSecrets(rawMessage, secrets);
  const rawText = serializeLogPayload(payload);
  const text = rawText === undefined ? undefined : maskSecrets(rawText, secrets);
  const line = `[marrowlark:${scope}] ${message}`;
  // The console keeps the live object unless its text held a key.
  const detail = payload === null || payload === undefined ? "" : text !== rawText ? text : payload;
  if (level === "error") console.error(line, detail);
  else if (level === "warn") console.warn(line, detail);
  else console.log(line, detail);

  if (sink && (level === "error" || isDebugLogging())) {
    try {
      const pending = sink(level, scope, message, text);
      // A lost log line must not turn into another error report (which would be logged again).
      if (pending instanceof Promise) pending.catch(() => {});
    } catch {
      // as above
    }
  }
}

export function logDebug(scope: string, message: string, payload?: unknown): void {
  writeLog("debug", scope, message, payload);
}

export function logWarn(scope: string, message: string, payload?: unknown): void {
  writeLog("warn", scope, message, payload);
}

export function logError(scope: string, message: string, payload?: unknown): void {
  writeLog("error", scope, message, payload);
}

/**
 * An error entry that reaches the host's debug log (`hostLog`) from any window, also from the
 * settings and AI Help windows, which otherwise keep their errors in their own console.
 */
export function logErrorToHost(hostLog: LogSink, scope: string, message: string, payload?: unknown): void {
  if (sink) {
    writeLog("error", scope, message, payload);
    return;
  }
  sink = hostLog;
  try {
    writeLog("error", scope, message, payload);
  } finally {
    sink = null;
  }
}

/**
 * The main window sends every entry to the host's debug log; the settings and assistant windows
 * keep their errors and warnings in their own console and drop debug entries.
 */
export function startWindowLogging(windowLabel: string, hostLog: LogSink): void {
  if (windowLabel !== "main") return;
  setLogSink(hostLog);
  setDebugLogging(true);
}

/** Called when the `features.debugLogging` setting changes: debug logging stays on regardless. */
export function forceDebugLoggingOn(configuredValue: unknown): void {
  setDebugLogging(true);
  logDebug("app", "Debug logging forced on", { configuredValue });
}
