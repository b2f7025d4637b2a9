// The interface's lint: typescript-eslint's syntax rules, the rules of hooks, and the layer table
// of README.md and the feature table of featureImports.mjs as import zones, so a wrong import
// fails `npm run lint`.
// The linter lives in lint/ with its own TypeScript 5 (typescript-eslint parses with the compiler
// API, which TypeScript 7 does not ship); its packages are loaded from there.
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import { FEATURE_IMPORTS, featureCycle } from "./featureImports.mjs";

const lintPackages = createRequire(new URL("./lint/package.json", import.meta.url));
const load = async (name) => (await import(pathToFileURL(lintPackages.resolve(name)).href)).default;
const tseslint = await load("typescript-eslint");
const reactHooks = await load("eslint-plugin-react-hooks");
const importX = await load("eslint-plugin-import-x");

// The feature table is kept in featureImports.mjs; a table with a cycle is refused here too.
const cycle = featureCycle(FEATURE_IMPORTS);
if (cycle) throw new Error(`featureImports.mjs: the features import each other in a circle: ${cycle.join(" -> ")}`);

const ROOTS = ["./src/App.tsx", "./src/DetachedSettingsWindow.tsx", "./src/DetachedAssistantWindow.tsx"];
const START = ["./src/bootstrap.tsx", "./src/main.tsx"];
const ABOVE_STORES = ["./src/features", ...ROOTS, ...START];

// One zone per layer: `target` may not import anything in `from`.
const layerZones = [
  { target: "./src/lib", from: ["./src/host", "./src/config", "./src/stores", ...ABOVE_STORES], message: "lib/ is the lowest layer." },
  { target: "./src/host", from: ["./src/config", "./src/stores", ...ABOVE_STORES], message: "host/ imports only lib/." },
  { target: "./src/config", from: ["./src/host", "./src/stores", ...ABOVE_STORES], message: "config/ imports only lib/." },
  { target: "./src/stores", from: ABOVE_STORES, message: "stores/ imports lib/, host/ and config/ only." },
  { target: "./src/features", from: [...ROOTS, ...START], message: "features/ never import a window root." },
  ...Object.entries(FEATURE_IMPORTS).map(([feature, allowed]) => ({
    target: `./src/features/${feature}`,
    from: "./src/features",
    except: [`./${feature}`, ...allowed.map((other) => `./${other}`)],
    message: `features/${feature} may import only the features the layer table lists for it.`,
  })),
  ...ROOTS.map((root) => ({ target: root, from: [...ROOTS.filter((other) => other !== root), ...START], message: "A window root imports no other root, nor the start." })),
  { target: "./src/bootstrap.tsx", from: "./src/main.tsx", message: "main.tsx is the top." },
];

// Places where a hook rule's finding stands, each with its reason (ui/README.md lists them too). A
// fix of any of them changes when something is drawn or seen, which this lint must not do.
const HOOK_RULE_EXCEPTIONS = [
  {
    // The start-up chain made once in a ref; the guided tour opened from an effect.
    files: ["src/App.tsx"],
    rules: ["react-hooks/refs", "react-hooks/set-state-in-effect"],
  },
  {
    // Local state reset or reloaded when an outside value changes (a dialog opens, the key goes
    // blank, the vault locks, the profile or the provider changes); deriving it during render or
    // resetting by key would change the renders in between.
    files: [
      "src/DetachedAssistantWindow.tsx",
      "src/features/settings/ShaderLabCard.tsx",
      "src/features/feedback/ContactPreferencesDialog.tsx",
      "src/features/feedback/FeedbackDialog.tsx",
      "src/features/presets/PresetDock.tsx",
      "src/features/secretVault/QuickSecretsPanel.tsx",
      "src/features/settings/AssistantTab.tsx",
      "src/features/settings/ProfilesSection.tsx",
    ],
    rules: ["react-hooks/set-state-in-effect"],
  },
  {
    // The latest props kept in a ref written during render for long-lived callbacks, and an overlay
    // made during the first render so its canvases exist on the first paint.
    files: ["src/features/assistant/useModelDiscovery.ts", "src/features/onboarding/BootSplash.tsx", "src/features/terminal/TerminalPane.tsx"],
    rules: ["react-hooks/refs"],
  },
  {
    // The debug panel shows the time since the last capture as of its render.
    files: ["src/features/effects/PostprocessDebugPanel.tsx"],
    rules: ["react-hooks/purity"],
  },
];

// Tests may wire real pieces of any layer together; the zones hold for the program's own files.
const TEST_FILES = ["src/**/*.test.{ts,tsx}", "src/**/*.testing.{ts,tsx}", "src/testSetup.ts", "src/testTimerGuard.ts", "src/host/testHost.ts", "src/lib/testMount.tsx"];

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**", "lint/**", "scripts/**", "*.config.*"] },
  {
    files: ["src/**/*.{ts,tsx}"],
    extends: [tseslint.configs.recommended],
    plugins: { "react-hooks": reactHooks, "import-x": importX },
    settings: { "import-x/resolver": { node: { extensions: [".ts", ".tsx", ".js", ".json"] } } },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "import-x/no-restricted-paths": ["error", { zones: layerZones }],
      // A host command is called through its typed wrapper in host/, never by name from above it.
      "no-restricted-imports": [
        "error",
        { patterns: [{ group: ["**/host/bridge"], importNames: ["invoke"], message: "Call host commands through their wrappers in host/ (commands.ts)." }] },
      ],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  ...HOOK_RULE_EXCEPTIONS.map(({ files, rules }) => ({ files, rules: Object.fromEntries(rules.map((rule) => [rule, "off"])) })),
  { files: TEST_FILES, rules: { "import-x/no-restricted-paths": "off" } },
  { files: ["src/host/**"], rules: { "no-restricted-imports": "off" } },
);
