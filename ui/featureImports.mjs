// Which other features each folder of src/features may import; everything else in features/ is out
// of reach. This is the one copy of the feature table: the lint makes its import zones from it
// (eslint.config.mjs), and src/featureImports.test.ts checks that it is acyclic and that each
// entry is an import the code makes.
export const FEATURE_IMPORTS = {
  actions: ["terminal"],
  app: ["actions", "display", "localization", "shortcuts", "terminal", "updates", "usage", "windows", "workspace"],
  assistant: ["localization", "windows"],
  automation: [],
  display: ["feedback", "localization", "windows"],
  effects: [],
  feedback: ["localization"],
  localization: [],
  onboarding: ["effects"],
  presets: ["localization", "secretVault"],
  secretVault: [],
  settings: ["assistant", "automation", "effects", "localization", "secretVault", "shaderDesigner", "shortcuts", "terminal", "themeDesigner", "themes"],
  shaderDesigner: ["assistant", "effects", "themeDesigner"],
  shortcuts: ["actions"],
  stallRecovery: ["assistant"],
  statusBar: ["automation", "feedback", "localization", "terminal", "windows"],
  terminal: ["effects", "themes"],
  themeDesigner: ["assistant", "themes"],
  themes: [],
  updates: [],
  usage: [],
  windows: ["localization"],
  workspace: ["display", "effects", "localization", "stallRecovery", "terminal", "windows"],
};

/**
 * A cycle of `table` as the features along it, the first one repeated at the end, or null when
 * there is none.
 * @param {Record<string, readonly string[]>} table
 * @returns {string[] | null}
 */
export function featureCycle(table) {
  /** @type {Map<string, "open" | "done">} */
  const state = new Map();
  /** @type {string[]} */
  const path = [];
  /** @param {string} feature @returns {string[] | null} */
  const visit = (feature) => {
    if (state.get(feature) === "done") return null;
    if (state.get(feature) === "open") return [...path.slice(path.indexOf(feature)), feature];
    state.set(feature, "open");
    path.push(feature);
    for (const next of table[feature] ?? []) {
      const cycle = visit(next);
      if (cycle) return cycle;
    }
    path.pop();
    state.set(feature, "done");
    return null;
  };
  for (const feature of Object.keys(table)) {
    const cycle = visit(feature);
    if (cycle) return cycle;
  }
  return null;
}
