// Theme files come from anywhere: whatever one holds, nothing that reaches a style sheet can fetch,
// run or break out of its declaration.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { mergeConfigValues } from "../../config/normalize";
import { createDefaultConfig, type AppConfig } from "../../config/schema";
import { isThemeFile, normalizeThemeFile, parseThemeFile } from "../../config/themeFile";
import { hostileJson, hostileText, shapedLike } from "../../lib/hostileValues.testing";
import { terminalOptions } from "../terminal/terminalWidget";
import { themeCssVariables } from "./cssVariables";
import { gradientBackgroundStyle } from "./gradient";
import { fontRecords, googleFontLink } from "./googleFonts";
import { mantineThemeFor } from "./StyleProvider";

const RUNS = 300;

/** Why a text may not sit in a declaration, or null when it may. */
export function styleFault(value: string): string | null {
  if (/url\s*\(/i.test(value)) return "url(";
  if (/expression/i.test(value)) return "expression";
  if (/[;{}\\]/.test(value)) return "a semicolon, brace or backslash";
  if (/[\x00-\x1f\x7f]/.test(value)) return "a control character";
  let quote: string | null = null;
  for (const char of value) {
    if (quote === null && (char === "'" || char === '"')) quote = char;
    else if (char === quote) quote = null;
  }
  return quote === null ? null : "an unbalanced quote";
}

/** Every text the configuration's theme puts into styles, with where it goes. */
function styledTexts(config: AppConfig): Array<[string, string]> {
  const texts: Array<[string, string]> = themeCssVariables(config);
  const gradient = gradientBackgroundStyle({ ...config.theme.terminal, useGradient: true });
  texts.push(["gradient", gradient.background], ["gradient animation", gradient.animation]);
  const flat = gradientBackgroundStyle({ ...config.theme.terminal, useGradient: false });
  texts.push(["background", flat.background]);
  const mantine = mantineThemeFor(config.theme.typography, config.theme.terminal);
  for (const [name, family] of [["body", mantine.fontFamily], ["mono", mantine.fontFamilyMonospace], ["headings", mantine.headings?.fontFamily]]) {
    if (family !== undefined) texts.push([`mantine ${name}`, family]);
  }
  const options = terminalOptions(config, "linux", () => {});
  texts.push(["terminal font", String(options.fontFamily)]);
  for (const [key, value] of Object.entries(options.theme ?? {})) texts.push([`terminal ${key}`, String(value)]);
  // A Google font's name goes into the stylesheet address and from there into @font-face rules.
  for (const record of fontRecords(config)) {
    if (googleFontLink(String(record.googleFont))) texts.push(["google font", record.googleFont]);
  }
  return texts;
}

function faults(config: AppConfig): string[] {
  return styledTexts(config).flatMap(([where, value]) => {
    const fault = styleFault(value);
    return fault ? [`${where} = ${JSON.stringify(value)}: ${fault}`] : [];
  });
}

const defaults = createDefaultConfig();
const themeFile = fc.record({
  version: fc.constant(1),
  metadata: fc.record({ id: fc.constant("t"), name: fc.constant("T"), description: hostileText }),
  theme: shapedLike({ mode: defaults.theme.mode, app: defaults.theme.app, terminal: defaults.theme.terminal, typography: defaults.theme.typography }),
  effects: shapedLike(defaults.effects),
});

function imported(file: unknown): AppConfig | null {
  const parsed = parseThemeFile(JSON.stringify(file));
  if (!parsed) return null;
  return mergeConfigValues(createDefaultConfig(), { theme: parsed.theme, effects: parsed.effects });
}

describe("theme import", () => {
  it("the check itself", () => {
    expect(
      ["url(x)", "u\\72l(x)", "a;b", "}", "'a", "\"a'", "EXPRESSION(1)", "#fff", "'Fira Code', monospace", "rgb(1 2 3 / 50%)"].map(styleFault),
    ).toEqual(["url(", "a semicolon, brace or backslash", "a semicolon, brace or backslash", "a semicolon, brace or backslash", "an unbalanced quote", "an unbalanced quote", "expression", null, null, null]);
  });

  it("whatever a theme file holds, every value that reaches a style is inert", () => {
    fc.assert(
      fc.property(themeFile, (file) => {
        const config = imported(file);
        if (config === null) return;
        expect(faults(config)).toEqual([]);
      }),
      { numRuns: RUNS },
    );
  });

  it("a file that passes the check normalises to itself", () => {
    fc.assert(
      fc.property(themeFile, (file) => {
        const parsed = parseThemeFile(JSON.stringify(file));
        if (!parsed) return;
        expect(isThemeFile(parsed)).toBe(true);
        expect(normalizeThemeFile(parsed)).toEqual(parsed);
      }),
      { numRuns: RUNS },
    );
  });

  it("any JSON text is a theme file or null, never an exception", () => {
    fc.assert(
      fc.property(fc.oneof(hostileJson, themeFile), (value) => {
        const parsed = parseThemeFile(JSON.stringify(value) ?? "");
        expect(parsed === null || isThemeFile(parsed)).toBe(true);
      }),
      { numRuns: RUNS },
    );
  });
});
