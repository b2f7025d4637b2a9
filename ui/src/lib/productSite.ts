// The product's web site: the host of its pages (vote page, share link) and of the metrics base.

export const PRODUCT_SITE_HOST = "marrowlark.app";
export const PRODUCT_SITE_ORIGIN = `https://${PRODUCT_SITE_HOST}`;
/** Where usage events and feedback go until the site's runtime configuration names another base. */
export const METRICS_BASE_URL = `${PRODUCT_SITE_ORIGIN}/mrlk-metrics`;

/** Whether `host` is the product site's host or its `www` form (compared in lower case). */
export function isProductSiteHost(host: string): boolean {
  const lower = host.toLowerCase();
  return lower === PRODUCT_SITE_HOST || lower === `www.${PRODUCT_SITE_HOST}`;
}
