/*
 * Builds the release site from two build settings, without which this file fails to compile, and
 * joins a site's host and a path into an https address.
 */
#include "app/update/product_site.h"

#ifndef MARROWLARK_SITE_HOST
#error "MARROWLARK_SITE_HOST is a build setting (CMake cache variable)"
#endif
#ifndef MARROWLARK_UPDATE_PUBKEY
#error "MARROWLARK_UPDATE_PUBKEY is a build setting (CMake cache variable)"
#endif

namespace marrowlark {

ProductSite release_product_site() {
  ProductSite site;
  site.host = MARROWLARK_SITE_HOST;
  site.update_public_key = MARROWLARK_UPDATE_PUBKEY;
  return site;
}

// Nothing is inserted between host and path, so the path must begin with "/".
std::string site_url(const ProductSite& site, const std::string& path) { return "https://" + site.host + path; }

}  // namespace marrowlark
