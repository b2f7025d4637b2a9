#pragma once
// The command dispatcher: name → row of the command table → decoded arguments → handler.
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command_args.h"
#include "dispatch/host_state.h"

namespace marrowlark {

// Which page sent a call: its window label (handlers such as window opacity need it).
struct CallOrigin {
  std::string window_label;
};

struct CommandCall {
  const CommandArgs& args;
  HostState& host;
  const CallOrigin& origin;
};

// A task command's body runs on the runtime; it owns copies of what it needs.
struct TaskCall {
  CommandArgs args;
  HostState host;
  CallOrigin origin;
};

using MainHandler = Result<ordered_json> (*)(CommandCall& call);
using TaskHandler = boost::asio::awaitable<Result<ordered_json>> (*)(TaskCall call);

enum class Runs { Main, Task };

struct CommandRow {
  std::string_view name;
  std::vector<ArgSpec> args;
  Runs runs = Runs::Main;
  MainHandler main = nullptr;
  TaskHandler task = nullptr;
};

// A command's answer: a JSON value, or the error string the page's call rejects with.
using CommandAnswer = Result<ordered_json>;
using CommandReply = std::function<void(CommandAnswer)>;

// A page's call as the bridge carries it: the text {"cmd": name, "args": value}; `args` is null
// when left out. Any other text fails with "malformed bridge message". The escape of a lone UTF-16
// surrogate in a string reads as U+FFFD.
struct BridgeCall {
  std::string name;
  json args;
};
Result<BridgeCall> parse_bridge_call(std::string_view text);

// The text the page's call receives: {"ok":true,"value":…} or {"ok":false,"error":…}; text that is
// not UTF-8 is written with U+FFFD in its place.
std::string bridge_answer_text(const Result<json>& answer);

// Runs `row` for a call: decoding, then the handler (inline or as a task). Runs on the main
// thread; main commands reply before returning, task commands reply later, on the main thread,
// through the shell's post_to_main.
void run_command(const CommandRow& row, HostState& host, const CallOrigin& origin, const json& args,
                 CommandReply reply);

}  // namespace marrowlark
