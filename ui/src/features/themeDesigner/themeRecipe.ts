// The theme designer's recipe: a small block of CSS custom properties a model writes, read here
// with a strict allow-list and compiled into the program's own theme and effect settings, so a
// careless reply can never produce an unusable theme or reach a style unchecked.
import { mix, relativeLuminance, rgba } from "../../config/colors";
import {
  ANSI_COLOR_NAMES,
  type AnsiColors,
  type AppConfig,
  type AppTheme,
  type DeepPartial,
  type EffectsConfig,
  type TerminalTheme,
  type ThemeMode,
  type Typography,
} from "../../config/schema";

export const MOODS = ["practical", "stylized", "novelty", "chaotic"] as const;
export const BACKGROUND_STYLES = ["flat", "linear", "radial", "conic", "scanlines", "bands", "rings", "rays"] as const;
export const FONT_PERSONALITIES = ["current", "technical", "editorial", "retro", "playful"] as const;
export type RecipeMood = (typeof MOODS)[number];
export type BackgroundStyle = (typeof BACKGROUND_STYLES)[number];
export type FontPersonality = (typeof FONT_PERSONALITIES)[number];

const DEFAULT_MOOD: RecipeMood = "stylized";
const DEFAULT_BACKGROUND_STYLE: BackgroundStyle = "linear";
const DEFAULT_FONT_PERSONALITY: FontPersonality = "current";
// The angle a recipe gets when it names none a number can be read from.
const DEFAULT_GRADIENT_ANGLE = 135;
const FULL_TURN = 360;
const NAME_LIMIT = 80;
const DESCRIPTION_LIMIT = 180;
export const DEFAULT_RECIPE_DESCRIPTION = "AI-generated semantic theme recipe.";
const FONT_SIZE = { min: 8, max: 32 };
const FONT_WEIGHT = { min: 100, max: 900 };
const EFFECT_RANGE = { min: 0, max: 100 };
// Below this relative luminance a background counts as dark.
const DARK_LUMINANCE = 0.45;
// Gradient intensity at which an unset motion animates.
const ANIMATION_INTENSITY = 70;
// Gradient speed is the intensity over this, never below the minimum.
const SPEED_DIVISOR = 5;
const MINIMUM_SPEED = 4;
const MIN_GRADIENT_STOPS = 2;

const ansiProperty = (slot: keyof AnsiColors) => `ansi-${slot.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`)}`;

export const EFFECT_KEYS = ["scanlines", "noise", "static", "staticDensity", "staticAmplitude", "staticOpacity", "staticBrightness"] as const;
export type RecipeEffectKey = (typeof EFFECT_KEYS)[number];
const effectProperty = (key: RecipeEffectKey) => `effect-${key.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`)}`;

/** The only property names read from a reply; all others are ignored. */
export const RECIPE_PROPERTIES: readonly string[] = [
  "theme-name",
  "theme-description",
  "theme-mood",
  "terminal-bg",
  "terminal-fg",
  "surface",
  "surface-2",
  "accent",
  "accent-2",
  "selection",
  ...ANSI_COLOR_NAMES.map(ansiProperty),
  "background-style",
  "gradient-angle",
  "gradient-colors",
  "gradient-motion",
  "font-personality",
  "terminal-font-size",
  "terminal-font-weight",
  ...EFFECT_KEYS.map(effectProperty),
];

export interface ThemeRecipe {
  name: string;
  description: string;
  mood: RecipeMood;
  terminalBackground: string;
  terminalForeground: string;
  surface: string;
  surface2: string;
  accent: string;
  accent2: string;
  selection: string;
  ansi: Partial<AnsiColors>;
  backgroundStyle: BackgroundStyle;
  gradientAngle: number;
  gradientColors: string[];
  gradientMotion: boolean | undefined;
  fontPersonality: FontPersonality;
  terminalFontSize: number | undefined;
  terminalFontWeight: number | undefined;
  effects: Partial<Record<RecipeEffectKey, number>>;
}

export const SCOPE_KEYS = [
  "terminalColors",
  "terminalGradient",
  "shell",
  "tabs",
  "presetDock",
  "settings",
  "assistant",
  "statusBar",
  "typography",
  "effects",
] as const;
export type ScopeKey = (typeof SCOPE_KEYS)[number];
export type DesignerScope = Record<ScopeKey, boolean>;

export interface ThemeDesignerInput {
  prompt: string;
  contrast: number;
  colorfulness: number;
  wildness: number;
  gradientIntensity: number;
  scope: DesignerScope;
  referenceImage: { name: string; mimeType: string; dataUrl: string } | null;
}

export type RecipeParse = { ok: true; recipe: ThemeRecipe } | { ok: false; error: string };

const ROOT_BLOCK = /:root\s*\{([^}]*)\}/i;
const DECLARATION = /--([a-zA-Z][a-zA-Z0-9-]*)\s*:\s*([^;{}\r\n]*);?/g;
const HEX_COLOR = /^#[0-9a-f]{6}$/i;
const HEX_COLORS_IN_TEXT = /#[0-9a-f]{6}(?![0-9a-f])/gi;
const REQUIRED = ["theme-name", "terminal-bg", "terminal-fg", "accent"] as const;
const TRUE_WORDS = ["yes", "true", "on", "animated"];
const FALSE_WORDS = ["no", "false", "off", "still"];

