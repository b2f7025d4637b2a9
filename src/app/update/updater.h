#pragma once
// The update plug-in: the release manifest on the product site, and the signed package it names.
//
// The manifest (site path /featf/latest.json) is a JSON object:
//   {"version": "0.10.0", "notes": "…", "pub_date": "…",
//    "platforms": {"linux-x86_64": {"url": "https://<site>/featf/…", "signature": "<base64 of the .minisig file>"}}}
// A package is offered only for this platform's entry, and opened only once its Minisign
// signature verifies with the build's public key.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/update/product_site.h"
#include "base/result.h"
#include "dispatch/dispatcher.h"

namespace marrowlark {

// The release manifest is a small document; a package may take minutes on a slow line.
inline constexpr std::chrono::milliseconds kManifestTimeout{15'000};
inline constexpr std::chrono::milliseconds kPackageTimeout{10 * 60 * 1000};
// Larger than any package of this program; a bigger answer is not a package of ours.
inline constexpr std::size_t kMaxPackageBytes = 512u * 1024 * 1024;

// The manifest's platform key of this build.
std::string_view update_platform_key();

struct ReleaseInfo {
  std::string version;
  std::string notes;
  std::string date;
  std::string url;        // the package
  std::string signature;  // the text of its .minisig file
};

// Versions compare part by part at "."; each part is the first run of digits in it, or 0.
int compare_versions(std::string_view a, std::string_view b);

// Reads a manifest; none when it offers nothing newer than `current_version` for this platform.
Result<std::optional<ReleaseInfo>> read_release_manifest(std::string_view text, std::string_view current_version);

// Fetches the site's manifest and reads it.
boost::asio::awaitable<Result<std::optional<ReleaseInfo>>> check_for_release(ProductSite site,
                                                                             std::string current_version);

// Downloads the package and verifies its signature with the site's update key. Answers the
// verified bytes; a package whose signature does not verify is never answered.
boost::asio::awaitable<Result<std::string>> download_verified_package(ReleaseInfo release, ProductSite site);

// Why this build cannot run an installer: the installer is a Windows program.
inline constexpr std::string_view kInstallNotAvailable =
    "The update package was downloaded and its signature verified, but installing updates is not "
    "available on this platform.";

// What the page's update commands share from call to call (`HostState::updates`).
struct UpdateState {
  std::mutex lock;  // the commands run as tasks, on any worker of the runtime
  // The release the last check found: the only package the page can install.
  std::optional<ReleaseInfo> found;
  bool installing = false;
};

// updater:check: the release the site offers beyond this build, or null.
boost::asio::awaitable<Result<ordered_json>> updater_check(TaskCall call);
// updater:download_and_install (and its halves, updater:download and updater:install): fetches
// and verifies the release the last check found, then fails with kInstallNotAvailable.
boost::asio::awaitable<Result<ordered_json>> updater_download_and_install(TaskCall call);

}  // namespace marrowlark
