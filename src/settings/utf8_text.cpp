/*
 * Checks and repairs UTF-8 byte strings with one decoder. sequence_length measures the well-formed
 * sequence at a position. is_valid_utf8 walks the bytes with it and fails at the first bad
 * sequence. lossy_utf8 copies good sequences and writes kReplacement for each byte that starts no
 * valid one.
 */
#include "settings/utf8_text.h"

#include <cstddef>
#include <cstdint>

namespace marrowlark {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `at`, or 0 when it is not one.
size_t sequence_length(std::string_view bytes, size_t at) {
  auto byte = [&](size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall to the final branch
  // and are rejected.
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
  // A sequence cut off by the end of the bytes counts as bad, so the decoder never reads past the
  // end.
  if (at + length > bytes.size()) return 0;
  // The second byte carries the per-lead limits. For example, E0 80 80 fails here because 0x80 is
  // below 0xA0.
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

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    size_t length = sequence_length(bytes, at);
    if (length == 0) {
      out += kReplacement;
      // Stepping one byte, not the claimed length, keeps what follows a broken lead. For E2 41,
      // the cut-off E2 becomes kReplacement and 41 is kept as "A".
      ++at;
      continue;
    }
    out.append(bytes.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace marrowlark
