/*
 * Checks that has_render_node answers true only when the folder holds an entry named like
 * renderD128, and false for display-only entries, the bare prefix, an empty folder or a missing
 * one.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/linux/render_node.h"
#include "test_support.h"

namespace marrowlark {
namespace {

TEST(RenderNode, OnlyARenderNodeCounts) {
  struct Case {
    std::vector<std::string> entries;
    bool expected;
  } cases[] = {
      {{"card0", "renderD128"}, true},
      {{"renderD129"}, true},
      {{"card0"}, false},    // a display-only device
      {{"renderD"}, false},  // the prefix alone is no node
      {{"by-path", "card1"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    // Each row gets a fresh temporary home, so entries from one row never carry into the next.
    testing::TempHome home;
    std::filesystem::path folder = home.path() / "dri";
    std::filesystem::create_directory(folder);
    // Only the names matter; each entry is a one-byte file.
    for (const auto& entry : c.entries) std::ofstream(folder / entry).put('\n');
    EXPECT_EQ(platform::has_render_node(folder), c.expected) << (c.entries.empty() ? "(empty)" : c.entries.back());
  }
  testing::TempHome home;
  EXPECT_FALSE(platform::has_render_node(home.path() / "missing"));
}

}  // namespace
}  // namespace marrowlark
