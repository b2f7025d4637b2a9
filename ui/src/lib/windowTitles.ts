// Window titles by window kind. The English texts stand in until the translation tables supply
// the title of the current language.
export type WindowKind = "main" | "settings" | "assistant";

const englishTitles: Record<WindowKind, string> = {
  main: "Marrowlark",
  settings: "Settings",
  assistant: "AI Help",
};

export function currentWindowTitle(kind: WindowKind): string {
  return englishTitles[kind];
}
