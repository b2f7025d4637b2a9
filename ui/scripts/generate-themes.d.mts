// Types of the theme generator for the interface tests that check its output.
export const THEMES_DIR: string;
export const MIN_TEXT_CONTRAST: number;
export function mix(a: string, b: string, t: number): string;
export function luminance(hex: string): number;
export function contrastRatio(a: string, b: string): number;
export function terminalContrasts(themeFile: unknown): number[];
export function buildThemeFiles(defaults: unknown): Array<[string, unknown]>;
export function serializeThemeDocument(document: unknown): string;
