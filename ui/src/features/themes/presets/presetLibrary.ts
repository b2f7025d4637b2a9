// The catalogue of built-in presets (hand-made, v5 recipes, Gogh schemes), its groups and search,
// and the preset lookup that turns an id into a partial theme. This module is large: load it
// with loadPresetLibrary() where it is used, never from a window's first chunk.
import { mix } from "../../../config/colors";
import { fontByName, stackFor } from "../../../config/fontRegistry";
import type { DeepPartial, TerminalTheme, Typography } from "../../../config/schema";
import { groupOf, PRESET_GROUPS, type PresetGroup } from "./groups";
import { convertGoghPalette, GOGH_SCHEMES, type GoghPalette } from "./goghSchemes";
import { HANDMADE_ENTRIES, HANDMADE_PRESETS } from "./handmadePresets";
import type { CatalogueEntry, PresetTheme } from "./types";
import { deriveV5Preset, V5_RECIPES } from "./v5Recipes";

export type { CatalogueEntry, PresetMood, PresetTheme } from "./types";
export * from "./groups";

const V5_BY_ID = new Map(V5_RECIPES.map((recipe) => [recipe.id, recipe]));
const GOGH_BY_ID = new Map<string, GoghPalette>(GOGH_SCHEMES.map((scheme) => [scheme.entry.id, scheme.palette]));

/** Hand-made entries, then the v5 recipes, then the Gogh schemes. */
export const PRESET_CATALOGUE: readonly CatalogueEntry[] = [
  ...HANDMADE_ENTRIES,
  ...V5_RECIPES.map(({ id, name, description, mood }) => ({ id, name, description, mood })),
  ...GOGH_SCHEMES.map((scheme) => scheme.entry),
];
const POSITION = new Map(PRESET_CATALOGUE.map((entry, index) => [entry.id, index]));

export function catalogueEntry(id: string): CatalogueEntry | null {
  const position = POSITION.get(id);
  return position === undefined ? null : PRESET_CATALOGUE[position];
}

/** True for an empty query, else when the entry's id, name, description, mood or author mention it. */
export function matchesQuery(entry: CatalogueEntry, query: string): boolean {
  const wanted = query.trim().toLowerCase();
  if (wanted === "") return true;
  return [entry.id, entry.name, entry.description, entry.mood, entry.author ?? ""].join(" ").toLowerCase().includes(wanted);
}

/** The groups that have matching entries, in order, each with its entries. */
export function groupedCatalogue(query = ""): Array<{ group: PresetGroup; entries: CatalogueEntry[] }> {
  return PRESET_GROUPS.map((group) => ({
    group,
    entries: PRESET_CATALOGUE.filter((entry) => groupOf(entry.id) === group.id && matchesQuery(entry, query)),
  })).filter(({ entries }) => entries.length > 0);
}

// The gradient every preset starts from: its look depends on the mood, so calm presets stay calm.
const FALLBACK_MIX: Record<string, [third: number, fourth: number]> = {
  practical: [0.82, 0.92],
  stylized: [0.64, 0.72],
};
const OTHER_MOOD_MIX: [number, number] = [0.5, 0.56];
const FALLBACK_ANGLE_BASE = 110;
const FALLBACK_ANGLE_STEP = 17;
const FALLBACK_ANGLE_RANGE = 180;

function fallbackGradient(base: PresetTheme, entry: CatalogueEntry | null, position: number): DeepPartial<TerminalTheme> {
  const shell = base.app.shell ?? {};
  const bg = shell.background ?? "#1e1e1e";
  const bg2 = shell.backgroundSecondary ?? bg;
  const acc = shell.accent ?? "#007acc";
  const hov = shell.accentHover ?? acc;
  const txt = shell.textMain ?? "#cccccc";
  const mood = entry?.mood ?? "practical";
  const [third, fourth] = FALLBACK_MIX[mood] ?? OTHER_MOOD_MIX;
  return {
    background: bg,
    foreground: txt,
    cursor: txt,
    selectionBackground: mix(acc, bg, 0.68),
    useGradient: true,
    gradientAnimation: mood === "novelty" || mood === "chaotic",
    // The four named stops only show while no stop list is set; a list left by an earlier theme
    // would hide them, and so would a type other than the linear one the angle is meant for.
    gradientType: "linear",
    gradientColors: [],
    gradientStart: bg,
    gradientEnd: mix(bg2, bg, mood === "practical" ? 0.28 : 0.12),
    gradientColorC: mix(acc, bg, third),
    gradientColorD: mix(hov, bg2, fourth),
    gradientAngle: FALLBACK_ANGLE_BASE + (((position + 1) * FALLBACK_ANGLE_STEP) % FALLBACK_ANGLE_RANGE),
  };
}

function lookupTypography(typography: DeepPartial<Typography>): DeepPartial<Typography> {
  const result: Record<string, Record<string, unknown>> = {};
  for (const [zone, value] of Object.entries(typography)) {
    if (!value) continue;
    const record: Record<string, unknown> = { ...value };
    const named = typeof value.googleFont === "string" ? fontByName(value.googleFont) : null;
    record.googleFont = named?.source === "google" ? named.name : "";
    if (typeof value.fontFamily !== "string" && named?.source === "google") {
      record.fontFamily = stackFor(named.name, zone === "terminal" ? "mono" : "ui");
    }
    result[zone] = record;
  }
  return result as DeepPartial<Typography>;
}

function baseOf(id: string): PresetTheme | null {
  const handmade = HANDMADE_PRESETS.get(id);
  if (handmade) return structuredClone(handmade);
  const recipe = V5_BY_ID.get(id);
  if (recipe) return deriveV5Preset(recipe);
  const palette = GOGH_BY_ID.get(id);
  return palette ? convertGoghPalette(palette) : null;
}

/** The partial theme of a catalogue id; null for an id the catalogue does not hold. */
export function lookupPreset(id: string): PresetTheme | null {
  const base = baseOf(id);
  if (!base) return null;
  const typography = lookupTypography(base.typography);
  const terminal: DeepPartial<TerminalTheme> = {
    ...fallbackGradient(base, catalogueEntry(id), POSITION.get(id) ?? -1),
    ...base.terminal,
  };
  const zone = typography.terminal;
  if (zone) {
    if (zone.fontFamily !== undefined) terminal.fontFamily = zone.fontFamily;
    if (zone.fontWeight !== undefined) terminal.fontWeight = zone.fontWeight;
    if (zone.googleFont !== undefined) terminal.googleFont = zone.googleFont;
  }
  return { app: base.app, typography, terminal, ...(base.effects ? { effects: base.effects } : {}) };
}
