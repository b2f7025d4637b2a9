// The profile's theme folder as the host keeps it, and the copying of the built-in themes into it
// after every configuration load.
import * as commands from "../host/commands";
import { isNotReplacedError, NOT_REPLACED_ERROR_PREFIX } from "../host/itemSaves";
import { readOnce } from "../host/earlyReads";
import { PACKED_THEME_IDS } from "../config/builtInThemeIds";
import type { ThemeFile } from "../config/themeFile";
import { serializeThemeFile } from "../config/themeFile";

export const SEED_FAILURE_WARNING = "Failed to seed bundled custom themes:";

export interface ThemeFolderHost {
  listCustomThemes(): Promise<commands.ItemListing>;
  /** The ids of the folder's files that hold a theme: what the seeding needs, without the texts. */
  listCustomThemeIds(): Promise<string[]>;
  saveCustomTheme(name: string, content: string): Promise<string>;
  getCustomThemesPathDisplay(): Promise<string>;
}

export const hostThemeFolder: ThemeFolderHost = {
  listCustomThemes: commands.listCustomThemes,
  listCustomThemeIds: () => readOnce("themeIds", commands.listCustomThemeIds),
  saveCustomTheme: commands.saveCustomTheme,
  getCustomThemesPathDisplay: commands.getCustomThemesPathDisplay,
};

const NOT_A_THEME_SUFFIX = " is not a valid theme file.";

/** What the user is told of a built-in theme's file that holds no theme and so stays as it is. */
export function damagedBuiltInThemeNotice(path: string): string {
  return (
    `The built-in theme file ${path} is damaged, so Marrowlark left it as it is. ` +
    "Delete the file (or put a valid theme file in its place) and the built-in theme is written back the next time Marrowlark starts."
  );
}

// The files already told of: seeding runs after every configuration load, the notice once a start.
const toldDamagedFiles = new Set<string>();

/** The path the host names in its refusal to replace a kept file. */
function keptFilePath(refusal: string): string {
  const path = refusal.slice(NOT_REPLACED_ERROR_PREFIX.length);
  return path.endsWith(NOT_A_THEME_SUFFIX) ? path.slice(0, -NOT_A_THEME_SUFFIX.length) : path;
}

/** Tells of a damaged built-in file once per path and start; later calls for it do nothing. */
export function tellDamagedBuiltInTheme(refusal: string, tell: (notice: string) => void): void {
  const path = keptFilePath(refusal);
  if (toldDamagedFiles.has(path)) return;
  toldDamagedFiles.add(path);
  tell(damagedBuiltInThemeNotice(path));
}

/**
 * Writes every built-in theme whose id the profile's folder lacks, all at once. A user's saved
 * copy of a built-in id stays; a deleted built-in file comes back. A file of a built-in's name
 * that holds no theme is kept by the host: `tellDamaged` hears of it once per start. Other
 * failures end the seeding with a warning and are not retried until the next load.
 */
export async function seedBuiltInThemes(
  host: Pick<ThemeFolderHost, "listCustomThemeIds" | "saveCustomTheme"> = hostThemeFolder,
  builtIns?: readonly ThemeFile[],
  tellDamaged: (notice: string) => void = () => {},
): Promise<void> {
  try {
    const present = new Set(await host.listCustomThemeIds());
    // The full files (a large chunk to load and normalise) only when one is missing.
    const complete = PACKED_THEME_IDS.every((id) => present.has(id));
    const themes = builtIns ?? (complete ? [] : (await import("../config/builtInThemes")).BUILT_IN_THEMES);
    const missing = themes.filter((theme) => !present.has(theme.metadata.id));
    const outcomes = await Promise.allSettled(missing.map((theme) => host.saveCustomTheme(theme.metadata.id, serializeThemeFile(theme))));
    let failure: unknown = null;
    for (const outcome of outcomes) {
      if (outcome.status === "fulfilled") continue;
      if (isNotReplacedError(outcome.reason)) tellDamagedBuiltInTheme(outcome.reason as string, tellDamaged);
      else failure ??= outcome.reason;
    }
    if (failure !== null) throw failure;
  } catch (error) {
    console.warn(SEED_FAILURE_WARNING, error);
  }
}
