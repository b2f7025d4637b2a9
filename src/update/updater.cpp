/*
 * Checks for and fetches updates. `check_for_release` downloads the release manifest, and
 * `read_release_manifest` accepts it only when it names a version newer than the running one and
 * has an entry for this build's platform key. The `ReleaseInfo` that results feeds
 * `download_verified_package`, which downloads the package and returns its bytes only after
 * `verify_minisign` accepts the manifest's signature against the build's public key.
 */
#include "update/updater.h"

#include <nlohmann/json.hpp>

#include "update/minisign.h"
#include "update/trusted_fetch.h"

// GCC 12 pairs the runtime's aligned coroutine-frame allocation with its sized delete wrongly
// when inlining; the frame is freed by the matching function.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace marrowlark {

namespace {

// Skips leading non-digits, then reads digits up to the first non-digit: "v12-rc3" gives 12, and a
// part with no digits gives 0. Once the value reaches the limit, further digits are ignored, so
// "12345678901" gives 1234567890.
long version_part(std::string_view part) {
  std::size_t start = 0;
  while (start < part.size() && (part[start] < '0' || part[start] > '9')) ++start;
  long value = 0;
  // Parts beyond this many digits are not versions anyone writes; stop before overflow.
  constexpr long kPartLimit = 1'000'000'000;
  for (std::size_t i = start; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
    if (value < kPartLimit) value = value * 10 + (part[i] - '0');
  }
  return value;
}

// A missing or non-string member gives an empty string, which callers treat as absent.
std::string text_field(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// Chosen at compile time. It selects this build's entry in the manifest's `platforms` object.
std::string_view update_platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

// Compares dot-separated parts numerically, and a missing part counts as 0. So "1.10" is newer
// than "1.9", "1.2" equals "1.2.0", and "1.2.0-beta" equals "1.2.0".
int compare_versions(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    std::size_t a_end = a.find('.');
    std::size_t b_end = b.find('.');
    long left = version_part(a.substr(0, a_end));
    long right = version_part(b.substr(0, b_end));
    if (left != right) return left < right ? -1 : 1;
    a = a_end == std::string_view::npos ? std::string_view() : a.substr(a_end + 1);
    b = b_end == std::string_view::npos ? std::string_view() : b.substr(b_end + 1);
  }
  return 0;
}

Result<std::optional<ReleaseInfo>> read_release_manifest(std::string_view text, std::string_view current_version) {
  auto manifest = nlohmann::json::parse(text, nullptr, false);
  // A parse failure yields a discarded value, which is not an object, so malformed text ends up
  // here too.
  if (!manifest.is_object()) return make_error("the release manifest is not a JSON object");
  ReleaseInfo release;
  release.version = text_field(manifest, "version");
  if (release.version.empty()) return make_error("the release manifest names no version");
  // A version that is not newer returns "no update" before platforms or signatures are checked.
  if (compare_versions(release.version, current_version) <= 0) return std::optional<ReleaseInfo>();
  release.notes = text_field(manifest, "notes");
  release.date = text_field(manifest, "pub_date");
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return make_error("the release manifest lists no platforms");
  auto entry = platforms->find(std::string(update_platform_key()));
  // A manifest with no entry for this platform means no update is offered, not an error.
  if (entry == platforms->end() || !entry->is_object()) return std::optional<ReleaseInfo>();
  release.url = text_field(*entry, "url");
  auto signature = decode_base64(text_field(*entry, "signature"));
  if (release.url.empty() || !signature || signature->empty()) {
    return make_error("the release manifest's entry for this platform lacks its package or signature");
  }
  release.signature = std::move(*signature);
  return std::optional<ReleaseInfo>(std::move(release));
}

boost::asio::awaitable<Result<std::optional<ReleaseInfo>>> check_for_release(ProductSite site,
                                                                             std::string current_version) {
  std::string url = site_url(site, std::string(kReleaseManifestPath));
  auto text = co_await run_trusted_fetch(std::move(url), std::move(site), kManifestTimeout);
  if (!text) co_return make_error(text.error());
  co_return read_release_manifest(*text, current_version);
}

boost::asio::awaitable<Result<std::string>> download_verified_package(ReleaseInfo release, ProductSite site) {
  auto key = decode_base64(site.update_public_key);
  // The key is decoded before anything is downloaded, so a bad build key fails at no network cost.
  if (!key) co_return make_error("the update key of this build is not base64");
  // The package comes from the site's own folders, like everything else the site sends.
  auto package = co_await run_site_get(release.url, site, {kPackageTimeout, kMaxPackageBytes});
  if (!package) co_return make_error(package.error());
  // Package bytes whose signature fails verification are never returned.
  if (auto verified = verify_minisign(*package, release.signature, *key); !verified) {
    co_return make_error("The update package's signature could not be verified: " + verified.error());
  }
  co_return std::move(*package);
}

}  // namespace marrowlark
