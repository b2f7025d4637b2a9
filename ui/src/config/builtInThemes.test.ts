import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { buildThemeFiles, MIN_TEXT_CONTRAST, serializeThemeDocument, terminalContrasts, THEMES_DIR } from "../../scripts/generate-themes.mjs";
import { createDefaultConfig } from "./schema";
import { BUILT_IN_THEME_IDS, BUILT_IN_THEMES, builtInThemeById, builtInThemesFrom } from "./builtInThemes";
import { PACKED_THEME_IDS } from "./builtInThemeIds";
import { applyDefaultTheme, defaultThemeFile } from "./defaultTheme";
import { isThemeFile } from "./themeFile";

const EXPECTED_IDS = `80s-v3, 80s_atari_crt-v2, 80s_atari_crt, april-arctic-orchid, april-aurora-forge,
april-brass-cosmos, april-cherry-terminal, april-cobalt-sunrise, april-cyber-glitch, april-deep-ocean,
april-ember-dusk, april-jade-nocturne, april-lagoon-signal, april-moon-violet, april-moss-radio,
april-neon-abyss, april-sepia-circuit, april-solar-flare, april-synth-wave, basic1, basic2, bbblue,
blue_shades, brown-default-5, brown-grains, bubble-gum, candy-shock, ch3-static, christmas-candlelit-noel,
christmas-gilded-cathedral, chromatic-scanlines, clear-text-z, corner-fire-icy-opposite, crazy-red-2,
default2, default3, default4, diabetescandy, electric-bloom, fall-autumn-rain, fall_weather_hoodies,
feelin-cool-asf, giallo-neon-lite-background-blues, giallo-neon-nightmare-2, giallo_neon_nightmare,
glacier-void, glowrave, grindhouse_vhs, half-rainbow-channel-03, halloween-candy-cemetery,
halloween-cursed-candy, halloween-jack-o-lantern, halloween-neon-ritual, halloween-void-candles,
icanhazcoolterminalz, ice_cream_truck_1, idk, idle_tv_static_1, lots_of_green, many_greens,
milder-background, neon-inverse, neon-resonance, neon_monster_mash, neonhaze, noto_100_thin_text,
oil-slick-spectrum, pihkal-mal, pink-green-pastels-magenta-presets, prismatic-stage, psychological_tension,
pumpkin-inferno, pur, purple-halloween-thriller, purplefade1, purples-white-text, purps-nostatic,
rainbow-gradients-prism-night, rainbow-pool-summer, rainy-autumn-day-needs-adjusting-light-mode-meh,
rainy-autumn-day, relaxed-darkgreenblue, slicks_mc_slickersons_49,
slightly-adjusted-from-the-bored-color-scheme, swap-meet, techpulse, test1, test_aihelp_1,
tool-undertow-ribcage, toxic_slime_lab, vampires_court, void-prism, witchbrew-ember, witching-hour`
  .split(",")
  .map((id) => id.trim());

type Json = Record<string, unknown>;

function keyPaths(value: unknown, prefix = ""): string[] {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return [prefix];
  return Object.entries(value as Json).flatMap(([key, inner]) => keyPaths(inner, `${prefix}.${key}`));
}

const diskFiles = readdirSync(THEMES_DIR)
  .filter((name) => name.endsWith(".json"))
  .map((name) => ({ name, text: readFileSync(join(THEMES_DIR, name), "utf8") }));

describe("packed theme files", () => {
  it("are the 94 ids, each in a file named after it", () => {
    expect(EXPECTED_IDS).toHaveLength(94);
    expect(diskFiles.map((file) => file.name.replace(/\.json$/, "")).sort()).toEqual([...EXPECTED_IDS].sort());
    for (const { name, text } of diskFiles) {
      const document = JSON.parse(text);
      expect(isThemeFile(document), name).toBe(true);
      expect(`${document.metadata.id}.json`).toBe(name);
    }
    // Seeding trusts the metadata-only id list to say whether the folder lacks a built-in.
    expect([...PACKED_THEME_IDS].sort()).toEqual([...BUILT_IN_THEME_IDS].sort());
  });

  it("are what the generator makes from its palette table", () => {
    const generated = new Map(buildThemeFiles(createDefaultConfig("windows")).map(([name, document]) => [name, serializeThemeDocument(document)]));
    for (const { name, text } of diskFiles) expect(text, `${name} differs: run npm run generate:themes`).toBe(generated.get(name));
  });

  it("hold complete theme and effects records", () => {
    const { mode, app, terminal, typography } = createDefaultConfig().theme;
    const themeKeys = keyPaths({ mode, app, terminal, typography });
    const effectKeys = keyPaths(createDefaultConfig().effects);
    for (const { name, text } of diskFiles) {
      const document = JSON.parse(text);
      expect(keyPaths(document.theme), name).toEqual(themeKeys);
      expect(keyPaths(document.effects), name).toEqual(effectKeys);
    }
  });

  it("keep terminal text readable against every background colour", () => {
    for (const { name, text } of diskFiles) {
      const worst = Math.min(...terminalContrasts(JSON.parse(text)));
      expect(worst, name).toBeGreaterThanOrEqual(MIN_TEXT_CONTRAST);
    }
  });
});

