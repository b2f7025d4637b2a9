// The command table: one row per host command the interface may call. Each row names the
// command, its arguments in decoding order, where it runs, and its handler in the owning module.
#include "app/commands.h"

#include <unordered_map>

#include "app/app_menu.h"
#include "app/debug_log.h"
#include "app/update/trusted_fetch.h"
#include "app/update/updater.h"
#include "assistant/assistant_request.h"
#include "assistant/chat.h"
#include "assistant/models.h"
#include "assistant/stream.h"
#include "app/window_animation.h"
#include "app/window_opacity.h"
#include "control_api/control_commands.h"
#include "platform/locale.h"
#include "settings/settings_commands.h"
#include "terminal/pty_commands.h"

namespace marrowlark {

namespace {

// Answers with the platform's preferred interface language as a JSON string, or JSON null when the
// lookup yields nothing, so the caller receives null rather than an error; the row lists no
// arguments, so the call itself is not read.
Result<ordered_json> get_system_locale(CommandCall&) {
  auto language = platform::preferred_ui_language();
  return language ? json(*language) : json(nullptr);
}

}  // namespace

const std::vector<CommandRow>& command_table() {
  using enum ArgType;
  // An argument is {name, type}, or {name, type, check} with a check function for that value, as
  // the two assistant requests and the control sync payload have. Names must be distinct:
  // find_command keeps only the first row of a repeated name, so a second row would never be
  // reached.
  static const std::vector<CommandRow> table = {
      {.name = "get_system_locale", .args = {}, .main = get_system_locale},
      {.name = "load_config", .args = {}, .main = load_config_command},
      {.name = "save_config", .args = {{"config", Text}}, .main = save_config_command},
      {.name = "get_config_path_display", .args = {}, .main = get_config_path_display_command},
      {.name = "list_profiles", .args = {}, .main = list_profiles_command},
      {.name = "create_profile", .args = {{"name", Text}}, .main = create_profile_command},
      {.name = "get_active_profile", .args = {}, .main = get_active_profile_command},
      {.name = "set_active_profile", .args = {{"name", Text}}, .main = set_active_profile_command},
      {.name = "list_custom_themes", .args = {}, .main = list_custom_themes_command},
      {.name = "list_custom_theme_ids", .args = {}, .main = list_custom_theme_ids_command},
      {.name = "save_custom_theme", .args = {{"name", Text}, {"content", Text}}, .main = save_custom_theme_command},
      {.name = "get_custom_themes_path_display", .args = {}, .main = get_custom_themes_path_display_command},
      {.name = "list_custom_shaders", .args = {}, .main = list_custom_shaders_command},
      {.name = "save_custom_shader", .args = {{"name", Text}, {"content", Text}}, .main = save_custom_shader_command},
      {.name = "get_custom_shaders_path_display", .args = {}, .main = get_custom_shaders_path_display_command},
      {.name = "rebuild_app_menu", .args = {{"labels", TextMap}}, .main = rebuild_app_menu},
      {.name = "set_main_window_opacity", .args = {{"opacity", Number}}, .main = set_main_window_opacity},
      {.name = "set_window_animating", .args = {{"animating", Boolean}}, .main = set_window_animating},
      {.name = "debug_log",
       .args = {{"level", Text}, {"scope", Text}, {"message", Text}, {"payload", TextOrNull}},
       .main = debug_log},
      {.name = "get_debug_log_path_display", .args = {}, .main = get_debug_log_path_display},
      {.name = "fetch_trusted_url", .args = {{"url", Text}}, .runs = Runs::Task, .task = fetch_trusted_url},
      {.name = "request_assistant_completion",
       .args = {{"request", Object, check_completion_request}},
       .runs = Runs::Task,
       .task = request_assistant_completion},
      {.name = "request_assistant_completion_stream",
       .args = {{"requestId", Text}, {"request", Object, check_completion_request}},
       .runs = Runs::Task,
       .task = request_assistant_completion_stream},
      {.name = "cancel_assistant_completion_stream",
       .args = {{"requestId", Text}},
       .main = cancel_assistant_completion_stream},
      {.name = "request_assistant_models",
       .args = {{"request", Object, check_models_request}},
       .runs = Runs::Task,
       .task = request_assistant_models},
      {.name = "sync_control_state",
       .args = {{"payload", Record, check_control_sync_payload}},
       .main = sync_control_state},
      {.name = "resolve_control_window_request",
       .args = {{"requestId", Text}, {"ok", Boolean}, {"payload", AnyOrNull}, {"error", TextOrNull}},
       .main = resolve_control_window_request},
      {.name = "get_control_connection_info", .args = {}, .main = get_control_connection_info},
      {.name = "install_control_cli_helper", .args = {}, .main = install_control_cli_helper},
      {.name = "install_control_mcp_helper", .args = {}, .main = install_control_mcp_helper},
      {.name = "get_shell_info", .args = {}, .main = get_shell_info},
      {.name = "create_pty_id", .args = {}, .main = create_pty_id},
      {.name = "spawn_pty", .args = {{"id", U32}, {"cols", U16}, {"rows", U16}}, .main = spawn_pty},
      {.name = "spawn_pty_with_shell",
       .args = {{"id", U32}, {"cols", U16}, {"rows", U16}, {"shell", TextOrNull}, {"cwd", TextOrNull}},
       .main = spawn_pty_with_shell},
      // `recordInput` false: the text (a secret, say) is not kept as the tab's last input.
      {.name = "write_to_pty",
       .args = {{"id", U32}, {"data", Text}, {"recordInput", BooleanOrNull}},
       .main = write_to_pty},
      {.name = "resize_pty", .args = {{"id", U32}, {"cols", U16}, {"rows", U16}}, .main = resize_pty},
      {.name = "close_pty", .args = {{"id", U32}}, .main = close_pty},
      // Flow control of terminal output: the interface acknowledges what it has written.
      {.name = "ack_pty_output", .args = {{"id", U32}, {"bytes", U32}}, .main = ack_pty_output},
      // Before text nobody reviewed is typed: is the tab at its shell's prompt, is a word a program.
      {.name = "get_pty_foreground", .args = {{"id", U32}, {"program", TextOrNull}}, .main = get_pty_foreground},
      // The update plug-in, called with its group prefix; downloading and installing are one step.
      {.name = "updater:check", .args = {}, .runs = Runs::Task, .task = updater_check},
      {.name = "updater:download", .args = {}, .runs = Runs::Task, .task = updater_download_and_install},
      {.name = "updater:install", .args = {}, .runs = Runs::Task, .task = updater_download_and_install},
      {.name = "updater:download_and_install", .args = {}, .runs = Runs::Task, .task = updater_download_and_install},
  };
  return table;
}

// Looks a row up by its exact, case-sensitive name in a hash index built lazily from command_table
// on the first call, so each later lookup is one hash probe instead of a walk over the rows.
const CommandRow* find_command(std::string_view name) {
  // The keys view the rows' own names inside the static table, so they stay valid as long as the
  // table does; the index is never rebuilt, and it need not be, since the table never changes
  // after it is built.
  static const auto index = [] {
    std::unordered_map<std::string_view, const CommandRow*> map;
    // emplace does not overwrite an existing key: if two rows shared a name, the earlier row would
    // win.
    for (const auto& row : command_table()) map.emplace(row.name, &row);
    return map;
  }();
  auto found = index.find(name);
  // nullptr for a name outside the table, e.g. "updater:restart"; dispatch_command turns that into
  // an unknown-command error.
  return found == index.end() ? nullptr : found->second;
}

// Takes over the caller's reply callback and either answers at once with an error or passes the
// callback on to run_command with the row, so no handler is reached for a name the table does not
// hold.
void dispatch_command(HostState& host, const CallOrigin& origin, std::string_view name, const json& args,
                      CommandReply reply) {
  const CommandRow* row = find_command(name);
  if (row == nullptr) {
    // The return matters: row is null here, and falling through would dereference it.
    reply(make_error(unknown_command_error(name)));
    return;
  }
  // The reply is moved, so run_command holds the callback from here on; for task rows it can
  // answer after this call has returned.
  run_command(*row, host, origin, args, std::move(reply));
}

}  // namespace marrowlark
