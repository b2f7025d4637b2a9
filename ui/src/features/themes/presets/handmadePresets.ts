// The 40 hand-made presets. Each row gives what makes the look: seven shell colours, the terminal's
// colours, the fonts per area, and for some a tab radius, ANSI ramp, gradient or effects; the rest
// of the interface colours follow from the shell colours as a v5 recipe's do.
import { googleNameOf, stackFor, type FontKind } from "../../../config/fontRegistry";
import type { EffectsConfig, TypographyZone } from "../../../config/schema";
import { recipeChrome } from "./chrome";
import { ansiWithBrights } from "./v5Recipes";
import {
  ANSI_BASE_NAMES, CNR, GO_NOTO, ROBOTO, SANS_CSL, SANS_LNR, SHANNS,
  type AnsiBase, type CatalogueEntry, type PresetMood, type PresetTheme,
} from "./types";

type Shell = [background: string, secondary: string, border: string, text: string, dim: string, accent: string, hover: string];
type Terminal = [background: string, foreground: string, cursor: string, selection: string];
/** [font, weight] for the interface text, the tabs/dock/status bar, and the terminal. */
type Fonts = [ui: [string, number], display: [string, number], mono: [string, number]];

interface Row extends CatalogueEntry {
  shell: Shell;
  terminal: Terminal;
  fonts: Fonts;
  light?: boolean;
  /** The terminal gradient: off, on, or on and animated. */
  gradient?: "off" | "on" | "animated";
  tabRadius?: number;
  ansi?: string[];
  effects?: Partial<EffectsConfig>;
}

function row(
  id: string, name: string, mood: PresetMood, description: string,
  shell: Shell, terminal: Terminal, fonts: Fonts, extra: Partial<Row> = {},
): Row {
  return { id, name, mood, description, shell, terminal, fonts, ...extra };
}

const NOTO = "Noto Sans";
const INTER = "Inter";
const JB = "JetBrains Mono";

