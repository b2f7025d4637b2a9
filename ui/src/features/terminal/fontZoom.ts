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

export interface TextZoom {
  terminalFontSize(): number;
  zoomFontSize(size: number, direction: ZoomDirection): number;
  setTerminalFontSize(size: number): void;
}

/** Steps the terminal font size; an unchanged size writes nothing. The menu, the shortcuts and the status bar all zoom here. */
export function zoomTerminalText(zoom: TextZoom, direction: ZoomDirection): void {
  const current = zoom.terminalFontSize();
  const next = zoom.zoomFontSize(current, direction);
  if (next !== current) zoom.setTerminalFontSize(next);
}

/** The configuration's terminal font size as the menu, the shortcuts and the status bar zoom it. */
export const configTextZoom: TextZoom = {
  terminalFontSize: () => useConfigStore.getState().config.theme.terminal.fontSize,
  zoomFontSize,
  setTerminalFontSize: (fontSize: number) => useConfigStore.getState().updateTerminalFontSettings({ fontSize }),
};
