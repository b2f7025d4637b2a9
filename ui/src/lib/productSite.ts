// The product's web site: the host of its pages (vote page, share link) and of the metrics base.

export const PRODUCT_SITE_HOST = "marrowlark.app";

/** "https://" + the site host + `path`. */
export function siteUrl(path: string): string {
  return `https://${PRODUCT_SITE_HOST}${path}`;
}

/** Where usage events and feedback go until the site's runtime configuration names another base. */
export function metricsBaseUrl(): string {
  return siteUrl("/mrlk-metrics");
}

/** Whether `hostname` (lower case, as URL parsing gives it) is the site's host or its `www` form. */
export function isProductSiteHostname(hostname: string): boolean {
  return hostname === PRODUCT_SITE_HOST || hostname === `www.${PRODUCT_SITE_HOST}`;
}
