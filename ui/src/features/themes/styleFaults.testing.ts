// For property tests: every text a configuration's theme puts into styles, and what would make
// one unsafe there.
import type { AppConfig } from "../../config/schema";
import { terminalOptions } from "../terminal/terminalWidget";
import { themeCssVariables } from "./cssVariables";
import { gradientBackgroundStyle } from "./gradient";
import { fontRecords, googleFontLink } from "./googleFonts";
import { mantineThemeFor } from "./StyleProvider";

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
  for (const [name, family] of [
    ["body", mantine.fontFamily],
    ["mono", mantine.fontFamilyMonospace],
    ["headings", mantine.headings?.fontFamily],
  ]) {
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

/** Each styled text that is unsafe, with where it goes. */
export function styleFaults(config: AppConfig): string[] {
  return styledTexts(config).flatMap(([where, value]) => {
    const fault = styleFault(value);
    return fault ? [`${where} = ${JSON.stringify(value)}: ${fault}`] : [];
  });
}
