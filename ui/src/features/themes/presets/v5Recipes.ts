// The v5 presets: short colour recipes (seven shell colours, three packed fonts, a gradient and the
// eight base ANSI colours) from which the whole look is derived when the library loads.
import { mix } from "../../../config/colors";
import { stackFor } from "../../../config/fontRegistry";
import type { AnsiColors, EffectsConfig, GradientType, TypographyZone } from "../../../config/schema";
import { recipeChrome } from "./chrome";
import {
  ANSI_BASE_NAMES, CNR, GO_NOTO, ROBOTO, SANS_CSL, SANS_LNR, SHANNS,
  type AnsiBase, type CatalogueEntry, type PresetMood, type PresetTheme,
} from "./types";

export interface V5Recipe extends CatalogueEntry {
  shell: {
    background: string; backgroundSecondary: string; border: string; textMain: string;
    textDim: string; accent: string; accentHover: string;
  };
  uiFont: string;
  displayFont: string;
  terminalFont: string;
  gradientType: GradientType;
  gradientAngle?: number;
  gradientSpeed?: number;
  gradientRadialShape?: "circle" | "ellipse";
  gradientRadialPosition?: string;
  gradientAnimation?: boolean;
  lightTheme?: boolean;
  ansi: AnsiBase;
  effects?: Partial<EffectsConfig>;
}

type Shell = [string, string, string, string, string, string, string];
type Gradient = Pick<V5Recipe, "gradientType" | "gradientAngle" | "gradientSpeed" | "gradientRadialShape" | "gradientRadialPosition" | "gradientAnimation">;
type Extra = Partial<Pick<V5Recipe, "lightTheme" | "effects">>;


function recipe(
  id: string, name: string, mood: PresetMood, description: string, shell: Shell,
  [uiFont, displayFont, terminalFont]: [string, string, string], gradient: Gradient, ansi: string[], extra: Extra = {},
): V5Recipe {
  const [background, backgroundSecondary, border, textMain, textDim, accent, accentHover] = shell;
  return {
    id, name, mood, description,
    shell: { background, backgroundSecondary, border, textMain, textDim, accent, accentHover },
    uiFont, displayFont, terminalFont, ...gradient,
    ansi: Object.fromEntries(ANSI_BASE_NAMES.map((key, index) => [key, ansi[index]])) as AnsiBase,
    ...extra,
  };
}

