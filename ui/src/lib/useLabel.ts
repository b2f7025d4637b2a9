// Kept for components written before the translation tables: the text of `key`, with `english` as
// the text while the key is missing from the tables. New code calls react-i18next's `t` directly.
import { useTranslation } from "react-i18next";

export type LabelFn = (key: string, english: string, values?: Record<string, string | number>) => string;

export function useLabel(): LabelFn {
  const { t } = useTranslation();
  return (key, english, values = {}) => t(key, { ...values, defaultValue: english });
}
