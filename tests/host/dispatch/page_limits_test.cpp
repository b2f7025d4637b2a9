#include "dispatch/page_limits.h"

#include <gtest/gtest.h>

namespace marrowlark {
namespace {

TEST(HeldPageEvents, ComeOutInOrderAsOneBatchAndAreBoundedByCountAndBytes) {
  HeldPageEvents held;
  held.hold(R"(["a",1])");
  held.hold(R"(["b",null])");
  EXPECT_EQ(held.take_batch(), R"([["a",1],["b",null]])");
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(held.bytes(), 0u);

  // Bytes: two halves fill the bound exactly; one more byte is dropped.
  std::string half(kMaxHeldPageEventBytes / 2, 'x');
  held.hold(half);
  held.hold(half);
  held.hold("1");
  EXPECT_EQ(held.size(), 2u);
  EXPECT_EQ(held.bytes(), kMaxHeldPageEventBytes);
  EXPECT_EQ(held.dropped(), 1u);
  EXPECT_EQ(held.take_batch().size(), kMaxHeldPageEventBytes + 3);
  EXPECT_EQ(held.dropped(), 0u);

  // Count: small events stop at the count bound.
  for (std::size_t i = 0; i <= kMaxHeldPageEvents; ++i) held.hold("0");
  EXPECT_EQ(held.size(), kMaxHeldPageEvents);
  EXPECT_EQ(held.dropped(), 1u);
}

// A page that falls behind: telemetry keeps coming while a delivery is in flight.
TEST(PageOutbox, WhileThePageIsBehindLossyEventsAreBoundedAndTheNewestKept) {
  PageOutbox outbox;
  auto t = PageOutbox::Clock::time_point{} + std::chrono::hours(1);
  std::uint64_t serial = 0;
  outbox.push(R"(["first",1])", true);
  ASSERT_TRUE(outbox.ready(t));
  EXPECT_EQ(outbox.take_batch(t, serial), R"([["first",1]])");
  EXPECT_FALSE(outbox.ready(t));

  const std::size_t flood = 100000;
  for (std::size_t i = 0; i < flood; ++i) outbox.push("[\"t\"," + std::to_string(i) + "]", true);
  EXPECT_FALSE(outbox.ready(t + kLossyEventInterval)) << "lossy events wait while a delivery is in flight";
  EXPECT_FALSE(outbox.lossy_wait(t));
  // Other events go at once, without them.
  outbox.push(R"(["pty",0])", false);
  ASSERT_TRUE(outbox.ready(t));
  std::uint64_t pty = 0;
  EXPECT_EQ(outbox.take_batch(t, pty), R"([["pty",0]])");
  outbox.delivered(serial);
  EXPECT_FALSE(outbox.ready(t + kLossyEventInterval));
  outbox.delivered(pty);

  // Caught up: the lossy ones wait out their interval.
  EXPECT_FALSE(outbox.ready(t));
  EXPECT_EQ(outbox.lossy_wait(t + kLossyEventInterval / 4), kLossyEventInterval * 3 / 4);
  auto due = t + kLossyEventInterval;
  ASSERT_TRUE(outbox.ready(due));
  EXPECT_EQ(outbox.take_dropped(), flood - kMaxWaitingLossyEvents);
  auto items = nlohmann::json::parse(outbox.take_batch(due, serial));
  ASSERT_EQ(items.size(), kMaxWaitingLossyEvents);
  // Of the lossy ones the newest are kept, in order.
  EXPECT_EQ(items.front()[1], flood - kMaxWaitingLossyEvents);
  EXPECT_EQ(items.back()[1], flood - 1);
  EXPECT_EQ(outbox.take_dropped(), 0u);
  EXPECT_TRUE(outbox.empty());
}

TEST(PageOutbox, OthersAreNeverDroppedAndAStaleDeliveryDoesNotUnblock) {
  PageOutbox outbox;
  auto t = PageOutbox::Clock::now();
  std::uint64_t serial = 0;
  outbox.push("0", false);
  outbox.take_batch(t, serial);
  for (std::size_t i = 0; i < 2 * kMaxWaitingLossyEvents; ++i) outbox.push("1", false);

  // A new document: what was in flight went to the old one, and its late answer changes nothing.
  outbox.reset_in_flight();
  std::uint64_t held = outbox.begin_delivery();
  outbox.delivered(serial);
  EXPECT_TRUE(outbox.in_flight());
  // Nor does the answer of another page's outbox.
  PageOutbox other;
  std::uint64_t other_serial = 0;
  other.push("2", false);
  other.take_batch(t, other_serial);
  outbox.delivered(other_serial);
  EXPECT_TRUE(outbox.in_flight());
  outbox.delivered(held);
  EXPECT_FALSE(outbox.in_flight());

  ASSERT_TRUE(outbox.ready(t));
  EXPECT_EQ(nlohmann::json::parse(outbox.take_batch(t, serial)).size(), 2 * kMaxWaitingLossyEvents);
  EXPECT_EQ(outbox.take_dropped(), 0u);
  outbox.delivered(serial);
  EXPECT_FALSE(outbox.ready(t));
  EXPECT_TRUE(outbox.empty());
}

TEST(WindowDimension, IsClampedBeforeItBecomesAnInt) {
  struct Case {
    const char* json;
    int expected;
  } cases[] = {
      {"800", 800},
      {"640.9", 640},
      {"0", 0},
      {"-5", 0},
      {"1e300", kMaxWindowDimension},
      {"-1e300", 0},
      {"18446744073709551615", kMaxWindowDimension},
      {"\"900\"", 77},
      {"null", 77},
      {"true", 77},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_dimension_from_page(nlohmann::json::parse(c.json), 77), c.expected) << c.json;
  }
}

TEST(DownloadAllowed, OnlyFilesTheOwnPageMadeItself) {
  constexpr std::string_view kOrigin = "app://localhost/";
  struct Case {
    bool bridge_window;
    const char* page;
    const char* download;
    bool allowed;
  } cases[] = {
      {true, "app://localhost/index.html?settingsTab=themes", "blob:app://localhost/0f1e2d3c", true},
      // a sandboxed frame's own file, a link or a saved response, in the main window
      {true, "app://localhost/index.html", "blob:null/0f1e2d3c", false},
      {true, "app://localhost/index.html", "blob:http://127.0.0.1:8080/0f1e2d3c", false},
      {true, "app://localhost/index.html", "http://127.0.0.1:8080/file?name=x.txt", false},
      {true, "app://localhost/index.html", "data:text/plain,x", false},
      {true, "app://localhost/index.html", "app://localhost/index.html", false},
      // a page of another origin, in a window with or without the bridge
      {true, "http://127.0.0.1:8080/", "blob:app://localhost/0f1e2d3c", false},
      {false, "https://example.com/", "blob:https://example.com/0f1e2d3c", false},
      {false, "app://localhost/index.html", "blob:app://localhost/0f1e2d3c", false},
      {true, "", "blob:app://localhost/0f1e2d3c", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_allowed(c.bridge_window, c.page, c.download, kOrigin), c.allowed) << c.page << " " << c.download;
  }
}

}  // namespace
}  // namespace marrowlark
