// Applying a theme to the configuration section by section, through the store's operations
// (each one sends and saves as usual), and recording what was applied.
import type { FontSanitizer } from "../../config/normalize";
import {
  INTERFACE_TYPOGRAPHY_ZONES,
  type AppConfig,
  type AppTheme,
  type DeepPartial,
  type EffectsConfig,
  type InterfaceTypographyZone,
  type TerminalTheme,
  type ThemeConfig,
  type ThemeMode,
  type ThemeSection,
  type Typography,
} from "../../config/schema";
import { sanitizeConfigFonts } from "../../config/fontSanitizer";
import type { ConfigStoreState, TerminalFontSettings } from "../../stores/configStore";
import { appliedTargetFor } from "../../config/applySections";
import { normalizeThemeFile, type ThemeFile } from "../../config/themeFile";

export const GRADIENT_KEYS = [
  "useGradient",
  "gradientAnimation",
  "gradientType",
  "gradientColors",
  "gradientStart",
  "gradientEnd",
  "gradientColorC",
  "gradientColorD",
  "gradientAngle",
  "gradientSpeed",
  "gradientRadialShape",
  "gradientRadialPosition",
] as const;
export const FONT_KEYS = ["fontFamily", "fontSize", "fontWeight", "googleFont"] as const;
const FONT_IDENTITY_KEYS = new Set<string>(["fontFamily", "fontWeight", "googleFont"]);

type TerminalPart = DeepPartial<TerminalTheme> & Record<string, unknown>;

export interface ThemeSectionsInput {
  mode?: ThemeMode;
  app?: DeepPartial<AppTheme>;
  terminal?: TerminalPart;
  typography?: DeepPartial<Typography>;
  effects?: Partial<EffectsConfig>;
  activeBundlePresetId: string | null;
  activeCustomThemeId: string | null;
}

/** The store operations theme application uses. */
export type ApplyStore = { getState(): ConfigStoreState };

export interface ApplyOptions {
  /** Replaces Google fonts by packed ones while they are off; by default the packed-font replacement. */
  sanitizeFonts?: FontSanitizer;
}

function isNonEmpty(value: object | undefined): value is object {
  return value !== undefined && Object.keys(value).length > 0;
}

/** The terminal record split into colour, gradient and font keys. */
export function splitTerminalKeys(terminal: TerminalPart): {
  colors: TerminalPart;
  gradient: TerminalPart;
  fonts: TerminalPart;
} {
  const colors: TerminalPart = {};
  const gradient: TerminalPart = {};
  const fonts: TerminalPart = {};
  for (const [key, value] of Object.entries(terminal)) {
    if (value === undefined) continue;
    if ((GRADIENT_KEYS as readonly string[]).includes(key)) gradient[key] = value;
    else if ((FONT_KEYS as readonly string[]).includes(key)) fonts[key] = value;
    else colors[key] = value;
  }
  return { colors, gradient, fonts };
}

function sanitizedTypography(config: AppConfig, typography: DeepPartial<Typography>, sanitize: FontSanitizer): DeepPartial<Typography> {
  const probe: AppConfig = {
    ...config,
    theme: { ...config.theme, typography: mergeZones(config.theme.typography, typography) },
  };
  const result = sanitize(probe).theme.typography;
  // Only the zones the theme gave change.
  return Object.fromEntries(Object.keys(typography).map((zone) => [zone, result[zone as keyof Typography]]));
}

function mergeZones(current: Typography, partial: DeepPartial<Typography>): Typography {
  const next = { ...current } as Record<string, unknown>;
  for (const [zone, value] of Object.entries(partial)) {
    if (value && typeof value === "object") next[zone] = { ...(current as Record<string, object>)[zone], ...value };
  }
  return next as Typography;
}

