/*
 * Tests the set_window_animating command through the host. The flag goes to the window that made
 * the call, and any argument that is not a boolean is refused before it reaches the app.
 */
#include <gtest/gtest.h>

#include "app/window_animation.h"
#include "test_support.h"

namespace marrowlark {
namespace {

constexpr std::string_view kCommand = "set_window_animating";

TEST(WindowAnimation, ReachesTheCallingWindowOnly) {
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  ASSERT_TRUE(testing::call_from_window(host, "main", kCommand, {{"animating", true}}).ok());
  // A label in the arguments names no other window.
  ASSERT_TRUE(testing::call_from_window(host, "settings", kCommand, {{"animating", false}, {"label", "main"}}).ok());
  ASSERT_TRUE(testing::call_from_window(host, "main", kCommand, {{"animating", false}}).ok());
  using Call = std::pair<std::string, bool>;
  // The fake app records each call as a label and flag pair. The settings call therefore lands on
  // settings even though its arguments carry the label main.
  EXPECT_EQ(app.animating_calls, (std::vector<Call>{{"main", true}, {"settings", false}, {"main", false}}));
}

TEST(WindowAnimation, OnlyABooleanIsTaken) {
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  for (const json& args :
       {json::object(), json{{"animating", "true"}}, json{{"animating", 1}}, json{{"animating", nullptr}}}) {
    // A missing key, the string "true", the integer 1 and null each fail, because none of them is
    // read as a boolean.
    EXPECT_FALSE(testing::call_from_window(host, "main", kCommand, args).ok()) << args.dump();
  }
  EXPECT_TRUE(app.animating_calls.empty());
}

}  // namespace
}  // namespace marrowlark
