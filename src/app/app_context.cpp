#include "app/app_context.h"

#include <algorithm>
#include <cstdlib>

#include "base/product.h"
#include "app/page_background.h"
#include "app/update/product_site.h"

namespace marrowlark {

namespace {

// The window icon's pixels, rendered from resources/icons by scripts/make-icons.
constexpr std::uint8_t kWindowIcon[] = {
#include "icons/32x32.rgba.inc"
};
constexpr int kWindowIconSize = 32;

// The shell and plug-in commands pages of the three application windows may call; every window
// change except the title-bar maximise toggle, show, unminimise, set title and close is left out.
constexpr std::string_view kGrantedCommands[] = {
    // application
    "app:name",
    "app:version",
    "app:identifier",
    "app:shell_version",
    "app:bundle_type",
    "app:register_listener",
    "app:remove_listener",
    // events
    "event:emit",
    "event:emit_to",
    "event:listen",
    "event:unlisten",
    // images
    "image:from_bytes",
    "image:from_path",
    "image:new",
    "image:rgba",
    "image:size",
    // menus
    "menu:new",
    "menu:create_default",
    "menu:get",
    "menu:append",
    "menu:prepend",
    "menu:insert",
    "menu:remove",
    "menu:remove_at",
    "menu:items",
    "menu:popup",
    "menu:text",
    "menu:set_text",
    "menu:is_enabled",
    "menu:set_enabled",
    "menu:is_checked",
    "menu:set_checked",
    "menu:set_accelerator",
    "menu:set_icon",
    "menu:set_as_app_menu",
    "menu:set_as_window_menu",
    "menu:set_as_windows_menu_for_nsapp",
    "menu:set_as_help_menu_for_nsapp",
    // paths
    "path:resolve_directory",
    "path:resolve",
    "path:normalize",
    "path:join",
    "path:dirname",
    "path:basename",
    "path:extname",
    "path:is_absolute",
    // resources
    "resources:close",
    // tray
    "tray:new",
    "tray:get_by_id",
    "tray:remove_by_id",
    "tray:set_icon",
    "tray:set_menu",
    "tray:set_title",
    "tray:set_tooltip",
    "tray:set_visible",
    "tray:set_temp_dir_path",
    "tray:set_icon_as_template",
    "tray:set_show_menu_on_left_click",
    // web views
    "webview:get_all_webviews",
    "webview:webview_position",
    "webview:webview_size",
    "webview:internal_toggle_devtools",
    "webview:create_webview_window",
    // web-page window labels, shared by every window and page load
    "window:web_page_label",
    // windows: reads
    "window:get_all_windows",
    "window:inner_position",
    "window:outer_position",
    "window:inner_size",
    "window:outer_size",
    "window:scale_factor",
    "window:title",
    "window:theme",
    "window:current_monitor",
    "window:primary_monitor",
    "window:available_monitors",
    "window:monitor_from_point",
    "window:cursor_position",
    "window:is_always_on_top",
    "window:is_closable",
    "window:is_decorated",
    "window:is_enabled",
    "window:is_focused",
    "window:is_fullscreen",
    "window:is_maximizable",
    "window:is_maximized",
    "window:is_minimizable",
    "window:is_minimized",
    "window:is_resizable",
    "window:is_visible",
    // windows: the only changes granted
    "window:internal_toggle_maximize",
    "window:show",
    "window:unminimize",
    "window:set_title",
    "window:close",
    // opening links
    "opener:open_url",
    // the clipboard, for the interface's own copy and paste
    "clipboard:read_text",
    "clipboard:write_text",
    // updates
    "updater:check",
    "updater:download",
    "updater:install",
    "updater:download_and_install",
};

constexpr std::string_view kBridgeWindows[] = {"main", "settings", "assistant"};

}  // namespace

Result<AppContext> generate_app_context(const ProductSite& site) {
  AppContext context;
  context.identity = {
      .product_name = std::string(kProductDisplayName),
      .version = std::string(kProductVersion),
      .identifier = "com.marrowlark.desktop",
      .package_name = "marrowlark",
      .description = "A modern terminal emulator built with xterm.js, React and a native host.",
  };
  context.windows.push_back({
      .label = "main",
      .page = "index.html",
      .title = context.identity.product_name,
      .width = 1360,
      .height = 800,
      .min_width = 400,
      .min_height = 300,
  });
#ifdef MARROWLARK_DEV_ORIGIN
  // A dev-preset build may open the inspector. It loads the interface from the Vite dev server, and
  // so grants the bridge to whatever answers on that port, only when its environment asks for it;
  // otherwise it shows the packed interface like any other build.
  const char* dev_server = std::getenv(kDevServerBridgeVariable);
  context.origin = std::string(dev_server != nullptr && std::string_view(dev_server) == "1" ? kDevOrigin : kAppOrigin);
  context.developer_tools = true;
#else
  context.origin = std::string(kAppOrigin);
#endif
  context.window_icon_rgba = kWindowIcon;
  context.window_icon_size = kWindowIconSize;
  if (context.window_icon_rgba.size() != static_cast<size_t>(kWindowIconSize * kWindowIconSize * 4)) {
    return make_error("window icon has the wrong size");
  }
  context.plugins = nlohmann::ordered_json::object();
  context.plugins["updater"] = {
      {"endpoints", {site_url(site, std::string(kReleaseManifestPath))}},
      {"pubkey", site.update_public_key},
      {"windows", {{"installMode", "passive"}}},
  };
  context.grant.windows.assign(std::begin(kBridgeWindows), std::end(kBridgeWindows));
  context.grant.commands.assign(std::begin(kGrantedCommands), std::end(kGrantedCommands));
  context.assets = packed_assets();
  context.asset_blob = packed_blob();
  context.csp_hashes = content_security_hashes();
  context.page_background = configured_page_background();
  if (find_asset(context.assets, "/index.html") == nullptr) return make_error("the packed assets lack /index.html");
  return context;
}

bool window_has_bridge(const AppContext& context, std::string_view label) {
  return std::find(context.grant.windows.begin(), context.grant.windows.end(), label) != context.grant.windows.end();
}

bool shell_command_allowed(const AppContext& context, std::string_view label, std::string_view command) {
  return window_has_bridge(context, label) && std::find(context.grant.commands.begin(), context.grant.commands.end(),
                                                        command) != context.grant.commands.end();
}

}  // namespace marrowlark
