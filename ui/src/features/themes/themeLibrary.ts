// Theme files in the profile's theme folder: copying the built-in set in, and the theme tab's
// file actions (save, export, import, list). Each action answers the status line's message.
import { hostThemeFolder, type ThemeFolderHost } from "../../stores/themeFolder";
import type { AppConfig, ThemeSection } from "../../config/schema";
import { applyThemeFile, type ApplyStore } from "./applyTheme";
import { errorMessageOf } from "../../lib/errors";
import { tellSkippedItemFiles } from "../../stores/skippedItemFiles";
import { saveSkippingKeptFiles, suffixedIds } from "../../host/itemSaves";
import { candidateToThemeFile, type ThemeCandidate } from "./presets/contrastRepair";
import { exportThemeFile, makeThemeFile, parseSavedThemes, parseThemeFile, serializeThemeFile, themeFileId, type ThemeFile } from "../../config/themeFile";

export const INVALID_IMPORT_MESSAGE = "That file is not a valid Marrowlark theme export.";
export const SETTINGS_SURFACE = "settings-window";

/** Usage events of the theme actions; the metrics client plugs in here. */
export type TrackThemeEvent = (name: string, properties: Record<string, string>) => void;

export type ActionResult = { ok: true; message: string; theme: ThemeFile } | { ok: false; message: string };

export type SavedThemesResult = { ok: true; themes: ThemeFile[]; folder: string } | { ok: false; message: string };

/**
 * The folder's path and its valid theme files, newest first. A file the host could not take is
 * left out and named once (`tellSkipped`, a notice by default).
 */
export async function loadSavedThemes(host: ThemeFolderHost = hostThemeFolder, tellSkipped?: (notice: string) => void): Promise<SavedThemesResult> {
  try {
    const [folder, listing] = await Promise.all([host.getCustomThemesPathDisplay(), host.listCustomThemes()]);
    tellSkippedItemFiles("theme", listing.skipped, tellSkipped);
    return { ok: true, themes: parseSavedThemes(listing.texts), folder };
  } catch (error) {
    return { ok: false, message: errorMessageOf(error, "Could not load saved custom themes.") };
  }
}

export interface SaveCurrentThemeInput {
  name: string;
  description: string;
  config: AppConfig;
  saved: readonly ThemeFile[];
}

/** "Save current theme": a saved theme of the same name keeps its id and creation time. */
export async function saveCurrentTheme(
  input: SaveCurrentThemeInput,
  host: Pick<ThemeFolderHost, "saveCustomTheme"> = hostThemeFolder,
  track: TrackThemeEvent = () => {},
): Promise<ActionResult> {
  const name = input.name.trim();
  if (name === "") return { ok: false, message: "Give the theme a name before saving it." };
  try {
    const existing = input.saved.find((theme) => theme.metadata.name === name) ?? null;
    const theme = makeThemeFile(name, input.description, input.config, existing);
    await host.saveCustomTheme(theme.metadata.id, serializeThemeFile(theme));
    track("theme_preset_saved", { surface: SETTINGS_SURFACE, themeId: theme.metadata.id });
    return { ok: true, message: `Saved "${name}" to your profile theme folder.`, theme };
  } catch (error) {
    return { ok: false, message: errorMessageOf(error, "Could not save the custom theme.") };
  }
}

/** "Export current theme": the configuration's look offered as a download, not saved. */
export function exportCurrentTheme(input: Omit<SaveCurrentThemeInput, "saved"> & { saved?: readonly ThemeFile[] }, doc: Document = document): ActionResult {
  const name = input.name.trim() || "current-theme";
  const existing = input.saved?.find((theme) => theme.metadata.name === name) ?? null;
  const theme = makeThemeFile(name, input.description, input.config, existing);
  exportThemeFile(theme, doc);
  return { ok: true, message: `Exported "${name}" through the system download flow.`, theme };
}

/** The file URL of an absolute folder path, every name percent-encoded ('#', '?', '%' too). */
export function folderFileUrl(folder: string): string {
  return `file://${folder.split("/").map(encodeURIComponent).join("/")}`;
}

/** "Open theme folder": the system's file manager on the folder; a failure answers its message. */
export async function openThemeFolder(folder: string, open: (url: string) => Promise<unknown>): Promise<string | null> {
  try {
    await open(folderFileUrl(folder));
    return null;
  } catch (error) {
    return errorMessageOf(error, "Could not open the theme folder.");
  }
}

