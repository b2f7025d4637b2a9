import { beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig, type AppConfig, type ThemeSection } from "../../config/schema";
import { createConfigStore, type ConfigStore } from "../../stores/configStore";
import { quietConfigHost } from "../../stores/configStore.testing";
import { applyThemeFile, applyThemeSections, shareZoneFontAcrossApp, splitTerminalKeys } from "./applyTheme";
import { appliedTargetFor, initialApplySections } from "../../config/applySections";
import { builtInThemeById } from "../../config/builtInThemes";
import { applyThemeFileWithStatus } from "./themeLibrary";

let store: ConfigStore;
let before: AppConfig;
beforeEach(() => {
  vi.useFakeTimers();
  store = createConfigStore(quietConfigHost());
  before = structuredClone(store.getState().config);
});

const pur = builtInThemeById("pur")!;

describe("applied target", () => {
  it.each([
    [["app"], "app"],
    [["effects"], "effects"],
    [["fonts"], "fonts"],
    [["terminal"], "terminal"],
    [["gradient"], "custom"],
    [["terminal", "app", "gradient", "fonts"], "both"],
    [["app", "terminal", "fonts", "gradient", "effects"], "custom"],
    [["app", "terminal"], "custom"],
  ] as Array<[ThemeSection[], string]>)("%j → %s", (sections, target) => {
    expect(appliedTargetFor(sections)).toBe(target);
  });

  it("starts the settings window with the last applied sections, or all of them", () => {
    expect(initialApplySections([])).toEqual(["app", "terminal", "fonts", "gradient", "effects"]);
    expect(initialApplySections(["fonts"])).toEqual(["fonts"]);
  });
});

describe("applying sections", () => {
  it("splits the terminal record into colour, gradient and font keys", () => {
    const { colors, gradient, fonts } = splitTerminalKeys({
      background: "#000",
      fontWeightBold: 700,
      gradientAngle: 10,
      useGradient: true,
      fontSize: 12,
      googleFont: "",
    });
    expect(colors).toEqual({ background: "#000", fontWeightBold: 700 });
    expect(gradient).toEqual({ gradientAngle: 10, useGradient: true });
    expect(fonts).toEqual({ fontSize: 12, googleFont: "" });
  });

  it("changes nothing, answers false and sends no event with no section ticked", () => {
    const track = vi.fn();
    expect(applyThemeFile(store, pur, [])).toBe(false);
    expect(applyThemeFileWithStatus(store, pur, [], track)).toBeNull();
    expect(store.getState().config).toEqual(before);
    expect(track).not.toHaveBeenCalled();
  });

  it("reports an applied theme file in the status line and as a usage event", () => {
    const track = vi.fn();
    expect(applyThemeFileWithStatus(store, pur, ["terminal"], track)).toBe('Applied "Pur".');
    expect(track).toHaveBeenCalledWith("theme_preset_applied", { surface: "settings-window", themeId: "pur" });
    expect(store.getState().config.theme.terminal.background).toBe(pur.theme.terminal.background);
  });

  it("with only fonts ticked changes the typography and the terminal's font keys and nothing else", () => {
    const sanitizeFonts = vi.fn((config: AppConfig) => config);
    expect(applyThemeFile(store, pur, ["fonts"], { sanitizeFonts })).toBe(true);
    const after = store.getState().config;
    expect(after.theme.typography.shell).toEqual(pur.theme.typography.shell);
    expect(after.theme.terminal.fontFamily).toBe(pur.theme.terminal.fontFamily);
    expect(after.theme.typography.terminal.fontFamily).toBe(pur.theme.terminal.fontFamily);
    expect(after.theme.terminal.background).toBe(before.theme.terminal.background);
    expect(after.theme.terminal.useGradient).toBe(before.theme.terminal.useGradient);
    expect(after.theme.app).toEqual(before.theme.app);
    expect(after.theme.mode).toBe(before.theme.mode);
    expect(after.effects).toEqual(before.effects);
    expect(after.theme.presetState).toMatchObject({ lastAppliedTarget: "fonts", lastAppliedSections: ["fonts"], activeCustomThemeId: "pur" });
    // Google fonts are off by default, so the typography went through the packed-font sanitiser.
    expect(sanitizeFonts).toHaveBeenCalled();
  });

  it("a theme file changes the mode with app ticked; a preset without mode never does", () => {
    applyThemeFile(store, { ...pur, theme: { ...pur.theme, mode: "light" } }, ["app"]);
    expect(store.getState().config.theme.mode).toBe("light");
    applyThemeSections(store, ["app"], { app: { shell: { accent: "#123456" } }, activeBundlePresetId: "v5-golden-hour", activeCustomThemeId: null });
    expect(store.getState().config.theme.mode).toBe("light");
    expect(store.getState().config.theme.app.shell.accent).toBe("#123456");
    expect(store.getState().config.theme.presetState).toMatchObject({ activeBundlePresetId: "v5-golden-hour", activeCustomThemeId: null });
  });

  it("with every section ticked applies the whole file and records custom", () => {
    applyThemeFile(store, pur, ["app", "terminal", "fonts", "gradient", "effects"]);
    const after = store.getState().config;
    expect(after.theme.terminal).toEqual(pur.theme.terminal);
    expect(after.theme.app).toEqual(pur.theme.app);
    expect(after.effects).toEqual(pur.effects);
    expect(after.theme.presetState.lastAppliedTarget).toBe("custom");
  });

  it("copies one zone's font across the interface zones, each keeping its size", () => {
    store.getState().updateTypography({ statusBar: { fontFamily: "'Roboto Bundled', sans-serif", fontWeight: 500, letterSpacing: 1 } });
    shareZoneFontAcrossApp(store, "statusBar");
    const typography = store.getState().config.theme.typography;
    const defaults = createDefaultConfig().theme.typography;
    for (const zone of ["shell", "tabs", "presetDock", "settings", "assistant", "statusBar"] as const) {
      expect(typography[zone]).toMatchObject({ fontFamily: "'Roboto Bundled', sans-serif", fontWeight: 500, letterSpacing: 1 });
      expect(typography[zone].fontSize).toBe(defaults[zone].fontSize);
    }
    expect(typography.terminal).toEqual(defaults.terminal);
  });
});
