/*
 * Handles UTF-8 byte text: validation, lossy decoding that can run across pieces, conversion from
 * UTF-16LE, UTF-16 length, JSON string escaping, Unicode whitespace trimming and ASCII case
 * folding. Validation and the stream decoder share one sequence classifier and a fast skip over
 * ASCII runs. The decoder keeps the bytes of an unfinished character between decode calls, and
 * finish turns any still kept into one replacement character, so it must be called when the input
 * ends.
 */
#include "base/utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace marrowlark {

namespace {

constexpr std::string_view kReplacement = kReplacementCharacter;
// Holds the top bit of every byte, so a word ANDed with it is nonzero exactly when one of its
// eight bytes is 0x80 or above.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

enum class Sequence { Valid, Invalid, Incomplete };

struct Step {
  Sequence kind;
  // Valid: the character's bytes. Invalid: the bytes replaced, at least 1. Incomplete: every byte
  // available.
  std::size_t length;  // bytes of the character, of the maximal subpart, or available
};

// Classifies the sequence that starts at `p` (with `available` ≥ 1 bytes).
Step next_sequence(const unsigned char* p, std::size_t available) {
  unsigned char lead = p[0];
  if (lead < 0x80) return {Sequence::Valid, 1};
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 fall to the last branch as invalid, since they could only start overlong
  // two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {Sequence::Invalid, 1};
  }
  for (std::size_t k = 1; k < need; ++k) {
    // Running out before any wrong byte means the input may simply continue; E2 82 with two bytes
    // available gives Incomplete of length 2.
    if (k >= available) return {Sequence::Incomplete, available};
    unsigned char byte = p[k];
    // A wrong byte at position k gives Invalid of length k, so only the lead and the good bytes
    // before it are replaced; for E2 41 the step is Invalid of length 1 and 41 is then read as
    // ASCII.
    if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return {Sequence::Invalid, k};
  }
  return {Sequence::Valid, need};
}

// The end of the run of ASCII bytes that starts at `i`.
std::size_t ascii_run_end(const unsigned char* p, std::size_t i, std::size_t size) {
  // Tests eight bytes at once while a whole word remains. memcpy avoids an unaligned read, and the
  // byte loop then finishes the run.
  while (i + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & kHighBits) break;
    i += 8;
  }
  while (i < size && p[i] < 0x80) ++i;
  return i;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  // Each turn skips an ASCII run and then checks one multibyte sequence. Any sequence cut off at
  // the end is Incomplete, so it fails as well.
  for (std::size_t i = ascii_run_end(p, 0, size); i < size; i = ascii_run_end(p, i, size)) {
    Step step = next_sequence(p + i, size - i);
    if (step.kind != Sequence::Valid) return false;
    i += step.length;
  }
  return true;
}

void Utf8StreamDecoder::decode(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  std::size_t i = 0;
  if (pending_size_ != 0) {
    // Complete the kept character with the first bytes of this piece.
    unsigned char joined[8];
    std::memcpy(joined, pending_, pending_size_);
    // No character is longer than four bytes, so no more is borrowed than brings the join to four,
    // or the whole piece when it is shorter.
    std::size_t taken = size < 4 - pending_size_ ? size : 4 - pending_size_;
    std::memcpy(joined + pending_size_, p, taken);
    Step step = next_sequence(joined, pending_size_ + taken);
    // Still incomplete means the whole piece was borrowed, since four joined bytes always decide.
    if (step.kind == Sequence::Incomplete) {
      std::memcpy(pending_, joined, pending_size_ + taken);
      pending_size_ += taken;
      return;
    }
    // E.g. two kept bytes of a three-byte character and a piece starting with its last byte: taken
    // is 2, the step is Valid of length 3, and reading resumes at i = 1.
    if (step.kind == Sequence::Valid) out.append(reinterpret_cast<const char*>(joined), step.length);
    else out += kReplacement;
    // The kept bytes were a valid start, so the step covers all of them.
    i = step.length - pending_size_;
    pending_size_ = 0;
  }
  while (i < size) {
    std::size_t run_end = ascii_run_end(p, i, size);
    if (run_end != i) {
      out.append(reinterpret_cast<const char*>(p + i), run_end - i);
      i = run_end;
      // next_sequence needs at least one byte, so a piece that ends in ASCII stops here.
      if (i == size) break;
    }
    Step step = next_sequence(p + i, size - i);
    switch (step.kind) {
      case Sequence::Valid: out.append(reinterpret_cast<const char*>(p + i), step.length); break;
      case Sequence::Invalid: out += kReplacement; break;
      // Incomplete covers everything left, so adding its length ends the loop with those bytes
      // kept for the next piece.
      case Sequence::Incomplete:
        std::memcpy(pending_, p + i, step.length);
        pending_size_ = step.length;
        break;
    }
    i += step.length;
  }
}

