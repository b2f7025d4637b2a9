// The fonts the interface offers: the packed families (built from the font files packed with the
// interface), the named Google and system fonts, the default stacks per kind, and the lookups the
// sanitiser, the theme presets and the settings window share.
import packedUnicodeRanges from "../../assets/fonts/unicode-ranges.json";

export type FontKind = "ui" | "display" | "mono" | "serif" | "novelty";
export type FontSource = "google" | "local";

export interface PackedFace {
  weight: number;
  style: "normal" | "italic";
  fileName: string;
  url: string;
  /** The characters this file holds, when a large font is packed in pieces (a CSS unicode-range). */
  unicodeRange?: string;
}

export interface PackedFamily {
  displayName: string;
  family: string;
  kind: FontKind;
  faces: PackedFace[];
}

export interface FontOption {
  name: string;
  /** The CSS stack to use. */
  family: string;
  source: FontSource;
  kind: FontKind;
  weights?: number[];
  fileNames?: string[];
  bundled?: true;
}

export const ALL_FONT_WEIGHTS = [100, 200, 300, 400, 500, 600, 700, 800, 900] as const;
export const DEFAULT_FONT_WEIGHT = 400;
export const PACKED_FAMILY_SUFFIX = " Bundled";

const UI_FALLBACKS = "'Segoe UI Variable Text', 'Segoe UI', system-ui, -apple-system, BlinkMacSystemFont, 'Helvetica Neue', Arial, sans-serif";
export const DEFAULT_FONT_STACKS = {
  ui: `'Go Noto Current Bundled', ${UI_FALLBACKS}`,
  display:
    "'Recursive Sans Csl St Bundled', 'Go Noto Current Bundled', 'Segoe UI Variable Display', 'Segoe UI', system-ui, -apple-system, BlinkMacSystemFont, 'Helvetica Neue', Arial, sans-serif",
  mono: "'Recursive Mono Csl St Bundled', 'JetBrains Mono Bundled', 'JetBrains Mono', 'Cascadia Mono', 'Cascadia Code', 'SFMono-Regular', 'Menlo', 'Consolas', 'Liberation Mono', 'DejaVu Sans Mono', 'Courier New', monospace",
} as const;

/** The default stack of a kind: serif and novelty fonts fall back like interface text. */
export function defaultStackFor(kind: FontKind): string {
  return kind === "mono" ? DEFAULT_FONT_STACKS.mono : kind === "display" ? DEFAULT_FONT_STACKS.display : DEFAULT_FONT_STACKS.ui;
}

// ---------------------------------------------------------------------------------------------
// Packed families from file names.

const FONT_FILE = /\.(ttf|otf|woff2?)$/i;
const LICENCE_PREFIX = "license_";

// The first rule that matches the face part of a file name gives its weight.
const FACE_WEIGHT_RULES: ReadonlyArray<[RegExp, number]> = [
  [/black|heavy/i, 900],
  [/extra-?bold|ultra-?bold/i, 800],
  [/semi-?bold|demi-?bold/i, 600],
  [/bold/i, 700],
  [/medium/i, 500],
  [/regular|normal|book|roman/i, 400],
  [/extra-?light|ultra-?light/i, 200],
  [/light/i, 300],
  [/thin|hairline/i, 100],
];

function faceWeight(face: string): number {
  return FACE_WEIGHT_RULES.find(([pattern]) => pattern.test(face))?.[1] ?? DEFAULT_FONT_WEIGHT;
}

/** "GoNotoCurrent" → "Go Noto Current", "iAWriterMonoS" → "i A Writer Mono S". */
export function packedDisplayName(base: string): string {
  return base
    .replace(/^iA/, "iA ")
    .replace(/([a-z0-9])([A-Z])/g, "$1 $2")
    .replace(/([A-Z]+)([A-Z][a-z])/g, "$1 $2")
    .replace(/\s+/g, " ")
    .trim();
}

function packedKind(displayName: string): FontKind {
  const lower = displayName.toLowerCase();
  if (lower.includes("emoji")) return "novelty";
  if (["mono", "code", "nerd", "terminal", "console"].some((word) => lower.includes(word))) return "mono";
  return "ui";
}

/**
 * Groups the packed font files into families; licence files and other files are skipped. A file
 * with a unicode range is one piece of a face: the pieces of a weight and style are all kept.
 */
