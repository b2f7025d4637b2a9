// Translated texts with their English wording as the fallback while no table is loaded.
import { useTranslation } from "react-i18next";

export type LabelFn = (key: string, english: string, values?: Record<string, string | number>) => string;

export function useLabel(): LabelFn {
  const { t } = useTranslation();
  return (key, english, values = {}) =>
    String(t(key, { defaultValue: english, ...values })).replace(/\{\{(\w+)\}\}/g, (_match, name: string) =>
      String(values[name] ?? ""),
    );
}
