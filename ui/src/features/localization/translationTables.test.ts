// Every translation table against the English one: the same keys (less the texts that stay
// English everywhere), the same named values in each text, and the product name kept.
import { describe, expect, it } from "vitest";
import { LOCALE_CODES } from "../../config/localization";
import type { TranslationTable } from "./i18n";

// The tables as the files hold them (a window loads them one by one).
const TRANSLATION_TABLES: Record<string, TranslationTable> = Object.fromEntries(
  Object.entries(import.meta.glob<{ default: TranslationTable }>("../../locales/*.json", { eager: true })).map(([path, module]) => [
    path.replace(/^.*\/([^/]+)\.json$/, "$1"),
    module.default,
  ]),
);

// Texts that every language shows in English: the tour's welcome step, the API-key guide, the
// Shortcuts tab and its texts, and the analog-static card of the Effects tab.
const ENGLISH_ONLY_KEYS = [
  "onboardingTour.steps.welcome.title",
  "onboardingTour.steps.welcome.body",
  ...["oneTimeSetup", "title", "intro", "whatIsKey", "keepPrivate", "chooseProvider", "hint", "continue"].map((key) => `apiKeyGuide.${key}`),
  "settings.tabs.shortcuts",
  ...["title", "note", "enable", "offNote", "placeholder", "clear"].map((key) => `settings.shortcuts.${key}`),
  ...["newTab", "closeTab", "nextTab", "previousTab", "splitHorizontal", "splitVertical", "toggleSplit", "openSettings", "zoomIn", "zoomOut", "zoomReset"].map(
    (key) => `settings.shortcuts.actions.${key}`,
  ),
  ...[
    "staticTitle",
    "staticSummary",
    "staticEnable",
    "staticIntensity",
    "staticLineDensity",
    "staticPatternDrift",
    "staticOverlayOpacity",
    "staticBrightness",
    "staticNote",
  ].map((key) => `settings.effects.${key}`),
];

const PRODUCT_NAME = "Marrowlark";

// The interface's code, tests left out: the keys it names must exist, or the key itself is shown.
const SOURCES = import.meta.glob<string>(["../../**/*.{ts,tsx}", "!../../**/*.test.{ts,tsx}"], { query: "?raw", import: "default", eager: true });

function flatten(table: TranslationTable, prefix = ""): Map<string, unknown> {
  const leaves = new Map<string, unknown>();
  for (const [key, value] of Object.entries(table)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (value !== null && typeof value === "object" && !Array.isArray(value)) {
      for (const [inner, leaf] of flatten(value, path)) leaves.set(inner, leaf);
    } else leaves.set(path, value);
  }
  return leaves;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((match) => match[1]).sort();

const english = flatten(TRANSLATION_TABLES.en);
const others = Object.keys(TRANSLATION_TABLES).filter((code) => code !== "en");

describe("the English table", () => {
  it("holds only non-empty texts, among them every text that other languages leave to English", () => {
    for (const [key, text] of english) expect(typeof text === "string" && text.trim() !== "", key).toBe(true);
    for (const key of ENGLISH_ONLY_KEYS) expect(english.has(key), key).toBe(true);
    expect(new Set(ENGLISH_ONLY_KEYS).size).toBe(ENGLISH_ONLY_KEYS.length);
  });

  it("holds every key that the interface's code names", () => {
    const named = Object.entries(SOURCES).flatMap(([path, source]) =>
      [...source.matchAll(/\bt\(\s*"([a-zA-Z]\w*(?:\.\w+)+)"/g)].map((match) => `${path}: ${match[1]}`),
    );
    expect(named.length).toBeGreaterThan(0);
    expect(named.filter((entry) => !english.has(entry.slice(entry.lastIndexOf(" ") + 1)))).toEqual([]);
  });

  it("has no table for a code outside the language list", () => {
    for (const code of Object.keys(TRANSLATION_TABLES)) expect(LOCALE_CODES as readonly string[], code).toContain(code);
  });
});

describe.each(others)("the %s table", (code) => {
  const table = flatten(TRANSLATION_TABLES[code]);
  const expectedKeys = [...english.keys()].filter((key) => !ENGLISH_ONLY_KEYS.includes(key));

  it("has exactly the English keys less the English-only ones", () => {
    const keys = [...table.keys()];
    expect(
      expectedKeys.filter((key) => !table.has(key)),
      "missing",
    ).toEqual([]);
    expect(
      keys.filter((key) => !expectedKeys.includes(key)),
      "not in English or English-only",
    ).toEqual([]);
  });

  it("keeps every named value of the English text, adds none, and never translates the product name", () => {
    for (const key of expectedKeys) {
      const text = table.get(key);
      if (typeof text !== "string" || text.trim() === "") {
        expect.fail(`${code} ${key} is not a non-empty text`);
        continue;
      }
      const source = english.get(key) as string;
      expect(placeholders(text), `${code} ${key}`).toEqual(placeholders(source));
      if (source.includes(PRODUCT_NAME)) expect(text, `${code} ${key}`).toContain(PRODUCT_NAME);
    }
    expect(table.get("windowTitle.main")).toBe(PRODUCT_NAME);
  });
});
