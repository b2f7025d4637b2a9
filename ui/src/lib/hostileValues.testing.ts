// Generators of outside input for property tests: texts built from the pieces that break style
// sheets, terminals and parsers, and JSON values shaped like a record with such texts at its leaves.
import fc from "fast-check";

/** Pieces that matter to CSS, terminals and JSON, joined with ordinary text. */
const PIECES = [
  "url(",
  "URL (",
  "expression(",
  "ExPrEsSiOn",
  "image-set(",
  "var(--x)",
  "env(x)",
  "attr(x)",
  ";",
  "}",
  "{",
  ":",
  "'",
  '"',
  "\\",
  "\\75rl(",
  "/*",
  "*/",
  "<",
  ">",
  "@import",
  "!important",
  "(",
  ")",
  ",",
  " ",
  "\n",
  "\r",
  "\x1b",
  "\x1b[201~",
  "\x1b[200~",
  "\x07",
  "\b",
  "\x00",
  "#fff",
  "#123456",
  "red",
  "rgb(1, 2, 3)",
  "rgba(0,0,0,0.5)",
  "hsl(1 2% 3%)",
  "color-mix(in srgb, red, blue)",
  "Arial",
  "'Fira Code'",
  '"JetBrains Mono"',
  "monospace",
  "12",
  "-3.5",
  "1e309",
  "NaN",
  "\ud83d\ude00",
  "\ud83d",
  "\ude00",
  "é",
  "\u202e",
];

export const hostileText: fc.Arbitrary<string> = fc.oneof(
  { weight: 3, arbitrary: fc.array(fc.oneof(fc.constantFrom(...PIECES), fc.string({ maxLength: 3 })), { maxLength: 8 }).map((parts) => parts.join("")) },
  { weight: 1, arbitrary: fc.string({ unit: "binary", maxLength: 24 }) },
);

/** Any JSON value, with hostile texts for strings and keys that shadow a record's own. */
export const hostileJson: fc.Arbitrary<unknown> = fc.letrec((tie) => ({
  value: fc.oneof(
    { depthSize: "small", withCrossShrink: true },
    hostileText,
    fc.double(),
    fc.integer(),
    fc.boolean(),
    fc.constant(null),
    fc.array(tie("value"), { maxLength: 4 }),
    fc.dictionary(fc.oneof(hostileText, fc.constantFrom("__proto__", "constructor", "prototype", "theme", "terminal")), tie("value"), { maxKeys: 4 }),
  ),
})).value;

/**
 * Records shaped like `model`: each key may be missing, keep a value of its model's shape, or hold
 * any hostile JSON value; the same one level down for nested records.
 */
export function shapedLike(model: unknown): fc.Arbitrary<unknown> {
  if (model !== null && typeof model === "object" && !Array.isArray(model)) {
    const keys = Object.fromEntries(Object.entries(model).map(([key, value]) => [key, shapedLike(value)]));
    return fc.oneof({ weight: 6, arbitrary: fc.record(keys, { requiredKeys: [] }) }, { weight: 1, arbitrary: hostileJson });
  }
  if (Array.isArray(model)) return fc.oneof(fc.array(hostileText, { maxLength: 5 }), hostileJson);
  return fc.oneof(hostileJson, fc.constant(model));
}
