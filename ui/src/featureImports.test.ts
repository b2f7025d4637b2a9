// The feature table (featureImports.mjs): the lint makes its import zones from it, so it must be
// free of cycles, have a row for each folder of features/, and name only imports the code makes.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { FEATURE_IMPORTS, featureCycle } from "../featureImports.mjs";

const FEATURES = join(dirname(fileURLToPath(import.meta.url)), "features");
// Every module specifier of a file: `import … from`, `export … from`, `import "x"` and `import("x")`.
const SPECIFIER = /(?:\bfrom\s+|\bimport\s*\(\s*|^import\s+)["']([^"']+)["']/gm;
const isTestFile = (name: string) => /\.(test|testing)\.tsx?$/.test(name);

/** The features each feature's program files import (tests may import any layer). */
function importedFeatures(): Record<string, string[]> {
  const graph: Record<string, string[]> = {};
  for (const feature of readdirSync(FEATURES, { withFileTypes: true }).filter((entry) => entry.isDirectory())) {
    const found = new Set<string>();
    const folder = join(FEATURES, feature.name);
    for (const file of readdirSync(folder, { recursive: true, encoding: "utf8" })) {
      if (!/\.tsx?$/.test(file) || isTestFile(file)) continue;
      const path = join(folder, file);
      for (const [, specifier] of readFileSync(path, "utf8").matchAll(SPECIFIER)) {
        if (!specifier.startsWith(".")) continue;
        const target = relative(FEATURES, resolve(dirname(path), specifier));
        const other = target.split(sep)[0];
        if (!target.startsWith("..") && other !== feature.name) found.add(other);
      }
    }
    graph[feature.name] = [...found].sort();
  }
  return graph;
}

describe("the feature table", () => {
  it("finds a cycle wherever one is closed", () => {
    expect(featureCycle(FEATURE_IMPORTS)).toBeNull();
    const cases: Array<[Record<string, readonly string[]>, string[] | null]> = [
      [{ ...FEATURE_IMPORTS, themes: ["terminal"] }, ["terminal", "themes", "terminal"]],
      [{ ...FEATURE_IMPORTS, localization: ["windows"] }, ["localization", "windows", "localization"]],
      [{ ...FEATURE_IMPORTS, usage: ["app"] }, ["app", "usage", "app"]],
      [{ a: ["a"] }, ["a", "a"]],
      [{ a: ["b"], b: ["c"], c: [] }, null],
      [{ a: ["b", "c"], b: ["c"], c: [] }, null],
    ];
    for (const [table, cycle] of cases) expect(featureCycle(table)).toEqual(cycle);
  });

  it("is the graph of the code's own imports, with a row for each feature", () => {
    const table = Object.fromEntries(Object.entries(FEATURE_IMPORTS).map(([feature, allowed]) => [feature, [...allowed].sort()]));
    expect(table).toEqual(importedFeatures());
  });
});
