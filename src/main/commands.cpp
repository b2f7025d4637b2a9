// The command table: one row per host command the interface may call. Each row names the
// command, its arguments in decoding order, where it runs, and its handler in the owning module.
#include "main/dispatcher.h"
#include "platform/locale.h"
#include "terminal/pty_commands.h"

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
      {.name = "create_pty_id", .args = {}, .main = create_pty_id},
      {.name = "spawn_pty", .args = {{"id", U32}, {"cols", U16}, {"rows", U16}}, .main = spawn_pty},
      {.name = "spawn_pty_with_shell",
       .args = {{"id", U32}, {"cols", U16}, {"rows", U16}, {"shell", TextOrNull}},
       .main = spawn_pty_with_shell},
      {.name = "write_to_pty", .args = {{"id", U32}, {"data", Text}}, .main = write_to_pty},
      {.name = "resize_pty", .args = {{"id", U32}, {"cols", U16}, {"rows", U16}}, .main = resize_pty},
      {.name = "close_pty", .args = {{"id", U32}}, .main = close_pty},
      // Flow control of terminal output: the interface acknowledges what it has written.
      {.name = "ack_pty_output", .args = {{"id", U32}, {"bytes", U32}}, .main = ack_pty_output},
  };
  return table;
}

}  // namespace marrowlark
