// The command table: one row per host command the interface may call. Each row names the
// command, its arguments in decoding order, where it runs, and its handler in the owning module.
#include "assistant/assistant_request.h"
#include "assistant/chat.h"
#include "assistant/models.h"
#include "assistant/stream.h"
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
  };
  return table;
}

}  // namespace marrowlark
