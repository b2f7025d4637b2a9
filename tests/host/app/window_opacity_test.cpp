/*
 * Tests opacity control. window_opacity_alpha maps a requested opacity to an alpha byte, and
 * set_main_window_opacity is accepted only from the window labelled exactly main. The app receives
 * that alpha divided by 255, and a failure reported by the app becomes the command's error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/window_opacity.h"
#include "test_support.h"

namespace marrowlark {
namespace {

TEST(WindowOpacity, ClampsToAQuarterAndRoundsHalvesUp) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double requested;
    int alpha;
  } cases[] = {
      {0.1, 64},  {0.0, 64},  {-3.0, 64},  {0.25, 64},   {0.5, 128},
      {1.0, 255}, {1.5, 255}, {kInf, 255}, {-kInf, 255}, {std::nan(""), 255},
  };
  // Values below a quarter, including zero and negatives, clamp to 64. 0.5 gives 127.5, which
  // rounds up to 128. Values above 1, both infinities and NaN all give 255.
  for (const auto& c : cases) {
    EXPECT_EQ(window_opacity_alpha(c.requested), c.alpha) << c.requested;
  }
}

struct Fixture {
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  CommandAnswer call(std::string label, const json& args) {
    return testing::call_from_window(host, std::move(label), "set_main_window_opacity", args);
  }
};

TEST(WindowOpacity, OnlyTheMainWindowChangesIt) {
  Fixture f;
  // Labels compare exactly, so Main with a capital and an empty label are refused like any other
  // window.
  for (const char* label : {"settings", "assistant", "Main", ""}) {
    auto answer = f.call(label, {{"opacity", 0.5}});
    ASSERT_FALSE(answer.ok()) << label;
    EXPECT_EQ(answer.error(), "Window opacity can only be changed from the main Marrowlark window.");
  }
  EXPECT_TRUE(f.app.opacities.empty());

  auto answer = f.call("main", json::parse(R"({"opacity":1})"));  // an integer decodes as 1.0
  ASSERT_TRUE(answer.ok()) << answer.error();
  // A successful change answers with JSON null rather than a value.
  EXPECT_TRUE(answer.value().is_null()) << answer.value().dump();
  ASSERT_TRUE(f.call("main", {{"opacity", 0.1}}).ok());
  ASSERT_TRUE(f.call("main", {{"opacity", 0.5}}).ok());
  // Each stored opacity is the alpha over 255. For example 0.1 clamps to alpha 64 and reaches the
  // app as 64/255.
  EXPECT_EQ(f.app.opacities, (std::vector<double>{1.0, 64.0 / 255, 128.0 / 255}));
}

TEST(WindowOpacity, AShellFailureIsTheAnswer) {
  Fixture f;
  // The fake app's failure text comes back unchanged as the command's error.
  f.app.opacity_fail_with = "the main window is not open";
  auto answer = f.call("main", {{"opacity", 0.8}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "the main window is not open");
}

}  // namespace
}  // namespace marrowlark
