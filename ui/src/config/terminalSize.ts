// The size a new terminal opens with. Both bounds hold for the PTY and for the terminal widget:
// below them a prompt does not fit on a line, above them no screen shows the grid and the widget's
// buffer grows for nothing (the PTY itself refuses anything beyond 65,535).
export const DEFAULT_COLS = 120;
export const DEFAULT_ROWS = 30;
export const COLS_LIMITS = { min: 20, max: 1000 } as const;
export const ROWS_LIMITS = { min: 5, max: 500 } as const;

function clampWhole(value: number, limits: { min: number; max: number }): number {
  return Math.min(limits.max, Math.max(limits.min, Math.trunc(value)));
}

/** A loaded size: a finite number held within the limits, anything else the default. */
export function storedTerminalSize(value: unknown, limits: { min: number; max: number }, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? clampWhole(value, limits) : fallback;
}

/**
 * What a size field stores for the typed text: the text read as a whole number and held within
 * the limits; text that is no number, or 0, stores the default.
 */
export function terminalSizeFromField(value: number | string, limits: { min: number; max: number }, fallback: number): number {
  const number = typeof value === "number" ? value : Number(value.trim() === "" ? Number.NaN : value.trim());
  const whole = Number.isFinite(number) ? Math.trunc(number) : 0;
  return whole === 0 ? fallback : clampWhole(whole, limits);
}
