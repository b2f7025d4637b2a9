// The theme file: one JSON document holding a complete look (interface, terminal, fonts,
// effects). Parsing, validity, normalisation over the defaults, the id rule and making a file
// from the current configuration.
import { isPlainObject, mergeConfigValues } from "./normalize";
import { createDefaultConfig, type AppConfig, type EffectsConfig, type ThemeConfig } from "./schema";
import { inertAgainst } from "./cssValues";

export const THEME_FILE_VERSION = 1;
export const CUSTOM_THEME_FALLBACK_ID = "custom-theme";
export const THEME_FILE_MIME_TYPE = "application/json";

export interface ThemeMetadata {
  id: string;
  name: string;
  description: string;
  createdAt: string;
  updatedAt: string;
  [key: string]: unknown;
}

export type ThemeFileTheme = Pick<ThemeConfig, "mode" | "app" | "terminal" | "typography">;

export interface ThemeFile {
  version: typeof THEME_FILE_VERSION;
  metadata: ThemeMetadata;
  theme: ThemeFileTheme;
  effects: EffectsConfig;
  [key: string]: unknown;
}

/**
 * The id for a theme name: trimmed, lower case, every run of characters other than a–z, 0–9,
 * '_' and '-' made one '-', dashes collapsed and trimmed; `fallback` when nothing is left.
 */
export function themeIdFromName(name: string, fallback = CUSTOM_THEME_FALLBACK_ID): string {
  const id = name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9_-]+/g, "-")
    .replace(/-+/g, "-")
    .replace(/^-|-$/g, "");
  return id === "" ? fallback : id;
}

function isNonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

/** Version 1, an id and a name, and a `theme` and `effects` record. */
export function isThemeFile(value: unknown): value is ThemeFile {
  if (!isPlainObject(value) || value.version !== THEME_FILE_VERSION) return false;
  const metadata = value.metadata;
  if (!isPlainObject(metadata) || !isNonEmptyText(metadata.id) || !isNonEmptyText(metadata.name)) return false;
  // Records, not just any value: a theme of 5 would replace the whole theme when applied.
  return isPlainObject(value.theme) && isPlainObject(value.effects);
}

function defaultThemeSections(): { theme: ThemeFileTheme; effects: EffectsConfig } {
  const { theme, effects } = createDefaultConfig();
  const { mode, app, terminal, typography } = theme;
  return { theme: { mode, app, terminal, typography }, effects };
}

/**
 * The file with `theme` and `effects` merged over the defaults. Values that do not fit their
 * key (a colour that is no plain colour, a number that is not one) are left out first, so the
 * default takes their place and nothing foreign reaches a style.
 */
export function normalizeThemeFile(file: ThemeFile): ThemeFile {
  const defaults = defaultThemeSections();
  const theme = mergeConfigValues(defaults.theme, inertAgainst(file.theme, defaults.theme));
  const effects = mergeConfigValues(defaults.effects, inertAgainst(file.effects, defaults.effects));
  return { ...file, theme, effects };
}

// The file as written, or null when the text is not a theme file.
function themeFileOf(text: string): ThemeFile | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  return isThemeFile(parsed) ? parsed : null;
}

/** The normalised file, or null when the text is not a theme file. */
export function parseThemeFile(text: string): ThemeFile | null {
  const file = themeFileOf(text);
  return file ? normalizeThemeFile(file) : null;
}

/** The id of a theme file's text, or null when it is none: the check without the normalising. */
export function themeFileId(text: string): string | null {
  return themeFileOf(text)?.metadata.id ?? null;
}

/** The document as it is written to disk and exported: indented by two spaces. */
export function serializeThemeFile(file: ThemeFile): string {
  return JSON.stringify(file, null, 2);
}

/** A theme file of the configuration's look; `existing` keeps its id and creation time. */
export function makeThemeFile(name: string, description: string, config: AppConfig, existing: ThemeFile | null, now: Date = new Date()): ThemeFile {
  const stamp = now.toISOString();
  const { mode, app, terminal, typography } = structuredClone(config.theme);
  return {
    version: THEME_FILE_VERSION,
    metadata: {
      id: existing ? existing.metadata.id : themeIdFromName(name),
      name: name.trim(),
      description: description.trim(),
      createdAt: existing ? existing.metadata.createdAt : stamp,
      updatedAt: stamp,
    },
    theme: { mode, app, terminal, typography },
    effects: structuredClone(config.effects),
  };
}

/** Offers the file to the browser's download flow as <id>.json. */
export function exportThemeFile(file: ThemeFile, doc: Document = document): void {
  const blob = new Blob([serializeThemeFile(file)], { type: THEME_FILE_MIME_TYPE });
  const url = URL.createObjectURL(blob);
  const link = doc.createElement("a");
  link.href = url;
  link.download = `${file.metadata.id}.json`;
  link.style.display = "none";
  doc.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The download has taken its copy once click() returns.
    URL.revokeObjectURL(url);
  }
}

/** Texts from the theme folder, the invalid dropped, newest `updatedAt` first. */
export function parseSavedThemes(texts: string[]): ThemeFile[] {
  const files = texts.map(parseThemeFile).filter((file): file is ThemeFile => file !== null);
  const updated = (file: ThemeFile) => (typeof file.metadata.updatedAt === "string" ? file.metadata.updatedAt : "");
  return files.sort((a, b) => (updated(a) < updated(b) ? 1 : updated(a) > updated(b) ? -1 : 0));
}
