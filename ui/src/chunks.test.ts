// Which code each window's page loads with its root: the modules a root reaches through static
// imports end up in the chunks the page loads before it draws. A static import of a part that is
// meant to load on first use (or of another window's root) would silently bring it back.
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const SRC = dirname(fileURLToPath(import.meta.url));
// `import … from "x"` and `export … from "x"`, not `import type` and not `import("x")`.
const STATIC_IMPORT = /^(?:import|export)\s+(?!type\s)(?:[^"';]*?\sfrom\s+)?["']([^"']+)["']/gm;

function resolveModule(from: string, specifier: string): string | null {
  if (!specifier.startsWith(".")) return `package:${specifier}`;
  const base = resolve(dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts")]) if (existsSync(candidate) && /\.tsx?$/.test(candidate)) return candidate;
  return null;
}

/** Every module (source files relative to src/, packages as "package:name") a root reaches statically. */
function staticClosure(root: string): Set<string> {
  const seen = new Set<string>();
  const stack = [join(SRC, root)];
  while (stack.length > 0) {
    const file = stack.pop()!;
    const id = file.startsWith("package:") ? file : file.slice(SRC.length + 1);
    if (seen.has(id)) continue;
    seen.add(id);
    if (file.startsWith("package:")) continue;
    for (const [, specifier] of readFileSync(file, "utf8").matchAll(STATIC_IMPORT)) {
      const target = resolveModule(file, specifier);
      if (target) stack.push(target);
    }
  }
  return seen;
}

const reached = (closure: Set<string>, patterns: RegExp[]) => [...closure].filter((id) => patterns.some((pattern) => pattern.test(id))).sort();

describe("what each window loads with its root", () => {
  it("the main window loads no part that its first frame does not show", () => {
    const closure = staticClosure("App.tsx");
    expect(closure.has("features/terminal/TerminalPane.tsx")).toBe(true);
    expect(
      reached(closure, [
        /^features\/onboarding\/(BootSplash|GuidedTour|AboutDialog)\.tsx$/,
        /^features\/localization\/FirstRunLanguageDialog\.tsx$/,
        /^features\/feedback\/(FeedbackDialog|ContactPreferencesDialog)\.tsx$/,
        /^features\/display\/(DisplayTabPane|WebPageDialog)\.tsx$/,
        /^features\/effects\/(panePostprocess|postprocessRenderers|analogStatic|pureNoise)\.ts$/,
        /^features\/effects\/PostprocessDebugPanel\.tsx$/,
        /^features\/stallRecovery\/stallWatcher\.ts$/,
        /^features\/(settings|shaderDesigner|themeDesigner)\//,
        /^features\/assistant\/(AssistantPanel|SettingsDrawer)\.tsx$/,
        /^Detached/,
      ]),
    ).toEqual([]);
  });

  // The entry (main.tsx) is shared by every window.
  it.each(["main.tsx", "DetachedSettingsWindow.tsx", "DetachedAssistantWindow.tsx"])("%s loads none of the main window's code", (root) => {
    expect(
      reached(staticClosure(root), [
        /^App\.tsx$/,
        /^features\/(terminal\/TerminalPane|workspace\/|app\/preparedStart)/,
        /^stores\/tabStore\.ts$/,
        /^package:@xterm\//,
      ]),
    ).toEqual([]);
  });
});
