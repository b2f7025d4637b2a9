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
