/*
 * Host command handlers for terminal sessions: each reads its arguments from the call and forwards
 * them to the PtyManager behind call.host.pty. A success answers null or a JSON object, and a
 * failure becomes an error. When a pty_sink is present, it hears about input that was actually
 * written and about sessions closed on request.
 */
#include "terminal/pty_commands.h"

#include "platform/programs.h"
#include "terminal/pty_manager.h"
#include "terminal/pty_session_sink.h"
#include "terminal/shell_info.h"

namespace marrowlark {

namespace {

Result<json> answer(const Status& status) {
  // A failed status becomes an error result; success answers JSON null.
  if (!status) return make_error(status.error());
  return json(nullptr);
}

Result<ordered_json> spawn(CommandCall& call, const std::optional<std::string>& shell,
                           const std::optional<std::string>& cwd = std::nullopt) {
  return answer(spawn_pty_session(*call.host.pty, call.host.app, call.host.pty_sink, call.args.u32("id"),
                                  call.args.u16("cols"), call.args.u16("rows"), shell, cwd));
}

}  // namespace

Result<ordered_json> get_shell_info(CommandCall& call) {
  auto info = load_shell_info(*call.host.shell_info);
  if (!info) return make_error(info.error());
  return to_json(*info);
}

Result<ordered_json> create_pty_id(CommandCall& call) { return json(allocate_pty_id(*call.host.pty)); }

// No shell and no folder, so spawn_pty_session uses the default shell and the host's current
// folder.
Result<ordered_json> spawn_pty(CommandCall& call) { return spawn(call, std::nullopt); }

Result<ordered_json> spawn_pty_with_shell(CommandCall& call) {
  return spawn(call, call.args.text_or_null("shell"), call.args.text_or_null("cwd"));
}

Result<ordered_json> write_to_pty(CommandCall& call) {
  std::uint32_t id = call.args.u32("id");
  const std::string& data = call.args.text("data");
  // Input is recorded unless recordInput is false, and only after write_pty accepted it, so a
  // refused write (full queue, unknown id) never reaches the sink.
  bool record_input = call.args.boolean_or("recordInput", true);
  Status written = write_pty(*call.host.pty, id, data);
  if (written && record_input && call.host.pty_sink) call.host.pty_sink->session_input(id, data);
  return answer(written);
}

Result<ordered_json> resize_pty(CommandCall& call) {
  return answer(resize_pty_session(*call.host.pty, call.args.u32("id"), call.args.u16("cols"), call.args.u16("rows")));
}

Result<ordered_json> close_pty(CommandCall& call) {
  std::uint32_t id = call.args.u32("id");
  close_pty_session(*call.host.pty, id);
  // The sink is told the session ended even when no session was stored under the id.
  if (call.host.pty_sink) call.host.pty_sink->session_ended(id);
  return json(nullptr);
}

Result<ordered_json> get_pty_foreground(CommandCall& call) {
  std::uint32_t id = call.args.u32("id");
  auto program = call.args.text_or_null("program");
  auto foreground = pty_foreground(*call.host.pty, id);
  if (!foreground) return make_error(foreground.error());
  const char* holder = *foreground == platform::Foreground::Shell   ? "shell"
                       : *foreground == platform::Foreground::Other ? "other"
                                                                    : "unknown";
  ordered_json answer;
  answer["foreground"] = holder;
  // programFound is false when no program was given; otherwise it is whether find_program resolves
  // it.
  answer["programFound"] = program.has_value() && find_program(*program).has_value();
  return answer;
}

Result<ordered_json> ack_pty_output(CommandCall& call) {
  acknowledge_pty_output(*call.host.pty, call.args.u32("id"), call.args.u32("bytes"));
  return json(nullptr);
}

}  // namespace marrowlark
