// The interface's languages with their labels, in the order every language list shows them.
import { DEFAULT_LOCALE, type LocaleCode } from "../../config/localization";

export interface LanguageRecord {
  code: LocaleCode;
  englishLabel: string;
  nativeLabel: string;
  dir: "ltr" | "rtl";
}

export const LANGUAGES: readonly LanguageRecord[] = [
  { code: "en", englishLabel: "English", nativeLabel: "English", dir: "ltr" },
  { code: "es", englishLabel: "Spanish", nativeLabel: "Español", dir: "ltr" },
  { code: "zh-CN", englishLabel: "Chinese Simplified", nativeLabel: "简体中文", dir: "ltr" },
  { code: "fr", englishLabel: "French", nativeLabel: "Français", dir: "ltr" },
  { code: "ja", englishLabel: "Japanese", nativeLabel: "日本語", dir: "ltr" },
  { code: "hi", englishLabel: "Hindi", nativeLabel: "हिन्दी", dir: "ltr" },
  { code: "de", englishLabel: "German", nativeLabel: "Deutsch", dir: "ltr" },
  { code: "pt-BR", englishLabel: "Portuguese (Brazil)", nativeLabel: "Português (Brasil)", dir: "ltr" },
  { code: "it", englishLabel: "Italian", nativeLabel: "Italiano", dir: "ltr" },
  { code: "ru", englishLabel: "Russian", nativeLabel: "Русский", dir: "ltr" },
  { code: "ko", englishLabel: "Korean", nativeLabel: "한국어", dir: "ltr" },
  { code: "ar", englishLabel: "Arabic", nativeLabel: "العربية", dir: "rtl" },
  { code: "tr", englishLabel: "Turkish", nativeLabel: "Türkçe", dir: "ltr" },
  { code: "pl", englishLabel: "Polish", nativeLabel: "Polski", dir: "ltr" },
  { code: "nl", englishLabel: "Dutch", nativeLabel: "Nederlands", dir: "ltr" },
  { code: "sv", englishLabel: "Swedish", nativeLabel: "Svenska", dir: "ltr" },
  { code: "da", englishLabel: "Danish", nativeLabel: "Dansk", dir: "ltr" },
  { code: "fi", englishLabel: "Finnish", nativeLabel: "Suomi", dir: "ltr" },
  { code: "no", englishLabel: "Norwegian", nativeLabel: "Norsk", dir: "ltr" },
  { code: "zh-TW", englishLabel: "Chinese Traditional", nativeLabel: "繁體中文", dir: "ltr" },
];

export function languageRecord(code: string): LanguageRecord {
  return LANGUAGES.find((record) => record.code === code) ?? LANGUAGES.find((record) => record.code === DEFAULT_LOCALE)!;
}

/** "Español - Spanish"; a language whose two labels agree shows one ("English"). */
export function formatLanguageLabel(code: string): string {
  const { nativeLabel, englishLabel } = languageRecord(code);
  return nativeLabel === englishLabel ? nativeLabel : `${nativeLabel} - ${englishLabel}`;
}

/** The value of the select option that follows the system's language. */
export const SYSTEM_LANGUAGE_VALUE = "system";

/** "System default (English)" first, then every language by its label. */
export function languageSelectOptions(systemDefault: string, systemLocaleLabel: string): { value: string; label: string }[] {
  return [
    { value: SYSTEM_LANGUAGE_VALUE, label: `${systemDefault} (${systemLocaleLabel})` },
    ...LANGUAGES.map((language) => ({ value: language.code, label: formatLanguageLabel(language.code) })),
  ];
}

/** The select's value for a stored section: "system" in system mode, else the pinned language. */
export function languageSelectValue(section: { mode: string; manualLocale: string }): string {
  return section.mode === "manual" ? section.manualLocale : SYSTEM_LANGUAGE_VALUE;
}
