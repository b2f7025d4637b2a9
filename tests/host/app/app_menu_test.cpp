/*
 * Tests how the application menu is built and how its events are handled. `compose_app_menu`
 * builds a fixed six-menu bar from an optional JSON object of labels, and `render` flattens that
 * bar to text so it can be compared with `kEnglishMenu`. The `rebuild_app_menu` command is
 * dispatched through a host state made over a `FakeApp`, which records each installed bar in
 * `installed_menus`. `on_menu_event` either counts an exit request or queues an event that goes to
 * all windows.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/app_menu.h"
#include "test_support.h"

namespace marrowlark {
namespace {

// "Title[id=Label|-|…]" per menu, one line each: the whole tree in one readable text.
std::string render(const AppMenuBar& bar) {
  std::string out;
  for (const auto& menu : bar.menus) {
    out += menu.label + "[";
    for (size_t i = 0; i < menu.items.size(); ++i) {
      if (i > 0) out += "|";
      const auto& item = menu.items[i];
      // A separator renders as "-" alone, so the File menu becomes "File[new-tab=New
      // Tab|-|quit=Exit]".
      out += item.separator ? "-" : item.id + "=" + item.label;
    }
    out += "]\n";
  }
  return out;
}

// The bar with no labels, separators included; the other tests build their expectations by editing
// substrings of this text.
const char* const kEnglishMenu =
    "File[new-tab=New Tab|-|quit=Exit]\n"
    "Edit[copy=Copy|paste=Paste|-|select-all=Select All]\n"
    "View[zoom-in=Zoom In|zoom-out=Zoom Out|zoom-reset=Reset Zoom|-|split-toggle=Toggle Split View]\n"
    "Terminal[clear=Clear|reset=Reset|-|settings=Settings...|language-region=Language & Region...]\n"
    "Cool Stuff[install-ai-coding-tools=Open zest install guide|-|"
    "cool-stuff-ai-openrouter=Free/low-cost AI: OpenRouter|"
    "cool-stuff-ai-openai-sharing=Free/low-cost AI: OpenAI data sharing|"
    "cool-stuff-ai-nvidia-build=Free/low-cost AI: NVIDIA Build|cool-stuff-ai-groq=Free/low-cost AI: Groq|"
    "cool-stuff-ai-mistral=Free/low-cost AI: Mistral]\n"
    "Help[privacy-metrics=Privacy and Metrics|-|about=About Marrowlark]\n";

TEST(AppMenu, WithoutLabelsEveryMenuIsEnglish) {
  EXPECT_EQ(render(compose_app_menu(nullptr)), kEnglishMenu);
  json empty = json::object();
  EXPECT_EQ(render(compose_app_menu(&empty)), kEnglishMenu);
}

// Label keys are lower camel case, so "File" matches nothing. Ids such as "quit" and "new-tab" are
// not keys, "exit" relabels the quit item, and an empty string is kept as an empty label.
TEST(AppMenu, LabelsReplaceOnlyTheirExactKeys) {
  struct Case {
    const char* labels;
    std::vector<std::pair<std::string, std::string>> changes;  // texts of the English menu → new
  } cases[] = {
      {R"({"file":"Fichier"})", {{"File[", "Fichier["}}},
      {R"({"File":"Fichier"})", {}},
      {R"({"window":"Fenêtre","quit":"Nope","new-tab":"Nope"})", {}},
      {R"({"copy":""})", {{"copy=Copy", "copy="}}},
      {R"({"exit":"Beenden"})", {{"quit=Exit", "quit=Beenden"}}},
      {R"({"about":"Über"})", {{"about=About Marrowlark", "about=Über"}}},
      {R"({"coolStuff":"Extras","selectAll":"Alles"})", {{"Cool Stuff[", "Extras["}, {"=Select All", "=Alles"}}},
  };
  for (const auto& c : cases) {
    json labels = json::parse(c.labels);
    std::string expected = kEnglishMenu;
    // Only the first occurrence of each `from` is replaced; a `from` missing from `kEnglishMenu`
    // would make `find` return npos and `replace` throw.
    for (const auto& [from, to] : c.changes) expected.replace(expected.find(from), from.size(), to);
    EXPECT_EQ(render(compose_app_menu(&labels)), expected) << c.labels;
  }
}

TEST(AppMenu, EveryOneOfTheTwentySevenKeysIsReadAndIdsNeverChange) {
  auto keys = app_menu_label_keys();
  EXPECT_EQ(keys.size(), 27u);
  EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), 27u);
  json labels = json::object();
  // Each label is set to "<key>", so any item whose label starts with '<' and differs from the
  // English text was read from its own key.
  for (auto key : keys) labels[std::string(key)] = "<" + std::string(key) + ">";
  auto translated = compose_app_menu(&labels);
  auto english = compose_app_menu(nullptr);
  ASSERT_EQ(translated.menus.size(), 6u);
  EXPECT_EQ(translated.menus[0].label, "<file>");
  EXPECT_EQ(translated.menus[0].items[0].label, "<newTab>");
  // Help holds privacy-metrics, a separator and about, so index 2 is the about item.
  EXPECT_EQ(translated.menus[5].items[2].label, "<about>");
  for (size_t m = 0; m < english.menus.size(); ++m) {
    ASSERT_EQ(translated.menus[m].items.size(), english.menus[m].items.size());
    for (size_t i = 0; i < english.menus[m].items.size(); ++i) {
      const auto& item = translated.menus[m].items[i];
      EXPECT_EQ(item.id, english.menus[m].items[i].id);
      // For separators the check stops at `item.separator`, so `front()` is only called on labels
      // that the translated bar fills in.
      EXPECT_TRUE(item.separator || (item.label.front() == '<' && item.label != english.menus[m].items[i].label))
          << item.id;
    }
  }
}

struct Fixture {
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  CallOrigin origin{"settings"};
  CommandAnswer call(const json& args) {
    // The answer starts as an error, so a dispatch that never calls back fails. Only a callback
    // made before `dispatch_command` returns is seen here.
    CommandAnswer answer = make_error("no answer");
    dispatch_command(host, origin, "rebuild_app_menu", args, [&](CommandAnswer a) { answer = std::move(a); });
    return answer;
  }
};

TEST(RebuildAppMenu, InstallsTheLabelledMenuOrRefusesIllTypedLabels) {
  Fixture f;
  // The unknown key "window" is ignored rather than refused.
  auto answer = f.call(json::parse(R"({"labels":{"file":"Datei","window":"x"}})"));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer.value().is_null()) << answer.value().dump();
  ASSERT_EQ(f.app.installed_menus.size(), 1u);
  EXPECT_EQ(f.app.installed_menus[0].menus[0].label, "Datei");
  EXPECT_EQ(f.app.installed_menus[0].menus[0].items[0].id, "new-tab");

  struct Refused {
    const char* args;
    const char* error;
  } refused[] = {
      {R"({"labels":{"file":1}})",
       "invalid args `labels` for command `rebuild_app_menu`: invalid type: integer `1`, expected a string at key "
       "`file`"},
      {R"({"labels":{"file":null}})",
       "invalid args `labels` for command `rebuild_app_menu`: invalid type: null, expected a string at key `file`"},
      {R"({"labels":["File"]})", nullptr},
      {R"({})",
       "invalid args `labels` for command `rebuild_app_menu`: command rebuild_app_menu missing required key labels"},
  };
  for (const auto& r : refused) {
    answer = f.call(json::parse(r.args));
    ASSERT_FALSE(answer.ok()) << r.args;
    if (r.error != nullptr) {
      EXPECT_EQ(answer.error(), r.error);
    }
  }
  // Refusals come before any install, so the count stays at the one install above.
  EXPECT_EQ(f.app.installed_menus.size(), 1u) << "a refused call installs nothing";

  // The fake's install failure is passed back word for word; the empty labels object itself is
  // valid.
  f.app.menu_fail_with = "menu bar could not be created";
  answer = f.call(json::parse(R"({"labels":{}})"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "menu bar could not be created");
}

TEST(MenuEvent, QuitEndsTheProgramAndEveryOtherIdGoesToEveryWindow) {
  testing::FakeApp app;
  for (const char* id : {"new-tab", "copy", "paste", "select-all", "clear", "reset", "about"}) {
    on_menu_event(app, id);
  }
  EXPECT_EQ(app.exit_requests, 0);
  on_menu_event(app, "quit");
  EXPECT_EQ(app.exit_requests, 1);
  auto events = app.events();
  // Seven ids were sent before quit, and quit adds no event, so the events keep the send order and
  // index 3 is "select-all".
  ASSERT_EQ(events.size(), 7u) << "quit sends no event";
  EXPECT_EQ(events[0].event, "menu-event");
  EXPECT_EQ(events[0].payload_json, "\"new-tab\"");
  EXPECT_EQ(events[3].payload_json, "\"select-all\"");
  for (const auto& e : events) EXPECT_EQ(e.target, EventTarget::AllWindows);
}

}  // namespace
}  // namespace marrowlark
