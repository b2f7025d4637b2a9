// Window titles by window kind, in the language the translation library currently shows.
import { translations } from "../features/localization/i18n";
import { windowTitleFor } from "../features/localization/tables";

export type WindowKind = "main" | "settings" | "assistant";

/** The product's name as the user sees it; never translated. */
export const PRODUCT_DISPLAY_NAME = "Marrowlark";

export function currentWindowTitle(kind: WindowKind): string {
  return windowTitleFor(kind, translations.language || "en") || PRODUCT_DISPLAY_NAME;
}
