// Converts the Gogh colour-scheme collection (themes.json and its LICENSE) into the data file the
// preset library reads: one compact row per scheme, in the collection's order, with the MIT
// notice kept in the file and beside it.
//
//   node scripts/convert-gogh.mjs <folder with themes.json and LICENSE>   (from ui/)
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..");
const OUT_DIR = join(uiDir, "src", "features", "themes", "presets");
const OUT_FILE = join(OUT_DIR, "gogh-themes.json");
const OUT_LICENSE = join(OUT_DIR, "gogh-themes.LICENSE");

// "Terminal Basic" has the same sixteen colours, background and foreground as "Homebrew Light"
// (only its cursor differs), so the catalogue would list one look twice.
export const LEFT_OUT = new Set(["Terminal Basic"]);
const VARIANTS = new Set(["dark", "light", "light-ish"]);
const HEX = /^#[0-9a-fA-F]{6}$/;

function color(scheme, key) {
  const value = scheme[key];
  if (typeof value !== "string" || !HEX.test(value)) throw new Error(`${scheme.name}: ${key} is not a colour: ${value}`);
  return value.toLowerCase();
}

export function convert(schemes) {
  const rows = [];
  for (const scheme of schemes) {
    if (LEFT_OUT.has(scheme.name)) continue;
    if (typeof scheme.name !== "string" || scheme.name.trim() === "") throw new Error("a scheme without a name");
    const variant = VARIANTS.has(scheme.variant) ? scheme.variant : "dark";
    const ansi = Array.from({ length: 16 }, (_, index) => color(scheme, `color_${String(index + 1).padStart(2, "0")}`));
    const background = color(scheme, "background");
    const foreground = color(scheme, "foreground");
    const cursor = HEX.test(scheme.cursor ?? "") ? scheme.cursor.toLowerCase() : "";
    rows.push([scheme.name.trim(), typeof scheme.author === "string" ? scheme.author.trim() : "", variant, background, foreground, cursor, ...ansi]);
  }
  return rows;
}

function main() {
  const source = process.argv[2];
  if (!source) {
    console.error("usage: node scripts/convert-gogh.mjs <folder with themes.json and LICENSE>");
    process.exit(2);
  }
  const license = readFileSync(join(source, "LICENSE"), "utf8");
  const rows = convert(JSON.parse(readFileSync(join(source, "themes.json"), "utf8")));
  const document = {
    notice: `Colour schemes of the Gogh collection (https://github.com/Gogh-Co/Gogh), under this licence:\n\n${license}`,
    fields: ["name", "author", "variant", "background", "foreground", "cursor", "ansi x16"],
    schemes: rows,
  };
  writeFileSync(OUT_FILE, `${JSON.stringify(document)}\n`);
  writeFileSync(OUT_LICENSE, license);
  console.log(`wrote ${rows.length} schemes to ${OUT_FILE}`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
