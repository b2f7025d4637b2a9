import { describe, expect, it } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { backgroundKind, parseThemeRecipe, recipeToThemePatch, SCOPE_KEYS, type DesignerScope, type ThemeRecipe } from "./themeRecipe";

const BASE = "--theme-name: Dusk; --terminal-bg: #101820; --terminal-fg: #e0e0e0; --accent: #ff8800;";

function recipe(text: string): ThemeRecipe {
  const parsed = parseThemeRecipe(text);
  if (!parsed.ok) throw new Error(parsed.error);
  return parsed.recipe;
}

const onlyScope = (...keys: (keyof DesignerScope)[]): DesignerScope => Object.fromEntries(SCOPE_KEYS.map((key) => [key, keys.includes(key)])) as DesignerScope;
const allScope = onlyScope(...SCOPE_KEYS);

describe("reading a recipe", () => {
  it.each([
    ["prose around a :root block reads only the block", `Here you go:\n:root {\n${BASE}\n}\n--theme-name: Outside;`, { name: "Dusk" }],
    ["a bare list of declarations", BASE, { name: "Dusk" }],
    ["upper-case hex is kept in lower case", BASE.replace("#101820", "#ABCDEF"), { terminalBackground: "#abcdef" }],
    ["quotes come off names and descriptions", `${BASE} --theme-name: "Quoted";\n--theme-description: 'Calm'`, { name: "Quoted", description: "Calm" }],
    ["a later declaration wins", `${BASE}\n--accent: #00ff00;`, { accent: "#00ff00" }],
    ["unknown names and empty values are ignored", `${BASE}\n--evil: url(x); --surface: ;`, { surface: "#21282f" }],
    ["an angle of -90 wraps to 270", `${BASE} --gradient-angle: -90deg`, { gradientAngle: 270 }],
    ["an angle that is no number gives 135", `${BASE} --gradient-angle: wide`, { gradientAngle: 135 }],
    ["gradient colours are the hex colours in the value", `${BASE} --gradient-colors: #AA0000, red, #00bb00 #123`, { gradientColors: ["#aa0000", "#00bb00"] }],
    ["motion words", `${BASE} --gradient-motion: Animated`, { gradientMotion: true }],
    ["motion off", `${BASE} --gradient-motion: still`, { gradientMotion: false }],
    ["other motion is unset", `${BASE} --gradient-motion: maybe`, { gradientMotion: undefined }],
    [
      "unknown mood, style and personality take defaults",
      `${BASE} --theme-mood: gloomy; --background-style: plaid; --font-personality: Fancy`,
      { mood: "stylized", backgroundStyle: "linear", fontPersonality: "current" },
    ],
    ["lists are read without regard to case", `${BASE} --theme-mood: CHAOTIC; --background-style: Rays`, { mood: "chaotic", backgroundStyle: "rays" }],
    [
      "font size and weight are rounded and clamped",
      `${BASE} --terminal-font-size: 40.4; --terminal-font-weight: 333.6`,
      { terminalFontSize: 32, terminalFontWeight: 334 },
    ],
    ["effects lose % and are clamped", `${BASE} --effect-noise: 0%; --effect-scanlines: 140; --effect-static: x`, { effects: { noise: 0, scanlines: 100 } }],
    [
      "a bad optional colour falls back to its mix",
      `${BASE} --selection: #12; --ansi-red: #ff0000; --ansi-blue: blue`,
      { selection: "#744713", ansi: { red: "#ff0000" } },
    ],
    ["an empty description gets the default one", BASE, { description: "AI-generated semantic theme recipe." }],
  ])("%s", (_name, text, expected) => {
    expect(recipe(text)).toMatchObject(expected);
  });

  it("cuts the name to 80 and the description to 180 characters", () => {
    const parsed = recipe(`${BASE} --theme-name: ${"n".repeat(90)}; --theme-description: ${"d".repeat(200)}`);
    expect([parsed.name.length, parsed.description.length]).toEqual([80, 180]);
  });

  it.each([
    ["nothing usable", "no recipe here", "Theme recipe is missing required properties: --theme-name, --terminal-bg, --terminal-fg, --accent."],
    ["a missing accent", "--theme-name: A; --terminal-bg: #000000; --terminal-fg: #ffffff", "Theme recipe is missing required properties: --accent."],
    ["a three-digit background", BASE.replace("#101820", "#123"), "Theme recipe requires 6-digit hex values for --terminal-bg, --terminal-fg, and --accent."],
  ])("refuses %s", (_name, text, error) => {
    expect(parseThemeRecipe(text)).toEqual({ ok: false, error });
  });
});