function unquote(value: string): string {
  const trimmed = value.trim();
  if (trimmed.length >= 2 && (trimmed[0] === '"' || trimmed[0] === "'") && trimmed.at(-1) === trimmed[0]) return trimmed.slice(1, -1);
  return trimmed;
}

function declarations(reply: string): Map<string, string> {
  const text = reply.trim();
  const block = ROOT_BLOCK.exec(text);
  const body = block ? block[1] : text;
  const known = new Set(RECIPE_PROPERTIES);
  const values = new Map<string, string>();
  for (const match of body.matchAll(DECLARATION)) {
    const name = match[1].toLowerCase();
    const value = unquote(match[2]);
    if (!known.has(name) || value === "") continue;
    values.set(name, value);
  }
  return values;
}

const colorOrNull = (value: string | undefined): string | null => (value !== undefined && HEX_COLOR.test(value) ? value.toLowerCase() : null);

function listed<T extends string>(value: string | undefined, list: readonly T[], fallback: T): T {
  const lower = (value ?? "").toLowerCase();
  return (list as readonly string[]).includes(lower) ? (lower as T) : fallback;
}

function decimal(value: string | undefined): number | null {
  if (value === undefined) return null;
  const number = Number.parseFloat(value);
  return Number.isFinite(number) ? number : null;
}

function clampedWhole(value: string | undefined, range: { min: number; max: number }): number | undefined {
  const number = decimal(value);
  return number === null ? undefined : Math.min(range.max, Math.max(range.min, Math.round(number)));
}

function motion(value: string | undefined): boolean | undefined {
  const lower = (value ?? "").trim().toLowerCase();
  if (TRUE_WORDS.includes(lower)) return true;
  if (FALSE_WORDS.includes(lower)) return false;
  return undefined;
}