export function buildPackedFamilies(
  files: ReadonlyArray<{ fileName: string; url: string }>,
  unicodeRanges: Readonly<Record<string, string>> = {},
): PackedFamily[] {
  const families = new Map<string, PackedFamily>();
  for (const { fileName, url } of files) {
    if (fileName.toLowerCase().startsWith(LICENCE_PREFIX) || !FONT_FILE.test(fileName)) continue;
    const stem = fileName.replace(FONT_FILE, "");
    const dash = stem.indexOf("-");
    const displayName = packedDisplayName(dash < 0 ? stem : stem.slice(0, dash));
    const face = dash < 0 ? "" : stem.slice(dash + 1);
    const weight = faceWeight(face);
    const style = /italic|oblique/i.test(face) ? "italic" : "normal";
    let family = families.get(displayName);
    if (!family) {
      family = { displayName, family: displayName + PACKED_FAMILY_SUFFIX, kind: packedKind(displayName), faces: [] };
      families.set(displayName, family);
    }
    const unicodeRange = unicodeRanges[fileName];
    if (family.faces.some((known) => known.weight === weight && known.style === style && (!unicodeRange || known.unicodeRange === undefined))) continue;
    family.faces.push(unicodeRange ? { weight, style, fileName, url, unicodeRange } : { weight, style, fileName, url });
  }
  const result = [...families.values()];
  for (const family of result) family.faces.sort((a, b) => a.weight - b.weight);
  return result.sort((a, b) => a.displayName.localeCompare(b.displayName));
}

// The packed font files, as the build gives their addresses; a font cut into pieces by script
// (ui/scripts/split-font.py) lists each piece's characters in unicode-ranges.json.
const packedFiles = import.meta.glob("../../assets/fonts/*.{ttf,otf,woff,woff2}", {
  eager: true,
  query: "?url",
  import: "default",
}) as Record<string, string>;

export const PACKED_FAMILIES: readonly PackedFamily[] = buildPackedFamilies(
  Object.entries(packedFiles).map(([path, url]) => ({ fileName: path.slice(path.lastIndexOf("/") + 1), url })),
  packedUnicodeRanges,
);

// ---------------------------------------------------------------------------------------------
// Named fonts.

const NAMED_FALLBACKS: Record<FontKind, string> = {
  ui: "'Segoe UI', Tahoma, Geneva, Verdana, sans-serif",
  display: "'Segoe UI', Tahoma, Geneva, Verdana, sans-serif",
  mono: "'Cascadia Code', 'Consolas', 'Courier New', monospace",
  serif: "Georgia, serif",
  novelty: "fantasy",
};

// [name, kind]; the kind is "ui" unless given.
const NAMED_FONT_ROWS: ReadonlyArray<readonly [string, FontKind?]> = [
  ["Noto Sans"],
  ["Inter"],
  ["Manrope"],
  ["Be Vietnam Pro"],
  ["Wix Madefor"],
  ["Open Sans"],
  ["Lato"],
  ["Poppins"],
  ["Raleway"],
  ["Quicksand"],
  ["Space Grotesk", "display"],
  ["Forum", "serif"],
  ["Pangolin", "novelty"],
  ["Macondo Swash Caps", "novelty"],
  ["Macondo", "novelty"],
  ["Gidole", "display"],
  ["Jura", "display"],
  ["Handlee", "novelty"],
  ["Griffy", "novelty"],
  ["Almendra", "serif"],
  ["Snowburst One", "novelty"],
  ["Original Surfer", "novelty"],
  ["Comic Sans MS", "novelty"],
  ["Garamond", "serif"],
  ["Merriweather", "serif"],
  ["Orbitron", "display"],
  ["Press Start 2P", "novelty"],
  ["VT323", "mono"],
  ["Bebas Neue", "display"],
  ["Playfair Display", "serif"],
  ["Special Elite", "novelty"],
  ["Courier Prime", "mono"],
  ["Monoton", "novelty"],
  ["Creepster", "novelty"],
  ["Bangers", "novelty"],
  ["Rubik Glitch", "novelty"],
  ["Faster One", "novelty"],
  ["Permanent Marker", "novelty"],
  ["Cinzel", "serif"],
  ["Cormorant Garamond", "serif"],
  ["Lora", "serif"],
  ["Oswald", "display"],
  ["IBM Plex Sans"],
  ["JetBrains Mono", "mono"],
  ["Fira Code", "mono"],
  ["Source Code Pro", "mono"],
  ["Roboto Mono", "mono"],
  ["Ubuntu Mono", "mono"],
  ["IBM Plex Mono", "mono"],
  ["Space Mono", "mono"],
  ["Inconsolata", "mono"],
  ["Noto Sans Mono", "mono"],
  ["PT Mono", "mono"],
  ["Anonymous Pro", "mono"],
  ["Cousine", "mono"],
  ["Share Tech Mono", "mono"],
  ["Overpass Mono", "mono"],
  ["Red Hat Mono", "mono"],
  ["DM Mono", "mono"],
  ["Azeret Mono", "mono"],
  ["Martian Mono", "mono"],
  ["Geist Mono", "mono"],
];

