#include "control_api/output_tail.h"

#include <algorithm>

namespace marrowlark {

namespace {

// Squeezing out a dropped front smaller than this would cost more calls than memory it frees.
constexpr std::size_t kMinCompactBytes = 64 * 1024;

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Byte offset of the code point `skip` code points after `from` (which starts one). Each round
// jumps as many bytes as code points remain, since no code point is shorter than a byte, and
// counts what it jumped over; the counting loop is one the compiler vectorises.
std::size_t skip_chars(std::string_view text, std::size_t from, std::size_t skip) {
  std::size_t at = from;
  while (skip > 0 && at < text.size()) {
    std::size_t step = std::min(skip, text.size() - at);
    skip -= count_chars(text.substr(at, step));
    at += step;
  }
  while (at < text.size() && is_continuation(text[at])) ++at;
  return at;
}

}  // namespace

std::size_t count_chars(std::string_view text) {
  // As signed bytes, continuation bytes 0x80–0xBF are exactly the values below -64.
  auto starts_char = [](char byte) -> unsigned char { return static_cast<signed char>(byte) >= -64 ? 1 : 0; };
  std::size_t count = 0;
  const char* at = text.data();
  std::size_t left = text.size();
  // Blocks whose count fits a byte let the compiler sum in byte lanes, 16 or 32 at a time.
  constexpr std::size_t kBlock = 255;
  while (left >= kBlock) {
    unsigned char block = 0;
    for (std::size_t i = 0; i < kBlock; ++i) block = static_cast<unsigned char>(block + starts_char(at[i]));
    count += block;
    at += kBlock;
    left -= kBlock;
  }
  for (std::size_t i = 0; i < left; ++i) count += starts_char(at[i]);
  return count;
}

std::pair<std::string, bool> tail_chars(std::string_view text, std::size_t max_chars) {
  // From the end, so that only the kept part is scanned: a run looks at a short tail of a full
  // store several times a second, under the control session lock.
  std::size_t at = text.size();
  std::size_t kept = 0;
  while (at > 0 && kept < max_chars) {
    --at;
    if (!is_continuation(text[at])) ++kept;
  }
  // Stray continuation bytes in front belong to no counted code point: nothing was dropped.
  std::size_t before = at;
  while (before > 0 && is_continuation(text[before - 1])) --before;
  if (before == 0) return {std::string(text), false};
  return {std::string(text.substr(at)), true};
}

std::string_view head_chars(std::string_view text, std::size_t max_chars) {
  return text.substr(0, skip_chars(text, 0, max_chars));
}

std::vector<std::string_view> split_output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto feed = text.find('\n');
    if (feed == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    auto line = text.substr(0, feed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(feed + 1);
  }
  return lines;
}

OutputTail::OutputTail(const OutputTail& other)
    : buffer_(other.text()), chars_(other.chars_), max_chars_(other.max_chars_) {}

OutputTail& OutputTail::operator=(const OutputTail& other) {
  if (this != &other) {
    buffer_.assign(other.text());
    start_ = 0;
    chars_ = other.chars_;
    max_chars_ = other.max_chars_;
  }
  return *this;
}

bool OutputTail::append(std::string_view chunk) {
  buffer_.append(chunk);
  chars_ += count_chars(chunk);
  if (chars_ <= max_chars_) return false;
  std::string_view all(buffer_);
  // Keep the live text starting at a code point, even after stray continuation bytes.
  while (start_ < all.size() && is_continuation(all[start_])) ++start_;
  start_ = skip_chars(all, start_, chars_ - max_chars_);
  chars_ = max_chars_;
  std::size_t live = buffer_.size() - start_;
  if (start_ >= kMinCompactBytes && start_ > live) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return true;
}

}  // namespace marrowlark
