// Turns raw terminal output into readable text for the assistant and the stall watch. Every step
// is one pass over its input, so cleaning costs the same per character however the text looks.
import { isHighSurrogate, isLowSurrogate } from "./surrogates";

const ESC = 0x1b;
const BEL = 0x07;
const BACKSLASH = 0x5c;
const BACKSPACE = 0x08;
const LF = 0x0a;

/** ESC "]" … BEL or ESC "\": titles, hyperlinks, working-folder reports. */
function removeOscSequences(text: string): string {
  let start = text.indexOf("\x1b]");
  if (start < 0) return text;
  const parts: string[] = [];
  let copyFrom = 0;
  while (start >= 0) {
    let end = -1;
    for (let i = start + 2; i < text.length; i++) {
      const code = text.charCodeAt(i);
      if (code === BEL) {
        end = i + 1;
        break;
      }
      if (code === ESC && text.charCodeAt(i + 1) === BACKSLASH) {
        end = i + 2;
        break;
      }
    }
    // No terminator up to the end: no later sequence can have one either.
    if (end < 0) break;
    parts.push(text.slice(copyFrom, start));
    copyFrom = end;
    start = text.indexOf("\x1b]", end);
  }
  parts.push(text.slice(copyFrom));
  return parts.join("");
}

// Two-character escapes (ESC 0x40-0x5A, 0x5C-0x5F) and CSI sequences. The CSI character classes are
// disjoint, so a failed match gives up after the run of parameters it scanned: linear overall.
const ESCAPE_SEQUENCE = /\x1b(?:[@-Z\\-_]|\[[0-?]*[ -/]*[@-~])/g;
const CARRIAGE_RETURN = /\r\n?/g;
const CONTROL_CHARACTERS = /[\x00-\x07\x0b-\x1f\x7f]/g;
const EMPTY_LINE_RUN = /\n{3,}/g;

// Code units passed to one String.fromCharCode call, well below engines' argument limits.
const CODE_UNITS_PER_CALL = 8192;

/**
 * Each backspace erases the nearest character before it on the same line that is not already
 * erased; a backspace with nothing to erase is dropped.
 */
function foldBackspaces(text: string): string {
  if (text.indexOf("\b") < 0) return text;
  const out = new Uint16Array(text.length);
  let top = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code !== BACKSPACE) {
      out[top++] = code;
      continue;
    }
    if (top === 0 || out[top - 1] === LF) continue;
    top--;
    // One backspace erases one whole character, not half of a surrogate pair.
    if (top > 0 && isLowSurrogate(out[top]) && isHighSurrogate(out[top - 1])) top--;
  }
  const parts: string[] = [];
  for (let from = 0; from < top; from += CODE_UNITS_PER_CALL) {
    parts.push(String.fromCharCode(...out.subarray(from, Math.min(top, from + CODE_UNITS_PER_CALL))));
  }
  return parts.join("");
}

function collapseRepeatedLines(text: string): string {
  const lines = text.split("\n");
  const kept: string[] = [];
  for (const line of lines) {
    if (kept.length === 0 || kept[kept.length - 1] !== line) kept.push(line);
  }
  return kept.join("\n");
}

export function cleanTerminalText(text: string): string {
  let clean = removeOscSequences(text);
  clean = clean.replace(ESCAPE_SEQUENCE, "");
  clean = clean.replace(CARRIAGE_RETURN, "\n");
  clean = foldBackspaces(clean);
  clean = clean.replace(CONTROL_CHARACTERS, "");
  clean = collapseRepeatedLines(clean);
  return clean.replace(EMPTY_LINE_RUN, "\n\n");
}