// Fonts assumed installed on the system rather than served by Google, with the family their stack names.
const LOCAL_FONT_FAMILIES: Readonly<Record<string, string>> = {
  "Wix Madefor": "Wix Madefor Display",
  Gidole: "Gidole",
  "Comic Sans MS": "Comic Sans MS",
  Garamond: "Garamond",
};

function namedOption([name, kind = "ui"]: readonly [string, FontKind?]): FontOption {
  const local = LOCAL_FONT_FAMILIES[name];
  return { name, family: `'${local ?? name}', ${NAMED_FALLBACKS[kind]}`, source: local ? "local" : "google", kind };
}

/** The stack of a packed family for its kind. */
function packedStack(family: PackedFamily): string {
  const tail = family.kind === "mono" ? DEFAULT_FONT_STACKS.mono : family.kind === "serif" ? "Georgia, serif" : DEFAULT_FONT_STACKS.ui;
  return `'${family.family}', ${tail}`;
}

function packedOption(family: PackedFamily): FontOption {
  return {
    name: family.family,
    family: packedStack(family),
    source: "local",
    kind: family.kind,
    weights: [...new Set(family.faces.map((face) => face.weight))],
    fileNames: family.faces.map((face) => face.fileName),
    bundled: true,
  };
}

export function buildFontRegistry(families: readonly PackedFamily[]): FontOption[] {
  return [...NAMED_FONT_ROWS.map(namedOption), ...families.map(packedOption)];
}

/** The 62 named fonts, then the packed families. */
export const FONT_REGISTRY: readonly FontOption[] = buildFontRegistry(PACKED_FAMILIES);
const BY_NAME = new Map(FONT_REGISTRY.map((option) => [option.name, option]));
const PACKED_BY_FAMILY = new Map(PACKED_FAMILIES.map((family) => [family.family, family]));

export function fontByName(name: string): FontOption | null {
  return BY_NAME.get(name) ?? null;
}

export function packedFamilyByName(name: string): PackedFamily | null {
  return PACKED_BY_FAMILY.get(name) ?? null;
}

/** The entry's stack, else the kind's default stack. */
export function stackFor(name: string, kind: FontKind): string {
  return fontByName(name)?.family ?? defaultStackFor(kind);
}

export function googleNameOf(name: string): string {
  return fontByName(name)?.source === "google" ? name : "";
}

export function weightsOf(name: string): number[] {
  return [...(fontByName(name)?.weights ?? [])];
}

export function fileNamesOf(name: string): string[] {
  return [...(fontByName(name)?.fileNames ?? [])];
}

export function isPacked(name: string): boolean {
  return fontByName(name)?.bundled === true;
}

/** The first family of a stack, without quotes or surrounding blanks. */
export function firstFamilyOf(stack: string): string {
  return (stack.split(",")[0] ?? "")
    .trim()
    .replace(/^['"]|['"]$/g, "")
    .trim();
}

/**
 * The registry name a font record stands for: its Google font, else the stack's first family
 * when that is a registry name, else the first entry whose stack is this stack or whose name
 * occurs in it; empty when none.
 */
export function resolveFontName(googleFont: string, stack: string): string {
  if (googleFont.trim() !== "") return googleFont.trim();
  const first = firstFamilyOf(stack);
  if (fontByName(first)) return first;
  const found = FONT_REGISTRY.find((option) => option.family === stack || stack.includes(option.name));
  return found?.name ?? "";
}

// The packed font that replaces any other, per kind: the first of these that is packed.
const PREFERRED_PACKED: Record<"ui" | "display" | "mono", readonly string[]> = {
  ui: ["Go Noto Current", "Roboto", "Recursive Sans Csl St", "Recursive Sans Lnr St", "cnr"],
  display: ["Recursive Sans Csl St", "Recursive Sans Lnr St", "Serious Shanns", "Roboto", "cnr"],
  mono: [
    "Daddy Time Mono",
    "Recursive Mono Csl St",
    "Recursive Mono Lnr St",
    "Monoisome",
    "Commit Mono",
    "JetBrains Mono",
    "iA Writer Mono S",
    "saxmono",
    "monof55",
    "monof56",
    "Fira Code",
  ],
};

export function preferredPackedFont(kind: FontKind): string | null {
  const list = kind === "mono" ? PREFERRED_PACKED.mono : kind === "display" ? PREFERRED_PACKED.display : PREFERRED_PACKED.ui;
  return list.map((name) => name + PACKED_FAMILY_SUFFIX).find(isPacked) ?? null;
}

/** Random choices: the packed mono families for the terminal, the packed ui ones for the rest. */
export function randomPool(kind: FontKind): FontOption[] {
  const wanted = kind === "mono" ? "mono" : "ui";
  return FONT_REGISTRY.filter((option) => option.bundled && option.kind === wanted);
}
