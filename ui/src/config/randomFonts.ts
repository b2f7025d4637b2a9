// A random packed font per typography zone, for "Randomize Bundled Fonts": packed ui families for
// the interface zones, packed mono ones for the terminal; never the emoji font.
import { randomPool, stackFor, type FontKind, type FontOption } from "./fontRegistry";
import type { DeepPartial, TerminalTheme, ThemeConfig, Typography } from "./schema";

export type RandomSource = () => number;

export interface RandomFonts {
  typography: DeepPartial<Typography>;
  terminal: Pick<TerminalTheme, "fontFamily" | "googleFont" | "fontWeight">;
}

function pick<T>(items: readonly T[], random: RandomSource): T | undefined {
  return items.length === 0 ? undefined : items[Math.min(items.length - 1, Math.floor(random() * items.length))];
}

export function randomizeFonts(theme: ThemeConfig, random: RandomSource = Math.random): RandomFonts {
  const uiPool = randomPool("ui");
  const shell = pick(uiPool, random);
  const choose = (kind: FontKind, fallback: FontOption | undefined) => pick(randomPool(kind), random) ?? fallback;
  const zone = (option: FontOption | undefined, kind: FontKind, currentWeight: number) => {
    if (!option) return undefined;
    const weight = pick(option.weights ?? [], random) ?? currentWeight;
    return { fontFamily: stackFor(option.name, kind), googleFont: "", fontWeight: weight };
  };
  const current = theme.typography;
  const typography: DeepPartial<Typography> = {
    shell: zone(shell, "ui", current.shell.fontWeight),
    tabs: zone(choose("display", shell), "display", current.tabs.fontWeight),
    presetDock: zone(choose("display", shell), "display", current.presetDock.fontWeight),
    statusBar: zone(choose("display", shell), "display", current.statusBar.fontWeight),
    settings: zone(choose("ui", shell), "ui", current.settings.fontWeight),
    assistant: zone(choose("ui", shell), "ui", current.assistant.fontWeight),
    terminal: zone(pick(randomPool("mono"), random), "mono", current.terminal.fontWeight),
  };
  const terminalZone = typography.terminal ?? {
    fontFamily: current.terminal.fontFamily,
    googleFont: current.terminal.googleFont,
    fontWeight: current.terminal.fontWeight,
  };
  return {
    typography,
    terminal: {
      fontFamily: terminalZone.fontFamily ?? current.terminal.fontFamily,
      googleFont: "",
      fontWeight: terminalZone.fontWeight ?? current.terminal.fontWeight,
    },
  };
}
