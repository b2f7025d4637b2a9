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

TEST(WindowDimension, IsClampedBeforeItBecomesAnInt) {
  struct Case {
    const char* json;
    int expected;
  } cases[] = {
      {"800", 800},     {"640.9", 640},  {"0", 0},       {"-5", 0},
      {"1e300", kMaxWindowDimension},    {"-1e300", 0},  {"18446744073709551615", kMaxWindowDimension},
      {"\"900\"", 77},  {"null", 77},    {"true", 77},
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
