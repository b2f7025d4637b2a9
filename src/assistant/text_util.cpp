#include "assistant/text_util.h"

#include <cstdint>

namespace marrowlark {

namespace {

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Reads one code point starting at `pos` of valid UTF-8 (our strings come from a JSON reader).
char32_t code_point_at(std::string_view s, std::size_t pos, std::size_t& length) {
  auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) { length = 1; return b; }
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0 || pos + extra >= s.size()) { length = 1; return 0xFFFD; }
  char32_t c = b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  length = static_cast<std::size_t>(extra) + 1;
  return c;
}

// Start of the last code point ending at `end` (exclusive).
std::size_t last_code_point_start(std::string_view s, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
  return start;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 1;
    if (!is_unicode_space(code_point_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = last_code_point_start(text, end);
    std::size_t length = 1;
    if (!is_unicode_space(code_point_at(text, start, length)) || start + length != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool has_control_character(std::string_view text) {
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

}  // namespace marrowlark