/** The recipe a reply holds, or why it holds none. */
export function parseThemeRecipe(reply: string): RecipeParse {
  const values = declarations(reply);
  const missing = REQUIRED.filter((name) => !values.has(name));
  if (missing.length > 0) {
    return { ok: false, error: `Theme recipe is missing required properties: ${missing.map((name) => `--${name}`).join(", ")}.` };
  }
  const bg = colorOrNull(values.get("terminal-bg"));
  const fg = colorOrNull(values.get("terminal-fg"));
  const accent = colorOrNull(values.get("accent"));
  if (bg === null || fg === null || accent === null) {
    return { ok: false, error: "Theme recipe requires 6-digit hex values for --terminal-bg, --terminal-fg, and --accent." };
  }
  const ansi: Partial<AnsiColors> = {};
  for (const slot of ANSI_COLOR_NAMES) {
    const color = colorOrNull(values.get(ansiProperty(slot)));
    if (color !== null) ansi[slot] = color;
  }
  const angle = decimal(values.get("gradient-angle"));
  const effects: Partial<Record<RecipeEffectKey, number>> = {};
  for (const key of EFFECT_KEYS) {
    const value = clampedWhole(values.get(effectProperty(key))?.replace(/%/g, ""), EFFECT_RANGE);
    if (value !== undefined) effects[key] = value;
  }
  const description = unquote(values.get("theme-description") ?? "").slice(0, DESCRIPTION_LIMIT);
  return {
    ok: true,
    recipe: {
      name: unquote(values.get("theme-name") ?? "").slice(0, NAME_LIMIT),
      description: description === "" ? DEFAULT_RECIPE_DESCRIPTION : description,
      mood: listed(values.get("theme-mood"), MOODS, DEFAULT_MOOD),
      terminalBackground: bg,
      terminalForeground: fg,
      surface: colorOrNull(values.get("surface")) ?? mix(bg, fg, 0.08),
      surface2: colorOrNull(values.get("surface-2")) ?? mix(bg, fg, 0.14),
      accent,
      accent2: colorOrNull(values.get("accent-2")) ?? mix(accent, fg, 0.32),
      selection: colorOrNull(values.get("selection")) ?? mix(bg, accent, 0.42),
      ansi,
      backgroundStyle: listed(values.get("background-style"), BACKGROUND_STYLES, DEFAULT_BACKGROUND_STYLE),
      gradientAngle: angle === null ? DEFAULT_GRADIENT_ANGLE : ((angle % FULL_TURN) + FULL_TURN) % FULL_TURN,
      gradientColors: [...(values.get("gradient-colors") ?? "").matchAll(HEX_COLORS_IN_TEXT)].map((match) => match[0].toLowerCase()),
      gradientMotion: motion(values.get("gradient-motion")),
      fontPersonality: listed(values.get("font-personality"), FONT_PERSONALITIES, DEFAULT_FONT_PERSONALITY),
      terminalFontSize: clampedWhole(values.get("terminal-font-size"), FONT_SIZE),
      terminalFontWeight: clampedWhole(values.get("terminal-font-weight"), FONT_WEIGHT),
      effects,
    },
  };
}

export const isDark = (color: string): boolean => relativeLuminance(color) < DARK_LUMINANCE;

function brighten(color: string, darkBackground: boolean): string {
  return darkBackground ? mix(color, "#ffffff", 0.3) : mix(color, "#000000", 0.18);
}

interface PersonalityFonts {
  interfaceFamily: string;
  terminalFamily: string;
  interfaceWeight: number;
  terminalWeight: number;
}

export const PERSONALITY_FONTS: Record<Exclude<FontPersonality, "current">, PersonalityFonts> = {
  technical: {
    interfaceFamily: "'Recursive Sans Csl St Bundled', 'Go Noto Current Bundled', sans-serif",
    terminalFamily: "'Recursive Mono Csl St Bundled', 'JetBrains Mono Bundled', monospace",
    interfaceWeight: 500,
    terminalWeight: 400,
  },
  editorial: {
    interfaceFamily: "'cnr Bundled', 'Go Noto Current Bundled', serif",
    terminalFamily: "'iA Writer Mono S Bundled', 'Recursive Mono Csl St Bundled', monospace",
    interfaceWeight: 500,
    terminalWeight: 400,
  },
  retro: {
    interfaceFamily: "'Serious Shanns Bundled', 'Recursive Sans Csl St Bundled', sans-serif",
    terminalFamily: "'Monoisome Bundled', 'Recursive Mono Csl St Bundled', monospace",
    interfaceWeight: 500,
    terminalWeight: 400,
  },
  playful: {
    interfaceFamily: "'Serious Shanns Bundled', 'Go Noto Current Bundled', sans-serif",
    terminalFamily: "'Daddy Time Mono Bundled', 'Recursive Mono Csl St Bundled', monospace",
    interfaceWeight: 600,
    terminalWeight: 400,
  },
};

const GRADIENT_TYPES: Record<BackgroundStyle, TerminalTheme["gradientType"]> = {
  flat: "linear",
  linear: "linear",
  radial: "radial",
  conic: "conic",
  scanlines: "repeating-linear",
  bands: "repeating-linear",
  rings: "repeating-radial",
  rays: "repeating-conic",
};

const INTERFACE_ZONES = ["shell", "tabs", "presetDock", "settings", "assistant", "statusBar"] as const;

export interface ThemePatch {
  theme: { mode: ThemeMode; terminal?: Partial<TerminalTheme>; app?: DeepPartial<AppTheme>; typography?: DeepPartial<Typography> };
  effects: Partial<EffectsConfig>;
}