export const V5_RECIPES: readonly V5Recipe[] = [
  recipe("v5-carbon-ember", "v5 Carbon Ember", "practical", "Charcoal panels with an ember accent for long evening sessions.",
    ["#0d0b0a", "#171311", "#4e3528", "#f3e7db", "#b18c74", "#ff7b47", "#ffb089"], [ROBOTO, "Commit Mono Bundled", "JetBrains Mono Bundled"],
    { gradientType: "linear", gradientAngle: 136 }, ["#221815", "#e95c43", "#88b35a", "#d8a546", "#5b88d9", "#b26fd9", "#5fb8b0", "#ece1d5"]),
  recipe("v5-signal-mint", "v5 Signal Mint", "practical", "Cool graphite with a mint signal colour that marks prompts clearly.",
    ["#0b1110", "#121a18", "#27423a", "#e3f5ee", "#8fb3a6", "#3ddba4", "#7fe9c4"], [GO_NOTO, SANS_LNR, "Recursive Mono Lnr St Bundled"],
    { gradientType: "linear", gradientAngle: 150 }, ["#16211e", "#e4676b", "#3ddba4", "#d9c25a", "#5a9ee0", "#b083e0", "#48c9c9", "#dcefe8"]),
  recipe("v5-cobalt-night", "v5 Cobalt Night", "practical", "Deep cobalt chrome with crisp white-blue text.",
    ["#070c1c", "#0d1530", "#22356b", "#e1e9ff", "#8a9acb", "#4d7cff", "#8aa8ff"], [ROBOTO, SANS_CSL, "Commit Mono Bundled"],
    { gradientType: "radial", gradientRadialShape: "ellipse", gradientRadialPosition: "top" }, ["#121a33", "#ff6b7a", "#5fd18b", "#f0c75e", "#4d7cff", "#a77bff", "#4cc3e6", "#dfe6fb"]),
  recipe("v5-lilac-forge", "v5 Lilac Forge", "stylized", "Smoky violet with a hot lilac accent and a slow drift.",
    ["#120d18", "#1b1424", "#3e2c55", "#f3eaff", "#ad97c8", "#c38bff", "#dbb8ff"], [SANS_CSL, SHANNS, "Monoisome Bundled"],
    { gradientType: "conic", gradientAngle: 210, gradientRadialPosition: "center" }, ["#211a2b", "#ff6f91", "#8be0a4", "#f6d28b", "#7f9cff", "#c38bff", "#7ad7e6", "#efe6fb"]),
  recipe("v5-polar-brass", "v5 Polar Brass", "practical", "Icy slate panels with brass highlights; calm and readable.",
    ["#0e1316", "#151c20", "#33414a", "#e8eef1", "#93a3ad", "#c9a54a", "#e0c27a"], [ROBOTO, SANS_LNR, "i A Writer Mono S Bundled"],
    { gradientType: "linear", gradientAngle: 110 }, ["#1b2328", "#d9685a", "#8fbf73", "#c9a54a", "#6a95c9", "#a98bc9", "#6bb5b5", "#e4eaed"]),
  recipe("v5-ruby-oxide", "v5 Ruby Oxide", "stylized", "Oxidised red-brown with ruby accents and a warm glow.",
    ["#150908", "#1f0f0d", "#4d201b", "#ffe6e1", "#c4918a", "#e0344d", "#f07284"], [SANS_LNR, CNR, "saxmono Bundled"],
    { gradientType: "radial", gradientRadialShape: "circle", gradientRadialPosition: "bottom left" }, ["#2a1513", "#e0344d", "#9cbf6a", "#e0a050", "#6b84d1", "#c46aa8", "#5fb3a6", "#f5dfdb"]),
  recipe("v5-marina-slate", "v5 Marina Slate", "practical", "Harbour slate and sea-blue accents for daylight-free offices.",
    ["#0c1218", "#131b23", "#2a3a4a", "#e2ebf3", "#8c9cad", "#3fa2d9", "#7cc2ea"], [GO_NOTO, SANS_CSL, "Daddy Time Mono Bundled"],
    { gradientType: "linear", gradientAngle: 165 }, ["#18222c", "#e06c75", "#6cc08b", "#d8b25c", "#3fa2d9", "#a886d9", "#4ec2c2", "#dfe7ee"]),
  recipe("v5-acid-plum", "v5 Acid Plum", "chaotic", "Plum darkness split by acid green; loud on purpose.",
    ["#12081a", "#1c0d27", "#43205c", "#f6e8ff", "#b393c9", "#b6ff2e", "#d2ff7a"], [SHANNS, SANS_CSL, "monof55 Bundled"],
    { gradientType: "repeating-conic", gradientAngle: 45 }, ["#231433", "#ff4f8b", "#b6ff2e", "#ffe14f", "#6f8cff", "#d16bff", "#4fffd8", "#f1e4fb"]),
  recipe("v5-seagrass-paper", "v5 Seagrass Paper", "practical", "Light paper tones with seagrass green; a daytime reading theme.",
    ["#f4f1e8", "#e9e4d6", "#c9c1a9", "#1f2a24", "#5d6a60", "#2e8b6a", "#236e53"], [ROBOTO, SANS_LNR, "Commit Mono Bundled"],
    { gradientType: "linear", gradientAngle: 120 }, ["#2b2b2b", "#b03a2e", "#2e7d4f", "#8a6d00", "#2f5f9e", "#8a3f8f", "#1f7a7a", "#6b6b6b"], { lightTheme: true }),
  recipe("v5-blueprint-sun", "v5 Blueprint Sun", "stylized", "Blueprint navy with a sun-yellow accent and a slow sweep.",
    ["#07142b", "#0c1e3d", "#1f3f73", "#e4eeff", "#8ea6cc", "#ffc83d", "#ffdb80"], [SANS_LNR, SANS_CSL, "Recursive Mono Csl St Bundled"],
    { gradientType: "linear", gradientAngle: 200, gradientSpeed: 18 }, ["#13233f", "#ff6b6b", "#6fd08c", "#ffc83d", "#5a9bff", "#b08cff", "#52c7e8", "#e2ebfb"]),
  recipe("v5-sandstone-code", "v5 Sandstone Code", "practical", "Warm sandstone light theme with terracotta accents.",
    ["#f3ebdd", "#e8dcc7", "#cdb894", "#2d251b", "#6e604c", "#b5562f", "#8f4122"], [CNR, SANS_LNR, "Jet Brains Mono Bundled"],
    { gradientType: "radial", gradientRadialShape: "ellipse", gradientRadialPosition: "top right" }, ["#2d251b", "#a8321e", "#4f7a28", "#8a6400", "#2d5b8f", "#8a3f7a", "#2a7a70", "#6e604c"], { lightTheme: true }),
  recipe("v5-glacier-ink", "v5 Glacier Ink", "practical", "Ink-black panels with glacier-blue text; very high contrast.",
    ["#05080b", "#0b1116", "#1f3340", "#e6f6ff", "#86a6b8", "#7fd4ff", "#b3e6ff"], [GO_NOTO, SANS_CSL, "Fira Code Bundled"],
    { gradientType: "linear", gradientAngle: 95 }, ["#101a21", "#ff7a85", "#7fe0a8", "#f2d479", "#7fb4ff", "#c49bff", "#7fd4ff", "#e2f1fa"]),
  recipe("v5-cinder-bloom", "v5 Cinder Bloom", "stylized", "Ash-grey base with a blooming coral accent.",
    ["#111010", "#1a1817", "#3d3633", "#f4ece8", "#a8998f", "#ff6f61", "#ff9d94"], [SANS_CSL, SHANNS, "Recursive Mono Lnr St Bundled"],
    { gradientType: "radial", gradientRadialShape: "circle", gradientRadialPosition: "center" }, ["#221f1e", "#ff6f61", "#9fcf7a", "#f2bf5e", "#6f98e0", "#d07bc0", "#63c2b8", "#efe6e1"]),
  recipe("v5-orchard-nocturne", "v5 Orchard Nocturne", "stylized", "Night orchard greens with an apple-red accent.",
    ["#0a120c", "#111c13", "#28432d", "#e7f6e9", "#8fb096", "#ff5a5f", "#ff8f92"], [ROBOTO, SANS_LNR, "Monoisome Bundled"],
    { gradientType: "conic", gradientAngle: 300, gradientRadialPosition: "bottom" }, ["#162219", "#ff5a5f", "#7ad17a", "#e6c65c", "#5f93d9", "#b57fd0", "#5fc2a8", "#e2f1e4"]),
  recipe("v5-teal-velour", "v5 Teal Velour", "stylized", "Velvety teal with soft gold text accents.",
    ["#061314", "#0b1d1f", "#1b4246", "#def7f5", "#86b3b0", "#1fc8b8", "#6fe0d5"], [SANS_LNR, CNR, "Daddy Time Mono Bundled"],
    { gradientType: "radial", gradientRadialShape: "ellipse", gradientRadialPosition: "left" }, ["#10262a", "#f07a7a", "#5fd68f", "#e8c46a", "#4fa0e0", "#b78be0", "#1fc8b8", "#dcf3f1"]),
  recipe("v5-lantern-clay", "v5 Lantern Clay", "novelty", "Clay-brown lantern light with a flickering amber gradient.",
    ["#140d08", "#1e140d", "#48301e", "#fbe8d6", "#bf9a7c", "#f29d38", "#f7bf75"], [SHANNS, SHANNS, "Serious Shanns Bundled"],
    { gradientType: "repeating-radial", gradientRadialShape: "circle", gradientRadialPosition: "bottom" }, ["#261a12", "#e0603c", "#a5b85a", "#f29d38", "#6d8fc4", "#c07a9c", "#6fb3a0", "#f3e2d1"]),
  recipe("v5-mercury-moss", "v5 Mercury Moss", "practical", "Mercury greys over a mossy undertone; low glare.",
    ["#101311", "#171b18", "#343c36", "#e6ebe7", "#939c95", "#8fbf5a", "#b4d68a"], [GO_NOTO, SANS_LNR, "Commit Mono Bundled"],
    { gradientType: "linear", gradientAngle: 128 }, ["#1d221f", "#d96a6a", "#8fbf5a", "#d1b45c", "#6b93c4", "#a888c4", "#6bb3a6", "#e1e6e2"]),
  recipe("v5-sky-punch", "v5 Sky Punch", "novelty", "A bright sky-blue light theme with a punchy magenta accent.",
    ["#eef6ff", "#deedfc", "#b3cff0", "#10213a", "#4a5e7a", "#d6337f", "#ad2566"], [ROBOTO, SANS_CSL, "Recursive Mono Csl St Bundled"],
    { gradientType: "conic", gradientAngle: 60, gradientRadialPosition: "top left" }, ["#10213a", "#c2253d", "#2b7d3a", "#8a6200", "#1f5fbf", "#a8307a", "#0f7388", "#4a5e7a"], { lightTheme: true }),
  recipe("v5-aubergine-lab", "v5 Aubergine Lab", "practical", "Aubergine panels with lab-green status colours.",
    ["#140b16", "#1e1121", "#43284a", "#f5e9f7", "#b094b6", "#5fd38d", "#94e4b3"], [ROBOTO, SANS_LNR, "Fira Code Bundled"],
    { gradientType: "linear", gradientAngle: 142 }, ["#24172a", "#f0687f", "#5fd38d", "#e8c66b", "#7a95e8", "#c785d6", "#5fc9c9", "#f0e3f2"]),
  recipe("v5-harbor-flame", "v5 Harbor Flame", "stylized", "Night harbour blues lit by a flare-orange accent.",
    ["#08101a", "#0e1826", "#223a57", "#e4eef9", "#8ea2ba", "#ff7a1a", "#ffa862"], [SANS_CSL, SANS_LNR, "saxmono Bundled"],
    { gradientType: "linear", gradientAngle: 225, gradientAnimation: true }, ["#152133", "#ff5d5d", "#6fcf8f", "#ffb84d", "#5b9bf0", "#b58cf0", "#4fc4d9", "#e1ebf6"]),
  recipe("v5-citadel-ice", "v5 Citadel Ice", "practical", "A pale ice light theme with deep citadel-blue text.",
    ["#f1f6f9", "#e2ecf2", "#bccfdc", "#0f2233", "#4b6275", "#1f6fb2", "#17588f"], [GO_NOTO, SANS_LNR, "i A Writer Mono S Bundled"],
    { gradientType: "radial", gradientRadialShape: "ellipse", gradientRadialPosition: "top" }, ["#0f2233", "#b8322e", "#2d7a3f", "#8a6500", "#1f6fb2", "#8a3f99", "#0f7580", "#4b6275"], { lightTheme: true }),
  recipe("v5-bonsai-ink", "v5 Bonsai Ink", "practical", "Sumi-ink black with bonsai greens; quiet and focused.",
    ["#0b0c0a", "#131511", "#2e3428", "#ecefe6", "#9aa290", "#7fae5a", "#a7cc86"], [CNR, SANS_LNR, "Recursive Mono Lnr St Bundled"],
    { gradientType: "linear", gradientAngle: 118 }, ["#191c16", "#d6675a", "#7fae5a", "#d3b55e", "#6b8fbf", "#a98ab8", "#6aa99f", "#e7eae1"]),
  recipe("v5-ceramic-punch", "v5 Ceramic Punch", "novelty", "Glazed ceramic white with a cobalt punch.",
    ["#f7f5f2", "#ebe7e1", "#cfc8bd", "#1c1f26", "#5a5f6b", "#2747c9", "#1d369c"], [SHANNS, SANS_CSL, "Monoisome Bundled"],
    { gradientType: "repeating-linear", gradientAngle: 135 }, ["#1c1f26", "#c0302b", "#2f7a34", "#8a6300", "#2747c9", "#8f3596", "#0e7282", "#5a5f6b"], { lightTheme: true }),
  recipe("v5-oxide-lantern", "v5 Oxide Lantern", "chaotic", "Rusted oxide with a swinging lantern gradient and static.",
    ["#120b07", "#1c120c", "#4a2e1c", "#fbe6d4", "#c09474", "#ff8a3d", "#ffb27f"], [SANS_LNR, SHANNS, "monof56 Bundled"],
    { gradientType: "repeating-conic", gradientAngle: 15, gradientAnimation: true, gradientSpeed: 9 }, ["#24170f", "#ff5a36", "#a6c25a", "#ffb03d", "#6b8fd1", "#d0709f", "#5fb8a8", "#f3ddcc"],
    { effects: { staticEnabled: true, staticOpacity: 8, staticIntensity: 30 } }),
];

