// Window titles by window kind. The English texts stand in until the translation tables supply
// the title of the current language.
export type WindowKind = "main" | "settings" | "assistant";

/** The product's name as the user sees it. */
export const PRODUCT_DISPLAY_NAME = "Marrowlark";

const englishTitles: Record<WindowKind, string> = {
  main: PRODUCT_DISPLAY_NAME,
  settings: "Settings",
  assistant: "AI Help",
};

export function currentWindowTitle(kind: WindowKind): string {
  return englishTitles[kind];
}
