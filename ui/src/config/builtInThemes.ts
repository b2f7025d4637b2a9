// The built-in theme files packed with the interface, one per id.
import { isThemeFile, normalizeThemeFile, type ThemeFile } from "./themeFile";
import { DEFAULT_THEME_ID } from "./defaultTheme";

const packed = import.meta.glob("../../assets/themes/*.json", { eager: true, import: "default" });

/** Valid packed files, normalised: the default theme first, the rest by name in locale order. */
export function builtInThemesFrom(documents: unknown[]): ThemeFile[] {
  const files = documents.filter(isThemeFile).map(normalizeThemeFile);
  return files.sort((a, b) => {
    if (a.metadata.id === DEFAULT_THEME_ID) return b.metadata.id === DEFAULT_THEME_ID ? 0 : -1;
    if (b.metadata.id === DEFAULT_THEME_ID) return 1;
    return a.metadata.name.localeCompare(b.metadata.name);
  });
}

const builtIns = builtInThemesFrom(Object.values(packed));

export const BUILT_IN_THEMES: readonly ThemeFile[] = builtIns;

/** The ids the settings window keeps out of the "Custom Theme Library" list. */
export const BUILT_IN_THEME_IDS: ReadonlySet<string> = new Set(builtIns.map((file) => file.metadata.id));

export function builtInThemeById(id: string): ThemeFile | null {
  const file = builtIns.find((candidate) => candidate.metadata.id === id);
  return file ? structuredClone(file) : null;
}
