// The interface colours a preset derives from a handful of shell colours: every colour group of
// the app theme, filled the same way for recipes, hand-made presets and converted schemes.
import { mix, rgba } from "../../../config/colors";
import type { AppTheme, DeepPartial } from "../../../config/schema";

/** The app theme's shell colours, and the few more every other colour group is made from. */
export type ChromeColors = AppTheme["shell"] & {
  idle: string;
  hover: string;
  status: string;
  button: string;
  buttonHover: string;
  focusRing: string;
  tabRadius?: number;
};

// Tab, dock and control sizes the presets share.
const TAB_HEIGHT = 34;
const TAB_PADDING_X = 10;
const TAB_GAP = 4;
const TAB_RADIUS = 5;
const DOCK_PADDING = 10;
const DOCK_ITEM_GAP = 8;
const SETTINGS_PADDING = 16;
const SETTINGS_ITEM_GAP = 12;
const ASSISTANT_PADDING = 12;
const STATUS_BAR_HEIGHT = 24;
const CONTROL_RADIUS = 4;
const CONTROL_PADDING_X = 14;
const CONTROL_PADDING_Y = 8;

export function chromeFrom(c: ChromeColors): DeepPartial<AppTheme> {
  const panel = (padding: number, itemGap: number) => ({
    background: c.backgroundSecondary,
    headerBackground: c.idle,
    buttonBackground: c.button,
    buttonHover: c.buttonHover,
    widthAccent: c.accent,
    padding,
    itemGap,
  });
  return {
    shell: {
      background: c.background,
      backgroundSecondary: c.backgroundSecondary,
      border: c.border,
      textMain: c.textMain,
      textDim: c.textDim,
      accent: c.accent,
      accentHover: c.accentHover,
      shadowColor: c.shadowColor,
    },
    tabs: {
      background: c.backgroundSecondary,
      idleBackground: c.idle,
      activeBackground: c.background,
      hoverBackground: c.hover,
      activeBorder: c.accent,
      textActive: c.textMain,
      textIdle: c.textDim,
      height: TAB_HEIGHT,
      paddingX: TAB_PADDING_X,
      gap: TAB_GAP,
      radius: c.tabRadius ?? TAB_RADIUS,
    },
    presetDock: panel(DOCK_PADDING, DOCK_ITEM_GAP),
    settings: panel(SETTINGS_PADDING, SETTINGS_ITEM_GAP),
    assistant: {
      background: c.background,
      headerBackground: c.backgroundSecondary,
      buttonBackground: c.button,
      buttonHover: c.buttonHover,
      widthAccent: c.accent,
      padding: ASSISTANT_PADDING,
      itemGap: DOCK_ITEM_GAP,
    },
    statusBar: { background: c.status, text: c.textMain, accent: c.accentHover, border: c.border, height: STATUS_BAR_HEIGHT },
    controls: {
      buttonRadius: CONTROL_RADIUS,
      buttonPaddingX: CONTROL_PADDING_X,
      buttonPaddingY: CONTROL_PADDING_Y,
      inputRadius: CONTROL_RADIUS,
      inputBorder: c.border,
      inputBackground: c.button,
      focusRing: c.focusRing,
    },
  };
}

export type ShellColors = Omit<AppTheme["shell"], "shadowColor">;

/**
 * The interface of a recipe's seven shell colours: buttons, idle tabs, hovers and the status bar
 * are mixes of the panels and the accent, lighter-handed on light themes.
 */
export function recipeChrome(shell: ShellColors, light: boolean, tabRadius?: number): DeepPartial<AppTheme> {
  const pick = (lightValue: number, darkValue: number) => (light ? lightValue : darkValue);
  const { background: bg, backgroundSecondary: bg2, accent: acc } = shell;
  const button = mix(bg2, bg, pick(0.28, 0.46));
  return chromeFrom({
    ...shell,
    shadowColor: light ? "rgba(20, 24, 30, 0.12)" : "rgba(0, 0, 0, 0.58)",
    idle: mix(bg2, bg, pick(0.14, 0.18)),
    hover: mix(bg2, acc, pick(0.12, 0.18)),
    status: mix(bg, acc, pick(0.08, 0.16)),
    button,
    buttonHover: mix(button, acc, pick(0.16, 0.24)),
    focusRing: rgba(acc, pick(0.18, 0.22)),
    tabRadius,
  });
}