function ansiColors(recipe: ThemeRecipe, bg: string, fg: string): AnsiColors {
  const given = recipe.ansi;
  const dark = isDark(bg);
  const black = given.black ?? mix(bg, fg, 0.12);
  const base = {
    black,
    red: given.red ?? "#d75f5f",
    green: given.green ?? "#72b36a",
    yellow: given.yellow ?? "#d6ad4f",
    blue: given.blue ?? recipe.accent,
    magenta: given.magenta ?? recipe.accent2,
    cyan: given.cyan ?? mix(recipe.accent2, "#2fc7c9", 0.5),
    white: given.white ?? fg,
  };
  return {
    ...base,
    brightBlack: given.brightBlack ?? mix(black, fg, 0.36),
    brightRed: given.brightRed ?? brighten(base.red, dark),
    brightGreen: given.brightGreen ?? brighten(base.green, dark),
    brightYellow: given.brightYellow ?? brighten(base.yellow, dark),
    brightBlue: given.brightBlue ?? brighten(base.blue, dark),
    brightMagenta: given.brightMagenta ?? brighten(base.magenta, dark),
    brightCyan: given.brightCyan ?? brighten(base.cyan, dark),
    brightWhite: given.brightWhite ?? brighten(base.white, dark),
  };
}

function gradientPart(recipe: ThemeRecipe, intensity: number, bg: string): Partial<TerminalTheme> {
  const on = intensity > 0 && recipe.backgroundStyle !== "flat";
  const colors = recipe.gradientColors.length >= MIN_GRADIENT_STOPS ? recipe.gradientColors : [bg, recipe.surface2, recipe.accent];
  return {
    useGradient: on,
    gradientAnimation: on && (recipe.gradientMotion ?? intensity >= ANIMATION_INTENSITY),
    gradientType: GRADIENT_TYPES[recipe.backgroundStyle],
    gradientColors: colors,
    gradientStart: colors[0],
    gradientColorC: colors[1] ?? colors[0],
    gradientColorD: colors[2] ?? colors[colors.length - 1],
    gradientEnd: colors[colors.length - 1],
    gradientAngle: recipe.gradientAngle,
    gradientSpeed: Math.max(MINIMUM_SPEED, Math.round(intensity / SPEED_DIVISOR)),
    gradientRadialShape: "circle",
    gradientRadialPosition: "center",
  };
}

function panel(recipe: ThemeRecipe, accent: string) {
  return {
    background: recipe.surface,
    headerBackground: recipe.surface2,
    buttonBackground: mix(recipe.surface2, accent, 0.1),
    buttonHover: mix(recipe.surface2, accent, 0.22),
    widthAccent: accent,
  };
}

function appPart(recipe: ThemeRecipe, scope: DesignerScope, bg: string, fg: string): DeepPartial<AppTheme> | undefined {
  const { surface, surface2, accent, accent2 } = recipe;
  const dim = mix(fg, bg, 0.42);
  const border = mix(surface, accent, 0.26);
  const parts: Record<(typeof INTERFACE_ZONES)[number], () => object> = {
    shell: () => ({
      background: surface,
      backgroundSecondary: surface2,
      border,
      textMain: fg,
      textDim: dim,
      accent,
      accentHover: mix(accent, fg, 0.18),
      shadowColor: rgba(bg, 0.42),
    }),
    tabs: () => ({
      background: surface,
      idleBackground: surface2,
      activeBackground: bg,
      hoverBackground: mix(surface2, accent, 0.12),
      activeBorder: accent,
      textActive: fg,
      textIdle: dim,
    }),
    presetDock: () => panel(recipe, accent),
    settings: () => panel(recipe, accent),
    assistant: () => ({ ...panel(recipe, accent2), background: mix(surface, accent2, 0.06) }),
    statusBar: () => ({ background: mix(surface, accent, 0.36), text: fg, accent: accent2, border }),
  };
  const zones = INTERFACE_ZONES.filter((zone) => scope[zone]);
  if (zones.length === 0) return undefined;
  return Object.fromEntries(zones.map((zone) => [zone, parts[zone]()])) as DeepPartial<AppTheme>;
}

