import { beforeEach, describe, expect, it, vi } from "vitest";
import { contrastRatio, mix } from "../../../config/colors";
import { inertAgainst } from "../../../config/cssValues";
import { DEFAULT_FONT_STACKS } from "../../../config/fontRegistry";
import { createDefaultConfig } from "../../../config/schema";
import { isThemeFile, normalizeThemeFile } from "../../../config/themeFile";
import { createConfigStore, type ConfigStore } from "../../../stores/configStore";
import { quietConfigHost } from "../../../stores/configStore.testing";
import { applyBuiltInPreset } from ".";
import { GOGH_SCHEMES, goghAngle, goghId } from "./goghSchemes";
import { catalogueEntry, groupedCatalogue, groupOf, lookupPreset, matchesQuery, PRESET_CATALOGUE } from "./presetLibrary";

const HANDMADE_AND_V5 = PRESET_CATALOGUE.filter((entry) => !entry.id.startsWith("v4-"));

describe("the catalogue", () => {
  it("holds 428 unique entries: 51 core, 8 v2, 5 v3 and 364 Gogh imports, in that kind order", () => {
    expect(PRESET_CATALOGUE).toHaveLength(428);
    expect(new Set(PRESET_CATALOGUE.map((entry) => entry.id)).size).toBe(428);
    const counts = Object.fromEntries(groupedCatalogue().map(({ group, entries }) => [group.id, entries.length]));
    expect(counts).toEqual({ core: 51, v2: 8, v3: 5, v4: 364 });
    expect(PRESET_CATALOGUE.slice(0, 2).map((entry) => entry.id)).toEqual(["pure-black", "soft-black"]);
    expect(PRESET_CATALOGUE[40].id).toBe("v5-carbon-ember");
    expect(PRESET_CATALOGUE[64].id).toBe("v4-3024-day");
    expect(groupedCatalogue().map(({ group }) => [group.id, group.expandedAtFirst])).toEqual([
      ["core", true],
      ["v2", true],
      ["v3", true],
      ["v4", false],
    ]);
  });

  it.each([
    ["v4-dracula", "v4"],
    ["v3-deep-reef", "v3"],
    ["v2-cnr-paper", "v2"],
    ["v5-golden-hour", "core"],
    ["pure-black", "core"],
    ["v40-x", "core"],
  ])("%s belongs to %s", (id, group) => {
    expect(groupOf(id)).toBe(group);
  });

  it("finds what a query mentions in id, name, description, mood or author, and hides groups without a match", () => {
    const solar = groupedCatalogue("  SOLAR ");
    const found = solar.flatMap(({ entries }) => entries);
    expect(found.length).toBeGreaterThan(0);
    for (const entry of found) expect([entry.id, entry.name, entry.description, entry.mood, entry.author].join(" ").toLowerCase()).toContain("solar");
    expect(found).toHaveLength(PRESET_CATALOGUE.filter((entry) => matchesQuery(entry, "solar")).length);
    expect(solar.map(({ group }) => group.id)).toEqual(["v4"]);
    const authored = PRESET_CATALOGUE.find((entry) => entry.author)!;
    expect(matchesQuery(authored, authored.author!.toUpperCase())).toBe(true);
    expect(groupedCatalogue("no such preset anywhere")).toEqual([]);
  });
});

