#pragma once
// Wall-clock time stamps as the records and file names carry them.
#include <chrono>
#include <cstdint>

namespace marrowlark {

// Milliseconds since the Unix epoch; 0 for a time before 1970 (a clock set wrong).
inline std::uint64_t ms_since_epoch(std::chrono::system_clock::time_point at) {
  auto since = at.time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Now, by the wall clock, in milliseconds since the Unix epoch.
inline std::uint64_t now_ms() { return ms_since_epoch(std::chrono::system_clock::now()); }

}  // namespace marrowlark