function sanitizedTerminalFonts(config: AppConfig, fonts: TerminalPart, sanitize: FontSanitizer): TerminalPart {
  const probe: AppConfig = { ...config, theme: { ...config.theme, terminal: { ...config.theme.terminal, ...fonts } as TerminalTheme } };
  const result = sanitize(probe).theme.terminal as unknown as Record<string, unknown>;
  return Object.fromEntries(Object.keys(fonts).map((key) => [key, result[key]]));
}

/**
 * Applies the ticked sections of a theme; answers false, changing nothing, when none is ticked.
 */
export function applyThemeSections(
  store: ApplyStore,
  sections: readonly ThemeSection[],
  input: ThemeSectionsInput,
  { sanitizeFonts = sanitizeConfigFonts }: ApplyOptions = {},
): boolean {
  const ticked = new Set(sections);
  if (ticked.size === 0) return false;
  const state = () => store.getState();
  const googleFontsOn = () => state().config.features.googleFontsEnabled === true;

  const change: DeepPartial<ThemeConfig> = {};
  if (ticked.has("app")) {
    if (input.mode !== undefined) change.mode = input.mode;
    if (isNonEmpty(input.app)) change.app = input.app;
  }
  if (ticked.has("fonts") && input.typography !== undefined) {
    const typography = googleFontsOn() ? input.typography : sanitizedTypography(state().config, input.typography, sanitizeFonts);
    if (isNonEmpty(typography)) change.typography = typography;
  }
  if (isNonEmpty(change)) state().updateTheme(change);

  if (input.terminal !== undefined) {
    const { colors, gradient, fonts } = splitTerminalKeys(input.terminal);
    if (ticked.has("terminal") && isNonEmpty(colors)) state().updateTerminalTheme(colors);
    if (ticked.has("gradient") && isNonEmpty(gradient)) state().updateTerminalTheme(gradient);
    if (ticked.has("fonts") && isNonEmpty(fonts)) {
      const needsSanitizing = !googleFontsOn() && Object.keys(fonts).some((key) => FONT_IDENTITY_KEYS.has(key));
      const settings = needsSanitizing ? sanitizedTerminalFonts(state().config, fonts, sanitizeFonts) : fonts;
      state().updateTerminalFontSettings(settings as TerminalFontSettings);
    }
  }

  if (ticked.has("effects") && isNonEmpty(input.effects)) state().updateEffects(input.effects);

  state().updatePresetState({
    activeBundlePresetId: input.activeBundlePresetId,
    activeCustomThemeId: input.activeCustomThemeId,
    lastAppliedTarget: appliedTargetFor([...ticked]),
    lastAppliedSections: [...ticked],
  });
  return true;
}

/** Applies a theme file (normalised first) as the active custom theme. */
export function applyThemeFile(store: ApplyStore, file: ThemeFile, sections: readonly ThemeSection[], options: ApplyOptions = {}): boolean {
  const { theme, effects, metadata } = normalizeThemeFile(file);
  return applyThemeSections(
    store,
    sections,
    {
      mode: theme.mode,
      app: theme.app,
      terminal: theme.terminal as TerminalPart,
      typography: theme.typography,
      effects,
      activeBundlePresetId: null,
      activeCustomThemeId: metadata.id,
    },
    options,
  );
}

/** Copies one zone's font into the six interface zones; each keeps its own size. */
export function shareZoneFontAcrossApp(store: ApplyStore, zone: keyof Typography): void {
  const source = store.getState().config.theme.typography[zone] as unknown as Record<string, unknown>;
  // The terminal zone has no spacing or case of its own; the zones keep theirs then.
  const font = Object.fromEntries(
    ["fontFamily", "googleFont", "fontWeight", "letterSpacing", "textTransform"].filter((key) => source[key] !== undefined).map((key) => [key, source[key]]),
  );
  const partial = Object.fromEntries(INTERFACE_TYPOGRAPHY_ZONES.map((name: InterfaceTypographyZone) => [name, { ...font }]));
  store.getState().updateTypography(partial as DeepPartial<Typography>);
}
