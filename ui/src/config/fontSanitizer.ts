// The replacement of every font that is not packed by a packed one, applied on every load while
// Google fonts are off and when the user turns them off: nothing is then fetched from outside.
import { INTERFACE_TYPOGRAPHY_ZONES, type AppConfig } from "./schema";
import { DEFAULT_FONT_WEIGHT, defaultStackFor, isPacked, preferredPackedFont, resolveFontName, stackFor, weightsOf, type FontKind } from "./fontRegistry";

type FontRecord = { fontFamily: string; googleFont: string; fontWeight?: number };

/** The record with a packed font in place of any other (its own when it is packed). */
export function sanitizeZone<T extends FontRecord>(record: T, kind: FontKind, adjustWeight = false): T {
  const googleFont = typeof record.googleFont === "string" ? record.googleFont : "";
  const name = resolveFontName(googleFont, typeof record.fontFamily === "string" ? record.fontFamily : "");
  const packed = isPacked(name) ? name : preferredPackedFont(kind);
  const next: T = { ...record, fontFamily: packed ? stackFor(packed, kind) : defaultStackFor(kind), googleFont: "" };
  if (adjustWeight && packed) {
    const weights = weightsOf(packed);
    const weight = typeof record.fontWeight === "number" ? record.fontWeight : DEFAULT_FONT_WEIGHT;
    next.fontWeight = weights.length === 0 || weights.includes(weight) ? weight : weights[0];
  }
  return next;
}

/**
 * The configuration with packed fonts only: unchanged while Google fonts are on; otherwise the six
 * interface zones as "ui", the terminal zone and the terminal record as "mono" (the record also
 * takes a weight its font has).
 */
export function sanitizeConfigFonts(config: AppConfig): AppConfig {
  if (config.features.googleFontsEnabled === true) return config;
  const typography = { ...config.theme.typography };
  for (const zone of INTERFACE_TYPOGRAPHY_ZONES) typography[zone] = sanitizeZone(typography[zone], "ui");
  typography.terminal = sanitizeZone(typography.terminal, "mono");
  const terminal = sanitizeZone(config.theme.terminal, "mono", true);
  return { ...config, theme: { ...config.theme, typography, terminal } };
}
