// Writes the built-in theme files (ui/assets/themes/<id>.json) from the palette table below.
// Every file is the configuration defaults overlaid with colours, fonts and effects derived from
// one short palette row, so the set stays consistent; the run fails when a theme's terminal text
// would be hard to read against any colour of its terminal background.
//
//   node scripts/generate-themes.mjs          (from ui/; rewrites the files)
//   node scripts/generate-themes.mjs --check  (fails when the files on disk differ)
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..");
export const THEMES_DIR = join(uiDir, "assets", "themes");

// Normal-size text needs at least this contrast against what is behind it to stay readable.
export const MIN_TEXT_CONTRAST = 4.5;
// Fixed times keep the output identical from run to run; each theme is one minute later.
const FIRST_CREATED_AT = Date.UTC(2025, 9, 1, 12, 0, 0);
const MINUTE_MS = 60_000;

// ---------------------------------------------------------------------------------------------
// Colour arithmetic on "#rrggbb" texts.

function channels(hex) {
  let digits = hex.replace(/^#/, "");
  if (digits.length === 3) digits = [...digits].map((d) => d + d).join("");
  if (!/^[0-9a-fA-F]{6}$/.test(digits)) throw new Error(`not a colour: ${hex}`);
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16));
}

function toHex(values) {
  return `#${values
    .map((v) =>
      Math.min(255, Math.max(0, Math.round(v)))
        .toString(16)
        .padStart(2, "0"),
    )
    .join("")}`;
}

export function mix(a, b, t) {
  const weight = Math.min(1, Math.max(0, t));
  const ca = channels(a);
  const cb = channels(b);
  return toHex(ca.map((v, i) => v * (1 - weight) + cb[i] * weight));
}

function rgba(hex, alpha) {
  return `rgba(${channels(hex).join(", ")}, ${alpha})`;
}

