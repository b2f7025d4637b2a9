#pragma once
// Turning a stream of output bytes into text, chunk by chunk, without splitting characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace marrowlark {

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

// The length of valid UTF-8 `text` as a JavaScript string measures it (UTF-16 code units).
std::size_t utf16_length(std::string_view text);

// Appends `text` (valid UTF-8) to `out` as one JSON string literal, quotes included.
void append_json_string(std::string& out, std::string_view text);

}  // namespace marrowlark
