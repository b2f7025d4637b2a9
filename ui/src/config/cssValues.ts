// Checks for theme values that end up in CSS. Theme files come from anywhere (imports, the AI
// designer, hand edits), so a value reaches a style only when it is plainly a colour, a number,
// a font stack or one of a few keywords: nothing that could fetch (url(), image-set()), refer
// elsewhere (var(), env(), attr()) or break out of its declaration.
import { FORBIDDEN_KEYS, isPlainObject } from "./plainObject";

type PlainObject = Record<string, unknown>;

// Longer texts are no colour or font stack a theme needs.
const MAX_COLOR_LENGTH = 96;
const MAX_FONT_STACK_LENGTH = 512;
const MAX_GOOGLE_FONT_NAME_LENGTH = 64;

// The colour functions of CSS Color 4/5; any other function name makes a value suspect.
const COLOR_FUNCTIONS = new Set(["rgb", "rgba", "hsl", "hsla", "hwb", "lab", "lch", "oklab", "oklch", "color", "color-mix"]);
// No quotes, backslashes (escapes), colons, semicolons, braces or line breaks (blanks are spaces):
// nothing but the colour itself.
const COLOR_CHARACTERS = /^[A-Za-z0-9#%.,+\- ()/]+$/;
const FUNCTION_NAME = /([A-Za-z-]+)\s*\(/g;

// Families as quoted texts or bare words, separated by commas.
const FONT_FAMILY_ITEM = String.raw`(?:'[^'\\;{}()<>\n]*'|"[^"\\;{}()<>\n]*"|[A-Za-z0-9_\- ]+)`;
// Blanks are spaces: a line break or tab has no place in a declaration.
const FONT_STACK = new RegExp(String.raw`^ *${FONT_FAMILY_ITEM}(?: *, *${FONT_FAMILY_ITEM})* *$`);
const GOOGLE_FONT_NAME = /^[A-Za-z0-9 ]*$/;
// How the defaults write colours; a key whose default looks so holds a colour.
const COLOR_DEFAULT = /^(?:#|rgba?\()/;
const NUMERIC_TEXT = /^\s*-?\d+(?:\.\d+)?\s*$/;
// Old engines ran `expression(…)` as script; a word that is no colour or font needs it nowhere, and
// the check must hold where the browser's own test is missing too.
const SCRIPT_WORD = /expression/i;

export const THEME_MODES = ["system", "dark", "light"] as const;
export const GRADIENT_TYPES = ["linear", "radial", "conic", "repeating-linear", "repeating-radial", "repeating-conic"] as const;
export const RADIAL_SHAPES = ["circle", "ellipse"] as const;
export const RADIAL_POSITIONS = ["center", "top", "bottom", "left", "right", "top left", "top right", "bottom left", "bottom right"] as const;
export const TEXT_TRANSFORMS = ["none", "uppercase", "lowercase", "capitalize"] as const;
export const PANEL_DENSITIES = ["compact", "default", "spacious"] as const;

const KEYWORDS: Record<string, readonly string[]> = {
  mode: THEME_MODES,
  gradientType: GRADIENT_TYPES,
  gradientRadialShape: RADIAL_SHAPES,
  gradientRadialPosition: RADIAL_POSITIONS,
  textTransform: TEXT_TRANSFORMS,
  panelDensity: PANEL_DENSITIES,
};

export type CssSupports = (property: string, value: string) => boolean;

function browserSupports(property: string, value: string): boolean {
  const css = (globalThis as { CSS?: { supports?: CssSupports } }).CSS;
  return typeof css?.supports === "function" ? css.supports(property, value) : true;
}

/** A colour the browser accepts, written only with colour syntax. */
export function isInertColor(value: unknown, supports: CssSupports = browserSupports): value is string {
  if (typeof value !== "string" || value.trim() === "" || value.length > MAX_COLOR_LENGTH) return false;
  if (!COLOR_CHARACTERS.test(value) || SCRIPT_WORD.test(value)) return false;
  for (const match of value.matchAll(FUNCTION_NAME)) {
    if (!COLOR_FUNCTIONS.has(match[1].toLowerCase())) return false;
  }
  return supports("color", value);
}

/** A finite number, or a text that is nothing but one; otherwise null. */
export function cssNumber(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string" && NUMERIC_TEXT.test(value)) return Number(value);
  return null;
}

export function isInertFontStack(value: unknown): value is string {
  return typeof value === "string" && value.length <= MAX_FONT_STACK_LENGTH && FONT_STACK.test(value) && !SCRIPT_WORD.test(value);
}

export function isInertGoogleFontName(value: unknown): value is string {
  return typeof value === "string" && value.length <= MAX_GOOGLE_FONT_NAME_LENGTH && GOOGLE_FONT_NAME.test(value) && !SCRIPT_WORD.test(value);
}

export function isKeyword<T extends string>(value: unknown, allowed: readonly T[]): value is T {
  return typeof value === "string" && (allowed as readonly string[]).includes(value);
}

const DROP = Symbol("drop");
function inertLeaf(key: string, value: unknown, fallback: unknown): unknown {
  const keywords = KEYWORDS[key];
  if (keywords) return isKeyword(value, keywords) ? value : DROP;
  if (key === "fontFamily") return isInertFontStack(value) ? value : DROP;
  if (key === "googleFont") return isInertGoogleFontName(value) ? value : DROP;
  if (Array.isArray(fallback)) {
    // Lists of the theme records are colour stops.
    return Array.isArray(value) ? value.filter((item) => isInertColor(item)) : DROP;
  }
  switch (typeof fallback) {
    case "number": {
      const number = cssNumber(value);
      return number === null ? DROP : number;
    }
    case "boolean":
      return typeof value === "boolean" ? value : DROP;
    case "string":
      if (COLOR_DEFAULT.test(fallback)) return isInertColor(value) ? value : DROP;
      return typeof value === "string" ? value : DROP;
    default:
      return value;
  }
}

/**
 * A copy of `partial` without the values that do not fit the record of `defaults` they stand
 * for (so the merge over the defaults or the current values keeps those). Keys the defaults do
 * not know are kept as they are; nothing reads them.
 */
export function inertAgainst(partial: unknown, defaults: unknown): unknown {
  if (!isPlainObject(defaults)) return partial;
  if (!isPlainObject(partial)) return undefined;
  const result: PlainObject = {};
  for (const [key, value] of Object.entries(partial)) {
    if (FORBIDDEN_KEYS.has(key)) continue;
    if (!Object.hasOwn(defaults, key)) {
      result[key] = value;
      continue;
    }
    const fallback = defaults[key];
    const next = isPlainObject(fallback) ? inertAgainst(value, fallback) : inertLeaf(key, value, fallback);
    if (next !== DROP && next !== undefined) result[key] = next;
  }
  return result;
}
