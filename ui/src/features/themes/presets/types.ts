// The shapes the preset library shares.
import type { AppTheme, DeepPartial, EffectsConfig, TerminalTheme, Typography } from "../../../config/schema";

export type PresetMood = "practical" | "stylized" | "novelty" | "chaotic";

export interface CatalogueEntry {
  id: string;
  name: string;
  description: string;
  mood: PresetMood;
  author?: string;
}

/** A preset as a partial theme: what applying it may change. */
export interface PresetTheme {
  app: DeepPartial<AppTheme>;
  typography: DeepPartial<Typography>;
  terminal: DeepPartial<TerminalTheme>;
  effects?: Partial<EffectsConfig>;
}

export const ANSI_BASE_NAMES = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"] as const;
export type AnsiBaseName = (typeof ANSI_BASE_NAMES)[number];
export type AnsiBase = Record<AnsiBaseName, string>;

// The packed interface fonts the presets name most.
export const ROBOTO = "Roboto Bundled";
export const GO_NOTO = "Go Noto Current Bundled";
export const SANS_CSL = "Recursive Sans Csl St Bundled";
export const SANS_LNR = "Recursive Sans Lnr St Bundled";
export const SHANNS = "Serious Shanns Bundled";
export const CNR = "cnr Bundled";
