// The preset lists as the control API reads them, and the two preset routes against the real
// server, a real profile folder and a real shell.
#include <gtest/gtest.h>

#include <fstream>

#include "control_api/control_pipeline.h"
#include "control_api/presets.h"
#include "control_server_fixture.h"
#include "terminal/pty_manager.h"

namespace marrowlark {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Turns a read into comparable text: the reader's message prefixed with "error " on failure,
// otherwise one JSON line per preset in the order returned, so an empty list and an absent file
// both give "".
std::string listed(const Result<std::vector<StoredPreset>>& presets) {
  if (!presets) return "error " + presets.error();
  std::string out;
  for (const auto& preset : *presets) out += to_json(preset).dump() + "\n";
  return out;
}

// Each expected text shows the reading rules: plain presets come before sshPresets, each list
// keeps its file order (zeta before Alpha, so no sorting here), and an item's own "kind" is
// replaced by the list it came from.
TEST(StoredPresets, ReadTheTwoListsByTheTypingRule) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"no file", "", ""},
      {"blank file", " \n\t ", ""},
      {"no lists", R"({"theme":{}})", ""},
      {"both lists, kinds replaced",
       R"({"sshPresets":[{"label":"beta","command":"ssh b","sendEnter":false,"kind":"x"}],)"
       R"("presets":[{"label":"zeta","command":"z","sendEnter":true},{"label":"Alpha","command":"a","sendEnter":false}]})",
       "{\"kind\":\"preset\",\"label\":\"zeta\",\"command\":\"z\",\"sendEnter\":true}\n"
       "{\"kind\":\"preset\",\"label\":\"Alpha\",\"command\":\"a\",\"sendEnter\":false}\n"
       "{\"kind\":\"sshPreset\",\"label\":\"beta\",\"command\":\"ssh b\",\"sendEnter\":false}\n"},
      {"an old item: its line break means Enter", R"({"presets":[{"label":"t","command":"npm test\n"}]})",
       "{\"kind\":\"preset\",\"label\":\"t\",\"command\":\"npm test\",\"sendEnter\":true}\n"},
      {"no flag, no line break: no Enter", R"({"presets":[{"label":"t","command":"ls"}]})",
       "{\"kind\":\"preset\",\"label\":\"t\",\"command\":\"ls\",\"sendEnter\":false}\n"},
      {"the flag wins over the line breaks", R"({"presets":[{"label":"t","command":"ls\r\n\n","sendEnter":false}]})",
       "{\"kind\":\"preset\",\"label\":\"t\",\"command\":\"ls\",\"sendEnter\":false}\n"},
      // As the interface writes a label cut between the halves of a character.
      {"a lone surrogate in a label", R"({"presets":[{"label":"a\ud83d","command":"ls"}]})",
       "{\"kind\":\"preset\",\"label\":\"a\xEF\xBF\xBD\",\"command\":\"ls\",\"sendEnter\":false}\n"},
      {"an item without command", R"({"presets":[{"label":"t"}]})", "error missing field `command`"},
      {"a label that is not text", R"({"presets":[{"label":1,"command":"x"}]})",
       "error invalid type: integer `1`, expected a string"},
      {"a kind that is not text", R"({"presets":[{"label":"t","command":"c","kind":3}]})",
       "error invalid type: integer `3`, expected a string"},
      {"a list that is not a list", R"({"presets":{}})", "error invalid type: map, expected a sequence"},
      {"an item that is not an object", R"({"sshPresets":["ls"]})",
       "error invalid type: string \"ls\", expected struct StoredPreset"},
      {"a repeated list", R"({"presets":[],"presets":[]})", "error duplicate field `presets`"},
      {"a key repeated in an item", R"({"presets":[{"label":"a","label":"b","command":"c"}]})",
       "error duplicate field `label`"},
      {"repeats elsewhere are not ours", R"({"theme":{"a":1,"a":2},"presets":[]})", ""},
      {"not an object", "[]", "error invalid type: sequence, expected struct StoredConfig"},
  };
  // The case name is streamed only on failure, to tell which row broke.
  for (const auto& c : cases) EXPECT_EQ(listed(parse_stored_presets(c.text)), c.expected) << c.name;
  // Only the "error " prefix is checked, so any reader message for trailing text after the object
  // passes.
  EXPECT_EQ(listed(parse_stored_presets("{} x")).rfind("error ", 0), 0u) << "text after the object";
}

