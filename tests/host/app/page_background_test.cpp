#include <gtest/gtest.h>

#include <string>

#include "app/page_background.h"

namespace marrowlark {
namespace {

TEST(PageBackground, TheConfiguredThemesBackgroundOrTheDefaults) {
  const std::string long_text(65, 'a');
  struct Case {
    const char* what;
    std::string config;
    std::string background;
  } cases[] = {
      {"a light theme", R"j({"theme":{"app":{"shell":{"background":"#fafafa"}}}})j", "#fafafa"},
      {"any colour text", R"j({"theme":{"app":{"shell":{"background":"rgb(10, 20, 30)"}}}})j", "rgb(10, 20, 30)"},
      {"no configuration yet", "", "#1e1e1e"},
      {"no theme", R"j({"features":{}})j", "#1e1e1e"},
      {"a theme without its app colours", R"j({"theme":{"terminal":{"background":"#fff"}}})j", "#1e1e1e"},
      {"not a text", R"j({"theme":{"app":{"shell":{"background":12}}}})j", "#1e1e1e"},
      {"an empty text", R"j({"theme":{"app":{"shell":{"background":""}}}})j", "#1e1e1e"},
      {"a text too long for a colour", R"j({"theme":{"app":{"shell":{"background":")j" + long_text + R"j("}}}})j",
       "#1e1e1e"},
      {"a branch that is not an object", R"j({"theme":{"app":[1]}})j", "#1e1e1e"},
      {"not JSON", "{\"theme\":", "#1e1e1e"},
      {"not an object", "[]", "#1e1e1e"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_background_of(c.config), c.background) << c.what;
}

}  // namespace
}  // namespace marrowlark
