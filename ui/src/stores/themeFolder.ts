// The profile's theme folder as the host keeps it, and the copying of the built-in themes into it
// after every configuration load.
import * as commands from "../host/commands";
import { readOnce } from "../host/earlyReads";
import { PACKED_THEME_IDS } from "../config/builtInThemeIds";
import type { ThemeFile } from "../config/themeFile";
import { serializeThemeFile, themeFileId } from "../config/themeFile";

export const SEED_FAILURE_WARNING = "Failed to seed bundled custom themes:";

export interface ThemeFolderHost {
  listCustomThemes(): Promise<string[]>;
  saveCustomTheme(name: string, content: string): Promise<string>;
  getCustomThemesPathDisplay(): Promise<string>;
}

export const hostThemeFolder: ThemeFolderHost = {
  listCustomThemes: () => readOnce("themeTexts", commands.listCustomThemes),
  saveCustomTheme: commands.saveCustomTheme,
  getCustomThemesPathDisplay: commands.getCustomThemesPathDisplay,
};

/**
 * Writes every built-in theme whose id the profile's folder lacks, all at once. A user's saved
 * copy of a built-in id stays; a deleted built-in file comes back. Failures end the seeding
 * with a warning and are not retried until the next load.
 */
export async function seedBuiltInThemes(
  host: Pick<ThemeFolderHost, "listCustomThemes" | "saveCustomTheme"> = hostThemeFolder,
  builtIns?: readonly ThemeFile[],
): Promise<void> {
  try {
    const texts = await host.listCustomThemes();
    const present = new Set(texts.map(themeFileId).filter((id) => id !== null));
    // The full files (a large chunk to load and normalise) only when one is missing.
    const complete = PACKED_THEME_IDS.every((id) => present.has(id));
    const themes = builtIns ?? (complete ? [] : (await import("../config/builtInThemes")).BUILT_IN_THEMES);
    const missing = themes.filter((theme) => !present.has(theme.metadata.id));
    await Promise.all(missing.map((theme) => host.saveCustomTheme(theme.metadata.id, serializeThemeFile(theme))));
  } catch (error) {
    console.warn(SEED_FAILURE_WARNING, error);
  }
}