export function luminance(hex) {
  const [r, g, b] = channels(hex).map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// ---------------------------------------------------------------------------------------------
// Packed fonts and their stacks.

const UI_TAIL = "'Segoe UI Variable Text', 'Segoe UI', system-ui, -apple-system, BlinkMacSystemFont, 'Helvetica Neue', Arial, sans-serif";
const MONO_TAIL =
  "'Recursive Mono Csl St Bundled', 'JetBrains Mono Bundled', 'JetBrains Mono', 'Cascadia Mono', 'Cascadia Code', 'SFMono-Regular', 'Menlo', 'Consolas', 'Liberation Mono', 'DejaVu Sans Mono', 'Courier New', monospace";
const DEFAULT_UI_STACK = `'Go Noto Current Bundled', ${UI_TAIL}`;
const DEFAULT_MONO_STACK = MONO_TAIL;

// [family, the weight it is packed in]
const UI_FONTS = [
  ["Go Noto Current Bundled", 400],
  ["Roboto Bundled", 400],
  ["Recursive Sans Csl St Bundled", 300],
  ["Recursive Sans Lnr St Bundled", 300],
  ["Serious Shanns Bundled", 300],
  ["cnr Bundled", 400],
];
const MONO_FONTS = [
  ["Recursive Mono Lnr St Bundled", 300],
  ["Recursive Mono Csl St Bundled", 300],
  ["Jet Brains Mono Bundled", 300],
  ["Commit Mono Bundled", 400],
  ["Daddy Time Mono Bundled", 400],
  ["Fira Code Bundled", 400],
  ["Monoisome Bundled", 400],
  ["saxmono Bundled", 400],
  ["monof55 Bundled", 400],
  ["monof56 Bundled", 400],
  ["i A Writer Mono S Bundled", 400],
];

function uiStack(family) {
  return `'${family}', ${DEFAULT_UI_STACK}`;
}
function monoStack(family) {
  return `'${family}', ${DEFAULT_MONO_STACK}`;
}

// ---------------------------------------------------------------------------------------------
// The palettes. One row per theme:
//   [id, background, text, accent, second accent, gradient, tags]
// gradient: "none" or "<type>:<angle>"; tags (space-separated): anim (animated gradient),
// system (follow the system colour scheme), ellipse / top / bottom (radial shape and position),
// compact / spacious (panel density), and the effects crt, scan, static, noise, band, hsync, tv.
const PALETTES = [
  ["80s-v3", "#120a1e", "#f4e9ff", "#ff3cac", "#2b86c5", "linear:120", "anim scan"],
  ["80s_atari_crt-v2", "#0e0b06", "#ffd9a0", "#ff7a18", "#d63a1f", "linear:160", "crt"],
  ["80s_atari_crt", "#0b0905", "#ffcf8a", "#ff9f1c", "#b8321a", "radial:0", "crt bottom"],
  ["april-arctic-orchid", "#0d1118", "#e8f1ff", "#b48cff", "#6fd3ff", "linear:140", ""],
  ["april-aurora-forge", "#0a1210", "#e3fff2", "#38f2a5", "#ff8f3f", "conic:210", "anim"],
  ["april-brass-cosmos", "#14100a", "#f5e8cf", "#d4a24c", "#5a6cff", "radial:0", "ellipse"],
  ["april-cherry-terminal", "#16080c", "#ffe4ea", "#ff4d6d", "#ffa3b5", "linear:135", ""],
  ["april-cobalt-sunrise", "#0a0f1f", "#e6edff", "#3d7bff", "#ffb347", "linear:180", ""],
  ["april-cyber-glitch", "#07090f", "#d9fbff", "#00f0ff", "#ff00a8", "repeating-linear:45", "hsync"],
  ["april-deep-ocean", "#041018", "#d4f1ff", "#1fb6ff", "#0b5e8a", "radial:0", "bottom"],
  ["april-ember-dusk", "#150b08", "#ffe6d6", "#ff6a3d", "#8a2be2", "linear:200", ""],
  ["april-jade-nocturne", "#07120e", "#dcf7ea", "#2fd18c", "#1c6b52", "linear:110", ""],
  ["april-lagoon-signal", "#06141a", "#d8fbff", "#21d4c4", "#2e7dff", "conic:90", ""],
  ["april-moon-violet", "#0e0a18", "#ece4ff", "#9d7bff", "#d7c8ff", "radial:0", "ellipse top"],
  ["april-moss-radio", "#0c110a", "#e6f2d9", "#8fc34a", "#c9a227", "linear:150", "noise"],
  ["april-neon-abyss", "#05040c", "#e6e3ff", "#7a5cff", "#00e5ff", "linear:160", "anim"],
  ["april-sepia-circuit", "#15110c", "#f1e4cf", "#c08a4b", "#7a5a36", "linear:120", "scan"],
  ["april-solar-flare", "#140a04", "#fff0dc", "#ffb000", "#ff4500", "radial:0", "anim"],
  ["april-synth-wave", "#120722", "#fbe7ff", "#ff2fd1", "#2de2e6", "linear:180", "anim scan"],
  ["basic1", "#101014", "#d4d4dc", "#4f8cff", "#2a2a40", "none", "system"],
  ["basic2", "#100f15", "#d0d0d4", "#ff2a6d", "#05d9e8", "linear:133", "system compact"],
  ["bbblue", "#050b1a", "#dbe7ff", "#2f6bff", "#0f2f8a", "linear:135", ""],
  ["blue_shades", "#081224", "#d9e6ff", "#4a90e2", "#7fb3ff", "radial:0", "ellipse"],
  ["brown-default-5", "#17110c", "#eadccb", "#b5773b", "#6b4423", "linear:145", ""],
  ["brown-grains", "#140f0a", "#eee0cc", "#a9703c", "#5c3d22", "linear:100", "noise static"],
  ["bubble-gum", "#fff0f7", "#3a1029", "#e83e8c", "#7ad7f0", "linear:135", "spacious"],
  ["candy-shock", "#16061a", "#ffe3fb", "#ff4fd8", "#fff35c", "conic:45", "anim"],
  ["ch3-static", "#0b0b0d", "#e2e2e6", "#9aa0a6", "#3a3d42", "none", "static tv"],
  ["christmas-candlelit-noel", "#0d0a06", "#fbeedc", "#e23b3b", "#2f9e44", "radial:0", "bottom"],
  ["christmas-gilded-cathedral", "#100c05", "#f7ead0", "#d4af37", "#8b1e1e", "linear:160", ""],
  ["chromatic-scanlines", "#08080c", "#eef0ff", "#ff3b6b", "#3bd1ff", "repeating-linear:90", "scan"],
  ["clear-text-z", "#fbfbfa", "#1b1b1f", "#2563eb", "#e5e7eb", "none", "spacious"],
  ["corner-fire-icy-opposite", "#0b0c12", "#eef3ff", "#ff5a1f", "#5ad1ff", "linear:45", ""],
  ["crazy-red-2", "#170405", "#ffe1e1", "#ff1f3d", "#ff7a00", "radial:0", "anim"],
  ["default2", "#1e1e1e", "#cccccc", "#007acc", "#252526", "none", "system"],
  ["default3", "#1b1d23", "#d7dae0", "#61afef", "#c678dd", "linear:135", "system"],
  ["default4", "#f3f3f3", "#202020", "#005fb8", "#d0e4f5", "none", "system"],
  ["diabetescandy", "#1a0716", "#ffe6f6", "#ff6ec7", "#a3ff6e", "conic:120", "anim"],
  ["electric-bloom", "#0a0714", "#efe6ff", "#b44cff", "#39ff88", "radial:0", "anim ellipse"],
  ["fall-autumn-rain", "#12100d", "#ece2d4", "#d2691e", "#4f6d7a", "linear:170", "noise"],
  ["fall_weather_hoodies", "#141110", "#efe3d6", "#c1652f", "#7a8450", "linear:125", ""],
  ["feelin-cool-asf", "#06121a", "#dcf6ff", "#3fd0ff", "#7c5cff", "linear:150", ""],
  ["giallo-neon-lite-background-blues", "#0b1020", "#f1f4ff", "#ffe600", "#2f5bff", "linear:135", ""],
  ["giallo-neon-nightmare-2", "#0d0a00", "#fff8d6", "#ffd400", "#ff2a2a", "radial:0", "anim"],
  ["giallo_neon_nightmare", "#0a0800", "#fff6cc", "#ffe100", "#c4003d", "linear:160", "anim scan"],
  ["glacier-void", "#060a10", "#e3f3ff", "#8fd3ff", "#24435e", "radial:0", "top"],
  ["glowrave", "#08040f", "#f3e9ff", "#c13bff", "#00ffd5", "conic:0", "anim"],
  ["grindhouse_vhs", "#0e0a09", "#f0e2d6", "#d9442b", "#d9a22b", "linear:95", "crt hsync"],
  ["half-rainbow-channel-03", "#0a0a12", "#f1f1ff", "#ff6b6b", "#4dabf7", "linear:90", ""],
  ["halloween-candy-cemetery", "#0f0a12", "#f3e8ff", "#ff8c1a", "#9b4dff", "radial:0", "bottom"],
  ["halloween-cursed-candy", "#120a0a", "#ffe9e0", "#ff5e1a", "#7cff4d", "linear:150", "noise"],
  ["halloween-jack-o-lantern", "#120903", "#ffe8cc", "#ff8a00", "#3d1f00", "radial:0", ""],
  ["halloween-neon-ritual", "#0b0611", "#f6e8ff", "#a020f0", "#ff7518", "conic:180", "anim"],
  ["halloween-void-candles", "#070507", "#f5e9dc", "#ffb347", "#4b2a5c", "radial:0", "bottom static"],
  ["icanhazcoolterminalz", "#071014", "#defaff", "#00d1b2", "#ff3860", "linear:135", ""],
  ["ice_cream_truck_1", "#fff8ee", "#3b2417", "#ff6f91", "#6fc3ff", "linear:120", "spacious"],
  ["idk", "#111214", "#dedfe3", "#8f9bb3", "#4a4f5c", "none", ""],
  ["idle_tv_static_1", "#0a0a0a", "#e6e6e6", "#bdbdbd", "#2b2b2b", "none", "static tv noise"],
  ["lots_of_green", "#04110a", "#d9ffe8", "#19e07a", "#0f7a44", "linear:150", ""],
  ["many_greens", "#07140c", "#e0f7e6", "#4cd964", "#a4e86b", "radial:0", "ellipse"],
  ["milder-background", "#1a1c20", "#dcdee3", "#7aa2f7", "#2a2e36", "none", "system"],
  ["neon-inverse", "#f4f7ff", "#101426", "#ff0080", "#00a3ff", "linear:135", ""],
  ["neon-resonance", "#07050f", "#ece8ff", "#ff2ecf", "#2effc3", "repeating-radial:0", "anim"],
  ["neon_monster_mash", "#0a0710", "#f0ffe8", "#8cff00", "#c000ff", "linear:160", "anim"],
  ["neonhaze", "#0c0818", "#f1e9ff", "#ff71ce", "#01cdfe", "linear:180", ""],
  ["noto_100_thin_text", "#0f1014", "#e8e9ee", "#8ab4f8", "#2b2f3a", "none", ""],
  ["oil-slick-spectrum", "#06070a", "#eef2f7", "#7b61ff", "#00c2a8", "conic:135", "anim"],
  ["pihkal-mal", "#0f0716", "#f6e9ff", "#e040fb", "#ffd740", "repeating-conic:0", "anim"],
  ["pink-green-pastels-magenta-presets", "#fdf2f8", "#3b0a2a", "#c026d3", "#86efac", "linear:135", "spacious"],
  ["prismatic-stage", "#09080e", "#f4f1ff", "#ff9f1c", "#2ec4b6", "conic:60", ""],
  ["psychological_tension", "#0d0606", "#f2dede", "#b3001b", "#2b0a0a", "radial:0", "hsync"],
  ["pumpkin-inferno", "#140802", "#ffe7d1", "#ff6d00", "#ff1e00", "radial:0", "anim bottom"],
  ["pur", "#0f0a1a", "#ece3ff", "#8b5cf6", "#3b1f75", "linear:135", ""],
  ["purple-halloween-thriller", "#0d0614", "#f3e6ff", "#9d4edd", "#ff9e00", "linear:165", ""],
  ["purplefade1", "#120b1c", "#eee4ff", "#a67cff", "#4b2d7f", "linear:180", ""],
  ["purples-white-text", "#1a0f2e", "#ffffff", "#b388ff", "#6a3fcf", "linear:135", ""],
  ["purps-nostatic", "#140c22", "#efe6ff", "#9f6bff", "#5b2ea6", "radial:0", "ellipse"],
  ["rainbow-gradients-prism-night", "#07070d", "#f3f3ff", "#ff4d6d", "#4dd6ff", "repeating-conic:0", "anim"],
  ["rainbow-pool-summer", "#04141c", "#e3fbff", "#ffcf33", "#33d1ff", "linear:120", ""],
  ["rainy-autumn-day-needs-adjusting-light-mode-meh", "#f2ede6", "#2d241c", "#b5562a", "#6b8a9a", "linear:170", ""],
  ["rainy-autumn-day", "#111316", "#e1e4e8", "#c8743a", "#4e6e81", "linear:170", "noise"],
  ["relaxed-darkgreenblue", "#0b1416", "#dcecee", "#4fb3a9", "#2f5d7c", "linear:140", ""],
  ["slicks_mc_slickersons_49", "#0a0c10", "#eef1f6", "#ffcc00", "#3a86ff", "linear:110", ""],
  ["slightly-adjusted-from-the-bored-color-scheme", "#1c1c1c", "#d6d6d6", "#8fa1b3", "#2e2e2e", "none", "system"],
  ["swap-meet", "#13110f", "#f0e8dc", "#e0a526", "#2e8b57", "linear:130", ""],
  ["techpulse", "#050a0f", "#dff4ff", "#00b4ff", "#00ffb4", "repeating-linear:135", "scan"],
  ["test1", "#121212", "#dadada", "#5c9dff", "#303030", "none", ""],
  ["test_aihelp_1", "#0c0f14", "#e4e9f2", "#6ee7b7", "#3b82f6", "linear:135", ""],
  ["tool-undertow-ribcage", "#0b0b0a", "#e9e4da", "#c9a86a", "#5a1f1f", "radial:0", "ellipse static"],
  ["toxic_slime_lab", "#060d04", "#eaffd9", "#7cff00", "#00ff9c", "radial:0", "anim bottom"],
  ["vampires_court", "#0e0407", "#f7e1e6", "#c2103b", "#4b0a1f", "linear:160", ""],
  ["void-prism", "#040406", "#ecebf5", "#9b8cff", "#ff8cdb", "conic:270", ""],
  ["witchbrew-ember", "#0d0a08", "#f4e6d8", "#ff7b2e", "#6a3d9a", "radial:0", "bottom noise"],
  ["witching-hour", "#08060d", "#ece6f6", "#7e57c2", "#26a69a", "linear:150", ""],
];

// Names and descriptions that do not follow from the id.
const NAMES = {
  "80s-v3": "80s v3",
  basic1: "Basic 1",
  basic2: "Basic 2",
  default2: "Default 2",
  default3: "Default 3",
  default4: "Default 4",
  idk: "IDK",
  pur: "Pur",
};
const DESCRIPTIONS = {
  basic2: "Complementary ANSI swaps (red↔cyan, green↔magenta, blue↔yellow); subtle bottom burst",
  basic1: "Quiet grey shell with a blue accent.",
  "clear-text-z": "Light paper background for long reading sessions.",
  "80s_atari_crt": "Warm amber phosphor with scanlines and tube noise.",
  idle_tv_static_1: "Grey test-card screen with analogue static.",
};

function displayName(id) {
  if (NAMES[id]) return NAMES[id];
  return id
    .split(/[-_]+/)
    .filter(Boolean)
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(" ");
}

// ---------------------------------------------------------------------------------------------
// Derivation of a complete theme from a palette row.

const WHITE = "#ffffff";
const BLACK = "#000000";
// A background at least this bright makes the theme a light one.
const LIGHT_BACKGROUND_LUMINANCE = 0.4;

const ANSI_NAMES = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"];

function ansiColors(defaults, accent, light) {
  const colors = {};
  for (const name of ANSI_NAMES) {
    const standard = defaults[name];
    const chromatic = name !== "black" && name !== "white";
    // Dark themes tint the colours towards their accent; light themes darken them so they read on paper.
    const base = light ? mix(standard, BLACK, chromatic ? 0.3 : 0) : chromatic ? mix(standard, accent, 0.12) : standard;
    const brightKey = `bright${name[0].toUpperCase()}${name.slice(1)}`;
    const bright = light ? mix(defaults[brightKey], BLACK, chromatic ? 0.2 : 0) : chromatic ? mix(defaults[brightKey], accent, 0.08) : defaults[brightKey];
    colors[name] = base;
    colors[brightKey] = bright;
  }
  // Keep the key order of the defaults.
  return Object.fromEntries(Object.keys(defaults).map((key) => [key, colors[key]]));
}

function effectsFor(tags, defaults) {
  const effects = { ...defaults };
  if (tags.has("crt") || tags.has("scan")) Object.assign(effects, { scanlinesEnabled: true, scanlinesStrength: tags.has("crt") ? 34 : 22 });
  if (tags.has("crt") || tags.has("tv")) Object.assign(effects, { tvNoiseEnabled: true, tvNoiseAmount: tags.has("crt") ? 28 : 40 });
  if (tags.has("static")) Object.assign(effects, { staticEnabled: true, staticOpacity: 12, staticIntensity: 40 });
  if (tags.has("noise")) Object.assign(effects, { simpleNoiseEnabled: true, simpleNoiseAmount: 10 });
  if (tags.has("hsync")) Object.assign(effects, { hsyncEnabled: true, hsyncShiftRange: 8 });
  if (tags.has("band")) Object.assign(effects, { rowBandingEnabled: true });
  return effects;
}

function typographyFor(index, defaults) {
  const [uiFamily, uiWeight] = UI_FONTS[index % UI_FONTS.length];
  const [displayFamily, displayWeight] = UI_FONTS[(index + 2) % UI_FONTS.length];
  const [monoFamily, monoWeight] = MONO_FONTS[(index * 5) % MONO_FONTS.length];
  const zone = (name, family, weight, stack) => ({ ...defaults[name], fontFamily: stack(family), googleFont: "", fontWeight: weight });
  return {
    typography: {
      shell: zone("shell", uiFamily, uiWeight, uiStack),
      tabs: zone("tabs", displayFamily, displayWeight, uiStack),
      presetDock: zone("presetDock", displayFamily, displayWeight, uiStack),
      settings: zone("settings", uiFamily, uiWeight, uiStack),
      assistant: zone("assistant", uiFamily, uiWeight, uiStack),
      statusBar: zone("statusBar", displayFamily, displayWeight, uiStack),
      terminal: { ...defaults.terminal, fontFamily: monoStack(monoFamily), googleFont: "", fontWeight: monoWeight },
    },
    mono: { fontFamily: monoStack(monoFamily), fontWeight: monoWeight },
  };
}

function themeFromPalette(row, index, defaults) {
  const [, bg, fg, accent, second, gradient, tagText] = row;
  const tags = new Set(tagText.split(/\s+/).filter(Boolean));
  const light = luminance(bg) >= LIGHT_BACKGROUND_LUMINANCE;
  const toward = light ? BLACK : WHITE;
  const away = light ? WHITE : BLACK;

  const shellBg = mix(bg, away, 0.3);
  const bg2 = mix(shellBg, fg, 0.06);
  const border = mix(shellBg, accent, 0.35);
  const dim = mix(fg, shellBg, 0.35);
  const hover = mix(accent, toward, 0.25);
  const button = mix(bg2, shellBg, 0.4);
  const buttonHover = mix(button, accent, 0.2);
  const idle = mix(bg2, shellBg, 0.16);
  const status = mix(shellBg, accent, 0.14);
  const panel = (background, headerBackground, padding, itemGap) => ({
    background,
    headerBackground,
    buttonBackground: button,
    buttonHover,
    widthAccent: accent,
    padding,
    itemGap,
  });
  const density = tags.has("compact") ? "compact" : tags.has("spacious") ? "spacious" : "default";

  const app = {
    shell: {
      background: shellBg,
      backgroundSecondary: bg2,
      border,
      textMain: fg,
      textDim: dim,
      accent,
      accentHover: hover,
      shadowColor: light ? "rgba(20, 24, 30, 0.12)" : "rgba(0, 0, 0, 0.5)",
    },
    tabs: {
      background: bg2,
      idleBackground: idle,
      activeBackground: shellBg,
      hoverBackground: mix(bg2, accent, 0.15),
      activeBorder: accent,
      textActive: fg,
      textIdle: dim,
      height: 34,
      paddingX: 10,
      gap: 4,
      radius: 5,
    },
    presetDock: panel(bg2, idle, 10, 8),
    settings: panel(bg2, idle, 16, 12),
    assistant: panel(shellBg, bg2, 12, 8),
    statusBar: { background: status, text: fg, accent: hover, border, height: 24 },
    controls: {
      buttonRadius: 4,
      buttonPaddingX: 14,
      buttonPaddingY: 8,
      inputRadius: 4,
      inputBorder: border,
      inputBackground: button,
      focusRing: rgba(accent, light ? 0.18 : 0.22),
    },
    layout: { shellPadding: 0, panelDensity: density, gapScale: 1 },
  };

  const [gradientType, angleText] = gradient === "none" ? ["linear", "135"] : gradient.split(":");
  const stops = [bg, mix(bg, accent, 0.14), mix(bg, second, 0.18), mix(bg, second, 0.06)];
  const { typography, mono } = typographyFor(index, defaults.theme.typography);
  const terminal = {
    ...defaults.theme.terminal,
    ...mono,
    fontWeightBold: 700,
    googleFont: "",
    background: bg,
    foreground: fg,
    cursor: accent,
    cursorAccent: bg,
    selectionBackground: mix(accent, bg, 0.68),
    useGradient: gradient !== "none",
    gradientAnimation: tags.has("anim"),
    gradientType,
    gradientColors: gradient === "none" ? [] : stops,
    gradientStart: stops[0],
    gradientEnd: stops[1],
    gradientColorC: stops[2],
    gradientColorD: stops[3],
    gradientAngle: Number(angleText),
    gradientSpeed: 14,
    gradientRadialShape: tags.has("ellipse") ? "ellipse" : "circle",
    gradientRadialPosition: tags.has("top") ? "top" : tags.has("bottom") ? "bottom" : "center",
    ansiColors: ansiColors(defaults.theme.terminal.ansiColors, accent, light),
  };

  return {
    theme: { mode: tags.has("system") ? "system" : light ? "light" : "dark", app, terminal, typography },
    effects: effectsFor(tags, defaults.effects),
  };
}

// The default theme: the values the product fixes, over its derived palette.
function basic2Overrides(defaults) {
  const noto = "'Noto Sans', 'Segoe UI', Tahoma, Geneva, Verdana, sans-serif";
  const notoZone = (name) => ({ ...defaults.theme.typography[name], fontFamily: noto, googleFont: "Noto Sans", fontWeight: 400 });
  const terminalStack = monoStack("Recursive Mono Lnr St Bundled");
  return {
    theme: {
      mode: "system",
      app: {
        shell: {
          background: "#050508",
          backgroundSecondary: "#0a0a10",
          border: "#211a36",
          textMain: "#e0e0f0",
          textDim: "#f9f9fb",
          accent: "#ff2a6d",
          accentHover: "#ff5c8d",
        },
        tabs: { height: 35, radius: 6, activeBorder: "#05d9e8" },
        statusBar: { height: 25 },
        layout: { panelDensity: "compact" },
      },
      terminal: {
        fontFamily: terminalStack,
        fontSize: 13,
        fontWeight: 300,
        fontWeightBold: 700,
        background: "#100f15",
        foreground: "#d0d0d4",
        cursor: "#b0b0b4",
        selectionBackground: "#3a3a3c",
        useGradient: true,
        gradientAnimation: false,
        gradientType: "linear",
        gradientAngle: 133,
        gradientColors: ["#000000", "#000000", "#220c0c"],
        gradientStart: "#000000",
        gradientEnd: "#000000",
        gradientColorC: "#220c0c",
        gradientColorD: "#000000",
        ansiColors: { ...defaults.theme.terminal.ansiColors },
      },
      typography: {
        shell: notoZone("shell"),
        tabs: notoZone("tabs"),
        presetDock: notoZone("presetDock"),
        settings: notoZone("settings"),
        assistant: { ...defaults.theme.typography.assistant, fontFamily: DEFAULT_UI_STACK, googleFont: "", fontWeight: 400 },
        statusBar: { ...defaults.theme.typography.statusBar, fontFamily: monoStack("Daddy Time Mono Bundled"), googleFont: "", fontWeight: 500 },
        terminal: { ...defaults.theme.typography.terminal, fontFamily: terminalStack, googleFont: "", fontSize: 13, fontWeight: 300 },
      },
    },
    effects: {
      ...defaults.effects,
      simpleNoiseAmount: 5,
      simpleNoiseResolution: 38,
      simpleNoiseFps: 120,
      simpleNoiseMinBrightness: 0,
      simpleNoiseMaxBrightness: 100,
      simpleNoiseIdleAmount: 33,
      simpleNoiseIdleDelaySeconds: 142,
    },
  };
}

function deepMerge(target, partial) {
  if (typeof target !== "object" || target === null || Array.isArray(target)) return partial;
  const out = { ...target };
  for (const [key, value] of Object.entries(partial)) {
    out[key] = typeof value === "object" && value !== null && !Array.isArray(value) ? deepMerge(target[key], value) : value;
  }
  return out;
}

/** The text colours of a theme against every colour its terminal can show behind them. */
export function terminalContrasts(themeFile) {
  const terminal = themeFile.theme.terminal;
  const behind = terminal.useGradient && terminal.gradientColors.length >= 2 ? terminal.gradientColors : [terminal.background];
  return behind.map((color) => contrastRatio(terminal.foreground, color));
}

/**
 * Builds every theme file from the palette table. `defaults` is the configuration defaults
 * (createDefaultConfig()). Answers [fileName, document] pairs in table order.
 */
export function buildThemeFiles(defaults) {
  const ids = new Set();
  return PALETTES.map((row, index) => {
    const id = row[0];
    if (ids.has(id)) throw new Error(`duplicate theme id ${id}`);
    ids.add(id);
    let derived = themeFromPalette(row, index, defaults);
    if (id === "basic2") derived = deepMerge(derived, basic2Overrides(defaults));
    const time = new Date(FIRST_CREATED_AT + index * MINUTE_MS).toISOString();
    const document = {
      version: 1,
      metadata: { id, name: displayName(id), description: DESCRIPTIONS[id] ?? "", createdAt: time, updatedAt: time },
      theme: derived.theme,
      effects: derived.effects,
    };
    const worst = Math.min(...terminalContrasts(document));
    if (worst < MIN_TEXT_CONTRAST) {
      throw new Error(`${id}: terminal text contrast ${worst.toFixed(2)} is below ${MIN_TEXT_CONTRAST}`);
    }
    return [`${id}.json`, document];
  });
}

export function serializeThemeDocument(document) {
  return `${JSON.stringify(document, null, 2)}\n`;
}

async function loadDefaults() {
  // The defaults live in TypeScript; Vite's module runner loads them without a build step.
  const { runnerImport } = await import("vite");
  const { module } = await runnerImport(join(uiDir, "src", "config", "schema.ts"), { configFile: false, logLevel: "silent" });
  return module.createDefaultConfig("windows");
}

async function main() {
  const check = process.argv.includes("--check");
  const files = buildThemeFiles(await loadDefaults());
  const wanted = new Map(files.map(([name, document]) => [name, serializeThemeDocument(document)]));
  mkdirSync(THEMES_DIR, { recursive: true });
  const present = readdirSync(THEMES_DIR).filter((name) => name.endsWith(".json"));
  if (check) {
    const stale = [...wanted].filter(([name, text]) => {
      try {
        return readFileSync(join(THEMES_DIR, name), "utf8") !== text;
      } catch {
        return true;
      }
    });
    const extra = present.filter((name) => !wanted.has(name));
    if (stale.length > 0 || extra.length > 0) {
      console.error(`theme files out of date: ${[...stale.map(([n]) => n), ...extra].join(", ")}`);
      process.exit(1);
    }
    console.log(`${wanted.size} theme files up to date`);
    return;
  }
  for (const name of present) if (!wanted.has(name)) rmSync(join(THEMES_DIR, name));
  for (const [name, text] of wanted) writeFileSync(join(THEMES_DIR, name), text);
  console.log(`wrote ${wanted.size} theme files to ${THEMES_DIR}`);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  main().catch((error) => {
    console.error(error instanceof Error ? error.message : error);
    process.exit(1);
  });
}
