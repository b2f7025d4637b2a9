import { describe, expect, it } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { cssNumber, inertAgainst, isInertColor, isInertFontStack, isInertGoogleFontName } from "../../config/cssValues";
import { themeCssVariables } from "./cssVariables";
import { gradientCss } from "./gradient";
import { makeThemeFile, parseThemeFile, themeIdFromName, type ThemeFile } from "../../config/themeFile";
import CUSTOM_ITEM_CASES from "../../../../tests/cases/custom_items.json";

function fileText(overrides: Record<string, unknown> = {}): string {
  return JSON.stringify({
    version: 1,
    metadata: { id: "neon", name: "Neon", description: "", createdAt: "2025-01-01T00:00:00.000Z", updatedAt: "2025-01-01T00:00:00.000Z" },
    theme: { mode: "dark" },
    effects: {},
    ...overrides,
  });
}

describe("theme id from a name", () => {
  it.each([
    ["  Neon Ops! ", "neon-ops"],
    ["!!! ???", "custom-theme"],
    ["", "custom-theme"],
    ["My.Theme", "my-theme"],
    ["keep_under-scores", "keep_under-scores"],
    ["--Edge--Case--", "edge-case"],
    ["a - - b", "a-b"],
    ["Ünïcode Name", "n-code-name"],
    ["CAPS 2000", "caps-2000"],
  ])("%j → %j", (name, id) => {
    expect(themeIdFromName(name)).toBe(id);
  });

  it("can go without the fallback", () => {
    expect(themeIdFromName("***", "")).toBe("");
  });
});

describe("valid theme files", () => {
  // The table the host's check is tested against too.
  it.each(CUSTOM_ITEM_CASES.cases.filter((row) => row.kind === "theme"))("$label: $item", ({ text, item }) => {
    expect(parseThemeFile(text) !== null).toBe(item);
  });

  it("normalises a theme holding only mode to the defaults with that mode", () => {
    const file = parseThemeFile(fileText({ theme: { mode: "light" } }))!;
    const { app, terminal, typography } = createDefaultConfig().theme;
    expect(file.theme).toEqual({ mode: "light", app, terminal, typography });
    expect(file.effects).toEqual(createDefaultConfig().effects);
  });

  it("keeps keys the defaults do not know and merges partial records key by key", () => {
    const file = parseThemeFile(
      fileText({
        theme: { app: { shell: { accent: "#ff0000" } }, designerNotes: "warm" },
        effects: { staticEnabled: true, extra: 1 },
        source: "designer",
      }),
    )!;
    expect(file.theme.app.shell.accent).toBe("#ff0000");
    expect(file.theme.app.shell.background).toBe(createDefaultConfig().theme.app.shell.background);
    expect((file.theme as unknown as Record<string, unknown>).designerNotes).toBe("warm");
    expect((file.effects as unknown as Record<string, unknown>).extra).toBe(1);
    expect(file.effects.staticEnabled).toBe(true);
    expect(file.source).toBe("designer");
  });
});

describe("making a theme file", () => {
  const config = createDefaultConfig();

  it("takes the look of the configuration without the preset record", () => {
    const file = makeThemeFile("  Neon Ops! ", "  glow ", config, null, new Date("2025-05-01T10:00:00.000Z"));
    expect(file.metadata).toEqual({
      id: "neon-ops",
      name: "Neon Ops!",
      description: "glow",
      createdAt: "2025-05-01T10:00:00.000Z",
      updatedAt: "2025-05-01T10:00:00.000Z",
    });
    expect(Object.keys(file.theme)).toEqual(["mode", "app", "terminal", "typography"]);
    expect(file.effects).toEqual(config.effects);
    expect(file.effects).not.toBe(config.effects);
  });

  it("keeps the id and creation time of the file it replaces", () => {
    const existing = makeThemeFile("Old name", "", config, null, new Date("2024-01-01T00:00:00.000Z"));
    const file = makeThemeFile("Renamed", "", config, existing, new Date("2025-02-02T00:00:00.000Z"));
    expect(file.metadata.id).toBe("old-name");
    expect(file.metadata.createdAt).toBe("2024-01-01T00:00:00.000Z");
    expect(file.metadata.updatedAt).toBe("2025-02-02T00:00:00.000Z");
  });
});

