#include <gtest/gtest.h>

#include "app/window_animation.h"
#include "test_support.h"

namespace marrowlark {
namespace {

struct Fixture {
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  CommandAnswer call(std::string label, const json& args) {
    CallOrigin origin{std::move(label)};
    CommandAnswer answer = make_error("no answer");
    dispatch_command(host, origin, "set_window_animating", args, [&](CommandAnswer a) { answer = std::move(a); });
    return answer;
  }
};

TEST(WindowAnimation, ReachesTheCallingWindowOnly) {
  Fixture f;
  ASSERT_TRUE(f.call("main", {{"animating", true}}).ok());
  // A label in the arguments names no other window.
  ASSERT_TRUE(f.call("settings", {{"animating", false}, {"label", "main"}}).ok());
  ASSERT_TRUE(f.call("main", {{"animating", false}}).ok());
  using Call = std::pair<std::string, bool>;
  EXPECT_EQ(f.app.animating_calls, (std::vector<Call>{{"main", true}, {"settings", false}, {"main", false}}));
}

TEST(WindowAnimation, OnlyABooleanIsTaken) {
  Fixture f;
  for (const json& args : {json::object(), json{{"animating", "true"}}, json{{"animating", 1}}, json{{"animating", nullptr}}}) {
    auto answer = f.call("main", args);
    EXPECT_FALSE(answer.ok()) << args.dump();
  }
  EXPECT_TRUE(f.app.animating_calls.empty());
}

}  // namespace
}  // namespace marrowlark
