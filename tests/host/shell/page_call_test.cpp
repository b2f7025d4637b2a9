#include "shell/page_call.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define MARROWLARK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARROWLARK_ASAN 1
#endif
#endif
#ifdef MARROWLARK_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace marrowlark {
namespace {

// Bytes the process has allocated and not freed.
std::size_t heap_in_use() {
#ifdef MARROWLARK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// What WebKitGTK's call_async_javascript_function does with its arguments: it reads the a{sv} and
// copies each value into what it sends to the page, and neither sinks nor unrefs the variant.
std::string borrow_like_webkit(GVariant* arguments) {
  std::string copied;
  GVariantIter iter;
  g_variant_iter_init(&iter, arguments);
  const char* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_loop(&iter, "{&sv}", &key, &value)) {
    copied += key;
    copied += '=';
    copied += g_variant_get_string(value, nullptr);
  }
  return copied;
}

// A flood's deliveries through the call the shell makes for each batch. With a floating argument
// every batch stayed in the host: the heap grew by the sum of the batches, and LeakSanitizer (the
// asan preset, GLib's slices as plain allocations) reports each one at exit.
TEST(PageCall, BatchesHandedToACallThatBorrowsThemAreFreedAfterIt) {
  constexpr std::size_t kBatchBytes = 256 * 1024;
  constexpr int kBatches = 64;
  std::string batch(kBatchBytes, 'y');
  batch.front() = '[';
  batch.back() = ']';
  const std::string expected = "batch=" + batch;
  // The first call sets up GLib's own tables (type information), which stay for the process.
  call_with_string_argument("batch", batch, [](GVariant* arguments) { borrow_like_webkit(arguments); });

  std::size_t before = heap_in_use();
  int floating = 0;
  int wrong = 0;
  for (int i = 0; i < kBatches; ++i) {
    call_with_string_argument("batch", batch, [&](GVariant* arguments) {
      floating += g_variant_is_floating(arguments) ? 1 : 0;
      wrong += borrow_like_webkit(arguments) == expected ? 0 : 1;
    });
  }
  std::size_t after = heap_in_use();

  EXPECT_EQ(floating, 0) << "a floating argument is never freed by a call that only borrows it";
  EXPECT_EQ(wrong, 0);
  // 64 batches of 256 KiB are 16 MiB: what is kept must not follow them.
  EXPECT_LT(after > before ? after - before : 0, kBatchBytes) << "the batches stay allocated after their calls";
}

TEST(PageCall, TextThatIsNotUtf8ArrivesMadeValid) {
  struct Case {
    std::string text;
    std::string arrives;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string seen;
    call_with_string_argument("batch", c.text, [&](GVariant* arguments) { seen = borrow_like_webkit(arguments); });
    EXPECT_EQ(seen, "batch=" + c.arrives) << c.text;
  }
}

}  // namespace
}  // namespace marrowlark