// A character left unfinished when the input ends becomes one replacement character, and the
// decoder is empty again.
void Utf8StreamDecoder::finish(std::string& out) {
  if (pending_size_ == 0) return;
  out += kReplacement;
  pending_size_ = 0;
}

std::string lossy_utf8(std::string_view bytes) {
  Utf8StreamDecoder decoder;
  std::string out;
  out.reserve(bytes.size());
  decoder.decode(bytes, out);
  decoder.finish(out);
  return out;
}

namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string utf16le_to_utf8(std::string_view bytes) {
  std::string out;
  auto unit = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  std::size_t i = 0;
  // A leading FF FE byte-order mark is skipped.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') i = 2;
  // A final odd byte does not make a whole unit and is not read.
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A high surrogate followed by a low one makes one code point; D800 DC00 gives 0x10000 + 0 + 0
    // = 0x10000.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate without its partner becomes U+FFFD.
    append_utf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
  }
  return out;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char byte : text) {
    // Each byte that is not a continuation byte starts a character. "é" (C3 A9) counts 1, and a
    // four-byte character counts 2.
    units += (byte & 0xC0) != 0x80;  // one per character…
    units += byte >= 0xF0;           // …and a second for those outside the basic plane
  }
  return units;
}

namespace {

// 0: copied as it is; otherwise the letter of a short escape, or 'u' for \u00XX.
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}
constexpr std::array<char, 256> kEscape = make_escape_table();

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes that need no escape are not copied one by one: each run is appended in one piece
    // before the next escape.
    char escape = kEscape[static_cast<unsigned char>(text[i])];
    if (escape == 0) continue;
    out.append(text.data() + start, i - start);
    start = i + 1;
    out += '\\';
    if (escape != 'u') {
      out += escape;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    out += "u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  out.append(text.data() + start, text.size() - start);
  out += '"';
}

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Reads one code point starting at `pos` of valid UTF-8 (our strings come from a JSON reader).
char32_t code_point_at(std::string_view s, std::size_t pos, std::size_t& length) {
  // Continuation bytes are not checked; a lead byte with too few bytes after it, or a stray
  // continuation byte, reads as U+FFFD of length 1.
  auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    length = 1;
    return b;
  }
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0 || pos + extra >= s.size()) {
    length = 1;
    return 0xFFFD;
  }
  char32_t c = b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  length = static_cast<std::size_t>(extra) + 1;
  return c;
}

// Start of the last code point ending at `end` (exclusive).
std::size_t last_code_point_start(std::string_view s, std::size_t end) {
  // Steps back over at most three continuation bytes, so a character is never taken as longer than
  // four bytes.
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
    // The decoded character must end exactly at `end`; if it does not, the trimming stops there.
    if (!is_unicode_space(code_point_at(text, start, length)) || start + length != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// Byte by byte after equal lengths, so only ASCII letters match across case.
bool equals_ascii_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace marrowlark
