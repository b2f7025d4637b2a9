#pragma once
// Addresses of the product's web site (release manifest, feeds, runtime configuration).
#include <string_view>

namespace marrowlark {

inline constexpr std::string_view kProductSiteHost = "marrowlark.app";
inline constexpr std::string_view kReleaseManifestUrl = "https://marrowlark.app/featf/latest.json";

}  // namespace marrowlark
