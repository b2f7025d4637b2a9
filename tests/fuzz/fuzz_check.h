#pragma once
// What the fuzz targets share: a broken invariant is reported and aborts, so libFuzzer keeps the
// input as a crash like any sanitizer finding.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace marrowlark::fuzz {

[[noreturn]] inline void invariant_failed(const char* condition, const char* file, int line, std::string_view detail) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
  if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// JSON text as the page or an agent would read it: it must parse.
inline nlohmann::json parse_answer(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) invariant_failed("answer is JSON", __FILE__, __LINE__, text);
  return value;
}

}  // namespace marrowlark::fuzz

// Checks `condition`; `detail` (anything a std::string is built from) is printed when it fails.
#define FUZZ_CHECK(condition, ...)                                                                    \
  do {                                                                                                \
    if (!(condition)) {                                                                               \
      ::marrowlark::fuzz::invariant_failed(#condition, __FILE__, __LINE__, std::string(__VA_ARGS__)); \
    }                                                                                                 \
  } while (false)

// Text answered to the page or written to a file must be UTF-8.
#define FUZZ_CHECK_UTF8(text) FUZZ_CHECK(::marrowlark::is_valid_utf8(text), text)
