// How a paste is cut into writes: short pastes go in one write, long ones in slices so the host
// and the shell take them in pieces, and the slow paste in small slices with a pause between.
import { BRACKETED_PASTE_END, BRACKETED_PASTE_START, encodePasteText, normalizeLineEnds, pasteBody, resolvePasteMode, type PasteModeSetting } from "./paste";
import type { Platform } from "./platform";
import { isHighSurrogate, isLowSurrogate } from "../../lib/surrogates";

/** Pastes up to this many characters (UTF-16 code units) are one write. */
export const SINGLE_WRITE_PASTE_LIMIT = 16_384;
/** Longer pastes are sent in slices of this size. */
export const PASTE_SLICE_SIZE = 4_096;
/** Pause between two slices of a long paste. */
export const PASTE_SLICE_PAUSE_MS = 1;
/** The slow paste's slices and pause, for programs that drop input arriving too fast. */
export const SLOW_PASTE_SLICE_SIZE = 1_024;
export const SLOW_PASTE_PAUSE_MS = 4;

export interface PastePlan {
  /** The writes, in order. */
  slices: string[];
  /** The whole text as the shell receives it (for the text store's last input). */
  encoded: string;
}

/** Slices of at most `size` code units; each write is encoded alone, so no slice splits a pair. */
function cut(text: string, size: number): string[] {
  const slices: string[] = [];
  for (let at = 0; at < text.length;) {
    let end = Math.min(text.length, at + size);
    if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1)) && isLowSurrogate(text.charCodeAt(end))) end--;
    slices.push(text.slice(at, end));
    at = end;
  }
  return slices;
}

/** The writes of a paste; none for an empty text. */
export function planPaste(text: string, setting: PasteModeSetting, platform: Platform): PastePlan {
  if (text === "") return { slices: [], encoded: "" };
  const mode = resolvePasteMode(setting, platform);
  const body = pasteBody(text, mode);
  const encoded = encodePasteText(text, setting, platform);
  if (body.length <= SINGLE_WRITE_PASTE_LIMIT) return { slices: [encoded], encoded };
  const slices = cut(body, PASTE_SLICE_SIZE);
  if (mode === "bracketed") return { slices: [BRACKETED_PASTE_START, ...slices, BRACKETED_PASTE_END], encoded };
  return { slices, encoded };
}

/** The writes of a slow paste: never bracketed. */
export function planSlowPaste(text: string): PastePlan {
  const normalized = normalizeLineEnds(text);
  return { slices: cut(normalized, SLOW_PASTE_SLICE_SIZE), encoded: normalized };
}
