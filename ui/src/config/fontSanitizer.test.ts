import { describe, expect, it } from "vitest";
import { DEFAULT_FONT_STACKS } from "./fontRegistry";
import { sanitizeConfigFonts } from "./fontSanitizer";
import { normalizeConfig } from "./normalize";
import { createDefaultConfig, INTERFACE_TYPOGRAPHY_ZONES } from "./schema";

const GO_NOTO = `'Go Noto Current Bundled', ${DEFAULT_FONT_STACKS.ui}`;
const DADDY_TIME = `'Daddy Time Mono Bundled', ${DEFAULT_FONT_STACKS.mono}`;

function configWith(edit: (config: ReturnType<typeof createDefaultConfig>) => void) {
  const config = createDefaultConfig("unix");
  edit(config);
  return config;
}

describe("sanitising fonts while Google fonts are off", () => {
  it("replaces a Google font of an interface zone by Go Noto Current, on load", () => {
    const stored = configWith((config) => {
      config.theme.typography.shell = { ...config.theme.typography.shell, googleFont: "Inter", fontFamily: "'Inter', sans-serif" };
    });
    const loaded = normalizeConfig(JSON.parse(JSON.stringify(stored)), { sanitizeFonts: sanitizeConfigFonts });
    expect(loaded.theme.typography.shell.fontFamily).toBe(GO_NOTO);
    expect(loaded.theme.typography.shell.fontFamily.match(/Go Noto Current Bundled/g)).toHaveLength(2);
    expect(loaded.theme.typography.shell.googleFont).toBe("");
  });

  it.each([
    [
      "a packed font keeps itself and takes a weight it has",
      "'Fira Code Bundled', monospace",
      "",
      700,
      `'Fira Code Bundled', ${DEFAULT_FONT_STACKS.mono}`,
      400,
    ],
    ["a weight the font has stays", "'Jet Brains Mono Bundled'", "", 200, `'Jet Brains Mono Bundled', ${DEFAULT_FONT_STACKS.mono}`, 200],
    ["JetBrains Mono Bundled resolves to the Google JetBrains Mono", "'JetBrains Mono Bundled', monospace", "", 300, DADDY_TIME, 400],
    ["a Google font goes", "'Fira Code', monospace", "Fira Code", 400, DADDY_TIME, 400],
    ["a system stack goes", "'Consolas', monospace", "", 400, DADDY_TIME, 400],
  ])("the terminal: %s", (_case, fontFamily, googleFont, fontWeight, expectedFamily, expectedWeight) => {
    const config = configWith((c) => Object.assign(c.theme.terminal, { fontFamily, googleFont, fontWeight }));
    const { terminal } = sanitizeConfigFonts(config).theme;
    expect([terminal.fontFamily, terminal.googleFont, terminal.fontWeight]).toEqual([expectedFamily, "", expectedWeight]);
  });

  it("turns the defaults' system stacks into packed ones and leaves everything alone while Google fonts are on", () => {
    const sanitized = sanitizeConfigFonts(createDefaultConfig("unix"));
    for (const zone of INTERFACE_TYPOGRAPHY_ZONES) expect(sanitized.theme.typography[zone].fontFamily).toBe(GO_NOTO);
    expect(sanitized.theme.typography.terminal.fontFamily).toBe(`'Recursive Mono Csl St Bundled', ${DEFAULT_FONT_STACKS.mono}`);
    expect(sanitized.theme.terminal.fontWeight).toBe(300);

    const on = configWith((c) => {
      c.features.googleFontsEnabled = true;
      c.theme.typography.shell.googleFont = "Inter";
    });
    expect(sanitizeConfigFonts(on)).toBe(on);
  });
});
