import { createTheme, mergeMantineTheme, DEFAULT_THEME } from "@mantine/core";
import { describe, expect, it } from "vitest";
import { contrastRatio } from "../../config/colors";
import { createDefaultConfig, type AppTheme } from "../../config/schema";
import { libraryColorsResolver, readableShade, themeSurfaces, toneOf } from "./libraryColors";
import { mantineThemeFor } from "./StyleProvider";

function withSurfaces(background: string, panel: string): AppTheme {
  const app = createDefaultConfig().theme.app;
  const panels = (colors: AppTheme["settings"]) => ({ ...colors, background: panel, headerBackground: panel });
  return {
    ...app,
    shell: { ...app.shell, background, backgroundSecondary: panel },
    tabs: { ...app.tabs, idleBackground: panel },
    presetDock: panels(app.presetDock),
    settings: panels(app.settings),
    assistant: panels(app.assistant),
  };
}

const config = createDefaultConfig();
const libraryTheme = mergeMantineTheme(DEFAULT_THEME, createTheme(mantineThemeFor(config.theme.typography, config.theme.terminal)));

describe("the component library's colours", () => {
  // A dark and a light theme, each under both colour schemes of the library.
  it.each([
    ["dark", withSurfaces("#0a0a10", "#17171b")],
    ["light", withSurfaces("#fcfcfc", "#efefef")],
    ["light, given as rgb()", withSurfaces("rgb(252, 252, 252)", "#efefef")],
  ])("are the theme's in both schemes, and every palette text reads on each surface of a %s theme", (_, app) => {
    const { light, dark } = libraryColorsResolver(app)(libraryTheme);
    expect(dark).toEqual(light);
    expect(light).toMatchObject({
      "--mantine-color-text": "var(--text-main)",
      "--mantine-color-body": "var(--app-bg)",
      "--mantine-color-dimmed": "var(--text-dim)",
      "--mantine-color-default-hover": "var(--tab-hover-bg)",
      "--mantine-color-error": "var(--mantine-color-red-text)",
    });
    // The scheme's own name is left to the scheme.
    expect(light).not.toHaveProperty("--mantine-color-scheme");
    for (const name of Object.keys(libraryTheme.colors)) {
      for (const surface of themeSurfaces(app)) {
        expect(contrastRatio(light[`--mantine-color-${name}-text`], surface), `${name} on ${surface}`).toBeGreaterThanOrEqual(4.5);
      }
    }
  });

  it("takes the tone from the shell background, and a colour name from the fallback", () => {
    expect([toneOf("#050508"), toneOf("#f7f7f7"), toneOf("rgba(240, 240, 240, 1)"), toneOf("white"), toneOf("white", "light")]).toEqual([
      "dark",
      "light",
      "light",
      "dark",
      "light",
    ]);
  });

  it("keeps the library's shade where it reads, goes stronger where it does not, and pushes past the palette's end", () => {
    const { yellow, blue } = libraryTheme.colors;
    expect(readableShade(blue, ["#0a0a10"], "dark")).toBe(blue[4]);
    // Blue 8 reads on white, not on the surface's own blue tint.
    expect(readableShade(blue, ["#fcfcfc"], "light")).toBe(blue[9]);
    const pushed = readableShade(yellow, ["#efefef"], "light");
    expect(yellow).not.toContain(pushed);
    expect(contrastRatio(pushed, "#efefef")).toBeGreaterThanOrEqual(4.5);
  });
});
