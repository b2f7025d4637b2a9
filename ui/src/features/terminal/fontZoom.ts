// Text zoom of the terminal widgets, one point per step.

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
