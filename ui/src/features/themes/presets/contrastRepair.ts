// The contrast repair of a generated theme recipe: the recipe goes over the current look and the
// defaults, then every terminal and panel colour that would be hard to see is moved towards black
// or white until it reaches its minimum. What changed, and what could not be reached, is noted.
import { contrastRatio, mix, parseColor } from "../../../config/colors";
import { inertAgainst } from "../../../config/cssValues";
import { mergeConfigValues } from "../../../config/normalize";
import { createDefaultConfig, type AnsiColors, type AppConfig } from "../../../config/schema";
import { themeIdFromName, THEME_FILE_VERSION, type ThemeFile } from "../../../config/themeFile";
import type { PresetMood } from "./types";

export const FOREGROUND_MINIMUM = 7;
export const CURSOR_MINIMUM = 1.8;
export const SELECTION_MINIMUM = 1.12;
export const PANEL_SEPARATION_MINIMUM = 1.05;
const ANSI_BLACK_MINIMUM = 1.08;
const ANSI_WHITE_MINIMUM = 1.02;
const ANSI_MINIMUM = 1.8;
// Mixing towards black or white goes in this many steps.
const MIX_STEPS = 18;
// Black or white is chosen by how a colour 42 % of the way towards each would stand out.
const SIDE_PROBE_WEIGHT = 0.42;
const DEFAULT_TERMINAL_FOREGROUND = "#cccccc";
const BLACK = "#000000";
const WHITE = "#ffffff";
const RANDOM_ID_LENGTH = 8;

export const NOTES = {
  foreground: "Adjusted terminal foreground for minimum readable contrast.",
  selection: "Adjusted selection background so selection stays visible.",
  ansi: (name: string) => `Adjusted ANSI color ${name} for terminal contrast.`,
  panel: (key: string) => `Adjusted shell ${key} for better panel separation.`,
  unreachable: (what: string, minimum: number) =>
    `${what} cannot reach the minimum contrast of ${minimum}:1 against its background; the closest color was kept.`,
} as const;

export interface ContrastResult {
  color: string;
  changed: boolean;
  /** False when no candidate reached the minimum. */
  reached: boolean;
  contrast: number;
}

function sideFor(color: string, background: string): string {
  const towardsBlack = contrastRatio(background, mix(color, BLACK, SIDE_PROBE_WEIGHT));
  const towardsWhite = contrastRatio(background, mix(color, WHITE, SIDE_PROBE_WEIGHT));
  return towardsBlack > towardsWhite ? BLACK : WHITE;
}

/**
 * The colour, or the first mix towards black or white that reaches the minimum; when none does,
 * the best mix tried. A colour the parser cannot read is first replaced by black or white.
 */
export function enforceContrast(background: string, color: unknown, minimum: number): ContrastResult {
  let current = typeof color === "string" ? color : "";
  let changed = false;
  if (parseColor(current) === null) {
    current = sideFor(DEFAULT_TERMINAL_FOREGROUND, background);
    changed = true;
  }
  const start = contrastRatio(background, current);
  if (start >= minimum) return { color: current, changed, reached: true, contrast: start };
  const target = sideFor(current, background);
  let best = { color: current, contrast: start };
  for (let step = 1; step <= MIX_STEPS; step += 1) {
    const candidate = mix(current, target, step / MIX_STEPS);
    const contrast = contrastRatio(background, candidate);
    if (contrast >= minimum) return { color: candidate, changed: true, reached: true, contrast };
    if (contrast > best.contrast) best = { color: candidate, contrast };
  }
  return { color: best.color, changed: changed || best.color !== current, reached: false, contrast: best.contrast };
}

export interface ThemeRecipe {
  id?: unknown;
  name?: unknown;
  description?: unknown;
  mood?: unknown;
  theme?: unknown;
  effects?: unknown;
}

export interface ContrastMetric {
  label: string;
  value: number;
  minimum: number;
  met: boolean;
}

export interface ThemeCandidate {
  id: string;
  name: string;
  description: string;
  mood: PresetMood;
  config: AppConfig;
  issues: string[];
  repaired: boolean;
  metrics: ContrastMetric[];
}

const MOODS: readonly PresetMood[] = ["practical", "stylized", "novelty", "chaotic"];

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function ansiMinimum(name: string): number {
  const lower = name.toLowerCase();
  if (lower.includes("black")) return ANSI_BLACK_MINIMUM;
  if (lower.includes("white")) return ANSI_WHITE_MINIMUM;
  return ANSI_MINIMUM;
}

