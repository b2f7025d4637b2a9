// Which language a window shows: the user's pinned choice, else the system's language, else English.
import { resolveLocaleCode, type LocaleCode } from "../../config/localization";
import type { LocalizationConfig } from "../../config/schema";
import { languageRecord } from "./languages";

export type LocaleSource = "manual" | "system" | "fallback";

export interface DisplayLocale {
  locale: LocaleCode;
  dir: "ltr" | "rtl";
  source: LocaleSource;
}

const isText = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

/** `section` may come from any stored configuration, so every field is read defensively. */
export function resolveDisplayLocale(
  section: Partial<Record<keyof LocalizationConfig, unknown>> | null | undefined,
  systemLocale: string | null,
  webViewLanguages: readonly unknown[] = [],
): DisplayLocale {
  if (section?.mode === "manual") {
    const record = languageRecord(resolveLocaleCode(section.manualLocale));
    return { locale: record.code, dir: record.dir, source: "manual" };
  }
  const found = isText(systemLocale) ? systemLocale : webViewLanguages.find(isText);
  const record = languageRecord(resolveLocaleCode(found));
  return { locale: record.code, dir: record.dir, source: found === undefined ? "fallback" : "system" };
}

/** The web view's own language: `navigator.language`, else the first of `navigator.languages`. */
export function webViewLocale(): string | null {
  if (typeof navigator === "undefined") return null;
  if (isText(navigator.language)) return navigator.language;
  const first = navigator.languages?.[0];
  return isText(first) ? first : null;
}
