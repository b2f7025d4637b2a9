// The translation library of this window: one i18next instance, set up once, with every table
// found under `locales/` (one JSON file per language code) as the resource of its language.
import i18next, { type i18n } from "i18next";
import { initReactI18next } from "react-i18next";
import { DEFAULT_LOCALE } from "../../config/localization";

export type TranslationTable = { [key: string]: string | TranslationTable };

const tableModules = import.meta.glob<{ default: TranslationTable }>("../../locales/*.json", { eager: true });

/** The tables by language code ("en", "pt-BR", …), taken from the file names. */
export const TRANSLATION_TABLES: Readonly<Record<string, TranslationTable>> = Object.fromEntries(
  Object.entries(tableModules).map(([path, module]) => [path.replace(/^.*\/([^/]+)\.json$/, "$1"), module.default]),
);

let initialised = false;

/** Sets the library up on its first call (English first, English as the fallback); later calls only return it. */
export function initTranslations(): i18n {
  if (initialised) return i18next;
  initialised = true;
  void i18next.use(initReactI18next).init({
    resources: Object.fromEntries(Object.entries(TRANSLATION_TABLES).map(([code, table]) => [code, { translation: table }])),
    lng: DEFAULT_LOCALE,
    fallbackLng: DEFAULT_LOCALE,
    interpolation: { escapeValue: false },
    returnNull: false,
    react: { useSuspense: false },
    // The tables are bundled, so initialisation finishes before the first render.
    initAsync: false,
  });
  return i18next;
}

export { i18next as translations };
