// The component library's colours come from the theme, whichever colour scheme is in force. The
// library colours its text, surfaces and borders by its colour scheme, which follows the theme's
// mode or the system, not the theme's colours: a dark theme under the light scheme drew black menu
// text on the dark panels. So, in both schemes alike, its own text, body, border and hover colours
// are the theme's custom properties; its palette colours (a red item, a light button, an error)
// take the values it gives them for surfaces of the theme's own tone, light or dark by the shell
// background; and the shade each palette colour uses for text is one that reads on every surface
// of the theme. The library's rules that name palette shades per scheme are met in surfaces.css.
import { defaultCssVariablesResolver, type CSSVariablesResolver, type MantineTheme } from "@mantine/core";
import type { AppTheme } from "../../config/schema";
import { contrastRatio, mix, parseColor, toHex } from "../../config/colors";

export type Tone = "dark" | "light";

const WHITE = "#ffffff";
const BLACK = "#000000";
/** WCAG's minimum for body text. */
const TEXT_CONTRAST = 4.5;
/** A light or subtle control lays this much of its colour over the surface. */
const TINT = 0.15;
/** The steps in which a colour without a readable shade is pushed towards black or white. */
const PUSH_STEPS = 10;

const RGB_FUNCTION = /^rgba?\(\s*(\d+(?:\.\d+)?)[\s,]+(\d+(?:\.\d+)?)[\s,]+(\d+(?:\.\d+)?)/i;

/** "#rrggbb" for a hexadecimal or rgb() colour; null for anything else (a colour name). */
function hexOf(color: unknown): string | null {
  if (typeof color !== "string") return null;
  if (parseColor(color)) return color.trim();
  const rgb = RGB_FUNCTION.exec(color.trim());
  return rgb ? toHex(rgb.slice(1).map(Number)) : null;
}

/** "dark" when white text reads better on `background` than black text does; `fallback` for a colour name. */
export function toneOf(background: unknown, fallback: Tone = "dark"): Tone {
  const hex = hexOf(background);
  if (hex === null) return fallback;
  return contrastRatio(hex, WHITE) >= contrastRatio(hex, BLACK) ? "dark" : "light";
}

/** The theme's surfaces that the library's text is drawn on. */
export function themeSurfaces(app: AppTheme): string[] {
  const { shell, tabs, presetDock, settings, assistant } = app;
  const all = [shell.background, shell.backgroundSecondary, tabs.idleBackground, presetDock.background, settings.background, settings.headerBackground];
  return [...all, assistant.background, assistant.headerBackground].map(hexOf).filter((hex): hex is string => hex !== null);
}

const readsOn = (color: string, surfaces: readonly string[]) => surfaces.every((surface) => contrastRatio(color, surface) >= TEXT_CONTRAST);

/**
 * The text colour of a palette colour on `surfaces` (and on its own tint of them): the first
 * shade, from the library's choice for the tone towards the strong end, that reads on all of them;
 * failing that, the strongest shade pushed towards black (light tone) or white (dark tone).
 */
export function readableShade(shades: readonly string[], surfaces: readonly string[], tone: Tone): string {
  const order = tone === "light" ? [6, 7, 8, 9] : [4, 3, 2, 1, 0];
  const fits = (color: string) => readsOn(color, [...surfaces, ...surfaces.map((surface) => mix(surface, color, TINT))]);
  for (const index of order) {
    const shade = shades[index];
    if (shade !== undefined && fits(shade)) return shade;
  }
  const strongest = shades[order[order.length - 1]] ?? BLACK;
  const target = tone === "light" ? BLACK : WHITE;
  for (let step = 1; step <= PUSH_STEPS; step += 1) {
    const pushed = mix(strongest, target, step / PUSH_STEPS);
    if (fits(pushed)) return pushed;
  }
  return target;
}

// The library's colours that are the theme's own.
const THEME_COLORS: Record<string, string> = {
  "--mantine-color-body": "var(--app-bg)",
  "--mantine-color-text": "var(--text-main)",
  "--mantine-color-bright": "var(--text-main)",
  "--mantine-color-dimmed": "var(--text-dim)",
  "--mantine-color-placeholder": "var(--text-dim)",
  "--mantine-color-default": "var(--panel-bg-alt)",
  "--mantine-color-default-hover": "var(--tab-hover-bg)",
  "--mantine-color-default-color": "var(--text-main)",
  "--mantine-color-default-border": "var(--panel-border)",
  "--mantine-color-error": "var(--mantine-color-red-text)",
};

// The scheme's own name stays the scheme's: it sets the `color-scheme` of native controls.
const SCHEME_NAME = "--mantine-color-scheme";

function paletteText(theme: MantineTheme, surfaces: readonly string[], tone: Tone): Record<string, string> {
  const variables: Record<string, string> = { "--mantine-color-anchor": `var(--mantine-color-${theme.primaryColor}-text)` };
  for (const [name, shades] of Object.entries(theme.colors)) {
    if (!Array.isArray(shades) || shades.some((shade) => !parseColor(shade))) continue;
    const text = readableShade(shades, surfaces, tone);
    variables[`--mantine-color-${name}-text`] = text;
    variables[`--mantine-color-${name}-light-color`] = text;
  }
  return variables;
}

/** The library's CSS variables for a theme of these interface colours. */
export function libraryColorsResolver(app: AppTheme): CSSVariablesResolver {
  const tone = toneOf(app.shell.background);
  const surfaces = themeSurfaces(app);
  return (theme) => {
    const toned: Record<string, string> = { ...defaultCssVariablesResolver(theme)[tone] };
    delete toned[SCHEME_NAME];
    const colors = { ...toned, ...paletteText(theme, surfaces, tone), ...THEME_COLORS };
    return { variables: {}, light: colors, dark: { ...colors } };
  };
}
