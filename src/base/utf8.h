#pragma once
// Text from bytes, in one place: the UTF-8 check, the streaming decoder every module that turns
// bytes into text uses, UTF-16 input, Unicode white space, ASCII folding, and the JSON string
// writer of the terminal output path.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace marrowlark {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
// The error a read answers when a file's or a stream's bytes are not UTF-8 text.
inline constexpr std::string_view kInvalidUtf8Error = "stream did not contain valid UTF-8";

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut.
bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8 that arrives in pieces. A character whose bytes are split between two pieces
// is kept back and arrives whole with the next piece; only a truly invalid sequence becomes
// U+FFFD, one for each maximal subpart (the longest start of a sequence that could have been
// valid), as the Unicode standard recommends.
class Utf8StreamDecoder {
 public:
  // Appends the text of `bytes` to `out`.
  void decode(std::string_view bytes, std::string& out);
  // The stream has ended: a character still waiting for its last bytes becomes U+FFFD.
  void finish(std::string& out);
  bool has_pending() const { return pending_size_ != 0; }

 private:
  // The start of a character that the next piece completes (at most three bytes).
  char pending_[4] = {};
  std::size_t pending_size_ = 0;
};

// The whole of `bytes` as text, invalid sequences replaced.
std::string lossy_utf8(std::string_view bytes);

// Little-endian UTF-16 (a leading byte-order mark dropped) as UTF-8; unpaired surrogates and a
// trailing odd byte become U+FFFD.
std::string utf16le_to_utf8(std::string_view bytes);

// The length of valid UTF-8 `text` as a JavaScript string measures it (UTF-16 code units).
std::size_t utf16_length(std::string_view text);

// Appends `text` (valid UTF-8) to `out` as one JSON string literal, quotes included. The PTY
// reader's hot path: it copies runs that need no escape whole.
void append_json_string(std::string& out, std::string_view text);

// The Unicode White_Space property.
bool is_unicode_space(char32_t c);

// `text` without leading and trailing Unicode white space. `text` is valid UTF-8.
std::string_view trim_unicode_whitespace(std::string_view text);

// ASCII letters lower-cased; every other byte as it is (so "É" stays "É").
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lowercase(std::string_view text);
bool equals_ascii_folded(std::string_view a, std::string_view b);

// A path as text for display, invalid sequences replaced.
inline std::string display_path(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace marrowlark
