// Paste mode, paste encoding and the copy/paste/select-all chords of the shortcut presets.
import type { Platform } from "./platform";
import type { KeyboardConfig } from "../../config/schema";

export type PasteMode = "direct" | "bracketed";
export type PasteModeSetting = KeyboardConfig["pasteMode"];
export type ClipboardAction = "copy" | "paste" | "select-all";
export type ShortcutPreset = "platform-default" | "terminal-friendly";

export const BRACKETED_PASTE_START = "\x1b[200~";
export const BRACKETED_PASTE_END = "\x1b[201~";

/** "auto" pastes directly on Windows and bracketed everywhere else. */
export function resolvePasteMode(setting: PasteModeSetting, platform: Platform): PasteMode {
  if (setting !== "auto") return setting;
  return platform === "windows" ? "direct" : "bracketed";
}

/** Every CR LF, then every other CR, becomes LF. */
export function normalizeLineEnds(text: string): string {
  return text.replace(/\r\n/g, "\n").replace(/\r/g, "\n");
}

/** Line ends become LF; bracketed mode wraps the text in the paste markers. */
export function encodePasteText(text: string, setting: PasteModeSetting, platform: Platform): string {
  const normalized = normalizeLineEnds(text);
  if (resolvePasteMode(setting, platform) === "direct") return normalized;
  return BRACKETED_PASTE_START + normalized + BRACKETED_PASTE_END;
}

export interface ChordEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

const ACTION_KEYS: Record<ClipboardAction, string> = { copy: "c", paste: "v", "select-all": "a" };

export function isClipboardChord(event: ChordEvent, action: ClipboardAction, preset: ShortcutPreset | string, platform: Platform): boolean {
  const primary = platform === "macos" ? event.metaKey : event.ctrlKey;
  if (!primary || event.altKey || event.key.toLowerCase() !== ACTION_KEYS[action]) return false;
  const withShift = preset === "terminal-friendly" && platform !== "macos";
  return event.shiftKey === withShift;
}
