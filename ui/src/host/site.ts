// The product's web site as the host was built for it, and the host's trusted fetch from it.
import { invoke } from "./bridge";

declare global {
  interface Window {
    __MARROWLARK_SITE_HOST__?: string;
  }
}

/** The release build's site host; the host tells the page its own (a test build names another). */
export const DEFAULT_SITE_HOST = "marrowlark.app";

/** The product site's host name (the bare form; "www." + it is the other accepted form). */
export function productSiteHost(): string {
  const host = typeof window !== "undefined" ? window.__MARROWLARK_SITE_HOST__ : undefined;
  return typeof host === "string" && host !== "" ? host.toLowerCase() : DEFAULT_SITE_HOST;
}

/** "https://" + the site host + `path`. */
export function siteUrl(path: string): string {
  return `https://${productSiteHost()}${path}`;
}

/** Whether `hostname` (already lower case, as URL parsing gives it) is the site's or its www form. */
export function isProductSiteHostname(hostname: string): boolean {
  const host = productSiteHost();
  return hostname === host || hostname === `www.${host}`;
}

/** Text from the site's /dsp/ and /featf/ folders, read by the host; rejects with its error text. */
export function fetchTrustedUrl(url: string): Promise<string> {
  return invoke<string>("fetch_trusted_url", { url });
}
