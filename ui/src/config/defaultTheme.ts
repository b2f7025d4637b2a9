// The built-in theme every new configuration starts with. Kept apart from the whole built-in
// set so that a window can apply it at once, before the set itself is loaded.
import basic2 from "../../assets/themes/basic2.json";
import type { AppConfig } from "./schema";
import { isThemeFile, normalizeThemeFile, type ThemeFile } from "./themeFile";
import { ALL_APPLY_SECTIONS } from "./applySections";

export const DEFAULT_THEME_ID = "basic2";

const defaultFile: ThemeFile | null = isThemeFile(basic2) ? normalizeThemeFile(basic2) : null;

/** The normalised default theme file; null when the packed file is missing or damaged. */
export function defaultThemeFile(): ThemeFile | null {
  return defaultFile ? structuredClone(defaultFile) : null;
}

/** The configuration with the default theme applied as a custom theme; unchanged without it. */
export function applyDefaultTheme(config: AppConfig, theme: ThemeFile | null = defaultFile): AppConfig {
  if (!theme) return config;
  const { mode, app, terminal, typography } = structuredClone(theme.theme);
  return {
    ...config,
    theme: {
      ...config.theme,
      mode,
      app,
      terminal,
      typography,
      presetState: {
        ...config.theme.presetState,
        activeBundlePresetId: null,
        activeCustomThemeId: theme.metadata.id,
        lastAppliedTarget: "custom",
        lastAppliedSections: [...ALL_APPLY_SECTIONS],
      },
    },
    effects: structuredClone(theme.effects),
  };
}
