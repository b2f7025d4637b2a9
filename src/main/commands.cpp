// The command table: one row per host command the interface may call. Each row names the
// command, its arguments in decoding order, where it runs, and its handler in the owning module.
#include "main/dispatcher.h"
#include "control_api/control_commands.h"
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
      {.name = "sync_control_state", .args = {{"payload", Record, check_control_sync_payload}}, .main = sync_control_state},
      {.name = "get_control_connection_info", .args = {}, .main = get_control_connection_info},
  };
  return table;
}

}  // namespace marrowlark