export const IMPORT_FAILED_MESSAGE = "Could not import the selected theme file.";

/** "Import theme JSON" of a chosen file: one that cannot be read ends as a failed import. */
export async function importThemeFile(
  file: Pick<Blob, "text">,
  apply: (theme: ThemeFile) => unknown,
  host: Pick<ThemeFolderHost, "saveCustomTheme"> = hostThemeFolder,
): Promise<ActionResult> {
  let text: string;
  try {
    text = await file.text();
  } catch {
    return { ok: false, message: IMPORT_FAILED_MESSAGE };
  }
  return importThemeText(text, apply, host);
}

/**
 * "Import theme JSON": a valid file is saved under its own id and then applied (`apply`, the
 * theme application's operation). The file is normalised first, so values that do not fit
 * their key never reach the folder or the styles.
 */
export async function importThemeText(
  text: string,
  apply: (theme: ThemeFile) => unknown,
  host: Pick<ThemeFolderHost, "saveCustomTheme"> = hostThemeFolder,
): Promise<ActionResult> {
  try {
    const theme = parseThemeFile(text);
    if (!theme) return { ok: false, message: INVALID_IMPORT_MESSAGE };
    await host.saveCustomTheme(theme.metadata.id, serializeThemeFile(theme));
    apply(theme);
    return { ok: true, message: `Imported "${theme.metadata.name}".`, theme };
  } catch (error) {
    return { ok: false, message: errorMessageOf(error, IMPORT_FAILED_MESSAGE) };
  }
}

/**
 * Applies a theme file with the ticked sections; when applied, answers the status line's text
 * and sends `theme_preset_applied`. Null when no section is ticked (nothing changed).
 */
export function applyThemeFileWithStatus(
  store: ApplyStore,
  theme: ThemeFile,
  sections: readonly ThemeSection[],
  track: TrackThemeEvent = () => {},
): string | null {
  if (!applyThemeFile(store, theme, sections)) return null;
  track("theme_preset_applied", { surface: SETTINGS_SURFACE, themeId: theme.metadata.id });
  return `Applied "${theme.metadata.name}".`;
}

/** The file name the host stores an id under: every character but ASCII letters, digits and '-' is '_'. */
export function themeFileNameOf(id: string): string {
  const name = [...id].map((character) => (/^[A-Za-z0-9-]$/.test(character) ? character : "_")).join("");
  return /^_*$/.test(name) ? "default" : name;
}

// The ids of id, id-2, id-3, … whose file name no listed theme uses.
function freeThemeIds(id: string, listedTexts: readonly string[]): Generator<string> {
  const taken = new Set(
    listedTexts.flatMap((text) => {
      const listed = themeFileId(text);
      return listed === null ? [] : [themeFileNameOf(listed)];
    }),
  );
  return suffixedIds(id, (next) => taken.has(themeFileNameOf(next)));
}

/** The id, or the first of id-2, id-3, … whose file name no listed theme uses. */
export function unusedThemeId(id: string, listedTexts: readonly string[]): string {
  return freeThemeIds(id, listedTexts).next().value as string;
}

/**
 * "Save to Library" of a generated candidate: written as a theme file, under a new id when its
 * own would replace another theme's file or a file of the user's that is no theme. Saving does
 * not apply it.
 */
export async function saveGeneratedTheme(
  candidate: ThemeCandidate,
  host: Pick<ThemeFolderHost, "listCustomThemes" | "saveCustomTheme"> = hostThemeFolder,
  track: TrackThemeEvent = () => {},
  now: Date = new Date(),
): Promise<ActionResult> {
  try {
    const file = candidateToThemeFile(candidate, now);
    const ids = freeThemeIds(file.metadata.id, (await host.listCustomThemes()).texts);
    await saveSkippingKeptFiles(ids, (id) => {
      file.metadata.id = id;
      return host.saveCustomTheme(id, serializeThemeFile(file));
    });
    track("theme_preset_saved", { surface: SETTINGS_SURFACE, themeId: file.metadata.id });
    return { ok: true, message: `Saved generated theme "${candidate.name}" to your profile theme folder.`, theme: file };
  } catch (error) {
    return { ok: false, message: errorMessageOf(error, "Could not save the generated theme.") };
  }
}
