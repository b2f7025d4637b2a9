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

}  // namespace
}  // namespace marrowlark
