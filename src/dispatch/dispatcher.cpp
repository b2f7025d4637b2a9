#include "dispatch/dispatcher.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

namespace marrowlark {

Result<BridgeCall> parse_bridge_call(std::string_view text) {
  // A lone surrogate (a character cut in two by the page) costs that character, not the call.
  auto repaired = replace_lone_surrogate_escapes(text);
  json message = json::parse(repaired ? std::string_view(*repaired) : text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return make_error("malformed bridge message");
  auto name = message.find("cmd");
  if (name == message.end() || !name->is_string()) return make_error("malformed bridge message");
  auto args = message.find("args");
  return BridgeCall{name->get<std::string>(), args == message.end() ? json() : std::move(*args)};
}

std::string bridge_answer_text(const Result<json>& answer) {
  json out;
  if (answer.ok()) {
    out = {{"ok", true}, {"value", answer.value()}};
  } else {
    out = {{"ok", false}, {"error", answer.error()}};
  }
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// A handler bug answers as an error instead of taking the whole program down.
CommandAnswer internal_error(std::string_view command, const std::exception& e) {
  return make_error("internal error in " + std::string(command) + ": " + e.what());
}

boost::asio::awaitable<void> run_task(const CommandRow* row, json args, HostState host, CallOrigin origin,
                                      CommandReply reply) {
  CommandAnswer answer = make_error("");
  // The task is spawned detached, which drops an escaping exception: catch it here so the
  // page's call is still answered.
  try {
    auto decoded = decode_command_args(row->name, row->args, args);
    if (!decoded) {
      answer = make_error(decoded.error());
    } else {
      // Build the call as a named local: GCC 12 mishandles temporaries passed into a coroutine.
      TaskCall call{std::move(*decoded), host, origin};
      answer = co_await row->task(std::move(call));
    }
  } catch (const std::exception& e) {
    answer = internal_error(row->name, e);
  }
  host.app->post_to_main(
      [reply = std::move(reply), answer = std::move(answer)]() mutable { reply(std::move(answer)); });
}

}  // namespace

void run_command(const CommandRow& row, HostState& host, const CallOrigin& origin, const json& args,
                 CommandReply reply) {
  if (row.runs == Runs::Task) {
    // The dispatcher returns at once; decoding errors are answered from the task as well.
    boost::asio::co_spawn(host.app->runtime(), run_task(&row, args, host, origin, std::move(reply)),
                          boost::asio::detached);
    return;
  }
  CommandAnswer answer = make_error("");
  try {
    auto decoded = decode_command_args(row.name, row.args, args);
    if (!decoded) {
      answer = make_error(decoded.error());
    } else {
      CommandCall call{*decoded, host, origin};
      answer = row.main(call);
    }
  } catch (const std::exception& e) {
    answer = internal_error(row.name, e);
  }
  reply(std::move(answer));
}

}  // namespace marrowlark
