#pragma once
// Text helpers of the assistant requests: Unicode trimming, control-character tests and a
// UTF-8 decoder that replaces invalid sequences and can carry a split character to the next chunk.
#include <string>
#include <string_view>

namespace marrowlark {

// `text` without leading and trailing Unicode white space (the White_Space property).
std::string_view trim_unicode_whitespace(std::string_view text);

// True when `text` holds a C0 control character or DEL; such values could split a header line.
bool has_control_character(std::string_view text);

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

}  // namespace marrowlark
