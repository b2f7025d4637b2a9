// Records that describe what a display tab shows, and the address rules they pass through.
import { isProductSiteHostname, siteUrl } from "../../host/site";
import type { DisplayContent, OpenDisplayTabRequest } from "../../stores/tabStore";

/** The maker's install guide for AI coding tools, opened in a display tab. */
export const INSTALL_GUIDE_URL = "https://zest.marrowlark.app/install-guide";
export const INSTALL_GUIDE_KEY = "marrowlark-direct-zest-guide";
export const INSTALL_GUIDE_TITLE = "Zest Install Guide";
export const VOTE_PAGE_KEY = "marrowlark-direct-vote-page";
export const VOTE_PAGE_TITLE = "Marrowlark Vote Page";
export const VOTE_PAGE_PATH = "/dsp/vote.html";
export const VOTE_PAGE_LINES = [
  "# Marrowlark Vote Page",
  "",
  "This tab was opened directly from the plus menu.",
  "",
  "If the embedded vote page still does not load from here, the problem is not the startup flow.",
];
const DEFAULT_WEB_TITLE = "Web Page";

/** The trimmed text as a normalised http or https address, else null. */
export function normalizeWebAddress(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  try {
    const url = new URL(trimmed);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}

/** An https address on the product site (either host form) whose path lies under /dsp/. */
export function isTrustedFeedAddress(text: string): boolean {
  try {
    const url = new URL(text);
    return url.protocol === "https:" && isProductSiteHostname(url.hostname) && url.pathname.startsWith("/dsp/");
  } catch {
    return false;
  }
}

/** Whether a page may sit in a tab's frame: any web page, or only the site's while the switch is off. */
export function embeddingAllowed(address: string, allowAnyWebsite: boolean): boolean {
  try {
    const url = new URL(address);
    if (url.protocol !== "http:" && url.protocol !== "https:") return false;
    return allowAnyWebsite || isProductSiteHostname(url.hostname.toLowerCase());
  } catch {
    return false;
  }
}

export interface WebDisplayOptions {
  title?: string;
  key?: string;
  descriptionLines?: string[];
}

/** A display record for any web page; null when the address is not an http or https one. */
export function makeWebDisplay(address: string, options: WebDisplayOptions = {}, now: () => Date = () => new Date()): DisplayContent | null {
  const url = normalizeWebAddress(address);
  if (!url) return null;
  const host = new URL(url).hostname.replace(/^www\./, "");
  return {
    key: options.key ?? `web:${url}`,
    title: options.title?.trim() || host || DEFAULT_WEB_TITLE,
    sourceUrl: url,
    controlUrl: null,
    format: "markdown",
    body: (options.descriptionLines ?? []).join("\n"),
    fetchedAt: now().toISOString(),
    launchUrl: url,
    focusOnOpen: true,
  };
}

export function votePageDisplay(): DisplayContent | null {
  return makeWebDisplay(siteUrl(VOTE_PAGE_PATH), { key: VOTE_PAGE_KEY, title: VOTE_PAGE_TITLE, descriptionLines: VOTE_PAGE_LINES });
}

export function installGuideDisplay(): DisplayContent | null {
  return makeWebDisplay(INSTALL_GUIDE_URL, { key: INSTALL_GUIDE_KEY, title: INSTALL_GUIDE_TITLE });
}

/** The tab store's request that opens `content`. */
export function displayTabRequest(content: DisplayContent): OpenDisplayTabRequest {
  const { key, title, focusOnOpen, ...rest } = content;
  return { key, title, content: rest, focusOnOpen };
}

/** The install-guide display tab that the menu and the add-tab menu open. */
export function installGuideRequest(): OpenDisplayTabRequest | null {
  const content = installGuideDisplay();
  return content ? displayTabRequest(content) : null;
}
