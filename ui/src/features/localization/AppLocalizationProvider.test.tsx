import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useTranslation } from "react-i18next";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { setBridgeForTests } from "../../host/bridge";
import { mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { languageChoiceUpdate } from "../settings/LanguageSettingsSection";
import { translations } from "./i18n";
import { loadFirstLanguage, useAppLocalization } from "./AppLocalizationProvider";
import { windowTitleFor } from "./tables";
import type { Root } from "react-dom/client";

let host: FakeHost;
let root: Root | null = null;
const initialLocalization = useConfigStore.getState().config.localization;

function Probe() {
  const { t } = useTranslation();
  const { locale, source, systemLocaleLabel } = useAppLocalization();
  return <p data-testid="probe">{[locale, source, systemLocaleLabel, t("nativeMenu.file")].join("|")}</p>;
}

const probe = () => document.querySelector('[data-testid="probe"]')?.textContent;
const setLocalization = (localization: Partial<typeof initialLocalization>) => act(async () => useConfigStore.getState().updateConfig({ localization }));

beforeEach(() => {
  host = installFakeHost("assistant");
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  useConfigStore.getState().replaceConfig({ ...useConfigStore.getState().config, localization: initialLocalization });
  // Saved at once, so the reset's auto-save timer does not outlive the file's page.
  await useConfigStore.getState().saveConfig();
  setBridgeForTests(null);
  await translations.changeLanguage("en");
});

describe("AppLocalizationProvider", () => {
  it("follows the host's system locale, and a manual choice, in the document, the titles and the menu", async () => {
    host.answers.get_system_locale = () => "ar-EG";
    root = await mountWithMantine(<Probe />, "assistant");
    await vi.waitFor(() => expect(document.documentElement.dir).toBe("rtl"));
    expect(document.documentElement.lang).toBe("ar");
    expect(probe()).toMatch(/^ar\|system\|العربية - Arabic\|/);
    const arabicTitle = windowTitleFor("assistant", "ar");
    await vi.waitFor(() => expect(host.calls.some((call) => call.cmd === "window:set_title" && call.args.value === arabicTitle)).toBe(true));
    expect(document.title).toBe(arabicTitle);

    await setLocalization({ mode: "manual", manualLocale: "fr" });
    await vi.waitFor(() => expect(document.documentElement.lang).toBe("fr"));
    expect(document.documentElement.dir).toBe("ltr");
    expect(translations.language).toBe("fr");
    expect(probe()).toMatch(/^fr\|manual\|/);
    const menus = host.calls.filter((call) => call.cmd === "rebuild_app_menu");
    expect(menus.length).toBeGreaterThanOrEqual(2);
    expect(Object.keys(menus.at(-1)!.args.labels as object)).toHaveLength(27);
  });

  it("keeps the main title when the shell cannot set the window's title, and ignores a failing menu rebuild", async () => {
    host.answers.get_system_locale = () => {
      throw "no locale";
    };
    host.answers.rebuild_app_menu = () => {
      throw "menu failed";
    };
    host.answers["window:set_title"] = () => {
      throw "no window";
    };
    root = await mountWithMantine(<Probe />, "settings");
    await vi.waitFor(() => expect(host.calls.some((call) => call.cmd === "window:set_title")).toBe(true));
    await vi.waitFor(() => expect(document.title).toBe("Marrowlark"));
    expect(probe()).toMatch(/\|File$/);
  });

  it("throws its own message when used outside the provider", async () => {
    const { createRoot } = await import("react-dom/client");
    const caught: unknown[] = [];
    function Outside() {
      try {
        useAppLocalization();
      } catch (error) {
        caught.push(error);
      }
      return null;
    }
    const outside = createRoot(document.createElement("div"));
    await act(async () => outside.render(<Outside />));
    await act(async () => outside.unmount());
    expect(caught[0]).toEqual(new Error("useAppLocalization must be used inside AppLocalizationProvider."));
  });
});

describe("the language section's choice", () => {
  it("pins a language through the resolution, and choosing system keeps the pinned one stored", () => {
    expect(languageChoiceUpdate("de")).toEqual({ mode: "manual", manualLocale: "de", firstRunLanguageConfirmed: true });
    expect(languageChoiceUpdate("pt_PT")).toMatchObject({ manualLocale: "pt-BR" });
    useConfigStore.getState().updateConfig({ localization: languageChoiceUpdate("de") });
    useConfigStore.getState().updateConfig({ localization: languageChoiceUpdate("system") });
    expect(useConfigStore.getState().config.localization).toEqual({ mode: "system", manualLocale: "de", firstRunLanguageConfirmed: true });
  });
});

describe("the first frame's language", () => {
  it("is the stored configuration's, loaded before the first render; a damaged text leaves the one in memory", async () => {
    await loadFirstLanguage(Promise.resolve(JSON.stringify({ localization: { mode: "manual", manualLocale: "ja" } })));
    expect(translations.language).toBe("ja");
    expect(translations.t("nativeMenu.file")).not.toBe("File");
    await loadFirstLanguage(Promise.resolve("{ not json"));
    expect(translations.language).toBe("en");
    await loadFirstLanguage(Promise.reject(new Error("the host is still starting")));
    expect(translations.language).toBe("en");
  });
});