describe("built-in list", () => {
  it("puts basic2 first and the rest by name", () => {
    expect(BUILT_IN_THEMES).toHaveLength(94);
    expect(BUILT_IN_THEMES[0].metadata.id).toBe("basic2");
    const rest = BUILT_IN_THEMES.slice(1).map((theme) => theme.metadata.name);
    expect(rest).toEqual([...rest].sort((a, b) => a.localeCompare(b)));
    expect(BUILT_IN_THEME_IDS.has("witching-hour")).toBe(true);
  });

  it("drops files without an id or a name", () => {
    const good = { version: 1, metadata: { id: "a", name: "A" }, theme: {}, effects: {} };
    const nameless = { version: 1, metadata: { id: "b" }, theme: {}, effects: {} };
    expect(builtInThemesFrom([good, nameless, null]).map((theme) => theme.metadata.id)).toEqual(["a"]);
  });

  it("finds a theme by id, and nothing for an unknown id", () => {
    expect(builtInThemeById("pur")?.metadata.name).toBe("Pur");
    expect(builtInThemeById("no-such-theme")).toBeNull();
  });
});

describe("the default theme", () => {
  it("is basic2 with its fixed values", () => {
    const basic2 = defaultThemeFile()!;
    const { app, terminal, typography, mode } = basic2.theme;
    expect(mode).toBe("system");
    expect(app.shell).toMatchObject({
      background: "#050508",
      backgroundSecondary: "#0a0a10",
      border: "#211a36",
      textMain: "#e0e0f0",
      textDim: "#f9f9fb",
      accent: "#ff2a6d",
      accentHover: "#ff5c8d",
    });
    expect(app.tabs).toMatchObject({ height: 35, radius: 6, activeBorder: "#05d9e8" });
    expect(app.statusBar.height).toBe(25);
    expect(app.layout.panelDensity).toBe("compact");
    expect(terminal).toMatchObject({
      fontSize: 13,
      fontWeight: 300,
      fontWeightBold: 700,
      background: "#100f15",
      foreground: "#d0d0d4",
      cursor: "#b0b0b4",
      selectionBackground: "#3a3a3c",
      useGradient: true,
      gradientAnimation: false,
      gradientType: "linear",
      gradientAngle: 133,
      gradientColors: ["#000000", "#000000", "#220c0c"],
    });
    expect(terminal.fontFamily.startsWith("'Recursive Mono Lnr St Bundled'")).toBe(true);
    expect(terminal.ansiColors).toEqual(createDefaultConfig().theme.terminal.ansiColors);
    expect(typography.shell.googleFont).toBe("Noto Sans");
    expect(typography.assistant.fontFamily.startsWith("'Go Noto Current Bundled'")).toBe(true);
    expect(typography.statusBar).toMatchObject({ fontWeight: 500 });
    expect(typography.statusBar.fontFamily.startsWith("'Daddy Time Mono Bundled'")).toBe(true);
    expect(basic2.effects).toMatchObject({
      simpleNoiseAmount: 5,
      simpleNoiseResolution: 38,
      simpleNoiseFps: 120,
      simpleNoiseMinBrightness: 0,
      simpleNoiseMaxBrightness: 100,
      simpleNoiseIdleAmount: 33,
      simpleNoiseIdleDelaySeconds: 142,
      shaderLabPreset: "thin-text",
    });
  });

  it("is applied to a configuration as the active custom theme", () => {
    const before = createDefaultConfig();
    before.theme.presetState.activeAppPresetId = "kept";
    before.theme.presetState.activeBundlePresetId = "v5-golden-hour";
    const config = applyDefaultTheme(before);
    const basic2 = defaultThemeFile()!;
    expect(config.theme.app).toEqual(basic2.theme.app);
    expect(config.theme.terminal).toEqual(basic2.theme.terminal);
    expect(config.effects).toEqual(basic2.effects);
    expect(config.theme.presetState).toEqual({
      activeAppPresetId: "kept",
      activeTerminalPresetId: null,
      activeBundlePresetId: null,
      activeCustomThemeId: "basic2",
      lastAppliedTarget: "custom",
      lastAppliedSections: ["app", "terminal", "fonts", "gradient", "effects"],
    });
    expect(config.window).toEqual(before.window);
  });

  it("leaves the configuration unchanged when basic2 is missing", () => {
    const config = createDefaultConfig();
    expect(applyDefaultTheme(config, null)).toBe(config);
  });
});
