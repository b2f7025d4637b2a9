/*
 * Tests the command dispatcher. They check that arguments decode against each command's spec with
 * exact error texts and that main and task commands answer through the reply callback. They check
 * that handler or check faults become error answers, that the command table matches a spelled-out
 * contract, and that bridge messages with lone surrogates parse. A Fixture collects answers in
 * call order. Task commands only answer once FakeApp::drain runs the posted work, so a test checks
 * their answers after draining.
 */
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <map>
#include <optional>

#include "dispatch/dispatcher.h"
#include "test_support.h"

namespace marrowlark {
namespace {

// One table row. `ok` decides how `expected` is read: as a JSON object of decoded values when
// true, or as the exact error text when false.
struct DecodeCase {
  const char* name;
  const char* args;
  const char* expected;  // decoded values as JSON, or the error text
  // When true, only the keys listed in `expected` are compared, so other decoded keys go
  // unchecked.
  bool ok;
  // The argument spec, for types no command of the table uses; otherwise the command's own row.
  std::optional<std::vector<ArgSpec>> own_specs = std::nullopt;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Uses `own_specs` when given, else the command's table row. The assertion before the decode stops
// a null dereference when the name is neither in the table nor given its own specs.
TEST_P(DecodeTest, DecodesOrRefusesWithTheExactText) {
  const auto& c = GetParam();
  const CommandRow* row = find_command(c.name);
  ASSERT_TRUE(c.own_specs || row != nullptr) << c.name << " is not in the command table";
  auto decoded = decode_command_args(c.name, c.own_specs ? *c.own_specs : row->args, json::parse(c.args));
  ASSERT_EQ(decoded.ok(), c.ok) << (decoded.ok() ? "decoded" : decoded.error());
  if (!c.ok) {
    EXPECT_EQ(decoded.error(), c.expected);
    return;
  }
  // Each expected key is looked up in the decoded values. For example, write_to_pty without
  // recordInput expects {"recordInput":null}, so an absent optional key must decode as null.
  json expected = json::parse(c.expected);
  for (const auto& [key, value] : expected.items()) {
    EXPECT_EQ(decoded->value(key), value) << key;
  }
}

// The cases walk the bounds. u32 takes 4294967295 but refuses 4294967296 and -1, and u16 refuses
// 70000. A float is refused even when whole, such as 3.0, while an integer 1 for a Number decodes
// as 1.0. An unlisted key such as debug_log's `extra` is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeTest,
    ::testing::Values(
        DecodeCase{"spawn_pty", R"({"id":3,"cols":0,"rows":24})", R"({"id":3,"cols":0,"rows":24})", true},
        DecodeCase{"spawn_pty", R"({"id":3,"cols":70000,"rows":24})",
                   "invalid args `cols` for command `spawn_pty`: invalid value: integer `70000`, expected u16", false},
        DecodeCase{"spawn_pty", R"({"id":-1,"cols":80,"rows":24})",
                   "invalid args `id` for command `spawn_pty`: invalid value: integer `-1`, expected u32", false},
        DecodeCase{"spawn_pty", R"({"id":4294967296,"cols":80,"rows":24})",
                   "invalid args `id` for command `spawn_pty`: invalid value: integer `4294967296`, expected u32",
                   false},
        DecodeCase{"spawn_pty", R"({"id":4294967295,"cols":65535,"rows":1})",
                   R"({"id":4294967295,"cols":65535,"rows":1})", true},
        DecodeCase{"spawn_pty", R"({"id":"1","cols":80,"rows":24})",
                   "invalid args `id` for command `spawn_pty`: invalid type: string \"1\", expected u32", false},
        DecodeCase{"spawn_pty", R"({"id":1.5,"cols":80,"rows":24})",
                   "invalid args `id` for command `spawn_pty`: invalid type: floating point `1.5`, expected u32",
                   false},
        DecodeCase{"spawn_pty", R"({"id":3.0,"cols":80,"rows":24})",
                   "invalid args `id` for command `spawn_pty`: invalid type: floating point `3.0`, expected u32",
                   false},
        DecodeCase{"spawn_pty", R"({"id":3,"cols":80.0,"rows":24})",
                   "invalid args `cols` for command `spawn_pty`: invalid type: floating point `80.0`, expected u16",
                   false},
        // The first failing key in table order is the one reported.
        DecodeCase{"spawn_pty", R"({"cols":"x"})",
                   "invalid args `id` for command `spawn_pty`: command spawn_pty missing required key id", false},
        DecodeCase{"spawn_pty_with_shell", R"({"id":1,"cols":80,"rows":24})", R"({"shell":null})", true},
        DecodeCase{"spawn_pty_with_shell", R"({"id":1,"cols":80,"rows":24,"shell":7})",
                   "invalid args `shell` for command `spawn_pty_with_shell`: invalid type: integer `7`, expected a "
                   "string or null",
                   false},
        DecodeCase{"write_to_pty", R"({"id":1,"data":"x"})", R"({"recordInput":null})", true},
        DecodeCase{"write_to_pty", R"({"id":1,"data":"x","recordInput":false})", R"({"recordInput":false})", true},
        DecodeCase{"write_to_pty", R"({"id":1,"data":"x","recordInput":0})",
                   "invalid args `recordInput` for command `write_to_pty`: invalid type: integer `0`, expected a "
                   "boolean or null",
                   false},
        DecodeCase{"set_main_window_opacity", R"({"opacity":1})", R"({"opacity":1.0})", true},
        DecodeCase{"debug_log", R"({"level":"warn","scope":"x","message":"m","extra":1})", R"({"payload":null})", true},
        DecodeCase{"rebuild_app_menu", R"({"labels":{"quit":1}})",
                   "invalid args `labels` for command `rebuild_app_menu`: invalid type: integer `1`, expected a string "
                   "at key `quit`",
                   false},
        DecodeCase{"with_any", R"({"requestId":"r","ok":true,"payload":[1,{"a":2}]})", R"({"payload":[1,{"a":2}]})",
                   true,
                   std::vector<ArgSpec>{
                       {"requestId", ArgType::Text}, {"ok", ArgType::Boolean}, {"payload", ArgType::AnyOrNull}}},
        DecodeCase{"with_flag", R"({"requestId":"r","ok":"yes"})",
                   "invalid args `ok` for command `with_flag`: invalid type: string \"yes\", expected a boolean", false,
                   std::vector<ArgSpec>{{"requestId", ArgType::Text}, {"ok", ArgType::Boolean}}}));

// Holds a FakeApp with a HostState built over it and an origin whose window label is "main".
// `answers` gets each reply in arrival order.
struct Fixture {
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  CallOrigin origin{"main"};
  std::vector<CommandAnswer> answers;
  // The callback captures `this`, so the Fixture must outlive every pending task answer. Each test
  // drains before it returns, which keeps this true.
  CommandReply reply() {
    return [this](CommandAnswer answer) { answers.push_back(std::move(answer)); };
  }
};

// Lookup is case-sensitive: a differently cased real name gets the same "not found" text as an
// unknown one.
TEST(Dispatch, UnknownAndMiscasedNamesAreNotFound) {
  Fixture f;
  dispatch_command(f.host, f.origin, "Get_System_Locale", json::object(), f.reply());
  dispatch_command(f.host, f.origin, "nope", json::object(), f.reply());
  ASSERT_EQ(f.answers.size(), 2u);
  EXPECT_EQ(f.answers[0].error(), "Command Get_System_Locale not found");
  EXPECT_EQ(f.answers[1].error(), "Command nope not found");
}

// LANGUAGE can be unset straight after dispatch because a main command has already answered by the
// time dispatch_command returns. Its first entry "de_CH" comes back with a hyphen as "de-CH".
TEST(Dispatch, MainCommandsAnswerBeforeReturning) {
  Fixture f;
  setenv("LANGUAGE", "de_CH:en", 1);
  dispatch_command(f.host, f.origin, "get_system_locale", json(), f.reply());
  unsetenv("LANGUAGE");
  ASSERT_EQ(f.answers.size(), 1u);
  ASSERT_TRUE(f.answers[0].ok());
  EXPECT_EQ(f.answers[0].value(), "de-CH");
}

// Posting to the runtime first means the task cannot finish inside run_command. It returns the
// text argument, "@" and the window label, for example "hi@main".
boost::asio::awaitable<Result<ordered_json>> echo_task(TaskCall call) {
  co_await boost::asio::post(call.host.app->runtime(), boost::asio::use_awaitable);
  co_return json(call.args.text("value") + "@" + call.origin.window_label);
}

// Global count of calls, reset by the test that reads it.
int handler_runs = 0;
Result<ordered_json> counting_handler(CommandCall&) {
  ++handler_runs;
  return json(nullptr);
}

// Parsing an unfinished object throws, so this handler exits by exception rather than by returning
// an error Result.
Result<ordered_json> throwing_handler(CommandCall&) { return json::parse("{"); }

// The second call's integer `value` fails decoding, yet its error also arrives only after drain.
// The two answers may come in either order, so `ok` picks the index of the successful one.
TEST(Dispatch, TaskCommandsReturnAtOnceAndAnswerOnTheMainThread) {
  Fixture f;
  CommandRow row{.name = "echo_task", .args = {{"value", ArgType::Text}}, .runs = Runs::Task, .task = echo_task};
  run_command(row, f.host, f.origin, json{{"value", "hi"}}, f.reply());
  run_command(row, f.host, f.origin, json{{"value", 5}}, f.reply());
  EXPECT_TRUE(f.answers.empty()) << "a task must not answer inside the dispatcher's call";
  f.app.drain();
  ASSERT_EQ(f.answers.size(), 2u);
  int ok = f.answers[0].ok() ? 0 : 1;
  EXPECT_EQ(f.answers[ok].value(), "hi@main");
  EXPECT_EQ(f.answers[1 - ok].error(),
            "invalid args `value` for command `echo_task`: invalid type: integer `5`, expected a string");
}

// The row copies spawn_pty's real spec but swaps in counting_handler. Out-of-range cols and an
// array instead of an object must both be refused before any handler runs. Zero cols and rows are
// within u16, so the last call runs the handler once.
TEST(Dispatch, RefusedArgumentsRunNoHandler) {
  Fixture f;
  handler_runs = 0;
  CommandRow row{.name = "spawn_pty", .args = find_command("spawn_pty")->args, .main = counting_handler};
  run_command(row, f.host, f.origin, json{{"id", 1}, {"cols", 70000}, {"rows", 1}}, f.reply());
  run_command(row, f.host, f.origin, json::array(), f.reply());
  EXPECT_EQ(handler_runs, 0);
  ASSERT_EQ(f.answers.size(), 2u);
  EXPECT_FALSE(f.answers[1].ok());
  run_command(row, f.host, f.origin, json::parse(R"({"id":1,"cols":0,"rows":0})"), f.reply());
  EXPECT_EQ(handler_runs, 1) << (f.answers.back().ok() ? "" : f.answers.back().error());
}

// The exception is raised after the post, inside the coroutine on the runtime rather than within
// run_command.
boost::asio::awaitable<Result<ordered_json>> throwing_task(TaskCall call) {
  co_await boost::asio::post(call.host.app->runtime(), boost::asio::use_awaitable);
  co_return json::parse("{");
}

// A record check with a bug: it reads a key without looking first.
Status throwing_check(const json& value) {
  (void)value.at("missing");
  return {};
}

// Four rows cross a handler fault and a check fault with the main and task paths. Every call
// passes {"record":{}}. Rows without specs ignore it, and for the others throwing_check throws
// when it calls at("missing") on the empty object.
TEST(Dispatch, AHandlerOrCheckFaultBecomesAnErrorAnswerOnBothPaths) {
  Fixture f;
  const std::vector<ArgSpec> faulty_args = {{"record", ArgType::Record, throwing_check}};
  std::vector<CommandRow> rows = {
      {.name = "faulty", .args = {}, .main = throwing_handler},
      {.name = "faulty_task", .args = {}, .runs = Runs::Task, .task = throwing_task},
      {.name = "faulty_check", .args = faulty_args, .main = counting_handler},
      {.name = "faulty_task_check", .args = faulty_args, .runs = Runs::Task, .task = echo_task},
  };
  std::map<std::string, std::string> errors;
  for (const auto& row : rows) {
    run_command(row, f.host, f.origin, json{{"record", json::object()}},
                [&, name = std::string(row.name)](CommandAnswer answer) {
                  errors[name] = answer.ok() ? "answered ok" : answer.error();
                });
  }
  f.app.drain();
  // Equal sizes mean each of the four rows answered at least once, including both task rows after
  // drain.
  ASSERT_EQ(errors.size(), rows.size()) << "a faulty task must still answer the page's call";
  for (const auto& [name, error] : errors) {
    // Each error must begin "internal error in <row name>: ". What follows is not compared.
    EXPECT_TRUE(error.starts_with("internal error in " + name + ": ")) << error;
  }
}

// Every command the page may call, its arguments in decoding order and where it runs, spelled
// out: a row added to, dropped from or changed in command_table() must be changed here too.
struct ContractRow {
  std::string_view name;
  std::vector<std::pair<std::string_view, ArgType>> args;
  // Defaults to Main, so only task commands spell out their Runs.
  Runs runs = Runs::Main;
};

// A function-local static, built on first call and shared by every later call.
const std::vector<ContractRow>& contract() {
  using enum ArgType;
  static const std::vector<ContractRow> rows = {
      {"get_system_locale", {}},
      {"load_config", {}},
      {"save_config", {{"config", Text}}},
      {"get_config_path_display", {}},
      {"list_profiles", {}},
      {"create_profile", {{"name", Text}}},
      {"get_active_profile", {}},
      {"set_active_profile", {{"name", Text}}},
      {"list_custom_themes", {}},
      {"list_custom_theme_ids", {}},
      {"save_custom_theme", {{"name", Text}, {"content", Text}}},
      {"get_custom_themes_path_display", {}},
      {"list_custom_shaders", {}},
      {"save_custom_shader", {{"name", Text}, {"content", Text}}},
      {"get_custom_shaders_path_display", {}},
      {"rebuild_app_menu", {{"labels", TextMap}}},
      {"set_main_window_opacity", {{"opacity", Number}}},
      {"set_window_animating", {{"animating", Boolean}}},
      {"debug_log", {{"level", Text}, {"scope", Text}, {"message", Text}, {"payload", TextOrNull}}},
      {"get_debug_log_path_display", {}},
      {"fetch_trusted_url", {{"url", Text}}, Runs::Task},
      {"request_assistant_completion", {{"request", Object}}, Runs::Task},
      {"request_assistant_completion_stream", {{"requestId", Text}, {"request", Object}}, Runs::Task},
      {"cancel_assistant_completion_stream", {{"requestId", Text}}},
      {"request_assistant_models", {{"request", Object}}, Runs::Task},
      {"sync_control_state", {{"payload", Record}}},
      {"resolve_control_window_request",
       {{"requestId", Text}, {"ok", Boolean}, {"payload", AnyOrNull}, {"error", TextOrNull}}},
      {"get_control_connection_info", {}},
      {"install_control_cli_helper", {}},
      {"install_control_mcp_helper", {}},
      {"get_shell_info", {}},
      {"create_pty_id", {}},
      {"spawn_pty", {{"id", U32}, {"cols", U16}, {"rows", U16}}},
      // `cwd`: the folder the shell starts in, beside the shell line (absent: the host's own).
      {"spawn_pty_with_shell", {{"id", U32}, {"cols", U16}, {"rows", U16}, {"shell", TextOrNull}, {"cwd", TextOrNull}}},
      // `recordInput`: false keeps the text out of the tab's last input (absent: recorded).
      {"write_to_pty", {{"id", U32}, {"data", Text}, {"recordInput", BooleanOrNull}}},
      {"resize_pty", {{"id", U32}, {"cols", U16}, {"rows", U16}}},
      {"close_pty", {{"id", U32}}},
      {"ack_pty_output", {{"id", U32}, {"bytes", U32}}},
      // Who reads the tab's input, and whether `program` is a program the host finds.
      {"get_pty_foreground", {{"id", U32}, {"program", TextOrNull}}},
      // The update plug-in's commands, called with their group prefix.
      {"updater:check", {}, Runs::Task},
      {"updater:download", {}, Runs::Task},
      {"updater:install", {}, Runs::Task},
      {"updater:download_and_install", {}, Runs::Task},
  };
  return rows;
}

// Walks the real table. For each row it checks that the handler pointer matching its Runs is set
// and that find_command returns that very row's address, not a copy. It then checks Runs and the
// ordered key/type list against the contract. Matched entries are erased, so a duplicate table
// name fails as "not in the contract", and any entry left over is reported as missing.
TEST(CommandTable, RowsAreTheContractWithAHandlerForHowEachRuns) {
  std::map<std::string_view, const ContractRow*> expected;
  for (const auto& row : contract()) expected.emplace(row.name, &row);
  for (const auto& row : command_table()) {
    EXPECT_TRUE(row.runs == Runs::Main ? row.main != nullptr : row.task != nullptr) << row.name;
    EXPECT_EQ(find_command(row.name), &row);
    auto found = expected.find(row.name);
    if (found == expected.end()) {
      ADD_FAILURE() << row.name << " is not in the contract";
      continue;
    }
    EXPECT_EQ(row.runs, found->second->runs) << row.name;
    std::vector<std::pair<std::string_view, ArgType>> args;
    for (const auto& spec : row.args) args.emplace_back(spec.key, spec.type);
    EXPECT_EQ(args, found->second->args) << row.name;
    expected.erase(found);
  }
  for (const auto& [name, _] : expected) ADD_FAILURE() << name << " is missing from the command table";
}

// The texts are what the page's JSON.stringify writes: a string cut between the two halves of a
// character carries the escape of a lone surrogate.
TEST(BridgeCall, ALoneSurrogateBecomesTheReplacementCharacterAndTheRestIsKept) {
  // The UTF-8 encoding of the replacement character that each lone surrogate half must become.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string command;
    std::string text;      // the string argument as the bridge message writes it
    std::string expected;  // the argument as the handler receives it
  } cases[] = {
      {"lone high half", "write_to_pty", R"(echo a-\ud83d-b\r)", "echo a-" + fffd + "-b\r"},
      {"lone low half", "write_to_pty", R"(\ude00x)", fffd + "x"},
      {"high half at the end", "write_to_pty", R"(a\uD83D)", "a" + fffd},
      {"a pair stays one character", "write_to_pty", R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {"a lone half before a pair", "write_to_pty", R"(\ud83d\ud83d\ude00)", fffd + "\xF0\x9F\x98\x80"},
      {"two high halves", "write_to_pty", R"(\ud83d\ud83d)", fffd + fffd},
      {"low half before high half", "write_to_pty", R"(\ude00\ud83d)", fffd + fffd},
      {"an escaped backslash is no escape", "write_to_pty", R"(\\ud83d)", R"(\ud83d)"},
      {"other escapes as they were", "write_to_pty", R"(\u0041\u00e9\"\\)", "A\xC3\xA9\"\\"},
      {"a label in the configuration", "save_config", R"({\"label\":\"a\ud83d\"})", "{\"label\":\"a" + fffd + "\"}"},
      // serializeConfig escapes the half itself: the message carries a backslash, and the text is kept.
      {"the configuration's own escape", "save_config", R"({\"label\":\"a\\ud83d\"})", R"({"label":"a\ud83d"})"},
  };
  // The text is spliced raw into the message, so its escapes are read by parse_bridge_call. A
  // write_to_pty case yields {"cmd":"write_to_pty","args":{"id":3,"data":"<text>"}}.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // save_config takes only `config`. write_to_pty also needs `id`, so it gets "id":3.
    const std::string key = c.command == "save_config" ? "config" : "data";
    std::string args = c.command == "save_config" ? "" : R"("id":3,)";
    std::string message = R"({"cmd":")" + c.command + R"(","args":{)" + args + "\"" + key + "\":\"" + c.text + "\"}}";
    auto call = parse_bridge_call(message);
    ASSERT_TRUE(call.ok()) << call.error();
    EXPECT_EQ(call->name, c.command);
    auto decoded = decode_command_args(c.command, find_command(c.command)->args, call->args);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->text(key), c.expected);
  }
  // A save with such a label is stored whole.
  testing::TempHome home;
  // Saves through dispatch and then loads. The stored configuration must hold the replacement
  // character in place of the lone half, with the rest of the label intact.
  Fixture f;
  auto call = parse_bridge_call(R"({"cmd":"save_config","args":{"config":"{\"label\":\"a\ud83d\"}"}})");
  ASSERT_TRUE(call.ok()) << call.error();
  dispatch_command(f.host, f.origin, call->name, call->args, f.reply());
  dispatch_command(f.host, f.origin, "load_config", json::object(), f.reply());
  ASSERT_EQ(f.answers.size(), 2u);
  ASSERT_TRUE(f.answers[0].ok()) << f.answers[0].error();
  EXPECT_EQ(f.answers[1].value(), "{\"label\":\"a" + fffd + "\"}");
  // Text that is no JSON is still refused.
  for (const char* bad : {R"({"cmd":"x","args":{"a":"\ud83d"})", R"(\ud83d)", R"({"cmd":"x\u"})"}) {
    auto refused = parse_bridge_call(bad);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error(), "malformed bridge message");
  }
}

// The expected texts are the system messages for error codes 2 and 13, followed by the code in
// parentheses.
TEST(OsErrorText, IsTheSystemMessageWithTheCode) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace marrowlark
