#pragma once
// The product's web site: its host (release manifest, feeds, runtime configuration) and how the
// program reaches and trusts it.
#include <string>
#include <string_view>

namespace marrowlark {

// The release manifest of the update plug-in, on the site.
inline constexpr std::string_view kReleaseManifestPath = "/featf/latest.json";

struct ProductSite {
  std::string host;               // the bare name; "www." + host is its other accepted form
  std::string update_public_key;  // base64 of the two-line Minisign public-key file
  // Set only by the test build of the program, from its environment, to reach a local stand-in
  // of the site: release builds leave all three empty and trust the system's roots alone.
  std::string extra_ca_file;            // PEM roots trusted besides the system's
  std::string pinned_certificate_file;  // a server certificate the web view accepts for the host
  std::string proxy;                    // every request to the site goes through this proxy
};

// The site of this build: host and update key from the build settings MARROWLARK_SITE_HOST and
// MARROWLARK_UPDATE_PUBKEY.
ProductSite release_product_site();

// "https://" + host + path.
std::string site_url(const ProductSite& site, const std::string& path);

}  // namespace marrowlark