function effectsPart(effects: ThemeRecipe["effects"]): Partial<EffectsConfig> {
  const out: Partial<EffectsConfig> = {};
  if (effects.scanlines !== undefined) Object.assign(out, { scanlinesEnabled: effects.scanlines > 0, scanlinesStrength: effects.scanlines });
  if (effects.noise !== undefined) Object.assign(out, { simpleNoiseEnabled: effects.noise > 0, simpleNoiseAmount: effects.noise });
  if (effects.static !== undefined) Object.assign(out, { staticEnabled: effects.static > 0, staticIntensity: effects.static });
  if (effects.staticDensity !== undefined) out.staticDensity = effects.staticDensity;
  if (effects.staticAmplitude !== undefined) out.staticAmplitude = effects.staticAmplitude;
  if (effects.staticOpacity !== undefined) out.staticOpacity = effects.staticOpacity;
  if (effects.staticBrightness !== undefined) out.staticBrightness = effects.staticBrightness;
  return out;
}

/** The parts of the theme and effect settings a recipe changes, within the enabled scope. */
export function recipeToThemePatch(recipe: ThemeRecipe, input: Pick<ThemeDesignerInput, "scope" | "gradientIntensity">, config: AppConfig): ThemePatch {
  const { scope } = input;
  const bg = scope.terminalColors ? recipe.terminalBackground : config.theme.terminal.background;
  const fg = scope.terminalColors ? recipe.terminalForeground : config.theme.terminal.foreground;
  const theme: ThemePatch["theme"] = { mode: isDark(bg) ? "dark" : "light" };
  const personality = recipe.fontPersonality === "current" ? null : PERSONALITY_FONTS[recipe.fontPersonality];

  if (scope.terminalColors || scope.terminalGradient || scope.typography) {
    const terminal: Partial<TerminalTheme> = {};
    if (scope.terminalColors) {
      Object.assign(terminal, {
        background: bg,
        foreground: fg,
        cursor: recipe.accent,
        cursorAccent: recipe.terminalBackground,
        selectionBackground: recipe.selection,
        ansiColors: ansiColors(recipe, bg, fg),
      });
    }
    if (scope.terminalGradient) Object.assign(terminal, gradientPart(recipe, input.gradientIntensity, bg));
    if (scope.typography) {
      if (personality) Object.assign(terminal, { fontFamily: personality.terminalFamily, googleFont: "", fontWeight: personality.terminalWeight });
      if (recipe.terminalFontSize !== undefined) terminal.fontSize = recipe.terminalFontSize;
      if (recipe.terminalFontWeight !== undefined) terminal.fontWeight = recipe.terminalFontWeight;
    }
    theme.terminal = terminal;
  }
  const app = appPart(recipe, scope, bg, fg);
  if (app) theme.app = app;
  if (scope.typography && personality) {
    const zone = { fontFamily: personality.interfaceFamily, googleFont: "", fontWeight: personality.interfaceWeight };
    theme.typography = {
      ...Object.fromEntries(INTERFACE_ZONES.map((name) => [name, { ...zone }])),
      terminal: { fontFamily: personality.terminalFamily, googleFont: "", fontWeight: personality.terminalWeight },
    } as DeepPartial<Typography>;
  }
  return { theme, effects: scope.effects ? effectsPart(recipe.effects) : {} };
}

// A card calls a gradient wild from this many colours or this speed, noticeable from these.
const WILD_STOPS = 4;
const WILD_SPEED = 18;
const NOTICEABLE_STOPS = 3;
const NOTICEABLE_SPEED = 8;

/** How a terminal setting's background reads on a candidate card. */
export function backgroundKind(terminal: Pick<TerminalTheme, "useGradient" | "gradientColors" | "gradientAnimation" | "gradientSpeed">): string {
  const distinct = new Set(terminal.gradientColors.map((color) => color.toLowerCase())).size;
  if (!terminal.useGradient || distinct < MIN_GRADIENT_STOPS) return "flat background";
  if (distinct >= WILD_STOPS || terminal.gradientAnimation || terminal.gradientSpeed >= WILD_SPEED) return "wild gradient";
  if (distinct === NOTICEABLE_STOPS || terminal.gradientSpeed >= NOTICEABLE_SPEED) return "noticeable gradient";
  return "subtle gradient";
}
