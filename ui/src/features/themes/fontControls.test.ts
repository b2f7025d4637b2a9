import { beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_FONT_STACKS } from "../../config/fontRegistry";
import { INTERFACE_TYPOGRAPHY_ZONES } from "../../config/schema";
import { createConfigStore, type ConfigStore } from "../../stores/configStore";
import { quietConfigHost } from "../../stores/configStore.testing";
import { chooseTerminalFont, chooseZoneFont, fontOptions, nearestWeight, randomizePackedFonts } from "./fontControls";

let store: ConfigStore;
beforeEach(() => {
  vi.useFakeTimers();
  store = createConfigStore(quietConfigHost());
});

describe("font controls", () => {
  it("a terminal font choice moves the weight to the nearest the font has; the defaults keep it", () => {
    store.getState().updateTerminalFontSettings({ fontWeight: 600 });
    chooseTerminalFont(store, "Jet Brains Mono Bundled");
    expect(store.getState().config.theme.terminal.fontWeight).toBe(400);
    expect(store.getState().config.theme.typography.terminal.fontWeight).toBe(400);
    chooseTerminalFont(store, null);
    expect(store.getState().config.theme.terminal).toMatchObject({ fontFamily: DEFAULT_FONT_STACKS.mono, googleFont: "", fontWeight: 400 });
    chooseZoneFont(store, "shell", null);
    expect(store.getState().config.theme.typography.shell).toMatchObject({ fontFamily: DEFAULT_FONT_STACKS.ui, googleFont: "", fontSize: 13 });
  });

  it.each([
    [500, [], 500],
    [300, [100, 300], 300],
    [250, [200, 300], 200],
    [700, [100, 200, 300, 400], 400],
  ])("nearest weight to %i in %j is %i", (weight, weights, expected) => {
    expect(nearestWeight(weight, weights)).toBe(expected);
  });

  it("offers only the packed fonts while Google fonts are off", () => {
    expect(fontOptions(false)).toHaveLength(19);
    expect(fontOptions(false, true)).toHaveLength(12);
    expect(fontOptions(true)).toHaveLength(81);
  });

  it("randomising fonts changes only fonts", () => {
    const before = structuredClone(store.getState().config);
    randomizePackedFonts(store, () => 0.5);
    const after = store.getState().config;
    expect(after.theme.app).toEqual(before.theme.app);
    expect(after.effects).toEqual(before.effects);
    expect(after.theme.terminal.background).toBe(before.theme.terminal.background);
    for (const zone of INTERFACE_TYPOGRAPHY_ZONES) expect(after.theme.typography[zone].fontFamily).toMatch(/ Bundled', /);
    expect(after.theme.terminal.fontFamily).toBe(after.theme.typography.terminal.fontFamily);
  });
});
