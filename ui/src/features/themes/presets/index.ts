// The preset library as one module, loaded on demand (see loadPresetLibrary).
import type { ThemeSection } from "../../../config/schema";
import { applyThemeSections, type ApplyOptions, type ApplyStore } from "../applyTheme";
import { SETTINGS_SURFACE, type TrackThemeEvent } from "../themeLibrary";
import { lookupPreset } from "./presetLibrary";

export * from "./presetLibrary";
export * from "./contrastRepair";
export { mix, rgba, contrastRatio, relativeLuminance, parseColor } from "../../../config/colors";

/**
 * Applies a built-in preset with the ticked sections (never its mode); false when the id is
 * unknown or no section is ticked, and nothing changed then.
 */
export function applyBuiltInPreset(
  store: ApplyStore,
  id: string,
  sections: readonly ThemeSection[],
  track: TrackThemeEvent = () => {},
  options: ApplyOptions = {},
): boolean {
  const preset = lookupPreset(id);
  if (!preset) return false;
  const applied = applyThemeSections(
    store,
    sections,
    {
      app: preset.app,
      terminal: preset.terminal as Record<string, unknown>,
      typography: preset.typography,
      effects: preset.effects,
      activeBundlePresetId: id,
      activeCustomThemeId: null,
    },
    options,
  );
  if (applied) track("theme_preset_applied", { surface: SETTINGS_SURFACE, themeId: id });
  return applied;
}
