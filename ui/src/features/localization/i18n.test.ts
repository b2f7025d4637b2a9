// A window starts with English alone; each other language's table arrives on the first switch to
// it, and what a table lacks still shows in English.
import { describe, expect, it } from "vitest";
import { LOCALE_CODES } from "../../config/localization";
import { loadedTable, TRANSLATION_CODES, translations } from "./i18n";
import { nativeMenuLabelsFor, windowTitleFor } from "./tables";

describe("the translation tables", () => {
  it("start with English alone and have a table for every language of the list", () => {
    expect([...TRANSLATION_CODES].sort()).toEqual([...LOCALE_CODES].sort());
    expect(translations.t("nativeMenu.file")).toBe("File");
    for (const code of LOCALE_CODES) expect(loadedTable(code) !== undefined, code).toBe(code === "en");
    // Before its table is there a language's titles and menu show English.
    expect(nativeMenuLabelsFor("de").file).toBe("File");
  });

  it("load a language's table on the switch to it, keeping English for what it lacks", async () => {
    await translations.changeLanguage("de");
    expect(translations.language).toBe("de");
    expect(loadedTable("de")).toBeDefined();
    expect(loadedTable("fr")).toBeUndefined();
    expect(translations.t("nativeMenu.file")).toBe("Datei");
    expect(nativeMenuLabelsFor("de").file).toBe("Datei");
    // The Shortcuts tab's name stays English in every language: the German table has none.
    expect(translations.t("settings.tabs.shortcuts")).toBe("Shortcuts");

    await translations.changeLanguage("pt-BR");
    expect(translations.t("nativeMenu.file")).toBe("Arquivo");
    expect(windowTitleFor("settings", "pt-BR")).not.toBe(windowTitleFor("settings", "en"));
    await translations.changeLanguage("en");
  });

  it("fall back to English for a code without a table", async () => {
    await translations.changeLanguage("xx");
    expect(translations.t("nativeMenu.file")).toBe("File");
    await translations.changeLanguage("en");
  });
});
