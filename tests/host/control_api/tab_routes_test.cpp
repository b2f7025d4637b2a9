// The create-tab, rename and open-layout routes against the real server and a fake main window.
#include <gtest/gtest.h>

#include "control_api/control_pipeline.h"
#include "main_window_fake.h"

namespace marrowlark {
namespace {

using nlohmann::json;
using testing::FakeMainWindow;

// The window member is built after the ControlServer base, so its emit hook and worker thread
// attach to the fixture's app and host.
struct TabRoutes : ControlServer {
  FakeMainWindow window{app, host};

  Reply post(const std::string& path, const std::string& body) {
    return client.call("POST", url(path), {auth(), "Content-Type: application/json"}, body);
  }
  // Answers every request with `reply`, whatever it asks.
  void answer(ControlBridgeReply reply) {
    // The reply is copied into the answer, so every request gets the same reply for as long as
    // this answer stays set.
    window.answer_with([reply](const nlohmann::ordered_json&) { return std::optional<ControlBridgeReply>(reply); });
  }
  static json item(const std::string& id, std::uint32_t pty, const std::string& title) {
    // The shape the main window answers with for one tab; the host adds the remaining fields seen
    // in the responses.
    return {{"tabId", id}, {"ptyId", pty}, {"title", title}, {"shell", "/bin/sh"}};
  }
  // The body without the time stamps, which no test can know.
  static nlohmann::ordered_json without_stamps(const std::string& body) {
    // Removes lastUpdatedAtMs from "tab" and from each entry of "tabs", the only places the routes
    // put it.
    auto value = nlohmann::ordered_json::parse(body);
    auto strip = [](nlohmann::ordered_json& record) { record.erase("lastUpdatedAtMs"); };
    if (value.contains("tab")) strip(value["tab"]);
    if (value.contains("tabs"))
      for (auto& record : value["tabs"]) strip(record);
    return value;
  }
  // The telemetry names emitted since the last call, leaving out the bridge's own events.
  std::vector<std::string> telemetry() {
    // Drains the app's events, keeping only telemetry names.
    std::vector<std::string> names;
    for (const auto& event : app.take_events()) {
      if (event.event == kControlTelemetryEvent) names.push_back(json::parse(event.payload_json).at("name"));
    }
    return names;
  }
};

TEST_F(TabRoutes, RefusalsBeforeTheMainWindowIsAsked) {
  add_tab(3, "t3", "logs");
  // A path under the test home that is never created, for the working-folder checks.
  std::string missing = (home.path() / "no-such-folder").string();
  // Eleven names, one more than open-layout accepts.
  std::string eleven = R"(["1","2","3","4","5","6","7","8","9","10","11"])";
  struct Case {
    const char* path;
    std::string body;
    long status;
    std::string error;  // the `error` of a JSON answer, or the start of a plain-text one
  } cases[] = {
      {"/v1/tabs", R"({"name":"  \t "})", 400, "Tab name is required."},
      {"/v1/tabs", R"({"name":"a","cwd":")" + missing + R"("})", 400,
       "Working folder '" + missing + "' does not exist or is not a folder."},
      {"/v1/tabs", R"({"cwd":"/"})", 422,
       "Failed to deserialize the JSON body into the target type: missing field `name`"},
      {"/v1/tabs", R"({"name":"a","name":"b"})", 422,
       "Failed to deserialize the JSON body into the target type: duplicate field `name`"},
      {"/v1/tabs/logs/rename", R"({"name":" "})", 400, "Tab name is required."},
      {"/v1/tabs/nothing/rename", R"({"name":"x"})", 400,
       "Tab 'nothing' was not found. Try the tabs command to see available selectors."},
      {"/v1/layout/open", R"({"names":["one"],"layout":"grid"})", 400, "open-layout requires at least two tab names."},
      {"/v1/layout/open", R"({"names":)" + eleven + R"(,"layout":"grid"})", 400,
       "open-layout accepts at most 10 tab names, the most panes a split layout shows."},
      {"/v1/layout/open", R"({"names":["a","b"],"layout":"grid","cwd":")" + missing + R"("})", 400,
       "Working folder '" + missing + "' does not exist or is not a folder."},
      {"/v1/layout/open", R"({"names":["a","b"],"layout":"Grid"})", 422,
       "Failed to deserialize the JSON body into the target type: unknown variant `Grid`, expected one of "
       "`horizontal`, `vertical`, `grid`"},
      {"/v1/layout/open", R"({"names":"a b","layout":"grid"})", 422,
       "Failed to deserialize the JSON body into the target type: invalid type: string \"a b\", expected a sequence"},
      {"/v1/layout/open", R"({"names":["a","b"]})", 422,
       "Failed to deserialize the JSON body into the target type: missing field `layout`"},
  };
  // Every row is refused by the host itself; the answers that are not JSON, such as the 422
  // decoding errors, are compared whole against the expected text.
  for (const auto& c : cases) {
    auto reply = post(c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    if (reply.content_type == "application/json") {
      EXPECT_EQ(json::parse(reply.body).at("error"), c.error) << c.body;
    } else {
      EXPECT_EQ(reply.body, c.error) << c.body;
    }
  }
  // Nothing reached the main window and no telemetry was sent for any refusal.
  EXPECT_TRUE(window.seen().empty());
  EXPECT_TRUE(telemetry().empty());
}

TEST_F(TabRoutes, CreateTabAsksForTheTrimmedNameAndAnswersTheNewTab) {
  // The window answers only the tab; the host adds isActive, storedOutputChars, outputTruncated
  // and lastInput.
  answer(item("new", 9, "logs"));
  auto reply = post("/v1/tabs", R"({"name":"  logs  "})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The name is sent trimmed; cwd and shell that were not given go as null, and the payload keys
  // appear in alphabetical order.
  EXPECT_EQ(window.seen().at(0).at("payload").dump(), R"({"cwd":null,"name":"logs","shell":null})");
  EXPECT_EQ(without_stamps(reply.body).dump(),
            R"({"ok":true,"tab":{"tabId":"new","ptyId":9,"title":"logs","shell":"/bin/sh","isActive":true,)"
            R"("storedOutputChars":0,"outputTruncated":false,"lastInput":""},"detail":"Created tab 'logs'."})");
  EXPECT_EQ(telemetry(), std::vector<std::string>{"control_cli_create_tab"});

  std::string folder = home.path().string();
  // An existing folder and an explicit shell are passed on unchanged in the second request's
  // payload.
  post("/v1/tabs", R"({"name":"b","shell":"/bin/bash","cwd":")" + folder + R"("})");
  EXPECT_EQ(window.seen().at(1).at("payload").dump(),
            json({{"cwd", folder}, {"name", "b"}, {"shell", "/bin/bash"}}).dump());
}

TEST_F(TabRoutes, RenameSendsTheEntrysTabIdAndKeepsWhatTheHostKnows) {
  // The entry has an empty tab id, and the request carries that "" rather than the selector "4".
  add_tab(4, "", "PTY 4");  // spawned, not yet reported by the interface
  record_tab_input(state(), 4, "ls\r");
  // Five characters but six bytes in UTF-8; the answer's storedOutputChars of 5 shows it counts
  // characters.
  append_session_output(state(), 4, "héllo");
  answer(item("t4", 4, "api"));
  auto reply = post("/v1/tabs/4/rename", R"({"name":" api "})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(window.seen().at(0).at("payload").dump(), R"({"name":"api","tabId":""})");
  // Title and tabId come from the window's answer; the stored output count and lastInput "ls\r"
  // come from the host's own entry, and isActive stays false.
  EXPECT_EQ(without_stamps(reply.body).dump(),
            R"({"ok":true,"tab":{"tabId":"t4","ptyId":4,"title":"api","shell":"/bin/sh","isActive":false,)"
            R"("storedOutputChars":5,"outputTruncated":false,"lastInput":"ls\r"},"detail":"Renamed tab to 'api'."})");
  EXPECT_EQ(telemetry(), std::vector<std::string>{"control_cli_rename_tab"});
}

TEST_F(TabRoutes, OpenLayoutPassesTheNamesOnAndAnswersTheArrangement) {
  // Echoes the requested layout and columns back, so the response shows what the host sent.
  window.answer_with([](const nlohmann::ordered_json& request) -> std::optional<ControlBridgeReply> {
    auto payload = json::parse(request.at("payload").dump());
    return json{{"layout", payload.at("layout")},
                {"columns", payload.at("columns")},
                {"activeTabId", "a"},
                {"visibleTabIds", {"a", "b"}},
                {"tabs", {item("a", 1, "one"), item("b", 2, "two")}}};
  });
  // Names go to the window as given, leading space and repeat included; with no columns in the
  // body the host sends 2 for this grid.
  auto grid = post("/v1/layout/open", R"({"names":[" one","two","one"],"layout":"grid"})");
  ASSERT_EQ(grid.status, 200) << grid.body;
  EXPECT_EQ(window.seen().at(0).at("payload").dump(),
            R"({"columns":2,"cwd":null,"layout":"grid","names":[" one","two","one"],"shell":null})");
  auto body = without_stamps(grid.body);
  // The detail counts the returned tabs (2, not the 3 names sent); the tab matching activeTabId
  // "a" is the one marked active.
  EXPECT_EQ(body.dump(),
            R"({"ok":true,"detail":"opened 2 tabs in a grid layout.","layout":"grid","columns":2,"tabs":[)"
            R"({"tabId":"a","ptyId":1,"title":"one","shell":"/bin/sh","isActive":true,"storedOutputChars":0,)"
            R"("outputTruncated":false,"lastInput":""},{"tabId":"b","ptyId":2,"title":"two","shell":"/bin/sh",)"
            R"("isActive":false,"storedOutputChars":0,"outputTruncated":false,"lastInput":""}],)"
            R"("activeTabId":"a","visibleTabIds":["a","b"]})");

  // Columns 3 still reaches the window, but the response's columns is null for a vertical layout.
  auto vertical = post("/v1/layout/open", R"({"names":["x","y"],"layout":"vertical","columns":3})");
  EXPECT_EQ(window.seen().at(1).at("payload").at("columns"), 3);
  EXPECT_TRUE(json::parse(vertical.body).at("columns").is_null());
  EXPECT_EQ(json::parse(vertical.body).at("detail"), "opened 2 tabs in a vertical layout.");
  EXPECT_EQ(telemetry(), (std::vector<std::string>{"control_cli_open_layout", "control_cli_open_layout"}));
}

// The window's own error replies come back as 400 with their text; answers the host cannot read
// come back as 500 naming the part that failed.
TEST_F(TabRoutes, TheMainWindowsRefusalsAndBadAnswers) {
  add_tab(5, "t5", "logs");
  auto tabs = json::array({item("a", 1, "one")});
  struct Case {
    const char* path;
    const char* body;
    ControlBridgeReply reply;
    long status;
    std::string error;
  } cases[] = {
      {"/v1/tabs", R"({"name":"logs"})",
       make_error("A tab named 'logs' already exists. Use unique names so CLI selectors stay reliable."), 400,
       "A tab named 'logs' already exists. Use unique names so CLI selectors stay reliable."},
      {"/v1/layout/open", R"({"names":["a","A"],"layout":"grid"})",
       make_error("open-layout requires unique tab names so selectors stay reliable."), 400,
       "open-layout requires unique tab names so selectors stay reliable."},
      {"/v1/tabs", R"({"name":"x"})", json(nullptr), 500,
       "Invalid create-tab response from main window: invalid type: null, expected struct ControlTabSyncItem"},
      {"/v1/tabs/logs/rename", R"({"name":"x"})", json{{"tabId", "t5"}, {"title", "x"}, {"shell", ""}}, 500,
       "Invalid rename-tab response from main window: missing field `ptyId`"},
      {"/v1/layout/open", R"({"names":["a","b"],"layout":"grid"})", json{{"tabs", tabs}}, 500,
       "Main window did not return a layout kind."},
      {"/v1/layout/open", R"({"names":["a","b"],"layout":"grid"})", json{{"layout", "grid"}}, 500,
       "Main window did not return created tabs."},
      {"/v1/layout/open", R"({"names":["a","b"],"layout":"grid"})", json{{"layout", "Grid"}, {"tabs", tabs}}, 500,
       "Invalid open-layout kind from main window: unknown variant `Grid`, expected one of `horizontal`, `vertical`, "
       "`grid`"},
      {"/v1/layout/open", R"({"names":["a","b"],"layout":"grid"})", json{{"layout", "grid"}, {"tabs", {1}}}, 500,
       "Invalid open-layout tabs from main window: invalid type: integer `1`, expected struct ControlTabSyncItem"},
      {"/v1/layout/open", R"({"names":["a","b"],"layout":"grid"})",
       json{{"layout", "grid"}, {"tabs", tabs}, {"activeTabId", 3}}, 500,
       "Invalid open-layout active tab from main window: invalid type: integer `3`, expected a string"},
      {"/v1/layout/open", R"({"names":["a","b"],"layout":"grid"})",
       json{{"layout", "grid"}, {"tabs", tabs}, {"visibleTabIds", nullptr}}, 500,
       "Invalid open-layout visible tabs from main window: invalid type: null, expected a sequence"},
  };
  // The answer is replaced before each post, so each row gets its own reply.
  for (const auto& c : cases) {
    answer(c.reply);
    auto reply = post(c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(json::parse(reply.body).at("error"), c.error) << c.body;
  }
  // No refused or malformed exchange sends telemetry.
  EXPECT_TRUE(telemetry().empty());

  // An answer with nothing optional: no active tab, no visible tabs.
  answer(json{{"layout", "horizontal"}, {"tabs", tabs}});
  // Without activeTabId and visibleTabIds the response has null and an empty list, and no tab is
  // marked active.
  auto bare = json::parse(post("/v1/layout/open", R"({"names":["a","b"],"layout":"horizontal"})").body);
  EXPECT_TRUE(bare.at("activeTabId").is_null());
  EXPECT_EQ(bare.at("visibleTabIds"), json::array());
  EXPECT_FALSE(bare.at("tabs").at(0).at("isActive").get<bool>());
}

}  // namespace
}  // namespace marrowlark
