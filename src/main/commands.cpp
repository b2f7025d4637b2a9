// The command table: one row per host command the interface may call. Each row names the
// command, its arguments in decoding order, where it runs, and its handler in the owning module.
#include "main/app_menu.h"
#include "main/debug_log.h"
#include "main/dispatcher.h"
#include "main/window_opacity.h"
#include "platform/locale.h"

namespace marrowlark {

namespace {

Result<json> get_system_locale(CommandCall&) {
  auto language = platform::preferred_ui_language();
  return language ? json(*language) : json(nullptr);
}

}  // namespace

const std::vector<CommandRow>& command_table() {
  using enum ArgType;
  static const std::vector<CommandRow> table = {
      {.name = "get_system_locale", .args = {}, .main = get_system_locale},
      {.name = "rebuild_app_menu", .args = {{"labels", TextMap}}, .main = rebuild_app_menu},
      {.name = "set_main_window_opacity", .args = {{"opacity", Number}}, .main = set_main_window_opacity},
      {.name = "debug_log",
       .args = {{"level", Text}, {"scope", Text}, {"message", Text}, {"payload", TextOrNull}},
       .main = debug_log},
      {.name = "get_debug_log_path_display", .args = {}, .main = get_debug_log_path_display},
  };
  return table;
}

}  // namespace marrowlark
