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

const PASTE_MARKERS = [BRACKETED_PASTE_START, BRACKETED_PASTE_END];
const MARKER_LENGTH = BRACKETED_PASTE_START.length;

/**
 * The text without any paste marker: an end marker inside a bracketed paste would end it early,
 * and what follows would run as typed. Removing one marker can join the pieces around it into a
 * new one, so the text is built up one character at a time and a marker is dropped as soon as it
 * completes: one pass, and none is left.
 */
export function withoutPasteMarkers(text: string): string {
  if (!text.includes("\x1b")) return text;
  const out: string[] = [];
  for (const char of text) {
    out.push(char);
    if (char !== "~" || out.length < MARKER_LENGTH) continue;
    const tail = out.slice(-MARKER_LENGTH).join("");
    if (PASTE_MARKERS.includes(tail)) out.length -= MARKER_LENGTH;
  }
  return out.join("");
}

/** What goes between the markers (or alone, pasting directly): LF line ends, no markers when bracketed. */
export function pasteBody(text: string, mode: PasteMode): string {
  const normalized = normalizeLineEnds(text);
  return mode === "bracketed" ? withoutPasteMarkers(normalized) : normalized;
}

/** Line ends become LF; bracketed mode wraps the text in the paste markers. */
export function encodePasteText(text: string, setting: PasteModeSetting, platform: Platform): string {
  const mode = resolvePasteMode(setting, platform);
  const body = pasteBody(text, mode);
  return mode === "direct" ? body : BRACKETED_PASTE_START + body + BRACKETED_PASTE_END;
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

/** What a key pressed in a pane does before the widget sees it; "widget" lets the widget have it. */
export type PaneKeyAction = "select-all" | "copy" | "delete-forward" | "widget";

/** The sequence the Delete key sends on macOS, where the widget would send a backspace. */
export const DELETE_FORWARD = "\x1b[3~";

export function paneKeyAction(event: ChordEvent, preset: ShortcutPreset | string, platform: Platform, hasSelection: () => boolean): PaneKeyAction {
  if (isClipboardChord(event, "select-all", preset, platform)) return "select-all";
  // Without a selection the copy chord reaches the shell as its control character.
  if (isClipboardChord(event, "copy", preset, platform) && hasSelection()) return "copy";
  if (platform === "macos" && event.key === "Delete" && !event.ctrlKey && !event.metaKey && !event.altKey) return "delete-forward";
  return "widget";
}
