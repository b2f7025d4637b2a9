// config.json is a file anyone can edit and other windows send theirs: whatever JSON object it
// holds, loading gives a configuration of the defaults' shape whose styles are inert, and loading
// that again keeps it.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { styleFaults } from "../features/themes/styleFaults.testing";
import { hostileJson, shapedLike } from "../lib/hostileValues.testing";
import { normalizeConfig, serializeConfig } from "./normalize";
import { isPlainObject } from "./plainObject";
import { createDefaultConfig } from "./schema";

const RUNS = 200;

/** Where `value` differs in kind from `model`: records, lists, numbers, booleans and texts. */
function shapeFaults(value: unknown, model: unknown, path = "config"): string[] {
  if (isPlainObject(model)) {
    if (!isPlainObject(value)) return [`${path} is no record`];
    return Object.keys(model).flatMap((key) => shapeFaults(value[key], model[key], `${path}.${key}`));
  }
  if (Array.isArray(model)) return Array.isArray(value) ? [] : [`${path} is no list`];
  if (model === null) return value === null || typeof value === "string" ? [] : [`${path} is ${JSON.stringify(value)}`];
  if (typeof model === "number") return typeof value === "number" && Number.isFinite(value) ? [] : [`${path} is ${JSON.stringify(value)}, no number`];
  return typeof value === typeof model ? [] : [`${path} is ${JSON.stringify(value)}, no ${typeof model}`];
}

const defaults = createDefaultConfig();
const stored = fc.oneof({ weight: 3, arbitrary: shapedLike(defaults) }, { weight: 1, arbitrary: hostileJson }).filter(isPlainObject);

describe("configuration normalisation", () => {
  it("any stored object loads, without throwing, to the defaults' shape, and loads again unchanged", () => {
    fc.assert(
      fc.property(stored, (value) => {
        // What reaches normalisation has been through JSON (the file or a window's message).
        const config = normalizeConfig(JSON.parse(JSON.stringify(value)));
        expect(shapeFaults(config, defaults)).toEqual([]);
        expect(styleFaults(config)).toEqual([]);
        const again = normalizeConfig(JSON.parse(serializeConfig(config)));
        expect(again).toEqual(config);
      }),
      { numRuns: RUNS },
    );
  });
});
