/*
 * Checks and repairs UTF-8 under one set of rules: the lead byte fixes the sequence length and the
 * allowed range of the second byte, which rules out overlong forms, surrogates and values above
 * U+10FFFF. Utf8Decoder keeps an incomplete sequence in pending_ across decode() calls, so input
 * split at any point decodes the same as when it is whole, and finish() closes a sequence left
 * open. Each ill-formed prefix becomes one replacement character.
 */
#include "main/utf8.h"

#include <cstddef>
#include <cstdint>

namespace marrowlark {

namespace {
constexpr std::string_view kReplacement = kReplacementCharacter;

// Length of the well-formed UTF-8 sequence at `at`, or 0 when it is not one.
size_t sequence_length(std::string_view bytes, size_t at) {
  auto byte = [&](size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;    // no overlong forms
    if (lead == 0xED) high = 0x9F;   // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;   // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of the input is ill-formed here, whereas the decoder waits for
  // more bytes.
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}
}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    size_t length = sequence_length(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void Utf8Decoder::reset() {
  pending_.clear();
  needed_ = 0;
  seen_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
}

void Utf8Decoder::decode(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (needed_ == 0) {
      ++i;
      if (b < 0x80) {
        out.push_back(static_cast<char>(b));
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed_ = 1;
        pending_.push_back(static_cast<char>(b));
      } else if (b >= 0xE0 && b <= 0xEF) {
        // lower_ and upper_ bound only the byte after the lead, and they widen back to 80..BF once
        // that byte is accepted.
        if (b == 0xE0) lower_ = 0xA0;
        if (b == 0xED) upper_ = 0x9F;
        needed_ = 2;
        pending_.push_back(static_cast<char>(b));
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower_ = 0x90;
        if (b == 0xF4) upper_ = 0x8F;
        needed_ = 3;
        pending_.push_back(static_cast<char>(b));
      } else {
        out += kReplacement;
      }
      continue;
    }
    if (b < lower_ || b > upper_) {
      // The sequence so far is one invalid subpart; the byte starts afresh.
      reset();
      // i is not advanced, so this byte is read again as a possible lead: E2 41 gives U+FFFD and
      // then 'A'.
      out += kReplacement;
      continue;
    }
    ++i;
    lower_ = 0x80;
    upper_ = 0xBF;
    pending_.push_back(static_cast<char>(b));
    if (++seen_ == needed_) {
      out += pending_;
      reset();
    }
  }
}

void Utf8Decoder::finish(std::string& out) {
  // A sequence still open at the end, such as a lone E2, becomes one replacement character.
  if (needed_ != 0) out += kReplacement;
  reset();
}

std::string lossy_utf8(std::string_view bytes) {
  Utf8Decoder decoder;
  std::string out;
  decoder.decode(bytes, out);
  decoder.finish(out);
  return out;
}

}  // namespace marrowlark
