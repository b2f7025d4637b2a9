// Stylesheet links to the Google Fonts service, added only while Google fonts are switched on.
import { INTERFACE_TYPOGRAPHY_ZONES, type AppConfig } from "../../config/schema";
import { isInertGoogleFontName } from "../../config/cssValues";

export const GOOGLE_FONTS_STYLESHEET_URL = "https://fonts.googleapis.com/css2";
const GOOGLE_FONT_LINK_PREFIX = "google-font-link-";
// Every weight, so a later weight change needs no new request.
const GOOGLE_FONT_QUERY_TAIL = ":wght@100;200;300;400;500;600;700;800;900&display=swap";
export { DEFAULT_FONT_WEIGHT } from "../../config/fontRegistry";

/** The seven typography zones and the terminal record: every place a font is chosen. */
export function fontRecords(config: AppConfig): Array<{ fontFamily: string; googleFont: string; fontWeight: number }> {
  const typography = config.theme.typography;
  return [...INTERFACE_TYPOGRAPHY_ZONES.map((zone) => typography[zone]), typography.terminal, config.theme.terminal];
}

/** The stylesheet link for a Google font; the name is URL-encoded, blanks as '+'. */
export function googleFontLink(name: string): { id: string; href: string } | null {
  const trimmed = name.trim();
  if (trimmed === "" || !isInertGoogleFontName(trimmed)) return null;
  const family = encodeURIComponent(trimmed).replace(/%20/g, "+");
  return {
    id: `${GOOGLE_FONT_LINK_PREFIX}${trimmed.replace(/ /g, "+").toLowerCase()}`,
    href: `${GOOGLE_FONTS_STYLESHEET_URL}?family=${family}${GOOGLE_FONT_QUERY_TAIL}`,
  };
}

/**
 * Adds one stylesheet link per Google font of the configuration not yet requested in this
 * window (`requested` remembers them); an existing link with the same id is reused.
 */
export function ensureGoogleFontLinks(config: AppConfig, requested: Set<string>, doc: Document = document): string[] {
  if (config.features.googleFontsEnabled !== true) return [];
  const added: string[] = [];
  for (const record of fontRecords(config)) {
    const link = googleFontLink(typeof record.googleFont === "string" ? record.googleFont : "");
    if (!link || requested.has(link.id)) continue;
    requested.add(link.id);
    if (doc.getElementById(link.id)) continue;
    const element = doc.createElement("link");
    element.id = link.id;
    element.rel = "stylesheet";
    element.href = link.href;
    doc.head.appendChild(element);
    added.push(link.id);
  }
  return added;
}
