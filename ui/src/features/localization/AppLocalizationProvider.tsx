// The language of one window: resolved from the configuration and the system's language, applied
// to the translation library, the document, the window titles and the native menu, and offered to
// the window's content.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { resolveLocaleCode, type LocaleCode } from "../../config/localization";
import { getSystemLocale, rebuildAppMenu } from "../../host/commands";
import { setCurrentWindowTitle } from "../../host/windows";
import type { WindowKind } from "../../lib/windowTitles";
import { useConfigStore } from "../../stores/configStore";
import { initTranslations, translations } from "./i18n";
import { formatLanguageLabel, LANGUAGES, type LanguageRecord } from "./languages";
import { resolveDisplayLocale, webViewLocale, type DisplayLocale } from "./resolution";
import { nativeMenuLabelsFor, windowTitleFor } from "./tables";

export interface AppLocalization extends DisplayLocale {
  availableLocales: readonly LanguageRecord[];
  rawSystemLocale: string | null;
  systemLocale: LocaleCode;
  systemLocaleLabel: string;
}

const AppLocalizationContext = createContext<AppLocalization | null>(null);

function windowKindOf(label: string | null): WindowKind {
  return label === "assistant" || label === "settings" ? label : "main";
}

// Each switch of language counts; a slower, older switch must not overwrite a newer one's titles.
let switchGeneration = 0;

/**
 * Switches the library (once the language's table has loaded), then the document's language and
 * direction with it, rebuilds the native menu and sets the document's and the window's titles.
 */
async function applyLocale(locale: LocaleCode, dir: "ltr" | "rtl", windowLabel: string | null): Promise<void> {
  const generation = ++switchGeneration;
  // A switch to the language already shown would only draw every translated component again.
  if (translations.language !== locale) await translations.changeLanguage(locale);
  if (generation !== switchGeneration) return;
  document.documentElement.lang = locale;
  document.documentElement.dir = dir;
  const mainTitle = windowTitleFor("main", locale);
  document.title = mainTitle;
  await rebuildAppMenu(nativeMenuLabelsFor(locale)).catch(() => undefined);
  if (generation !== switchGeneration) return;
  const title = windowTitleFor(windowKindOf(windowLabel), locale);
  document.title = title;
  try {
    await setCurrentWindowTitle(title);
  } catch {
    // The native title keeps what the window was created with.
    if (generation === switchGeneration) document.title = mainTitle;
  }
}

const isText = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

function storedLocalization(text: string): unknown {
  try {
    const stored: unknown = JSON.parse(text);
    return stored !== null && typeof stored === "object" ? (stored as { localization?: unknown }).localization : undefined;
  } catch {
    return undefined;
  }
}

/**
 * Loads the table of the language the window's first frame shows and switches to it, so the first
 * render is not drawn in English first. `configText` is the stored configuration when it is on
 * its way already (the main window asks for it early); else the configuration in memory counts.
 */
export async function loadFirstLanguage(configText?: Promise<string>): Promise<void> {
  initTranslations();
  let section: unknown = useConfigStore.getState().config.localization;
  if (configText) section = (await configText.then(storedLocalization, () => undefined)) ?? section;
  const { locale } = resolveDisplayLocale(
    section as Parameters<typeof resolveDisplayLocale>[0],
    webViewLocale(),
    typeof navigator === "undefined" ? [] : (navigator.languages ?? []),
  );
  // A table that cannot load leaves the window in English, as a missing text would.
  if (translations.language !== locale) await translations.changeLanguage(locale).catch(() => undefined);
}

export function AppLocalizationProvider({ windowLabel, children }: { windowLabel: string | null; children: ReactNode }) {
  initTranslations();
  const mode = useConfigStore((state) => state.config.localization.mode);
  const manualLocale = useConfigStore((state) => state.config.localization.manualLocale);
  const [rawSystemLocale, setRawSystemLocale] = useState<string | null>(webViewLocale);

  useEffect(() => {
    let alive = true;
    getSystemLocale().then(
      (answer) => alive && isText(answer) && setRawSystemLocale(answer),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);

  const { locale, dir, source } = useMemo(
    () => resolveDisplayLocale({ mode, manualLocale }, rawSystemLocale, typeof navigator === "undefined" ? [] : (navigator.languages ?? [])),
    [mode, manualLocale, rawSystemLocale],
  );

  useEffect(() => {
    void applyLocale(locale, dir, windowLabel);
  }, [locale, dir, windowLabel]);

  const value = useMemo<AppLocalization>(() => {
    const systemLocale = resolveLocaleCode(rawSystemLocale);
    return {
      locale,
      dir,
      source,
      availableLocales: LANGUAGES,
      rawSystemLocale,
      systemLocale,
      systemLocaleLabel: formatLanguageLabel(systemLocale),
    };
  }, [locale, dir, source, rawSystemLocale]);

  return <AppLocalizationContext.Provider value={value}>{children}</AppLocalizationContext.Provider>;
}

export function useAppLocalization(): AppLocalization {
  const value = useContext(AppLocalizationContext);
  if (!value) throw new Error("useAppLocalization must be used inside AppLocalizationProvider.");
  return value;
}