describe("Gogh schemes", () => {
  it("turn names into ids, credit authors and take the cursor, accent and gradient from the scheme", () => {
    expect(goghId("Catppuccin Frappé")).toBe("v4-catppuccin-frapp");
    expect(goghId("  (Base16) Tomorrow Night!  ")).toBe("v4-base16-tomorrow-night");
    const [first] = GOGH_SCHEMES;
    expect(first.entry).toEqual({ id: "v4-3024-day", name: "v4-3024 Day", description: "Gogh light import from 3024 Day", mood: "practical" });
    expect(first.palette).toMatchObject({ lightTheme: true, useGradient: true, gradientAngle: 100, accent: "#01a0e4", accentHover: "#807d7c" });
    const credited = GOGH_SCHEMES.find((scheme) => scheme.entry.author)!;
    expect(credited.entry.description).toMatch(/ by .+$/);
    expect(credited.entry.description.endsWith(` by ${credited.entry.author}`)).toBe(true);
    expect(GOGH_SCHEMES.some((scheme) => scheme.entry.name === "v4-Terminal Basic")).toBe(false);
    expect(GOGH_SCHEMES.map((scheme) => scheme.palette.useGradient).slice(0, 7)).toEqual([true, false, false, true, false, false, true]);
  });

  it.each([
    [7, 233],
    [8, 112],
    [0, 100],
  ])("the scheme at position %i gets the angle %i", (position, angle) => {
    expect(goghAngle(position)).toBe(angle);
    expect(lookupPreset(GOGH_SCHEMES[position].entry.id)!.terminal.gradientAngle).toBe(angle);
  });

  it("convert to a theme with the scheme's own colours and no fonts", () => {
    const scheme = GOGH_SCHEMES[7];
    const preset = lookupPreset(scheme.entry.id)!;
    const { background, foreground, ansiColors } = scheme.palette;
    expect(preset.terminal).toMatchObject({ background, foreground, ansiColors, gradientAnimation: false, cursorAccent: background });
    expect(preset.app.shell?.textDim).toBe(mix(foreground, background, 0.42));
    expect(preset.app.statusBar?.background).toBe(mix(background, scheme.palette.accent, 0.2));
    expect(preset.typography).toEqual({});
    expect(preset.terminal.fontFamily).toBeUndefined();
  });
});

describe("preset lookup", () => {
  it("gives every preset a theme that passes the theme-file check with nothing dropped", () => {
    const defaults = createDefaultConfig("unix");
    for (const entry of PRESET_CATALOGUE) {
      const preset = lookupPreset(entry.id)!;
      const theme = { app: preset.app, terminal: preset.terminal, typography: preset.typography };
      const file = { version: 1, metadata: { id: entry.id, name: entry.name }, theme, effects: preset.effects ?? {} };
      expect(isThemeFile(file), entry.id).toBe(true);
      expect(inertAgainst(theme, defaults.theme), entry.id).toEqual(theme);
      expect(inertAgainst(preset.effects ?? {}, defaults.effects), entry.id).toEqual(preset.effects ?? {});
      expect(normalizeThemeFile(file as never).theme.terminal.background).toBe(preset.terminal.background);
    }
  });

  it("keeps the terminal text of every hand-made and v5 preset readable against its background", () => {
    expect(HANDMADE_AND_V5).toHaveLength(64);
    for (const entry of HANDMADE_AND_V5) {
      const { terminal } = lookupPreset(entry.id)!;
      expect(contrastRatio(terminal.foreground!, terminal.background!), entry.id).toBeGreaterThanOrEqual(4.5);
    }
  });

  it("builds pure-black as described, with Google fonts by name and their stacks", () => {
    const preset = lookupPreset("pure-black")!;
    expect(preset.app.shell).toMatchObject({
      background: "#000000",
      backgroundSecondary: "#050505",
      border: "#1a1a1a",
      textMain: "#ffffff",
      textDim: "#9a9a9a",
      accent: "#ffffff",
    });
    expect(preset.app.tabs?.radius).toBe(2);
    expect(preset.typography.shell).toEqual({
      googleFont: "Noto Sans",
      fontWeight: 400,
      fontFamily: "'Noto Sans', 'Segoe UI', Tahoma, Geneva, Verdana, sans-serif",
    });
    expect(preset.typography.tabs?.fontWeight).toBe(500);
    expect(preset.terminal).toMatchObject({
      background: "#000000",
      foreground: "#ffffff",
      selectionBackground: "#404040",
      useGradient: false,
      googleFont: "JetBrains Mono",
    });
  });

  it("derives v5-carbon-ember from its recipe", () => {
    const preset = lookupPreset("v5-carbon-ember")!;
    const button = mix("#171311", "#0d0b0a", 0.46);
    expect(preset.app.presetDock).toMatchObject({ buttonBackground: button, buttonHover: mix(button, "#ff7b47", 0.24), widthAccent: "#ff7b47" });
    expect(preset.app.controls?.focusRing).toBe("rgba(255, 123, 71, 0.22)");
    expect(preset.typography.terminal).toEqual({ fontFamily: DEFAULT_FONT_STACKS.mono, fontWeight: 400, googleFont: "" });
    expect(preset.typography.shell?.fontFamily).toMatch(/^'Roboto Bundled', /);
    expect(preset.typography.tabs?.fontFamily).toMatch(/^'Commit Mono Bundled', /);
    expect(preset.terminal).toMatchObject({
      gradientType: "linear",
      gradientAngle: 136,
      gradientAnimation: false,
      selectionBackground: mix("#ff7b47", "#0d0b0a", 0.58),
    });
    expect(preset.terminal.gradientColors).toHaveLength(5);
    expect(preset.terminal.ansiColors).toMatchObject({
      red: "#e95c43",
      brightRed: mix("#e95c43", "#ffffff", 0.26),
      brightWhite: mix("#ece1d5", "#ffffff", 0.14),
    });
  });

  it("starts from a linear fallback gradient whose angle follows the catalogue position", () => {
    const entry = catalogueEntry("soft-black")!;
    expect(entry.mood).toBe("practical");
    const preset = lookupPreset("default-deck")!;
    expect(preset.terminal).toMatchObject({ useGradient: true, gradientType: "linear", gradientColors: [], gradientAngle: 110 + ((5 * 17) % 180) });
    expect(preset.terminal.gradientColorC).toBe(mix("#007acc", "#1e1e1e", 0.82));
    expect(lookupPreset("chaos-operator")!.terminal.gradientAnimation).toBe(true);
    expect(lookupPreset("no-such-preset")).toBeNull();
  });
});

