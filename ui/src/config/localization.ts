// The configuration's language section: which codes exist and how a stored value is read.
export const LOCALE_CODES = [
  "en",
  "es",
  "zh-CN",
  "fr",
  "ja",
  "hi",
  "de",
  "pt-BR",
  "it",
  "ru",
  "ko",
  "ar",
  "tr",
  "pl",
  "nl",
  "sv",
  "da",
  "fi",
  "no",
  "zh-TW",
] as const;

export type LocaleCode = (typeof LOCALE_CODES)[number];
export const DEFAULT_LOCALE: LocaleCode = "en";

/** A language tag in canonical case with '-' separators; none for a value that is not a non-blank text. */
export function canonicalizeLocaleTag(value: unknown): string | null {
  if (typeof value !== "string" || value.trim() === "") return null;
  const tag = value.trim().replace(/_/g, "-");
  try {
    return Intl.getCanonicalLocales(tag)[0] ?? null;
  } catch {
    // Not a well-formed tag: keep the text as it stands.
    return tag;
  }
}

/** The code of the list a tag belongs to by its script, region or language; none when no family fits. */
export function matchLocaleFamily(tag: string): LocaleCode | null {
  const lower = tag.toLowerCase();
  if (lower === "zh-tw" || lower.includes("hant") || /-(tw|hk|mo)$/.test(lower)) return "zh-TW";
  if (lower === "zh" || lower.startsWith("zh-")) return "zh-CN";
  if (lower === "pt" || lower.startsWith("pt-")) return "pt-BR";
  const language = lower.split("-")[0];
  return LOCALE_CODES.find((code) => code.toLowerCase() === language) ?? null;
}

/** Any value → a code of the list, English when nothing matches. */
export function resolveLocaleCode(value: unknown): LocaleCode {
  const tag = canonicalizeLocaleTag(value);
  if (tag === null) return DEFAULT_LOCALE;
  const exact = LOCALE_CODES.find((code) => code.toLowerCase() === tag.toLowerCase());
  return exact ?? matchLocaleFamily(tag) ?? DEFAULT_LOCALE;
}
