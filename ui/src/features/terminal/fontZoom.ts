// Text zoom of the terminal widgets, one point per step.
import { useConfigStore } from "../../stores/configStore";

export type ZoomDirection = "in" | "out" | "reset";

export const MIN_TERMINAL_FONT_SIZE = 8;
export const MAX_TERMINAL_FONT_SIZE = 40;
/** The default configuration's terminal font size. */
export const DEFAULT_TERMINAL_FONT_SIZE = 14;

export function zoomFontSize(current: number, direction: ZoomDirection): number {
  if (direction === "reset") return DEFAULT_TERMINAL_FONT_SIZE;
  if (direction === "in") return Math.min(MAX_TERMINAL_FONT_SIZE, current + 1);
  return Math.max(MIN_TERMINAL_FONT_SIZE, current - 1);
}

/** The configuration's terminal font size as the menu, the shortcuts and the status bar zoom it. */
export const configTextZoom = {
  terminalFontSize: () => useConfigStore.getState().config.theme.terminal.fontSize,
  zoomFontSize,
  setTerminalFontSize: (fontSize: number) => useConfigStore.getState().updateTerminalFontSettings({ fontSize }),
};