describe("applying a built-in preset", () => {
  let store: ConfigStore;
  beforeEach(() => {
    vi.useFakeTimers();
    store = createConfigStore(quietConfigHost());
  });

  it("changes the chosen sections, never the mode, records the preset and reports it", () => {
    const track = vi.fn();
    store.getState().updateTheme({ mode: "light" });
    expect(applyBuiltInPreset(store, "v4-dracula", ["app", "terminal", "fonts", "gradient", "effects"], track)).toBe(true);
    const { theme } = store.getState().config;
    const preset = lookupPreset("v4-dracula")!;
    expect(theme.mode).toBe("light");
    expect(theme.terminal.background).toBe(preset.terminal.background);
    expect(theme.app.shell.accent).toBe(preset.app.shell!.accent);
    expect(theme.presetState).toMatchObject({ activeBundlePresetId: "v4-dracula", activeCustomThemeId: null, lastAppliedTarget: "custom" });
    expect(track).toHaveBeenCalledWith("theme_preset_applied", { surface: "settings-window", themeId: "v4-dracula" });
  });

  it("applies nothing for an unknown id or with no section ticked", () => {
    const before = structuredClone(store.getState().config);
    const track = vi.fn();
    expect(applyBuiltInPreset(store, "no-such-preset", ["app"], track)).toBe(false);
    expect(applyBuiltInPreset(store, "pure-black", [], track)).toBe(false);
    expect(store.getState().config).toEqual(before);
    expect(track).not.toHaveBeenCalled();
  });

  it("puts packed fonts in place of a preset's Google fonts while Google fonts are off", () => {
    applyBuiltInPreset(store, "pure-black", ["fonts"]);
    const { theme } = store.getState().config;
    expect(theme.typography.shell).toMatchObject({ googleFont: "", fontFamily: `'Go Noto Current Bundled', ${DEFAULT_FONT_STACKS.ui}` });
    expect(theme.terminal).toMatchObject({ googleFont: "", fontFamily: `'Daddy Time Mono Bundled', ${DEFAULT_FONT_STACKS.mono}` });
    expect(theme.presetState.lastAppliedTarget).toBe("fonts");
  });
});
