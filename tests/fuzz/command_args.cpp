// A page's call as the bridge carries it, through the command table: the text → the row → the
// decoded arguments or their error, and for the rows whose handlers only touch memory the
// handler itself. Every answer is JSON the page can read; an error names its command; decoding
// ignores keys no row reads; a record that passed its check is read by its handler too; the repair
// of lone surrogate escapes changes only texts the JSON reader refuses.
#include <algorithm>
#include <set>

#include "app/app_menu.h"
#include "assistant/assistant_request.h"
#include "control_api/control_pipeline.h"
#include "control_api/control_session.h"
#include "app/commands.h"
#include "app/make_host_state.h"
#include "fake_app.h"
#include "fuzz_check.h"

namespace {

using namespace marrowlark;

// Handlers that touch no file, process, terminal or network, run in full on a fresh host.
const std::set<std::string_view> kRunInFull = {"get_system_locale",
                                               "rebuild_app_menu",
                                               "set_main_window_opacity",
                                               "cancel_assistant_completion_stream",
                                               "sync_control_state",
                                               "resolve_control_window_request",
                                               "create_pty_id",
                                               "write_to_pty",
                                               "resize_pty",
                                               "close_pty",
                                               "ack_pty_output",
                                               "get_pty_foreground"};

// The faint end of the window's opacity and the opaque one.
constexpr double kLeastOpacity = 0.25;
constexpr double kMostOpacity = 1.0;

// Every label of a menu: dumping them throws on text that is not UTF-8.
std::vector<std::string> menu_labels(const AppMenuBar& menu) {
  std::vector<std::string> labels;
  for (const auto& submenu : menu.menus) {
    labels.push_back(submenu.label);
    for (const auto& item : submenu.items) labels.push_back(item.label);
  }
  return labels;
}

void check_decoded(const CommandRow& row, const CommandArgs& args) {
  for (const auto& spec : row.args) {
    switch (spec.type) {
      case ArgType::U32: (void)args.u32(spec.key); break;
      case ArgType::U16: (void)args.u16(spec.key); break;
      case ArgType::Number: (void)args.number(spec.key); break;
      case ArgType::Boolean: (void)args.boolean(spec.key); break;
      case ArgType::BooleanOrNull:
        FUZZ_CHECK(args.value(spec.key).is_boolean() || args.value(spec.key).is_null());
        break;
      case ArgType::Text: FUZZ_CHECK_UTF8(args.text(spec.key)); break;
      case ArgType::TextOrNull: (void)args.text_or_null(spec.key); break;
      case ArgType::TextMap: FUZZ_CHECK(args.value(spec.key).is_object()); break;
      case ArgType::Object: FUZZ_CHECK(args.value(spec.key).is_object()); break;
      case ArgType::AnyOrNull:
      case ArgType::Record: (void)args.value(spec.key); break;
    }
  }
}

// The readers the handlers of the checked records call: what passed the check must read.
void check_records_read(const CommandRow& row, const CommandArgs& args) {
  if (row.name.starts_with("request_assistant_completion")) {
    auto request = read_completion_request(args.value("request"));
    FUZZ_CHECK(request.ok(), request.error());
  } else if (row.name == "request_assistant_models") {
    auto request = read_models_request(args.value("request"));
    FUZZ_CHECK(request.ok(), request.error());
  } else if (row.name == "sync_control_state") {
    auto payload = read_control_sync_payload(args.value("payload"));
    FUZZ_CHECK(payload.ok(), payload.error());
  }
}

// The arguments with only the keys of the row.
json only_row_keys(const CommandRow& row, const json& args) {
  if (!args.is_object()) return args;
  json kept = json::object();
  for (const auto& spec : row.args) {
    if (auto found = args.find(std::string(spec.key)); found != args.end()) kept[std::string(spec.key)] = *found;
  }
  return kept;
}

std::string answer_of(const Result<CommandArgs>& decoded) { return decoded ? "" : decoded.error(); }

void run_in_full(const CommandRow& row, const json& args) {
  testing::FakeApp app{testing::MainThread::RunAtOnce};
  HostState host = make_host_state(&app);
  auto control = std::make_shared<ControlApiState>();
  control->app_handle = &app;
  control->pty_manager = host.pty;
  host.control = control;
  host.pty_sink = control;
  CallOrigin origin{"main"};
  int replies = 0;
  run_command(row, host, origin, args, [&](CommandAnswer answer) {
    ++replies;
    auto text = bridge_answer_text(answer);
    auto parsed = fuzz::parse_answer(text);
    FUZZ_CHECK(parsed.is_object() && parsed.at("ok").is_boolean(), text);
    if (!answer) FUZZ_CHECK(parsed.at("error").get<std::string>() == answer.error(), text);
  });
  FUZZ_CHECK(replies == 1, "a main command answers once, before it returns");
  // What the shell was asked to show: menus it can label, opacities it can set.
  for (const auto& menu : app.installed_menus) FUZZ_CHECK(!nlohmann::json(menu_labels(menu)).dump().empty());
  for (double opacity : app.opacities) {
    FUZZ_CHECK(opacity >= kLeastOpacity && opacity <= kMostOpacity, std::to_string(opacity));
  }
  // What the page's tab list left in the control session is what agents read.
  for (const auto& tab : snapshot_tabs(*control)) fuzz::parse_answer(to_json(tab).dump());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The surrogate repair touches only texts the JSON reader refuses as they are (it reads up to a
  // NUL byte, as the end of a C string).
  std::string_view read = text.substr(0, text.find('\0'));
  if (replace_lone_surrogate_escapes(read)) FUZZ_CHECK(!nlohmann::json::accept(read), "repaired a text that parses");
  auto call = parse_bridge_call(text);
  if (!call) {
    FUZZ_CHECK(call.error() == "malformed bridge message");
    return 0;
  }
  FUZZ_CHECK_UTF8(call->name);
  // Prefixed commands ("window:set_title", "updater:check") reach a table only past the shell's
  // per-window permission check.
  if (call->name.find(':') != std::string::npos) return 0;
  const CommandRow* row = find_command(call->name);
  if (row == nullptr) {
    FUZZ_CHECK(std::none_of(command_table().begin(), command_table().end(),
                            [&](const CommandRow& r) { return r.name == call->name; }));
    return 0;
  }
  FUZZ_CHECK(row->name == call->name);

  auto decoded = decode_command_args(row->name, row->args, call->args);
  if (!decoded) {
    FUZZ_CHECK_UTF8(decoded.error());
    FUZZ_CHECK(decoded.error().starts_with("invalid args "), decoded.error());
    FUZZ_CHECK(decoded.error().find("command `" + call->name + "`") != std::string::npos, decoded.error());
    fuzz::parse_answer(bridge_answer_text(make_error(decoded.error())));
  } else {
    check_decoded(*row, *decoded);
    check_records_read(*row, *decoded);
  }
  auto trimmed = decode_command_args(row->name, row->args, only_row_keys(*row, call->args));
  FUZZ_CHECK(answer_of(trimmed) == answer_of(decoded), "a key no row reads changed the decoding");

  if (kRunInFull.contains(row->name)) run_in_full(*row, call->args);
  return 0;
}