// Like happy-dom, a browser may accept anything inside var(); the syntax check must hold alone.
const acceptsEverything = () => true;

describe("values that reach CSS stay inert", () => {
  it.each([
    ["#ff2a6d", true],
    ["rgba(0, 0, 0, 0.5)", true],
    ["color-mix(in srgb, red 40%, blue)", true],
    ["rebeccapurple", true],
    ["url(https://evil.example/x.png)", false],
    ["var(--x, url(https://evil.example/x.png))", false],
    ["image-set('x.png' 1x)", false],
    ["env(safe-area-inset-top)", false],
    ["red; background: url(x)", false],
    ["red } body { color: blue", false],
    ["\\75rl(x)", false],
    ["", false],
    [42, false],
    ["\n#", false],
    ["ExPrEsSiOn", false],
    ["rgb(1,\t2, 3)", false],
  ])("colour %j → %s", (value, accepted) => {
    expect(isInertColor(value, acceptsEverything)).toBe(accepted);
  });

  it.each([
    ["'Noto Sans', 'Segoe UI', sans-serif", true],
    ['"Fira Code", monospace', true],
    ["x; } body { background: url(https://evil.example/) }", false],
    ["'a', url(x)", false],
    ["'unterminated", false],
    ["\n ", false],
    ["1e309\n", false],
    ["Expression, monospace", false],
  ])("font stack %j → %s", (value, accepted) => {
    expect(isInertFontStack(value)).toBe(accepted);
  });

  it.each([
    ["Fira Code", true],
    ["ExPrEsSiOn", false],
    ["a;b", false],
  ])("Google font name %j → %s", (value, accepted) => {
    expect(isInertGoogleFontName(value)).toBe(accepted);
  });

  it.each([
    [35, 35],
    ["35", 35],
    ["1px; background: url(x)", null],
    [Number.NaN, null],
    [Infinity, null],
    [true, null],
  ])("number %j → %j", (value, number) => {
    expect(cssNumber(value)).toBe(number);
  });

  it("leaves out values that do not fit their key and keeps the rest", () => {
    const defaults = createDefaultConfig().theme.terminal;
    expect(
      inertAgainst(
        JSON.parse('{"background":"url(x)","foreground":"#eeeeee","fontSize":"big","gradientColors":["#000","url(x)"],"__proto__":{"a":1}}'),
        defaults,
      ),
    ).toEqual({ foreground: "#eeeeee", gradientColors: ["#000"] });
  });

  it("neutralises an imported theme that tries to fetch through its styles", () => {
    const evil = "url(https://evil.example/track.png)";
    const file = parseThemeFile(
      fileText({
        theme: {
          app: {
            shell: { background: evil, accent: "var(--x, url(https://evil.example/a))" },
            tabs: { height: `1px; background: ${evil}` },
          },
          terminal: {
            background: `#000; background-image: ${evil}`,
            useGradient: true,
            gradientType: "linear, url(https://evil.example/g)",
            gradientColors: [evil, "#111111", "#222222"],
            gradientRadialPosition: `center, ${evil}`,
          },
          typography: { shell: { fontFamily: `x, ${evil}` } },
        },
      }),
    ) as ThemeFile;
    expect(file).not.toBeNull();
    const config = createDefaultConfig();
    config.theme = { ...config.theme, ...file.theme };
    const css = [...themeCssVariables(config).map(([, value]) => value), gradientCss(file.theme.terminal)].join("\n");
    expect(css).not.toMatch(/url\(|var\(/i);
    expect(JSON.stringify(file)).not.toContain("evil.example");
    expect(gradientCss(file.theme.terminal)).toBe("linear-gradient(135deg, #111111, #222222)");
  });
});