// Spawns no session itself; the destructor closes PTY session 1 and waits for its threads so a
// shell started by a test does not outlive the fixture.
struct PresetRoutes : ControlServer {
  ~PresetRoutes() override {
    close_pty_session(*host.pty, 1);
    wait_for_session_threads(*host.pty);
  }
  // Writes profiles/<profile>/config.json under the data folder, creating the folders first and
  // replacing any earlier file.
  void write_config(const std::string& profile, const std::string& text) {
    auto folder = home.data_dir() / "profiles" / profile;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "config.json") << text;
  }
  // Every route call carries the auth header and a JSON content type, so refusals come from the
  // route's own checks rather than from the request framing.
  Reply post(const std::string& path, const std::string& body) {
    return client.call("POST", url(path), {auth(), "Content-Type: application/json"}, body);
  }
  // Throws if the body is not JSON or has no "error" field, which fails the test at that line.
  static std::string error_of(const Reply& reply) { return json::parse(reply.body).at("error"); }
  // The telemetry names since the last call, leaving out the terminal's own events.
  std::vector<std::string> telemetry() {
    // take_events drains the recorded events, so each call sees only what arrived since the
    // previous one.
    std::vector<std::string> names;
    for (const auto& event : app.take_events()) {
      if (event.event == kControlTelemetryEvent) names.push_back(json::parse(event.payload_json).at("name"));
    }
    return names;
  }
  // Reads the tab's stored output under the control session lock; an unknown tab id gives "".
  std::string output(std::uint32_t id) {
    std::lock_guard lock(state().control_session.lock);
    auto found = state().control_session.tabs.find(id);
    return found == state().control_session.tabs.end() ? "" : std::string(found->second.output.text());
  }
  bool wait_for_output(std::uint32_t id, const std::string& text) {
    // Polls every 5 ms for up to 20 s; returns false instead of failing, so the caller's EXPECT
    // reports it.
    auto give_up = std::chrono::steady_clock::now() + 20s;
    while (output(id).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
};

TEST_F(PresetRoutes, ListSortedByKindThenLabel) {
  // With no file at all the route still answers 200-style JSON with an empty list.
  EXPECT_EQ(get("/v1/presets").body, R"({"presets":[]})") << "no configuration anywhere";
  // The older top-level file counts while the profile has none of its own.
  std::filesystem::create_directories(home.data_dir());
  // A top-level config.json in the data folder is read while the "default" profile has no file of
  // its own.
  std::ofstream(home.data_dir() / "config.json") << R"({"presets":[{"label":"old","command":"o"}]})";
  EXPECT_EQ(json::parse(get("/v1/presets").body).at("presets").size(), 1u);

  // Once the profile has a file it replaces the top-level one; the four items here are then sorted
  // by kind, then label: "Alpha", "alpha", "zeta", then the ssh preset "beta".
  write_config("default",
               R"({"presets":[{"label":"zeta","command":"z"},{"label":"Alpha","command":"a","sendEnter":true},)"
               R"({"label":"alpha","command":"a2"}],"sshPresets":[{"label":"beta","command":"ssh b"}]})");
  auto answer = json::parse(get("/v1/presets").body).at("presets");
  std::vector<std::string> order;
  for (const auto& preset : answer)
    order.push_back(preset.at("kind").get<std::string>() + ":" + preset.at("label").get<std::string>());
  EXPECT_EQ(order, (std::vector<std::string>{"preset:Alpha", "preset:alpha", "preset:zeta", "sshPreset:beta"}));
  // ordered_json keeps the server's key order, so this checks that each item is written as kind,
  // label, command, sendEnter.
  EXPECT_EQ(nlohmann::ordered_json::parse(get("/v1/presets").body).at("presets").at(0).dump(),
            R"({"kind":"preset","label":"Alpha","command":"a","sendEnter":true})");

  // The active profile decides; a damaged file fails the list with the reader's text.
  std::ofstream(home.data_dir() / "active-profile.json") << R"({"name":"work"})";
  // Only the active profile "work" is read now; its item without a command makes the whole listing
  // fail with status 500 and the reader's own text.
  write_config("work", R"({"presets":[{"label":"x"}]})");
  auto broken = get("/v1/presets");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(error_of(broken), "missing field `command`");
  EXPECT_TRUE(telemetry_names().empty()) << "listing sends no telemetry";
}

TEST_F(PresetRoutes, RunTypesWhatAClickTypes) {
  write_config("default",
               R"({"presets":[{"label":"Answer","command":"echo preset-$((6*7))\n"},)"
               R"({"label":"Twice","command":"a"},{"label":"Draft","command":"echo draft","sendEnter":false}],)"
               R"("sshPresets":[{"label":" twice ","command":"b"}]})");
  // Runs before any tab exists are refused even though the label would match.
  EXPECT_EQ(error_of(post("/v1/presets/run", R"({"label":"answer"})")), "No active tab is available yet.");
  // Spawns a real /bin/sh as PTY 1 at 80 columns by 24 rows, so the written command actually runs.
  ASSERT_TRUE(spawn_pty_session(*host.pty, &app, host.control, 1, 80, 24, std::string("/bin/sh")).ok());
  // Registers PTY 1 as tab "t1" and marks it active, so a run without "tab" goes to it.
  add_tab(1, "t1", "shell", true);
  // Drops the events emitted so far, so the later telemetry check counts only the runs.
  app.take_events();

  struct Case {
    std::string body;
    long status;
    std::string error;
  } refusals[] = {
      {R"({"label":"  Nothing "})", 400, "Preset '  Nothing ' was not found."},
      {R"({"label":"TWICE"})", 400, "Preset 'TWICE' is ambiguous. Rename duplicates before using preset-run."},
      {R"({"label":"Answer","tab":"elsewhere"})", 400,
       "Tab 'elsewhere' was not found. Try the tabs command to see available selectors."},
  };
  // Labels match after trimming and ignoring case: "  Nothing " matches none and is quoted raw in
  // the error, while "TWICE" matches both "Twice" and the ssh preset " twice ", which is ambiguous
  // across the two lists.
  for (const auto& c : refusals) {
    auto reply = post("/v1/presets/run", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(error_of(reply), c.error) << c.body;
  }
  // A body without "label" fails decoding with 422 before any lookup.
  EXPECT_EQ(post("/v1/presets/run", R"({"tab":"1"})").status, 422);

  // " answer " finds "Answer"; its trailing line break means Enter is sent.
  auto ran = post("/v1/presets/run", R"({"label":" answer "})");
  ASSERT_EQ(ran.status, 200) << ran.body;
  auto body = json::parse(ran.body);
  EXPECT_EQ(body.at("detail"), "Ran preset 'Answer'");
  EXPECT_EQ(body.at("tab").at("lastInput"), "") << "the tab as it was before the write";
  EXPECT_FALSE(body.contains("delivery"));
  // The shell arithmetic prints preset-42 only if the shell ran the line, not just echoed it back.
  EXPECT_TRUE(wait_for_output(1, "preset-42"));
  // The tab is chosen by its id "t1"; with sendEnter false the recorded input is exactly "echo
  // draft", with nothing appended.
  auto draft = post("/v1/presets/run", R"({"label":"draft","tab":"t1"})");
  ASSERT_EQ(draft.status, 200) << draft.body;
  {
    std::lock_guard lock(state().control_session.lock);
    EXPECT_EQ(state().control_session.tabs.at(1).lastInput, "echo draft");
  }
  // Two successful runs give exactly two telemetry events of the same name.
  EXPECT_EQ(telemetry(), (std::vector<std::string>{"control_cli_preset_run", "control_cli_preset_run"}));

  // A preset goes through the terminal's input queue and its bound, as typed input does: one
  // that would hold more than the bound is refused whole, as a refusal of the agent's request.
  write_config("default", R"({"presets":[{"label":"Answer","command":"a"},{"label":"Huge","command":")" +
                              std::string(kMaxQueuedInputBytes, 'x') + R"(","sendEnter":true}]})");
  // A command of kMaxQueuedInputBytes characters plus Enter exceeds the queue bound, so the whole
  // write is refused with 400.
  auto huge = post("/v1/presets/run", R"({"label":"huge"})");
  EXPECT_EQ(huge.status, 400);
  EXPECT_EQ(error_of(huge), kInputQueueFullError);
  {
    std::lock_guard lock(state().control_session.lock);
    // A refused write leaves lastInput as the previous run left it.
    EXPECT_EQ(state().control_session.tabs.at(1).lastInput, "echo draft") << "nothing recorded";
  }
  EXPECT_TRUE(telemetry().empty()) << "a failure sends no telemetry";

  // The tab's terminal is gone: the write's own text comes back.
  close_pty_session(*host.pty, 1);
  wait_for_session_threads(*host.pty);
  add_tab(1, "t1", "shell", true);
  auto failed = post("/v1/presets/run", R"({"label":"answer"})");
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(error_of(failed), "PTY not found");
}

}  // namespace
}  // namespace marrowlark
