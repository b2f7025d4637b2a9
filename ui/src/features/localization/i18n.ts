// The translation library of this window: one i18next instance, set up once. English, the fallback
// of every language, is bundled with the page; every other table under `locales/` (one JSON file
// per language code) is a chunk of its own, loaded when a window first switches to its language.
import i18next, { type BackendModule, type i18n } from "i18next";
import { initReactI18next } from "react-i18next";
import { DEFAULT_LOCALE } from "../../config/localization";
import english from "../../locales/en.json";

export type TranslationTable = { [key: string]: string | TranslationTable };

const tableLoaders = import.meta.glob<{ default: TranslationTable }>(["../../locales/*.json", "!../../locales/en.json"]);

const codeOf = (path: string) => path.replace(/^.*\/([^/]+)\.json$/, "$1");

/** Loads a table by language code ("pt-BR", …); English is already there. */
const LOADERS: Readonly<Record<string, () => Promise<{ default: TranslationTable }>>> = Object.fromEntries(
  Object.entries(tableLoaders).map(([path, load]) => [codeOf(path), load]),
);

/** Every language code that has a table, English first. */
export const TRANSLATION_CODES: readonly string[] = [DEFAULT_LOCALE, ...Object.keys(LOADERS)];

// The library asks for a language's table when it switches to it; a code without a table (a
// parent such as "pt" of "pt-BR") has none, which is no error worth a retry.
const lazyTables: BackendModule = {
  type: "backend",
  callbackApi: true,
  init() {},
  read(language, _namespace, callback) {
    const load = LOADERS[language];
    if (!load) {
      callback(null, {});
      return;
    }
    load().then(
      (module) => callback(null, module.default),
      (error: unknown) => callback(error instanceof Error ? error.message : String(error), false),
    );
  },
};

let initialised = false;

/** Sets the library up on its first call (English first, English as the fallback); later calls only return it. */
export function initTranslations(): i18n {
  if (initialised) return i18next;
  initialised = true;
  void i18next
    .use(lazyTables)
    .use(initReactI18next)
    .init({
      resources: { [DEFAULT_LOCALE]: { translation: english as TranslationTable } },
      // The other languages come from the loader above, each on its first use.
      partialBundledLanguages: true,
      lng: DEFAULT_LOCALE,
      fallbackLng: DEFAULT_LOCALE,
      interpolation: { escapeValue: false },
      returnNull: false,
      react: { useSuspense: false },
      // English is bundled, so initialisation finishes before the first render.
      initAsync: false,
    });
  return i18next;
}

/** The table of a language this window has loaded; none for one it has not (yet). */
export function loadedTable(code: string): TranslationTable | undefined {
  return i18next.getResourceBundle(code, "translation") as TranslationTable | undefined;
}

export { i18next as translations };
