import { describe, expect, it } from "vitest";
import { DEFAULT_FONT_STACKS } from "./fontRegistry";
import { randomizeFonts } from "./randomFonts";
import { createDefaultConfig, INTERFACE_TYPOGRAPHY_ZONES } from "./schema";

describe("random packed fonts", () => {
  it("gives every zone a packed font of its pool at one of its weights; the terminal record follows its zone", () => {
    const theme = createDefaultConfig("unix").theme;
    for (const seed of [0, 0.37, 0.99]) {
      const { typography, terminal } = randomizeFonts(theme, () => seed);
      for (const zone of INTERFACE_TYPOGRAPHY_ZONES) {
        const record = typography[zone]!;
        expect(record.fontFamily).toMatch(/^'(cnr|Go Noto Current|Recursive Sans (Csl|Lnr) St|Roboto|Serious Shanns) Bundled', /);
        expect(record.googleFont).toBe("");
      }
      expect(typography.terminal!.fontFamily).toMatch(/^'[^']+ Bundled', 'Recursive Mono Csl St Bundled'/);
      expect(terminal).toEqual({ fontFamily: typography.terminal!.fontFamily, googleFont: "", fontWeight: typography.terminal!.fontWeight });
    }
    expect(randomizeFonts(theme, () => 0).typography.shell).toEqual({
      fontFamily: `'cnr Bundled', ${DEFAULT_FONT_STACKS.ui}`,
      googleFont: "",
      fontWeight: 400,
    });
    expect(randomizeFonts(theme, () => 0.99).typography.shell?.fontFamily).toMatch(/^'Serious Shanns Bundled'/);
    expect(randomizeFonts(theme, () => 0.99).typography.shell?.fontWeight).toBe(300);
  });
});
