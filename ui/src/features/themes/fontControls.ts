// What the font controls change in the configuration: the random packed fonts and the choice of a
// font for a zone or for the terminal.
import { randomizeFonts, type RandomSource } from "../../config/randomFonts";
import { DEFAULT_FONT_STACKS, FONT_REGISTRY, googleNameOf, stackFor, weightsOf, type FontOption } from "../../config/fontRegistry";
import { INTERFACE_TYPOGRAPHY_ZONES, type DeepPartial, type InterfaceTypographyZone, type Typography } from "../../config/schema";
import type { ApplyStore } from "./applyTheme";

/** "Randomize Bundled Fonts": a random packed font per zone; colours and effects stay. */
export function randomizePackedFonts(store: ApplyStore, random: RandomSource = Math.random): void {
  const state = store.getState();
  const { typography, terminal } = randomizeFonts(state.config.theme, random);
  const interfaceZones = Object.fromEntries(INTERFACE_TYPOGRAPHY_ZONES.map((zone) => [zone, typography[zone]]));
  state.updateTypography(interfaceZones as DeepPartial<Typography>);
  state.updateTerminalFontSettings(terminal);
}

/** The weight itself when the list is empty or holds it, else the nearest entry (the first of equals). */
export function nearestWeight(weight: number, weights: readonly number[]): number {
  if (weights.length === 0 || weights.includes(weight)) return weight;
  return weights.reduce((best, candidate) => (Math.abs(candidate - weight) < Math.abs(best - weight) ? candidate : best));
}

/** The font options a select offers: only the packed ones while Google fonts are off. */
export function fontOptions(googleFontsEnabled: boolean, monoOnly = false): FontOption[] {
  return FONT_REGISTRY.filter((option) => (googleFontsEnabled || option.bundled) && (!monoOnly || option.kind === "mono"));
}

/** A zone's font choice; null stands for "(System Default)", which keeps the size. */
export function chooseZoneFont(store: ApplyStore, zone: InterfaceTypographyZone, name: string | null): void {
  const font = name === null ? { googleFont: "", fontFamily: DEFAULT_FONT_STACKS.ui } : { googleFont: googleNameOf(name), fontFamily: stackFor(name, "ui") };
  store.getState().updateTypography({ [zone]: font } as DeepPartial<Typography>);
}

/** The terminal's font choice; null stands for "(Default Mono)". The weight moves to one the font has. */
export function chooseTerminalFont(store: ApplyStore, name: string | null): void {
  const state = store.getState();
  const weight = state.config.theme.terminal.fontWeight;
  state.updateTerminalFontSettings(
    name === null
      ? { googleFont: "", fontFamily: DEFAULT_FONT_STACKS.mono, fontWeight: weight }
      : { googleFont: googleNameOf(name), fontFamily: stackFor(name, "mono"), fontWeight: nearestWeight(weight, weightsOf(name)) },
  );
}