// Bright ANSI colours: each base colour mixed towards white (dark themes) or black (light ones).
const BRIGHT_MIX: Record<keyof AnsiBase, [light: number, dark: number]> = {
  black: [0.24, 0.34], red: [0.32, 0.26], green: [0.32, 0.26], yellow: [0.34, 0.24],
  blue: [0.3, 0.24], magenta: [0.3, 0.24], cyan: [0.3, 0.22], white: [0.14, 0.14],
};

export function ansiWithBrights(base: AnsiBase, light: boolean): AnsiColors {
  const colors: Record<string, string> = { ...base };
  for (const name of ANSI_BASE_NAMES) {
    const [lightWeight, darkWeight] = BRIGHT_MIX[name];
    colors[`bright${name[0].toUpperCase()}${name.slice(1)}`] = mix(base[name], light ? "#000000" : "#ffffff", light ? lightWeight : darkWeight);
  }
  return colors as unknown as AnsiColors;
}

const DEFAULT_V5_ANGLE = 120;
const DEFAULT_V5_SPEED = 14;
const ZONE_WEIGHT = 400;

function zone(fontFamily: string): Partial<TypographyZone> {
  return { fontFamily, fontWeight: ZONE_WEIGHT };
}

/** The partial theme a recipe stands for. */
export function deriveV5Preset(r: V5Recipe): PresetTheme {
  const light = r.lightTheme === true;
  const pick = (lightValue: number, darkValue: number) => (light ? lightValue : darkValue);
  const { background: bg, backgroundSecondary: bg2, accent: acc, textMain: txt } = r.shell;
  const app = recipeChrome(r.shell, light);
  const ui = stackFor(r.uiFont, "ui");
  const display = stackFor(r.displayFont, "display");
  const typography = {
    shell: zone(ui), settings: zone(ui), assistant: zone(ui),
    tabs: zone(display), presetDock: zone(display), statusBar: { ...zone(display), textTransform: "none" },
    terminal: zone(stackFor(r.terminalFont, "mono")),
  };
  const animated = r.gradientAnimation ?? (r.mood === "stylized" || r.mood === "chaotic");
  const terminal = {
    background: bg,
    foreground: txt,
    cursor: txt,
    cursorAccent: bg,
    selectionBackground: mix(acc, bg, pick(0.76, 0.58)),
    useGradient: true,
    gradientAnimation: animated,
    gradientType: r.gradientType,
    ...(r.gradientRadialShape ? { gradientRadialShape: r.gradientRadialShape } : {}),
    ...(r.gradientRadialPosition ? { gradientRadialPosition: r.gradientRadialPosition } : {}),
    gradientAngle: r.gradientAngle ?? DEFAULT_V5_ANGLE,
    gradientSpeed: r.gradientSpeed ?? DEFAULT_V5_SPEED,
    gradientColors: [
      bg,
      mix(bg2, acc, pick(0.18, 0.12)),
      mix(mix(r.ansi.blue, r.ansi.magenta, 0.5), bg2, pick(0.56, 0.4)),
      mix(acc, bg, pick(0.46, 0.34)),
      bg2,
    ],
    ansiColors: ansiWithBrights(r.ansi, light),
  };
  return { app, typography, terminal, ...(r.effects ? { effects: { ...r.effects } } : {}) };
}
