// Bringing a stored or received configuration up to date: migrations, the merge over the
// defaults and the clamps applied on every load.
import { ALL_APPLY_SECTIONS } from "./applySections";
import { isInertFontStack, isInertGoogleFontName } from "./cssValues";
import { resolveLocaleCode } from "./localization";
import { FORBIDDEN_KEYS, isPlainObject } from "./plainObject";
import { COLS_LIMITS, DEFAULT_COLS, DEFAULT_ROWS, ROWS_LIMITS, storedTerminalSize } from "./terminalSize";
import { createDefaultConfig, INTERFACE_TYPOGRAPHY_ZONES, type AppConfig, type LocalizationConfig } from "./schema";

type PlainObject = Record<string, unknown>;

// Stored context limits were once counted in characters; about 50 make one line.
const CHARS_PER_CONTEXT_LINE = 50;
const CONTEXT_LINE_LIMIT_MIN = 20;
const CONTEXT_LINE_LIMIT_MAX = 400;

// Dock sizes outside these would hide the dock's buttons or cover the terminal.
const PRESET_DOCK_WIDTH_MIN = 124;
const PRESET_DOCK_WIDTH_MAX = 360;
const SECRET_DOCK_HEIGHT_MIN = 160;
const SECRET_DOCK_HEIGHT_MAX = 420;
// Below a quarter the main window is too faint to find again.
const WINDOW_OPACITY_MIN = 0.25;
const WINDOW_OPACITY_MAX = 1;

export { isPlainObject };

export interface MergeOptions {
  /**
   * Loading: where the target holds an object or a list, a stored value of another kind is
   * damage and the target's value stays, so later readers never meet a null section.
   */
  keepContainerShape?: boolean;
}

/**
 * Merges `partial` into a copy of `target`: plain objects key by key, everything else (lists,
 * null, plain values) replaces. Undefined values are skipped.
 */
export function mergeConfigValues<T>(target: T, partial: unknown, options: MergeOptions = {}): T {
  if (!isPlainObject(target) || !isPlainObject(partial)) {
    return (partial === undefined ? target : partial) as T;
  }
  const result: PlainObject = { ...target };
  for (const key of Object.keys(partial)) {
    if (FORBIDDEN_KEYS.has(key)) continue;
    const incoming = partial[key];
    if (incoming === undefined) continue;
    const current = result[key];
    if (isPlainObject(current) && isPlainObject(incoming)) {
      result[key] = mergeConfigValues(current, incoming, options);
    } else if (options.keepContainerShape && isPlainObject(current)) {
      continue;
    } else if (options.keepContainerShape && Array.isArray(current) && !Array.isArray(incoming)) {
      continue;
    } else {
      result[key] = cloneJson(incoming);
    }
  }
  return result as T;
}

