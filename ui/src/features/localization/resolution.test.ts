import { describe, expect, it } from "vitest";
import { resolveLocaleCode } from "../../config/localization";
import { formatLanguageLabel } from "./languages";
import { resolveDisplayLocale } from "./resolution";
import { mergeTables, nativeMenuLabelsFor, NATIVE_MENU_KEYS, windowTitleFor } from "./tables";

describe("resolveLocaleCode", () => {
  it.each([
    ["pt_PT", "pt-BR"],
    ["pt", "pt-BR"],
    ["zh-Hant-HK", "zh-TW"],
    ["zh-HK", "zh-TW"],
    ["zh-MO", "zh-TW"],
    ["zh-SG", "zh-CN"],
    ["zh", "zh-CN"],
    ["en-TW", "zh-TW"],
    ["FR-ca", "fr"],
    ["de_DE.UTF-8", "de"],
    ["  ja-JP  ", "ja"],
    ["ar-EG", "ar"],
    ["nb-NO", "en"],
    ["no", "no"],
    ["zh-tw", "zh-TW"],
    ["pt-br", "pt-BR"],
    ["", "en"],
    ["   ", "en"],
    ["not a tag!", "en"],
    [42, "en"],
    [null, "en"],
    [undefined, "en"],
    [{ code: "de" }, "en"],
  ] as [unknown, string][])("%j → %s", (value, code) => {
    expect(resolveLocaleCode(value)).toBe(code);
  });
});

describe("resolveDisplayLocale", () => {
  it.each([
    ["a manual choice wins over the system", { mode: "manual", manualLocale: "de" }, "fr-FR", [], { locale: "de", dir: "ltr", source: "manual" }],
    ["a manual choice is read through the resolution", { mode: "manual", manualLocale: "pt_PT" }, null, [], { locale: "pt-BR", dir: "ltr", source: "manual" }],
    ['"Manual" with a capital counts as system', { mode: "Manual", manualLocale: "de" }, "fr-FR", [], { locale: "fr", dir: "ltr", source: "system" }],
    ["Arabic from the system is right-to-left", { mode: "system", manualLocale: "en" }, "ar-SA", [], { locale: "ar", dir: "rtl", source: "system" }],
    ["without a system locale the web view's list serves", { mode: "system" }, null, ["", "it-IT"], { locale: "it", dir: "ltr", source: "system" }],
    ["an empty system text falls to the web view's list", { mode: "system" }, "", ["ko"], { locale: "ko", dir: "ltr", source: "system" }],
    ["no language anywhere is English by fallback", {}, null, [], { locale: "en", dir: "ltr", source: "fallback" }],
    ["a missing section counts as system", null, "nb-NO", [], { locale: "en", dir: "ltr", source: "system" }],
  ] as const)("%s", (_name, section, system, languages, expected) => {
    expect(resolveDisplayLocale(section as never, system, languages)).toEqual(expected);
  });
});

describe("language labels, titles and menu labels", () => {
  it("labels a language by both names unless they agree", () => {
    expect(formatLanguageLabel("es")).toBe("Español - Spanish");
    expect(formatLanguageLabel("de")).toBe("Deutsch - German");
    expect(formatLanguageLabel("en")).toBe("English");
    expect(formatLanguageLabel("xx")).toBe("English");
  });

  it("merges a language over English key by key, skipping absent values", () => {
    expect(mergeTables({ a: { b: "B", c: "C" }, d: "D" }, { a: { b: "b2" }, d: undefined as unknown as string, e: "E" })).toEqual({
      a: { b: "b2", c: "C" },
      d: "D",
      e: "E",
    });
  });

  it("gives all 27 menu labels and the window titles, English for a code without a table", () => {
    const english = nativeMenuLabelsFor("en");
    expect(Object.keys(english)).toEqual([...NATIVE_MENU_KEYS]);
    expect(english).toMatchObject({ file: "File", languageRegion: "Language & Region...", about: "About Marrowlark" });
    expect(nativeMenuLabelsFor("xx")).toEqual(english);
    expect(windowTitleFor("main", "en")).toBe("Marrowlark");
    expect(windowTitleFor("assistant", "en")).toBe("AI Help");
    expect(windowTitleFor("settings", "xx")).toBe("Settings");
  });
});
