// Theme files come from anywhere: whatever one holds, nothing that reaches a style sheet can fetch,
// run or break out of its declaration.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { mergeConfigValues } from "../../config/normalize";
import { createDefaultConfig, type AppConfig } from "../../config/schema";
import { isThemeFile, normalizeThemeFile, parseThemeFile } from "../../config/themeFile";
import { hostileJson, hostileText, shapedLike } from "../../lib/hostileValues.testing";
import { styleFault, styleFaults as faults } from "./styleFaults.testing";

const RUNS = 300;

const defaults = createDefaultConfig();
const themeFile = fc.record({
  version: fc.constant(1),
  metadata: fc.record({ id: fc.constant("t"), name: fc.constant("T"), description: hostileText }),
  theme: shapedLike({ mode: defaults.theme.mode, app: defaults.theme.app, terminal: defaults.theme.terminal, typography: defaults.theme.typography }),
  effects: shapedLike(defaults.effects),
});

function imported(file: unknown): AppConfig | null {
  const parsed = parseThemeFile(JSON.stringify(file));
  if (!parsed) return null;
  return mergeConfigValues(createDefaultConfig(), { theme: parsed.theme, effects: parsed.effects });
}

describe("theme import", () => {
  it("the check itself", () => {
    expect(["url(x)", "u\\72l(x)", "a;b", "}", "'a", "\"a'", "EXPRESSION(1)", "#fff", "'Fira Code', monospace", "rgb(1 2 3 / 50%)"].map(styleFault)).toEqual([
      "url(",
      "a semicolon, brace or backslash",
      "a semicolon, brace or backslash",
      "a semicolon, brace or backslash",
      "an unbalanced quote",
      "an unbalanced quote",
      "expression",
      null,
      null,
      null,
    ]);
  });

  it("whatever a theme file holds, every value that reaches a style is inert", () => {
    fc.assert(
      fc.property(themeFile, (file) => {
        const config = imported(file);
        if (config === null) return;
        expect(faults(config)).toEqual([]);
      }),
      { numRuns: RUNS },
    );
  });

  it("a file that passes the check normalises to itself", () => {
    fc.assert(
      fc.property(themeFile, (file) => {
        const parsed = parseThemeFile(JSON.stringify(file));
        if (!parsed) return;
        expect(isThemeFile(parsed)).toBe(true);
        expect(normalizeThemeFile(parsed)).toEqual(parsed);
      }),
      { numRuns: RUNS },
    );
  });

  it("any JSON text is a theme file or null, never an exception", () => {
    fc.assert(
      fc.property(fc.oneof(hostileJson, themeFile), (value) => {
        const parsed = parseThemeFile(JSON.stringify(value) ?? "");
        expect(parsed === null || isThemeFile(parsed)).toBe(true);
      }),
      { numRuns: RUNS },
    );
  });
});
