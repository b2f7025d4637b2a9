// Typed wrappers of the host's commands: one function per command, answer passed on unchanged.
import { invoke } from "./bridge";

export function getSystemLocale(): Promise<string | null> {
  return invoke<string | null>("get_system_locale");
}

/** Appends one line to the host's debug log; an undefined payload is sent as null. */
export function debugLogToBackend(level: string, scope: string, message: string, payload?: unknown): Promise<null> {
  return invoke<null>("debug_log", { level, scope, message, payload: payload === undefined ? null : String(payload) });
}

export function setMainWindowOpacity(opacity: number): Promise<null> {
  return invoke<null>("set_main_window_opacity", { opacity });
}

export function rebuildAppMenu(labels: Record<string, string>): Promise<null> {
  return invoke<null>("rebuild_app_menu", { labels });
}
