#pragma once
// The fixed description of the program the shell needs before its loop starts: identity, the
// start-up window, where pages come from, icons, plug-in settings and per-window permissions.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/assets.h"
#include "app/update/product_site.h"
#include "base/result.h"

namespace marrowlark {

struct AppIdentity {
  std::string product_name;  // window title, "About Marrowlark"
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string description;
};

struct WindowDefinition {
  std::string label;
  std::string page;  // relative to the interface origin
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// Which windows may call which shell and plug-in commands, for pages of the app's own scheme.
struct PermissionGrant {
  std::vector<std::string_view> windows;
  std::vector<std::string_view> commands;
};

struct AppContext {
  AppIdentity identity;
  std::vector<WindowDefinition> windows;           // created at start-up
  std::string origin;                              // where pages come from
  bool developer_tools = false;                    // debug builds only
  std::span<const std::uint8_t> window_icon_rgba;  // 32 × 32, 8-bit RGBA
  int window_icon_size = 0;
  nlohmann::ordered_json plugins;
  PermissionGrant grant;
  std::span<const PackedAsset> assets;
  const unsigned char* asset_blob = nullptr;
  std::span<const std::string_view> csp_hashes;
  std::string page_background;  // what the application's windows show before their page draws
};

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost/";
inline constexpr std::string_view kDevOrigin = "http://127.0.0.1:1422/";
// Set to "1" in the environment of a dev-preset build to load the interface from kDevOrigin.
inline constexpr const char* kDevServerBridgeVariable = "MARROWLARK_DEV_SERVER_BRIDGE";

Result<AppContext> generate_app_context(const ProductSite& site);

// True when the window labelled `label`, showing a page of the app's own origin, may call `command`.
bool shell_command_allowed(const AppContext& context, std::string_view label, std::string_view command);

// True for the windows whose pages get the host bridge at all.
bool window_has_bridge(const AppContext& context, std::string_view label);

}  // namespace marrowlark