const ROWS: readonly Row[] = [
  row("pure-black", "Pure Black", "practical", "True black and white, nothing else: the plainest high-contrast look.",
    ["#000000", "#050505", "#1a1a1a", "#ffffff", "#9a9a9a", "#ffffff", "#d6d6d6"], ["#000000", "#ffffff", "#ffffff", "#404040"],
    [[NOTO, 400], [NOTO, 500], [JB, 400]], { gradient: "off", tabRadius: 2 }),
  row("soft-black", "Soft Black", "practical", "Near-black greys that are easier on the eyes than pure black.",
    ["#121212", "#1a1a1a", "#2a2a2a", "#e6e6e6", "#8f8f8f", "#bdbdbd", "#e0e0e0"], ["#141414", "#dedede", "#bdbdbd", "#3a3a3a"],
    [[NOTO, 400], [NOTO, 500], [JB, 400]], { gradient: "off" }),
  row("pure-white", "Pure White", "practical", "White paper and black ink for bright rooms.",
    ["#ffffff", "#f5f5f5", "#e0e0e0", "#000000", "#5c5c5c", "#000000", "#333333"], ["#ffffff", "#000000", "#000000", "#cfcfcf"],
    [[NOTO, 400], [NOTO, 500], [JB, 400]], { gradient: "off", light: true, tabRadius: 2 }),
  row("soft-white", "Soft White", "practical", "Warm off-white with a quiet blue accent; a gentle light theme.",
    ["#f6f5f2", "#ecebe6", "#d6d4cc", "#222222", "#6b6960", "#3a6ea5", "#2d5a8a"], ["#faf9f6", "#2b2b2b", "#3a6ea5", "#cfdcea"],
    [[INTER, 400], [INTER, 500], [JB, 400]], { gradient: "off", light: true }),
  row("default-deck", "Default Deck", "practical", "The familiar editor greys and blue with a faint gradient.",
    ["#1e1e1e", "#252526", "#3c3c3c", "#cccccc", "#858585", "#007acc", "#0098ff"], ["#1e1e1e", "#cccccc", "#ffffff", "#264f78"],
    [[GO_NOTO, 400], [SANS_CSL, 400], ["Recursive Mono Csl St Bundled", 300]]),
  row("midnight-console", "Midnight Console", "practical", "Midnight blue panels with soft periwinkle text.",
    ["#0b1020", "#111832", "#1f2a4d", "#d8def5", "#7f8bb3", "#5b8cff", "#86a9ff"], ["#0a0f1e", "#cfd8f6", "#86a9ff", "#24345f"],
    [[INTER, 400], [INTER, 500], ["IBM Plex Mono", 400]]),
  row("amber-relay", "Amber Relay", "stylized", "Amber phosphor on brown-black, like an old relay console.",
    ["#120b02", "#1b1104", "#3d2a0c", "#ffcf8a", "#b88a4a", "#ffb000", "#ffc94d"], ["#0f0900", "#ffb347", "#ffb000", "#4a3208"],
    [["Space Grotesk", 400], ["Space Grotesk", 500], ["VT323", 400]], { tabRadius: 0 }),
  row("ice-station", "Ice Station", "practical", "Cold cyan readouts on a frozen dark blue.",
    ["#0c1418", "#122027", "#23404b", "#dff6ff", "#8fb3c0", "#6fd3ff", "#a6e4ff"], ["#0a1216", "#d6f3ff", "#6fd3ff", "#1f4656"],
    [[INTER, 400], [INTER, 500], ["Roboto Mono", 400]]),
  row("paper-console", "Paper Console", "practical", "Cream paper with rust-brown ink and a typewriter feel.",
    ["#f4efe4", "#ebe4d4", "#d3c8b0", "#2e2a22", "#756b58", "#9c4a1a", "#7e3a12"], ["#f7f2e7", "#2e2a22", "#9c4a1a", "#e0cfae"],
    [["Lora", 400], ["Lora", 500], ["Courier Prime", 400]], { light: true }),
  row("graphite-grid", "Graphite Grid", "practical", "Neutral graphite with a steel-blue accent; no distractions.",
    ["#1b1d1f", "#232629", "#363a3e", "#e3e5e8", "#8d939a", "#9fb4c7", "#c0d0de"], ["#191b1d", "#dde1e5", "#9fb4c7", "#3a4148"],
    [["IBM Plex Sans", 400], ["IBM Plex Sans", 500], ["IBM Plex Mono", 400]], { gradient: "off" }),
  row("neon-circuit", "Neon Circuit", "stylized", "Violet circuit board with cyan traces that pulse slowly.",
    ["#07060f", "#0f0c1f", "#2c1f57", "#f0e9ff", "#9d8cc9", "#00f0ff", "#7cf8ff"], ["#060512", "#e8e1ff", "#00f0ff", "#2a1f5a"],
    [["Orbitron", 400], ["Orbitron", 500], ["Share Tech Mono", 400]], { gradient: "animated" }),
  row("laser-alley", "Laser Alley", "stylized", "Hot pink lasers in a dark alley.",
    ["#0d0208", "#170410", "#4a0d33", "#ffe3f3", "#c07ea3", "#ff2a9d", "#ff6cbc"], ["#0b0107", "#ffd9ee", "#ff2a9d", "#4d1235"],
    [["Space Grotesk", 400], ["Bebas Neue", 400], ["Space Mono", 400]], { gradient: "animated" }),
  row("signal-ghost", "Signal Ghost", "stylized", "A ghostly mint signal on deep green-black.",
    ["#0a0f0d", "#101815", "#213a30", "#d9fff0", "#7fb8a2", "#3dffb5", "#8affd2"], ["#08100c", "#c8f7e4", "#3dffb5", "#1e4a3a"],
    [["Jura", 400], ["Jura", 500], ["Overpass Mono", 400]]),
  row("street-market", "Street Market", "novelty", "Warm market-stall orange with hand-drawn headings.",
    ["#1a1410", "#241b15", "#4b3526", "#ffeedd", "#c09a7a", "#ff8c2a", "#ffb066"], ["#17110d", "#ffe6cc", "#ff8c2a", "#4d3320"],
    [["Quicksand", 500], ["Permanent Marker", 400], ["Ubuntu Mono", 400]]),
  row("brass-ledger", "Brass Ledger", "practical", "Ledger browns with brass figures; easy to read for hours.",
    ["#15120c", "#1d1911", "#3b3222", "#efe3c8", "#a8987a", "#c9a227", "#e0bd4f"], ["#13100a", "#eadcbc", "#c9a227", "#3f3520"],
    [["Merriweather", 400], ["Cinzel", 500], ["PT Mono", 400]]),
  row("mallsoft", "Mallsoft", "stylized", "Pastel lilac and pink, a slowed-down shopping-mall dream.",
    ["#1d1726", "#261e33", "#3f3255", "#f6e9ff", "#b9a3cf", "#ff9ccf", "#ffc2e2"], ["#1b1524", "#f3e6ff", "#ff9ccf", "#4a3a60"],
    [["Poppins", 400], ["Poppins", 500], ["DM Mono", 400]], { gradient: "animated" }),
  row("toxic-dos", "Toxic DOS", "novelty", "Radioactive green text on black, straight out of a DOS box.",
    ["#000a00", "#021402", "#0b3a0b", "#b6ff9e", "#5fae4d", "#39ff14", "#8dff6a"], ["#000800", "#8dff6a", "#39ff14", "#0f3f0f"],
    [["Press Start 2P", 400], ["Press Start 2P", 400], ["VT323", 400]], { tabRadius: 0, effects: { scanlinesEnabled: true, scanlinesStrength: 20 } }),
  row("cherry-wire", "Cherry Wire", "stylized", "Cherry red wiring over a wine-dark base.",
    ["#14060a", "#1e0a10", "#4a1424", "#ffe0e8", "#c48a98", "#ff3b5c", "#ff7088"], ["#12050a", "#ffd6df", "#ff3b5c", "#4f1a28"],
    [["Raleway", 400], ["Raleway", 600], ["Red Hat Mono", 400]]),
  row("ocean-radar", "Ocean Radar", "practical", "Sonar teal on the deep sea; calm and legible.",
    ["#04141c", "#081e29", "#12394a", "#d2f1ff", "#7fb0c4", "#1fb7c9", "#5fd4e0"], ["#03121a", "#c9ecf7", "#1fb7c9", "#0f3a4a"],
    [["Manrope", 400], ["Manrope", 600], ["Source Code Pro", 400]]),
  row("ivory-lab", "Ivory Lab", "practical", "Ivory benches and lab-green labels; a clean light theme.",
    ["#fbf8f1", "#f1ece0", "#dcd3bf", "#1f2328", "#646a73", "#2f7d6d", "#246356"], ["#fdfbf6", "#1f2328", "#2f7d6d", "#cfe5df"],
    [["Be Vietnam Pro", 400], ["Be Vietnam Pro", 500], ["Noto Sans Mono", 400]], { light: true, gradient: "off" }),
  row("noir-bureau", "Noir Bureau", "stylized", "Black-and-white film noir with one red stamp.",
    ["#0e0e0e", "#161616", "#2e2e2e", "#ececec", "#8a8a8a", "#c0392b", "#e05243"], ["#0c0c0c", "#e6e6e6", "#c0392b", "#3d2320"],
    [["Playfair Display", 400], ["Special Elite", 400], ["Courier Prime", 400]], { gradient: "off" }),
  row("gangster-terminal", "Gangster Terminal", "stylized", "Smoky speakeasy browns with gold and a muted ANSI ramp.",
    ["#0f0b08", "#18120d", "#3a2a1c", "#f2e6d0", "#a89378", "#d4a017", "#e8bd45"], ["#0d0906", "#efe2c9", "#d4a017", "#3e2f1a"],
    [["Cormorant Garamond", 500], ["Cinzel", 500], ["Anonymous Pro", 400]],
    { ansi: ["#1a1410", "#c4513a", "#8aa34a", "#d4a017", "#6a8bb0", "#a8648f", "#5f9f95", "#e8dcc4"] }),
  row("bootleg-broadcast", "Bootleg Broadcast", "novelty", "A pirate TV signal: scanlines, noise and saturated ANSI.",
    ["#0a0a12", "#12121e", "#2a2a45", "#e9e9ff", "#9090b8", "#ff4d4d", "#ff8080"], ["#08080f", "#e0e0ff", "#ff4d4d", "#33334f"],
    [["Oswald", 400], ["Monoton", 400], ["Share Tech Mono", 400]],
    {
      gradient: "animated",
      ansi: ["#14141f", "#ff4d4d", "#4dff88", "#ffe14d", "#4d8cff", "#d94dff", "#4dfff0", "#e6e6f5"],
      effects: { scanlinesEnabled: true, scanlinesStrength: 22, tvNoiseEnabled: true, tvNoiseAmount: 18 },
    }),
  row("chaos-operator", "Chaos Operator", "chaotic", "Magenta overload with sync wobble and static: for fun, not for work.",
    ["#0b0014", "#150024", "#3d0066", "#fff0ff", "#c28ad6", "#ff00d4", "#ff6be6"], ["#090011", "#fbe8ff", "#00ffd0", "#4a1066"],
    [["Rubik Glitch", 400], ["Faster One", 400], ["Azeret Mono", 400]],
    {
      gradient: "animated",
      ansi: ["#1a0a26", "#ff3366", "#33ff99", "#ffee33", "#3399ff", "#ff33ee", "#33ffee", "#f5e6ff"],
      effects: { hsyncEnabled: true, hsyncShiftRange: 10, staticEnabled: true, staticOpacity: 10 },
    }),
  row("v2-noto-signal", "v2 Noto Signal", "practical", "Go Noto Current throughout with a Recursive terminal; blue signal accent.",
    ["#0f1318", "#161c23", "#2a3440", "#e4ebf2", "#8796a6", "#4fa3ff", "#82bdff"], ["#0d1116", "#dce5ee", "#4fa3ff", "#22364d"],
    [[GO_NOTO, 400], [SANS_LNR, 300], ["Recursive Mono Lnr St Bundled", 300]]),
  row("v2-daddytime-amber", "v2 Daddy Time Amber", "stylized", "Daddy Time Mono in amber with Serious Shanns headings.",
    ["#171106", "#20180a", "#463415", "#ffe4b0", "#b99a60", "#ffa826", "#ffc466"], ["#140f05", "#ffdca0", "#ffa826", "#4a3612"],
    [[SHANNS, 300], [SHANNS, 300], ["Daddy Time Mono Bundled", 400]]),
  row("v2-recursive-grid", "v2 Recursive Grid", "practical", "Recursive Casual for text and terminal on a cool grid.",
    ["#10141a", "#171d25", "#2b3745", "#e6eef7", "#8a9bb0", "#38d39f", "#6fe3bb"], ["#0e1217", "#dde7f1", "#38d39f", "#1e3d35"],
    [[SANS_CSL, 300], [SANS_CSL, 300], ["Recursive Mono Csl St Bundled", 300]]),
  row("v2-monoisome-noir", "v2 Monoisome Noir", "stylized", "Roboto and Monoisome in violet-tinted black.",
    ["#0c0c0f", "#141418", "#2a2a32", "#e8e8ee", "#8c8c99", "#b08cff", "#cbb1ff"], ["#0a0a0d", "#e2e2ea", "#b08cff", "#302848"],
    [[ROBOTO, 300], [ROBOTO, 500], ["Monoisome Bundled", 400]], { gradient: "off" }),
  row("v2-monof-candy", "v2 Monof Candy", "novelty", "Candy pinks with monofur in the terminal and Code New Roman labels.",
    ["#1a0f1f", "#24152b", "#4a2b57", "#ffe6fb", "#c596bd", "#ff7ae0", "#ffa8ea"], ["#180d1c", "#ffe0f7", "#ff7ae0", "#50305a"],
    [[CNR, 400], [CNR, 400], ["monof55 Bundled", 400]], { gradient: "animated" }),
  row("v2-sax-furnace", "v2 Sax Furnace", "stylized", "saxMono in a furnace of deep reds and orange.",
    ["#160806", "#200c09", "#4d1c14", "#ffe1d6", "#c4897a", "#ff5a1f", "#ff8a5c"], ["#140705", "#ffd9cc", "#ff5a1f", "#4f2216"],
    [[SANS_LNR, 300], [SANS_LNR, 300], ["saxmono Bundled", 400]]),
  row("v2-cnr-paper", "v2 CNR Paper", "practical", "Code New Roman on light paper with an iA Writer terminal.",
    ["#f3efe6", "#e9e3d6", "#cfc6b3", "#2a2722", "#6e675a", "#a3462c", "#86361f"], ["#f7f4ed", "#2a2722", "#a3462c", "#e2d3bd"],
    [[CNR, 400], [CNR, 400], ["i A Writer Mono S Bundled", 400]], { light: true, gradient: "off" }),
  row("v2-serious-shanns-lab", "v2 Serious Shanns Lab", "novelty", "Serious Shanns labels and Commit Mono in a green lab.",
    ["#0f1a14", "#15231b", "#284535", "#e3fff0", "#8dbba3", "#7cff6b", "#a8ff9c"], ["#0d1711", "#dbf8e8", "#7cff6b", "#24452f"],
    [[SHANNS, 300], [SHANNS, 300], ["Commit Mono Bundled", 400]]),
  row("v3-aurora-grid", "v3 Aurora Grid", "stylized", "Aurora greens and blues carried into the ANSI ramp.",
    ["#060d14", "#0b1620", "#183246", "#e0f4ff", "#86a8bd", "#3ee0c5", "#7bf0dc"], ["#050b11", "#d8efff", "#3ee0c5", "#17384a"],
    [[INTER, 400], [INTER, 500], ["JetBrains Mono", 400]],
    { gradient: "animated", ansi: ["#0e1a24", "#ff6b8b", "#3ee0a0", "#e8e36b", "#4aa8ff", "#b48cff", "#3ee0c5", "#dcefff"] }),
  row("v3-copper-cinder", "v3 Copper Cinder", "practical", "Copper and cinder tones from panel to ANSI.",
    ["#120a07", "#1b100b", "#3f2618", "#ffe8da", "#c09580", "#e07a3f", "#f0a070"], ["#100805", "#fbe0cf", "#e07a3f", "#45291a"],
    [[ROBOTO, 400], [SANS_LNR, 300], ["Commit Mono Bundled", 400]],
    { ansi: ["#1f140f", "#e0573f", "#9db35a", "#e0a43f", "#6f90c8", "#c0708f", "#5fb0a0", "#f0dccf"] }),
  row("v3-vapor-orbit", "v3 Vapor Orbit", "stylized", "Vaporwave pink, cyan and violet in orbit around a dark core.",
    ["#120a1f", "#1a0f2c", "#3a2360", "#f5e8ff", "#b49ad6", "#ff71ce", "#ff9fe0"], ["#100819", "#f0e2ff", "#01cdfe", "#3f2766"],
    [["Poppins", 400], ["Monoton", 400], ["Space Mono", 400]],
    { gradient: "animated", ansi: ["#1e1230", "#ff71ce", "#05ffa1", "#fffb96", "#01cdfe", "#b967ff", "#7afcff", "#f3e9ff"] }),
  row("v3-deep-reef", "v3 Deep Reef", "practical", "Reef teal and coral, with a full matching ANSI set.",
    ["#03141a", "#062029", "#0e3d4b", "#d4fbff", "#7db7c2", "#00c2b2", "#4fe0d4"], ["#021217", "#cdf6fa", "#00c2b2", "#0b3c46"],
    [[GO_NOTO, 400], [SANS_CSL, 300], ["Recursive Mono Csl St Bundled", 300]],
    { ansi: ["#0a222a", "#ff6f59", "#3ddc97", "#f4d35e", "#3a86ff", "#c77dff", "#00c2b2", "#d8f3f5"] }),
  row("v3-paper-flare", "v3 Paper Flare", "practical", "A light paper theme whose ANSI ramp is tuned for white.",
    ["#fbf6ee", "#f1e9dc", "#dccfba", "#241f1a", "#6b6256", "#d9480f", "#b03a0b"], ["#fdf9f2", "#241f1a", "#d9480f", "#f2d7c2"],
    [["Lato", 400], ["Lato", 700], ["IBM Plex Mono", 400]],
    { light: true, ansi: ["#241f1a", "#c92a2a", "#2b8a3e", "#a86b00", "#1c5fb8", "#9c36b5", "#0b7285", "#6b6256"] }),
  row("v5-obsidian-reactor", "v5 Obsidian Reactor", "stylized", "Obsidian black around a green reactor glow.",
    ["#08070a", "#100e14", "#2b2535", "#ece6f5", "#968aa8", "#7cff4f", "#a9ff8a"], ["#070609", "#e6e0f0", "#7cff4f", "#27402a"],
    [[SANS_CSL, 300], [SANS_CSL, 300], ["Jet Brains Mono Bundled", 300]],
    { gradient: "animated", ansi: ["#16131b", "#ff5f6d", "#7cff4f", "#ffd84f", "#5f8bff", "#c46bff", "#4fffe1", "#ece6f5"] }),
  row("v5-golden-hour", "v5 Golden Hour", "practical", "Late-afternoon gold on warm brown.",
    ["#1a120b", "#241a10", "#4a3520", "#fff0dc", "#c8a884", "#ffb347", "#ffcc80"], ["#170f09", "#ffe9cf", "#ffb347", "#4d361d"],
    [[ROBOTO, 400], [SANS_LNR, 300], ["Daddy Time Mono Bundled", 400]],
    { ansi: ["#2a1f15", "#e8684a", "#a6c26b", "#ffb347", "#6c8fc7", "#c77daa", "#6cbcb0", "#f5e6d3"] }),
  row("v5-void-blossom", "v5 Void Blossom", "stylized", "Blossom pink floating in violet void.",
    ["#0a0710", "#120d1b", "#2f2145", "#f7ecff", "#a993c2", "#ff6fb5", "#ff9ccb"], ["#08060d", "#f2e6ff", "#ff6fb5", "#3d2350"],
    [[SHANNS, 300], [SANS_CSL, 300], ["Monoisome Bundled", 400]],
    { gradient: "animated", ansi: ["#1a1326", "#ff6f8f", "#8fe3a8", "#ffd98f", "#8fa8ff", "#ff6fb5", "#8fe3e3", "#f2e6ff"] }),
];