describe("compiling a recipe", () => {
  const config = createDefaultConfig();

  it("with only tabs in scope changes nothing but the tab colours and the mode", () => {
    const patch = recipeToThemePatch(recipe(BASE), { scope: onlyScope("tabs"), gradientIntensity: 50 }, config);
    expect(Object.keys(patch.theme).sort()).toEqual(["app", "mode"]);
    expect(Object.keys(patch.theme.app ?? {})).toEqual(["tabs"]);
    expect(patch.effects).toEqual({});
    // bg and fg come from the configuration then.
    expect(patch.theme.app?.tabs?.activeBackground).toBe(config.theme.terminal.background);
  });

  it.each([
    [
      "intensity 0 never makes a gradient",
      "--background-style: rays; --gradient-colors: #111111 #222222",
      0,
      { useGradient: false, gradientAnimation: false, gradientSpeed: 4 },
    ],
    [
      "intensity 70 without motion animates at speed 14",
      "--background-style: radial",
      70,
      { useGradient: true, gradientAnimation: true, gradientSpeed: 14, gradientType: "radial", gradientColors: ["#1e1e1e", "#2d343b", "#ff8800"] },
    ],
    ["motion off stays still", "--background-style: rings; --gradient-motion: off", 90, { gradientAnimation: false, gradientType: "repeating-radial" }],
    ["flat stays flat", "--background-style: flat", 90, { useGradient: false, gradientType: "linear" }],
    [
      "two stops fill the four colour keys",
      "--background-style: bands; --gradient-colors: #111111, #222222",
      30,
      {
        gradientStart: "#111111",
        gradientColorC: "#222222",
        gradientColorD: "#222222",
        gradientEnd: "#222222",
        gradientType: "repeating-linear",
        gradientSpeed: 6,
      },
    ],
  ])("%s", (_name, extra, intensity, expected) => {
    const patch = recipeToThemePatch(recipe(`${BASE} ${extra}`), { scope: onlyScope("terminalGradient"), gradientIntensity: intensity }, config);
    expect(patch.theme.terminal).toMatchObject(expected);
  });

  it("fills every ANSI slot a recipe leaves out", () => {
    const patch = recipeToThemePatch(recipe(`${BASE} --ansi-red: #aa0000`), { scope: onlyScope("terminalColors"), gradientIntensity: 0 }, config);
    expect(patch.theme.mode).toBe("dark");
    expect(patch.theme.terminal?.ansiColors).toMatchObject({
      red: "#aa0000",
      brightRed: "#c44d4d",
      blue: "#ff8800",
      white: "#e0e0e0",
      green: "#72b36a",
    });
    expect(Object.keys(patch.theme.terminal?.ansiColors ?? {})).toHaveLength(16);
    expect(patch.theme.terminal).toMatchObject({ background: "#101820", cursor: "#ff8800", cursorAccent: "#101820" });
  });

  it("sets effects only for the values given", () => {
    const patch = recipeToThemePatch(recipe(`${BASE} --effect-noise: 0; --effect-static-density: 40`), { scope: allScope, gradientIntensity: 0 }, config);
    expect(patch.effects).toEqual({ simpleNoiseEnabled: false, simpleNoiseAmount: 0, staticDensity: 40 });
    const without = recipeToThemePatch(recipe(BASE), { scope: allScope, gradientIntensity: 0 }, config);
    expect(without.effects).toEqual({});
  });

  it("gives a personality's fonts to every zone and the terminal, and none for current", () => {
    const retro = recipeToThemePatch(
      recipe(`${BASE} --font-personality: retro; --terminal-font-size: 15`),
      { scope: onlyScope("typography"), gradientIntensity: 0 },
      config,
    );
    expect(retro.theme.typography?.tabs).toEqual({
      fontFamily: "'Serious Shanns Bundled', 'Recursive Sans Csl St Bundled', sans-serif",
      googleFont: "",
      fontWeight: 500,
    });
    expect(retro.theme.terminal).toEqual({
      fontFamily: "'Monoisome Bundled', 'Recursive Mono Csl St Bundled', monospace",
      googleFont: "",
      fontWeight: 400,
      fontSize: 15,
    });
    const current = recipeToThemePatch(recipe(BASE), { scope: onlyScope("typography"), gradientIntensity: 0 }, config);
    expect(current.theme.typography).toBeUndefined();
  });
});

describe("the background kind on a card", () => {
  const terminal = (useGradient: boolean, gradientColors: string[], gradientAnimation = false, gradientSpeed = 4) => ({
    useGradient,
    gradientColors,
    gradientAnimation,
    gradientSpeed,
  });
  it.each([
    [terminal(false, ["#111111", "#222222"]), "flat background"],
    [terminal(true, ["#111111", "#111111"]), "flat background"],
    [terminal(true, ["#111111", "#222222"]), "subtle gradient"],
    [terminal(true, ["#111111", "#222222", "#333333"]), "noticeable gradient"],
    [terminal(true, ["#111111", "#222222"], false, 8), "noticeable gradient"],
    [terminal(true, ["#111111", "#222222"], true), "wild gradient"],
    [terminal(true, ["#100000", "#200000", "#300000", "#400000"]), "wild gradient"],
  ])("%o is %s", (input, kind) => {
    expect(backgroundKind(input)).toBe(kind);
  });
});
