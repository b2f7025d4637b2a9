#pragma once
// UTF-8 checks and lossy decoding shared by every host module that turns bytes into text.
#include <filesystem>
#include <string>
#include <string_view>

namespace marrowlark {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, writing U+FFFD for each maximal invalid subpart (the standard's lossy rule).
// An incomplete sequence at the end of a chunk is kept and finished by the next chunk.
class Utf8Decoder {
 public:
  void decode(std::string_view bytes, std::string& out);
  // Ends the input: an unfinished sequence becomes one U+FFFD.
  void finish(std::string& out);

 private:
  void reset();
  std::string pending_;  // bytes of the sequence being read
  int needed_ = 0;
  int seen_ = 0;
  unsigned char lower_ = 0x80;
  unsigned char upper_ = 0xBF;
};

// The whole of `bytes` as text, invalid sequences replaced.
std::string lossy_utf8(std::string_view bytes);

// The Unicode White_Space property.
bool is_unicode_space(char32_t c);

// `text` without leading and trailing Unicode white space. `text` is valid UTF-8.
std::string_view trim_unicode_whitespace(std::string_view text);

// ASCII letters lower-cased; every other byte as it is (so "É" stays "É").
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lowercase(std::string_view text);

// A path as text for display, invalid sequences replaced.
inline std::string display_path(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace marrowlark
