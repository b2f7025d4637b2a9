// The command table: one row per host command the interface may call. Each row names the
// command, its arguments in decoding order, where it runs, and its handler in the owning module.
#include "main/dispatcher.h"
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
  };
  return table;
}

}  // namespace marrowlark
