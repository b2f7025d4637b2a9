// The Gogh colour schemes (MIT licence, kept in gogh-themes.json and gogh-themes.LICENSE) as
// catalogue entries, and their conversion to the program's theme model.
import { mix } from "../../../config/colors";
import { ANSI_COLOR_NAMES, type AnsiColors } from "../../../config/schema";
import goghData from "./gogh-themes.json";
import { chromeFrom } from "./chrome";
import type { CatalogueEntry, PresetTheme } from "./types";

export const GOGH_ID_PREFIX = "v4-";
// Every third scheme shows a gradient; the angles walk round in steps of 19 degrees.
const GRADIENT_EVERY = 3;
const ANGLE_BASE = 100;
const ANGLE_STEP = 19;
const ANGLE_RANGE = 140;

export type GoghVariant = "dark" | "light" | "light-ish";
type Row = [name: string, author: string, variant: GoghVariant, background: string, foreground: string, cursor: string, ...ansi: string[]];

export interface GoghPalette {
  background: string;
  foreground: string;
  cursor: string;
  accent: string;
  accentHover: string;
  lightTheme: boolean;
  useGradient: boolean;
  gradientAngle: number;
  ansiColors: AnsiColors;
}

export interface GoghScheme {
  entry: CatalogueEntry;
  palette: GoghPalette;
}

/** "v4-" and the name in lower case, each run of other characters one '-', trimmed of '-'. */
export function goghId(name: string): string {
  return (
    GOGH_ID_PREFIX +
    name
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-+|-+$/g, "")
  );
}

export function goghAngle(position: number): number {
  return ANGLE_BASE + ((ANGLE_STEP * position) % ANGLE_RANGE);
}

export function goghSchemesFrom(rows: readonly Row[]): GoghScheme[] {
  return rows.map(([name, author, variant, background, foreground, cursor, ...ansi], position) => {
    const ansiColors = Object.fromEntries(ANSI_COLOR_NAMES.map((key, index) => [key, ansi[index]])) as unknown as AnsiColors;
    const credit = author ? ` by ${author}` : "";
    return {
      entry: {
        id: goghId(name),
        name: GOGH_ID_PREFIX + name,
        description: `Gogh ${variant} import from ${name}${credit}`,
        mood: "practical",
        ...(author ? { author } : {}),
      },
      palette: {
        background,
        foreground,
        cursor: cursor || foreground,
        accent: ansiColors.blue,
        accentHover: ansiColors.brightBlue,
        lightTheme: variant !== "dark",
        useGradient: position % GRADIENT_EVERY === 0,
        gradientAngle: goghAngle(position),
        ansiColors,
      },
    };
  });
}

export const GOGH_SCHEMES: readonly GoghScheme[] = goghSchemesFrom(goghData.schemes as Row[]);

/** A scheme's palette as a partial theme; it keeps the scheme's own colours and sets no fonts. */
export function convertGoghPalette(p: GoghPalette): PresetTheme {
  const light = p.lightTheme;
  const { background: bg, foreground: fg, accent: acc, accentHover: hov } = p;
  const bg2 = mix(bg, light ? "#ffffff" : "#000000", 0.08);
  const border = mix(acc, bg, 0.72);
  const button = mix(bg, bg2, 0.7);
  const app = chromeFrom({
    background: bg,
    backgroundSecondary: bg2,
    border,
    textMain: fg,
    textDim: mix(fg, bg, 0.42),
    accent: acc,
    accentHover: hov,
    shadowColor: light ? "rgba(0, 0, 0, 0.08)" : "rgba(0, 0, 0, 0.38)",
    idle: mix(bg, bg2, 0.55),
    hover: mix(bg, acc, 0.12),
    status: mix(bg, acc, 0.2),
    button,
    buttonHover: mix(button, acc, 0.18),
    focusRing: light ? "rgba(0, 0, 0, 0.14)" : "rgba(255, 255, 255, 0.14)",
  });
  return {
    app,
    typography: {},
    terminal: {
      background: bg,
      foreground: fg,
      cursor: p.cursor,
      cursorAccent: bg,
      selectionBackground: mix(acc, bg, 0.68),
      useGradient: p.useGradient,
      gradientAnimation: false,
      gradientStart: bg,
      gradientEnd: mix(bg2, bg, light ? 0.38 : 0.18),
      gradientColorC: mix(acc, bg, 0.82),
      gradientColorD: mix(hov, light ? "#ffffff" : "#000000", light ? 0.72 : 0.76),
      gradientAngle: p.gradientAngle,
      ansiColors: { ...p.ansiColors },
    },
  };
}