export const HANDMADE_ENTRIES: readonly CatalogueEntry[] = ROWS.map(({ id, name, description, mood }) => ({ id, name, description, mood }));

/** A typography zone for a registry name: Google fonts by name, the others by their stack. */
function zoneFor([name, weight]: [string, number], kind: FontKind): Partial<TypographyZone> {
  const google = googleNameOf(name);
  return google ? { googleFont: google, fontWeight: weight } : { fontFamily: stackFor(name, kind), fontWeight: weight };
}

function buildPreset(r: Row): PresetTheme {
  const light = r.light === true;
  const [background, backgroundSecondary, border, textMain, textDim, accent, accentHover] = r.shell;
  const app = recipeChrome({ background, backgroundSecondary, border, textMain, textDim, accent, accentHover }, light, r.tabRadius);
  const [ui, display, mono] = r.fonts;
  const typography = {
    shell: zoneFor(ui, "ui"), settings: zoneFor(ui, "ui"), assistant: zoneFor(ui, "ui"),
    tabs: zoneFor(display, "display"), presetDock: zoneFor(display, "display"), statusBar: zoneFor(display, "display"),
    terminal: zoneFor(mono, "mono"),
  };
  const [termBackground, foreground, cursor, selectionBackground] = r.terminal;
  const gradient = r.gradient ?? "on";
  const ansi = r.ansi && (Object.fromEntries(ANSI_BASE_NAMES.map((key, index) => [key, r.ansi![index]])) as AnsiBase);
  return {
    app,
    typography,
    terminal: {
      background: termBackground, foreground, cursor, cursorAccent: termBackground, selectionBackground,
      useGradient: gradient !== "off",
      gradientAnimation: gradient === "animated",
      ...(ansi ? { ansiColors: ansiWithBrights(ansi, light) } : {}),
    },
    ...(r.effects ? { effects: { ...r.effects } } : {}),
  };
}

export const HANDMADE_PRESETS: ReadonlyMap<string, PresetTheme> = new Map(ROWS.map((r) => [r.id, buildPreset(r)]));
