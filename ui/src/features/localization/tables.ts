// Window titles and native menu labels of a language: its table merged over the English one, so a
// text the language lacks shows in English. A language whose table is not loaded yet shows English.
import { DEFAULT_LOCALE } from "../../config/localization";
import { PRODUCT_DISPLAY_NAME, type WindowKind } from "../../lib/windowTitles";
import { loadedTable, translations, type TranslationTable } from "./i18n";

export const NATIVE_MENU_KEYS = [
  "file",
  "newTab",
  "exit",
  "edit",
  "copy",
  "paste",
  "selectAll",
  "view",
  "zoomIn",
  "zoomOut",
  "zoomReset",
  "splitToggle",
  "terminal",
  "clear",
  "reset",
  "settings",
  "languageRegion",
  "coolStuff",
  "installAiCodingTools",
  "coolStuffAiOpenrouter",
  "coolStuffAiOpenaiSharing",
  "coolStuffAiNvidiaBuild",
  "coolStuffAiGroq",
  "coolStuffAiMistral",
  "help",
  "privacyMetrics",
  "about",
] as const;

const isObject = (value: unknown): value is TranslationTable => value !== null && typeof value === "object" && !Array.isArray(value);

/** Objects key by key, recursively; an absent value is skipped, any other replaces the base's. */
export function mergeTables(base: TranslationTable, over: TranslationTable): TranslationTable {
  const merged: TranslationTable = { ...base };
  for (const [key, value] of Object.entries(over)) {
    if (value === undefined) continue;
    const current = merged[key];
    merged[key] = isObject(current) && isObject(value) ? mergeTables(current, value) : value;
  }
  return merged;
}

const mergedByCode = new Map<string, TranslationTable>();

/** The language's table over English, made once per loaded code for the life of the window. */
export function mergedTable(code: string): TranslationTable {
  let merged = mergedByCode.get(code);
  if (!merged) {
    const english = loadedTable(DEFAULT_LOCALE) ?? {};
    const own = code === DEFAULT_LOCALE ? undefined : loadedTable(code);
    if (code !== DEFAULT_LOCALE && !own) return english;
    merged = own ? mergeTables(english, own) : english;
    mergedByCode.set(code, merged);
  }
  return merged;
}

function group(code: string, name: string): Record<string, unknown> {
  const value = mergedTable(code)[name];
  return isObject(value) ? value : {};
}

export function windowTitleFor(kind: WindowKind, code: string): string {
  const title = group(code, "windowTitle")[kind];
  return typeof title === "string" ? title : "";
}

/** The window's title in the language the translation library currently shows. */
export function currentWindowTitle(kind: WindowKind): string {
  return windowTitleFor(kind, translations.language || "en") || PRODUCT_DISPLAY_NAME;
}

/** The 27 labels that `rebuild_app_menu` reads, every one present. */
export function nativeMenuLabelsFor(code: string): Record<string, string> {
  const menu = group(code, "nativeMenu");
  return Object.fromEntries(NATIVE_MENU_KEYS.map((key) => [key, typeof menu[key] === "string" ? (menu[key] as string) : ""]));
}
