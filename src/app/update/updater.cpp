/*
 * Checks the product site's release manifest for a version newer than this build for this build's
 * platform, then downloads the package it names and verifies it. compare_versions orders dotted
 * versions, and read_release_manifest picks this platform's entry. check_for_release fetches the
 * manifest with run_trusted_fetch; download_verified_package fetches the package with run_site_get
 * under larger limits, then checks its Minisign signature. The two commands share UpdateState:
 * updater_check stores what it found, and updater_download_and_install can install only that
 * release, one install at a time.
 */
#include "app/update/updater.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "app/update/minisign.h"
#include "app/update/trusted_fetch.h"
#include "base/product.h"

// GCC 12 pairs the runtime's aligned coroutine-frame allocation with its sized delete wrongly
// when inlining; the frame is freed by the matching function.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace marrowlark {

namespace {

// Skips leading non-digits, then reads the first run of digits: "rc2" gives 2, "10b" gives 10 and
// "beta" gives 0.
long version_part(std::string_view part) {
  std::size_t start = 0;
  while (start < part.size() && (part[start] < '0' || part[start] > '9')) ++start;
  long value = 0;
  // Parts beyond this many digits are not versions anyone writes; stop before overflow.
  constexpr long kPartLimit = 1'000'000'000;
  for (std::size_t i = start; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
    // Once the value reaches the limit, further digits are dropped, so "1234567890" and
    // "12345678901" compare equal.
    if (value < kPartLimit) value = value * 10 + (part[i] - '0');
  }
  return value;
}

// A missing key and a non-string value both give an empty string, so callers treat a wrongly typed
// field as absent.
std::string text_field(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::string_view update_platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

// A side with no parts left reads as 0, so "1.2" equals "1.2.0". Parts compare as numbers, not
// text: for "1.10" against "1.9", 10 > 9 gives 1.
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
  // Parsing runs without exceptions; malformed JSON yields a value that is not an object and is
  // refused on the next line.
  auto manifest = nlohmann::json::parse(text, nullptr, false);
  if (!manifest.is_object()) return make_error("the release manifest is not a JSON object");
  ReleaseInfo release;
  release.version = text_field(manifest, "version");
  if (release.version.empty()) return make_error("the release manifest names no version");
  // An equal or older version means no release, and this is decided before platforms is read, so
  // such a manifest never fails for a missing platforms object.
  if (compare_versions(release.version, current_version) <= 0) return std::optional<ReleaseInfo>();
  release.notes = text_field(manifest, "notes");
  release.date = text_field(manifest, "pub_date");
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object())
    return make_error("the release manifest lists no platforms");
  auto entry = platforms->find(std::string(update_platform_key()));
  // A manifest with no entry for this platform offers nothing here, which is not an error.
  if (entry == platforms->end() || !entry->is_object()) return std::optional<ReleaseInfo>();
  release.url = text_field(*entry, "url");
  auto signature = decode_base64(text_field(*entry, "signature"));
  // The signature must decode from base64 to a non-empty value; the decoded bytes are what
  // ReleaseInfo keeps.
  if (release.url.empty() || !signature || signature->empty()) {
    return make_error("the release manifest's entry for this platform lacks its package or signature");
  }
  release.signature = std::move(*signature);
  return std::optional<ReleaseInfo>(std::move(release));
}

boost::asio::awaitable<Result<std::optional<ReleaseInfo>>> check_for_release(ProductSite site,
                                                                             std::string current_version) {
  // The manifest is always read from the site's fixed manifest path.
  std::string url = site_url(site, std::string(kReleaseManifestPath));
  auto text = co_await run_trusted_fetch(std::move(url), std::move(site), kManifestTimeout);
  if (!text) co_return make_error(text.error());
  co_return read_release_manifest(*text, current_version);
}

boost::asio::awaitable<Result<std::string>> download_verified_package(ReleaseInfo release, ProductSite site) {
  auto key = decode_base64(site.update_public_key);
  // The build's key is decoded first, so a bad key fails before any download starts.
  if (!key) co_return make_error("the update key of this build is not base64");
  // The package comes from the site's own folders, like everything else the site sends.
  auto package = co_await run_site_get(release.url, site, {kPackageTimeout, kMaxPackageBytes});
  if (!package) co_return make_error(package.error());
  // The package is answered only after verify_minisign succeeds; any failure returns the error
  // alone.
  if (auto verified = verify_minisign(*package, release.signature, *key); !verified) {
    co_return make_error("The update package's signature could not be verified: " + verified.error());
  }
  co_return std::move(*package);
}

namespace {

UpdateState& update_state(const TaskCall& call) {
  // The commands need the host to carry update state; without it they throw instead of answering.
  if (!call.host.updates) throw std::logic_error("the host holds no update state");
  return *call.host.updates;
}

ProductSite site_of(const TaskCall& call) { return call.host.site ? *call.host.site : release_product_site(); }

// One install at a time: held while a package is fetched, released however the fetch ends.
class InstallClaim {
 public:
  // Constructing makes no claim; only take() does, so the destructor releases only a claim this
  // object made.
  explicit InstallClaim(UpdateState& state) : state_(state) {}
  InstallClaim(const InstallClaim&) = delete;
  InstallClaim& operator=(const InstallClaim&) = delete;
  // The destructor runs when the command's coroutine frame ends, so installing is cleared on every
  // return path, failed downloads included.
  ~InstallClaim() {
    if (!held_) return;
    std::lock_guard lock(state_.lock);
    state_.installing = false;
  }
  // The release to install, or why there is none to install now.
  Result<ReleaseInfo> take() {
    std::lock_guard lock(state_.lock);
    // A check must have found a release first; take() hands back a copy, so the found release
    // stays for a later attempt.
    if (!state_.found) return make_error("no update was found to install; check for one first");
    if (state_.installing) return make_error("an update is already being installed");
    // held_ and installing are set under the same lock, so a second concurrent call sees
    // installing and is refused.
    state_.installing = held_ = true;
    return *state_.found;
  }

 private:
  UpdateState& state_;
  bool held_ = false;
};

}  // namespace

boost::asio::awaitable<Result<ordered_json>> updater_check(TaskCall call) {
  UpdateState& state = update_state(call);
  auto found = co_await check_for_release(site_of(call), std::string(kProductVersion));
  if (!found) co_return make_error(found.error());
  // When nothing newer is offered, the command answers null and the release stored by an earlier
  // check is kept.
  if (!found->has_value()) co_return ordered_json(nullptr);
  const ReleaseInfo& release = **found;
  {
    std::lock_guard lock(state.lock);
    // Stored under the lock because the commands may run on different workers at once.
    state.found = release;
  }
  co_return ordered_json{{"version", release.version},
                         {"currentVersion", std::string(kProductVersion)},
                         {"body", release.notes},
                         {"date", release.date}};
}

boost::asio::awaitable<Result<ordered_json>> updater_download_and_install(TaskCall call) {
  // The claim lives across the awaited download, which keeps a second install out until this one
  // ends.
  InstallClaim claim(update_state(call));
  auto release = claim.take();
  if (!release) co_return make_error(release.error());
  auto package = co_await download_verified_package(std::move(*release), site_of(call));
  // Even after a successful download and verification, the command ends with kInstallNotAvailable.
  if (!package) co_return make_error(package.error());
  // The verified package is dropped: its installer is a Windows program.
  co_return make_error(std::string(kInstallNotAvailable));
}

}  // namespace marrowlark
