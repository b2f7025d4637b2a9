#include "control_api/output_tail.h"

namespace marrowlark {

namespace {

// Squeezing out a dropped front smaller than this would cost more calls than memory it frees.
constexpr std::size_t kMinCompactBytes = 64 * 1024;

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Byte offset of the code point `skip` code points after `from`.
std::size_t skip_chars(std::string_view text, std::size_t from, std::size_t skip) {
  std::size_t at = from;
  while (skip > 0 && at < text.size()) {
    ++at;
    while (at < text.size() && is_continuation(text[at])) ++at;
    --skip;
  }
  return at;
}

}  // namespace

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text) count += is_continuation(byte) ? 0 : 1;
  return count;
}

std::pair<std::string, bool> tail_chars(std::string_view text, std::size_t max_chars) {
  std::size_t count = count_chars(text);
  if (count <= max_chars) return {std::string(text), false};
  // Text that starts with stray continuation bytes: they belong to no counted code point.
  std::size_t first = 0;
  while (first < text.size() && is_continuation(text[first])) ++first;
  return {std::string(text.substr(skip_chars(text, first, count - max_chars))), true};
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
