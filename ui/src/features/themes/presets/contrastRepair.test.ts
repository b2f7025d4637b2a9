import { describe, expect, it } from "vitest";
import { contrastRatio, mix } from "../../../config/colors";
import { createDefaultConfig } from "../../../config/schema";
import { isThemeFile } from "../../../config/themeFile";
import { candidateToThemeFile, enforceContrast, NOTES, repairCandidate, type ThemeRecipe } from "./contrastRepair";

const config = createDefaultConfig("unix");

function terminalRecipe(terminal: Record<string, unknown>, extra: ThemeRecipe = {}): ThemeRecipe {
  return { name: "Probe", theme: { terminal }, ...extra };
}

describe("enforcing contrast", () => {
  it.each([
    ["a readable colour stays", "#000000", "#ffffff", 7, "#ffffff", false, true],
    ["a three-digit colour is read, not replaced", "#000000", "#fff", 7, "#fff", false, true],
    ["an unreadable colour is replaced by white on black", "#000000", "rgb(0, 0, 0)", 1.5, "#ffffff", true, true],
    ["a dark colour on black moves towards white", "#000000", "#202020", 7, mix("#202020", "#ffffff", 10 / 18), true, true],
  ])("%s", (_case, background, color, minimum, expected, changed, reached) => {
    expect(enforceContrast(background, color, minimum)).toMatchObject({ color: expected, changed, reached });
  });

  it("keeps the best colour it tried when the minimum cannot be reached: the pure target, not a 0.95 mix", () => {
    const result = enforceContrast("#777777", "#777777", 7);
    expect(result).toMatchObject({ color: "#000000", changed: true, reached: false });
    expect(result.contrast).toBeGreaterThan(contrastRatio("#777777", mix("#777777", "#000000", 0.95)));
  });
});

describe("repairing a generated recipe", () => {
  it.each([
    ["a foreground equal to its background", { background: "#101010", foreground: "#101010" }, [NOTES.foreground]],
    ["a foreground that is no hexadecimal colour", { background: "#101010", foreground: "rgb(16, 16, 16)" }, [NOTES.foreground]],
    ["an invisible selection", { background: "#101010", foreground: "#f0f0f0", selectionBackground: "#101010" }, [NOTES.selection]],
    [
      "an ANSI colour lost in the background",
      { background: "#101010", foreground: "#f0f0f0", ansiColors: { red: "#101010", brightRed: "#121010" } },
      [NOTES.ansi("red"), NOTES.ansi("brightRed")],
    ],
  ])("notes %s once", (_case, terminal, notes) => {
    const candidate = repairCandidate(terminalRecipe(terminal), config);
    expect(candidate.repaired).toBe(true);
    for (const message of notes) expect(candidate.issues).toContain(message);
    expect(new Set(candidate.issues).size).toBe(candidate.issues.length);
    const foreground = candidate.metrics.find((metric) => metric.label === "Foreground contrast")!;
    expect(foreground).toMatchObject({ minimum: 7, met: true });
    expect(foreground.value).toBeGreaterThanOrEqual(7);
    expect(contrastRatio(candidate.config.theme.terminal.foreground, "#101010")).toBeGreaterThanOrEqual(7);
  });

  it("says so, and does not count it as repaired, when a minimum cannot be reached", () => {
    const candidate = repairCandidate(
      terminalRecipe({ background: "#777777", foreground: "#000000", cursor: "#000000", selectionBackground: "#000000", ansiColors: allAnsi("#000000") }),
      config,
    );
    expect(candidate.repaired).toBe(false);
    expect(candidate.issues).toEqual([NOTES.unreachable("Terminal foreground", 7)]);
    expect(candidate.metrics[0]).toMatchObject({ label: "Foreground contrast", minimum: 7, met: false });
    expect(candidate.config.theme.terminal.foreground).toBe("#000000");
  });

  it("separates panels that melt into the shell background", () => {
    const candidate = repairCandidate({ theme: { app: { shell: { background: "#202020", backgroundSecondary: "#202020", border: "#212121" } } } }, config);
    expect(candidate.issues).toEqual(expect.arrayContaining([NOTES.panel("backgroundSecondary"), NOTES.panel("border")]));
    expect(candidate.metrics[2]).toMatchObject({ label: "Shell panel separation", met: true });
    expect(candidate.metrics[2].value).toBeGreaterThanOrEqual(1.05);
  });

  it.each([
    ["the id from the recipe's id", { id: "Neon.Ops", name: "Other" }, "neon-ops", "Other", "AI-generated theme candidate"],
    ["the id from the name", { name: "  Neon Ops! ", description: "  dusk " }, "neon-ops", "Neon Ops!", "dusk"],
    ["a random id without either", { name: "!!!" }, "zeva-abcd1234", "!!!", "AI-generated theme candidate"],
    ["a name for an unnamed recipe", {}, "zeva-abcd1234", "Untitled zeva theme", "AI-generated theme candidate"],
  ])("names the candidate: %s", (_case, recipe, id, name, description) => {
    const candidate = repairCandidate(recipe, config, () => "abcd1234");
    expect([candidate.id, candidate.name, candidate.description, candidate.mood, candidate.repaired]).toEqual([id, name, description, "practical", false]);
    expect(candidate.issues).toEqual([]);
  });

  it("keeps the current look under the recipe, leaves out what does not fit, and makes a theme file", () => {
    const current = structuredClone(config);
    current.theme.app.shell.accent = "#123456";
    const candidate = repairCandidate(
      {
        name: "Dusk",
        mood: "stylized",
        theme: { terminal: { background: "#000000", foreground: "#ffffff", cursor: "url(x)" } },
        effects: { scanlinesEnabled: true },
      },
      current,
    );
    expect(candidate.config.theme.app.shell.accent).toBe("#123456");
    expect(candidate.config.theme.terminal.cursor).toBe(current.theme.terminal.cursor);
    expect(candidate.config.effects.scanlinesEnabled).toBe(true);
    expect(candidate.mood).toBe("stylized");
    const file = candidateToThemeFile(candidate, new Date("2026-01-02T03:04:05.678Z"));
    expect(isThemeFile(file)).toBe(true);
    expect(file.metadata).toEqual({
      id: "dusk",
      name: "Dusk",
      description: "AI-generated theme candidate",
      createdAt: "2026-01-02T03:04:05.678Z",
      updatedAt: "2026-01-02T03:04:05.678Z",
    });
    expect(file.theme.terminal.background).toBe("#000000");
    expect(file.effects.scanlinesEnabled).toBe(true);
  });
});

function allAnsi(color: string): Record<string, string> {
  const names = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"];
  return Object.fromEntries(
    names.flatMap((name) => [
      [name, color],
      [`bright${name[0].toUpperCase()}${name.slice(1)}`, color],
    ]),
  );
}
