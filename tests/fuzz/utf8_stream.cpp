// The UTF-8 stream decoder, cut at arbitrary places: the pieces' text is the whole input's lossy
// text, whatever the cuts; valid input comes through unchanged. Also the UTF-16 listing decoder
// and Unicode trimming on the same bytes.
#include "base/utf8.h"
#include "fuzz_check.h"
#include "fuzz_pieces.h"

namespace {

// Pieces of 1..kMaxPiece bytes: small enough that most characters are cut somewhere.
constexpr std::size_t kMaxPiece = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marrowlark;
  auto pieces = fuzz::cut_into_pieces(data, size, kMaxPiece);
  std::string whole = fuzz::joined(pieces);
  std::string pieced;
  Utf8StreamDecoder decoder;
  for (const auto& piece : pieces) {
    std::size_t before = pieced.size();
    decoder.decode(piece, pieced);
    FUZZ_CHECK_UTF8(std::string_view(pieced).substr(before));
  }
  bool pending = decoder.has_pending();
  std::size_t before_finish = pieced.size();
  decoder.finish(pieced);
  FUZZ_CHECK(pending == (pieced.size() != before_finish));
  FUZZ_CHECK(!decoder.has_pending());

  std::string lossy = lossy_utf8(whole);
  FUZZ_CHECK(pieced == lossy, "pieced decoding differs from the whole");
  FUZZ_CHECK_UTF8(lossy);
  FUZZ_CHECK(is_valid_utf8(whole) == (lossy == whole));
  FUZZ_CHECK(is_valid_utf8(lossy_utf8(lossy)) && lossy_utf8(lossy) == lossy);

  std::string from_utf16 = utf16le_to_utf8(whole);
  FUZZ_CHECK_UTF8(from_utf16);

  std::string_view trimmed = trim_unicode_whitespace(lossy);
  FUZZ_CHECK_UTF8(trimmed);
  FUZZ_CHECK(lossy.find(trimmed) != std::string::npos);
  FUZZ_CHECK(trim_unicode_whitespace(trimmed) == trimmed);
  return 0;
}