function randomSuffix(): string {
  return crypto.randomUUID().slice(0, RANDOM_ID_LENGTH);
}

/** The recipe over the configuration's look, with every colour that is hard to see repaired. */
export function repairCandidate(recipe: ThemeRecipe, config: AppConfig, makeSuffix: () => string = randomSuffix): ThemeCandidate {
  const defaults = createDefaultConfig();
  // The recipe is outside text: values that do not fit their key never reach a style.
  const theme = mergeConfigValues(defaults.theme, mergeConfigValues(config.theme, inertAgainst(recipe.theme, defaults.theme)));
  const effects = mergeConfigValues(defaults.effects, mergeConfigValues(config.effects, inertAgainst(recipe.effects, defaults.effects)));
  const issues: string[] = [];
  const note = (message: string) => {
    if (!issues.includes(message)) issues.push(message);
  };
  let repaired = false;
  const apply = (result: ContrastResult, changedNote: string | null, what: string, minimum: number): string => {
    if (!result.reached) note(NOTES.unreachable(what, minimum));
    else if (result.changed) {
      repaired = true;
      if (changedNote) note(changedNote);
    }
    return result.color;
  };

  const terminal = theme.terminal;
  const bg = terminal.background;
  terminal.foreground = apply(enforceContrast(bg, terminal.foreground, FOREGROUND_MINIMUM), NOTES.foreground, "Terminal foreground", FOREGROUND_MINIMUM);
  terminal.cursor = apply(enforceContrast(bg, terminal.cursor, CURSOR_MINIMUM), null, "Cursor", CURSOR_MINIMUM);
  terminal.selectionBackground = apply(
    enforceContrast(bg, terminal.selectionBackground, SELECTION_MINIMUM),
    NOTES.selection,
    "Selection background",
    SELECTION_MINIMUM,
  );
  const ansi = { ...terminal.ansiColors } as AnsiColors;
  for (const name of Object.keys(ansi) as Array<keyof AnsiColors>) {
    const minimum = ansiMinimum(name);
    ansi[name] = apply(enforceContrast(bg, ansi[name], minimum), NOTES.ansi(name), `ANSI color ${name}`, minimum);
  }
  terminal.ansiColors = ansi;

  const shell = theme.app.shell;
  for (const key of ["backgroundSecondary", "border"] as const) {
    const current = shell[key];
    const readable = parseColor(current) !== null && parseColor(shell.background) !== null;
    if (readable && contrastRatio(shell.background, current) >= PANEL_SEPARATION_MINIMUM) continue;
    shell[key] = apply(enforceContrast(shell.background, current, PANEL_SEPARATION_MINIMUM), NOTES.panel(key), `Shell ${key}`, PANEL_SEPARATION_MINIMUM);
  }

  const metric = (label: string, a: string, b: string, minimum: number): ContrastMetric => {
    const value = contrastRatio(a, b);
    return { label, value, minimum, met: value >= minimum };
  };
  const id = themeIdFromName(text(recipe.id) || text(recipe.name), "") || `zeva-${makeSuffix()}`;
  const mood = MOODS.find((candidate) => candidate === recipe.mood) ?? "practical";
  return {
    id,
    name: text(recipe.name) || "Untitled zeva theme",
    description: text(recipe.description) || "AI-generated theme candidate",
    mood,
    config: { ...config, theme, effects },
    issues,
    repaired,
    metrics: [
      metric("Foreground contrast", terminal.foreground, bg, FOREGROUND_MINIMUM),
      metric("Selection contrast", terminal.selectionBackground, bg, SELECTION_MINIMUM),
      metric("Shell panel separation", shell.backgroundSecondary, shell.background, PANEL_SEPARATION_MINIMUM),
    ],
  };
}

/** The candidate as a theme file, made now. */
export function candidateToThemeFile(candidate: ThemeCandidate, now: Date = new Date()): ThemeFile {
  const stamp = now.toISOString();
  const { mode, app, terminal, typography } = structuredClone(candidate.config.theme);
  return {
    version: THEME_FILE_VERSION,
    metadata: { id: candidate.id, name: candidate.name, description: candidate.description, createdAt: stamp, updatedAt: stamp },
    theme: { mode, app, terminal, typography },
    effects: structuredClone(candidate.config.effects),
  };
}
