#pragma once
// A bounded tail of a session's output, counted in Unicode code points.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marrowlark {

// How much of each session's output the control API keeps, in code points.
inline constexpr std::size_t kControlOutputMaxChars = 200'000;

// Code points of UTF-8 text: every byte that is not a continuation byte starts one.
std::size_t count_chars(std::string_view text);

// The last `max_chars` code points of `text`, and whether any were dropped.
std::pair<std::string, bool> tail_chars(std::string_view text, std::size_t max_chars);

// The first `max_chars` code points of `text`.
std::string_view head_chars(std::string_view text, std::size_t max_chars);

// Lines of output: each ends at a line feed, which goes with one carriage return right before
// it; a last line without a line feed counts; a lone carriage return stays in its line.
std::vector<std::string_view> split_output_lines(std::string_view text);

// Appending costs time in proportion to the chunk, not to the kept text: the dropped front is
// skipped by an offset and squeezed out only once it outweighs the live part.
class OutputTail {
 public:
  explicit OutputTail(std::size_t max_chars = kControlOutputMaxChars) : max_chars_(max_chars) {}
  OutputTail(const OutputTail& other);
  OutputTail& operator=(const OutputTail& other);
  OutputTail(OutputTail&&) noexcept = default;
  OutputTail& operator=(OutputTail&&) noexcept = default;

  // Appends `chunk`, then drops the oldest code points beyond the bound. True when any were
  // dropped by this call.
  bool append(std::string_view chunk);

  std::string_view text() const { return std::string_view(buffer_).substr(start_); }
  std::size_t chars() const { return chars_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;  // bytes of `buffer_` already dropped
  std::size_t chars_ = 0;  // code points in text()
  std::size_t max_chars_;
};

}  // namespace marrowlark