function cloneJson<T>(value: T): T {
  return value !== null && typeof value === "object" ? (structuredClone(value) as T) : value;
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function isBlankText(value: unknown): boolean {
  return value === undefined || (typeof value === "string" && value.trim() === "");
}

function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/**
 * Blank provider slots take the active provider: the stored one, or the default one a stored
 * object without it loads with (so a second load fills nothing the first left blank).
 */
function migrateAssistant(assistant: PlainObject, defaultActiveProviderId: string): PlainObject {
  const next: PlainObject = { ...assistant };
  if (!isFiniteNumber(next.contextLineLimit) && isFiniteNumber(next.contextCharLimit)) {
    next.contextLineLimit = clamp(Math.round(next.contextCharLimit / CHARS_PER_CONTEXT_LINE), CONTEXT_LINE_LIMIT_MIN, CONTEXT_LINE_LIMIT_MAX);
  }
  const active = typeof next.activeProviderId === "string" && next.activeProviderId.trim() !== "" ? next.activeProviderId : defaultActiveProviderId;
  if (active.trim() !== "") {
    const fill = (slotKey: string, keys: string[]) => {
      const slot: PlainObject = isPlainObject(next[slotKey]) ? { ...(next[slotKey] as PlainObject) } : {};
      for (const key of keys) if (isBlankText(slot[key])) slot[key] = active;
      next[slotKey] = slot;
    };
    fill("idleDetection", ["providerId", "visionProviderId"]);
    fill("themeDesigner", ["providerId"]);
  }
  return next;
}

function migrateLocalization(stored: unknown, defaults: LocalizationConfig): PlainObject {
  if (!isPlainObject(stored)) return { ...defaults, firstRunLanguageConfirmed: true };
  if (typeof stored.firstRunLanguageConfirmed !== "boolean") {
    return { ...defaults, ...stored, firstRunLanguageConfirmed: true };
  }
  return stored;
}

function normalizeLocalization(section: LocalizationConfig): LocalizationConfig {
  return {
    ...section,
    mode: section.mode === "manual" ? "manual" : "system",
    manualLocale: resolveLocaleCode(section.manualLocale),
    firstRunLanguageConfirmed: section.firstRunLanguageConfirmed === true,
  };
}

function roundedWithin(value: unknown, min: number, max: number): number {
  return isFiniteNumber(value) ? clamp(Math.round(value), min, max) : min;
}

type FontRecord = { fontFamily: string; googleFont: string };

/**
 * Font names end up in style sheets and the terminal widget's styles: one that is not plainly a
 * font stack (or a Google font name) is replaced by the default, as theme files are filtered.
 */
function keepInertFonts(config: AppConfig, defaults: AppConfig): void {
  const pairs: Array<[FontRecord, FontRecord]> = [[config.theme.terminal, defaults.theme.terminal]];
  for (const zone of Object.keys(defaults.theme.typography) as Array<keyof AppConfig["theme"]["typography"]>) {
    pairs.push([config.theme.typography[zone], defaults.theme.typography[zone]]);
  }
  for (const [record, fallback] of pairs) {
    if (!isInertFontStack(record.fontFamily)) record.fontFamily = fallback.fontFamily;
    if (!isInertGoogleFontName(record.googleFont)) record.googleFont = fallback.googleFont;
  }
}

/** Whether a loaded plain value may stand where the defaults hold `model`. */
function fitsLeaf(model: unknown, value: unknown): boolean {
  // An id not chosen yet: a text or still nothing.
  if (model === null) return value === null || typeof value === "string";
  if (typeof model === "number") return typeof value === "number" && Number.isFinite(value);
  return typeof value === typeof model;
}

/**
 * A loaded value of another kind than its default (a text where a number is counted, a number
 * where a flag is read, a number too large for a double) is damage: the default takes its place,
 * so no reader meets it. Records and lists keep their shape already in the merge.
 */
function keepLeafKinds(config: PlainObject, defaults: PlainObject): void {
  for (const [key, model] of Object.entries(defaults)) {
    const value = config[key];
    if (isPlainObject(model)) {
      if (isPlainObject(value)) keepLeafKinds(value, model);
    } else if (!Array.isArray(model) && !fitsLeaf(model, value)) {
      config[key] = model;
    }
  }
}

const isText = (value: unknown): value is string => typeof value === "string";

/** A record item whose `keys` all hold texts; other items are left out. */
function hasTexts(item: unknown, keys: readonly string[]): item is PlainObject {
  return isPlainObject(item) && keys.every((key) => isText(item[key]));
}

/** A preset button: `label` and `command` texts; a `sendEnter` that is no flag is left out, as
 *  older files lack it, so the command's own line break decides. */
function presetItems(list: unknown[]): AppConfig["presets"] {
  return list
    .filter((item) => hasTexts(item, ["label", "command"]))
    .map((item) => {
      const next = { ...item };
      if (typeof next.sendEnter !== "boolean") delete next.sendEnter;
      return next as unknown as AppConfig["presets"][number];
    });
}

/** A named provider needs its id; its other texts start empty, as an added provider's do. */
function providerItems(list: unknown[]): AppConfig["assistant"]["namedProviders"] {
  return list
    .filter((item) => hasTexts(item, ["id"]))
    .map((item) => {
      const next = { ...item };
      for (const key of ["name", "endpoint", "apiKey", "model"]) if (!isText(next[key])) next[key] = "";
      return next as unknown as AppConfig["assistant"]["namedProviders"][number];
    });
}

function isBottomPanel(item: unknown): boolean {
  return hasTexts(item, ["id", "type", "title"]) && isFiniteNumber(item.size) && typeof item.visible === "boolean";
}

/**
 * Every list of the configuration item by item: an item the readers cannot use is left out (or,
 * for presets and providers, repaired as above), so one bad entry in a hand-edited file or a
 * synced copy never reaches a view. The merge has already made each of them a list.
 */
function normalizeLists(config: AppConfig): void {
  const terminal = config.theme.terminal;
  terminal.gradientColors = terminal.gradientColors.filter(isText);
  const presetState = config.theme.presetState;
  presetState.lastAppliedSections = ALL_APPLY_SECTIONS.filter((section) => presetState.lastAppliedSections.includes(section));
  config.assistant.namedProviders = providerItems(config.assistant.namedProviders);
  config.presets = presetItems(config.presets);
  config.sshPresets = presetItems(config.sshPresets);
  config.window.customShellProfiles = config.window.customShellProfiles.filter((item) => hasTexts(item, ["id", "label", "command"]));
  config.layout.bottomPanels = config.layout.bottomPanels.filter(isBottomPanel);
  config.plugins.enabled = config.plugins.enabled.filter(isText);
  config.plugins.installed = config.plugins.installed.filter(isText);
}

/** Replaces Google fonts by packed ones; the font registry provides it. */
export type FontSanitizer = (config: AppConfig) => AppConfig;

export interface NormalizeOptions {
  sanitizeFonts?: FontSanitizer;
}

/** A stored or received configuration object, brought up to date and merged over the defaults. */
export function normalizeConfig(stored: PlainObject, options: NormalizeOptions = {}): AppConfig {
  const defaults = createDefaultConfig();
  const raw: PlainObject = { ...stored };

  if (isPlainObject(raw.assistant)) raw.assistant = migrateAssistant(raw.assistant, defaults.assistant.activeProviderId);
  raw.localization = migrateLocalization(raw.localization, defaults.localization);
  // A configuration saved before the guided tour existed never shows it.
  const features: PlainObject = isPlainObject(raw.features) ? { ...raw.features } : {};
  if (typeof features.appOnboardingCompleted !== "boolean") features.appOnboardingCompleted = true;
  raw.features = features;

  let config = mergeConfigValues(defaults, raw, { keepContainerShape: true });

  for (const zone of INTERFACE_TYPOGRAPHY_ZONES) config.theme.typography[zone].textTransform = "none";
  keepInertFonts(config, defaults);
  if (config.features.googleFontsEnabled !== true && options.sanitizeFonts) config = options.sanitizeFonts(config);

  config.localization = normalizeLocalization(config.localization);
  config.layout.leftPresetDockWidth = roundedWithin(config.layout.leftPresetDockWidth, PRESET_DOCK_WIDTH_MIN, PRESET_DOCK_WIDTH_MAX);
  config.layout.leftSecretDockHeight = roundedWithin(config.layout.leftSecretDockHeight, SECRET_DOCK_HEIGHT_MIN, SECRET_DOCK_HEIGHT_MAX);
  const opacity: unknown = config.window.opacity;
  config.window.opacity = isFiniteNumber(opacity) ? clamp(opacity, WINDOW_OPACITY_MIN, WINDOW_OPACITY_MAX) : 1;
  // A size the PTY or the widget cannot take would break every new tab.
  config.window.defaultCols = storedTerminalSize(config.window.defaultCols, COLS_LIMITS, DEFAULT_COLS);
  config.window.defaultRows = storedTerminalSize(config.window.defaultRows, ROWS_LIMITS, DEFAULT_ROWS);
  keepLeafKinds(config as unknown as PlainObject, defaults as unknown as PlainObject);
  normalizeLists(config);
  return config;
}

/** The text stored in config.json: the whole object indented by two spaces. */
export function serializeConfig(config: AppConfig): string {
  return JSON.stringify(config, null, 2);
}
