/*
 * Table-driven tests for the UTF-8 helpers. A streaming decoder is fed in pieces and must hold an
 * incomplete trailing sequence until the next piece or finish(). The other tests cover a UTF-16
 * length count, JSON string escaping checked by parsing it back with nlohmann::json, and
 * whole-string validation with lossy conversion. In every table, each maximal invalid subpart is
 * expected to become one replacement.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace marrowlark {
namespace {

// texts must hold exactly one more entry than pieces, and the test asserts this before decoding.
struct DecodeCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> texts;  // what each piece turns into; the last entry is finish()
};

// Lets gtest name a failing case by its label instead of printing raw byte vectors.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class StreamDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(StreamDecode, CarriesSplitCharactersAndReplacesMaximalSubparts) {
  const auto& c = GetParam();
  Utf8StreamDecoder decoder;
  // Guards the table itself: without it the loop or texts.back() could index past the end.
  ASSERT_EQ(c.texts.size(), c.pieces.size() + 1);
  for (std::size_t i = 0; i < c.pieces.size(); ++i) {
    std::string out;
    decoder.decode(c.pieces[i], out);
    EXPECT_EQ(out, c.texts[i]) << "piece " << i;
  }
  std::string out;
  // finish() flushes any held tail, so an incomplete sequence left at the end yields one
  // replacement, as in "tail left at the end".
  decoder.finish(out);
  EXPECT_EQ(out, c.texts.back()) << "finish";
}

// The bytes each replaced subpart is expected to turn into.
const std::string kFFFD = "\xEF\xBF\xBD";

// For "euro split 2+1", the first piece yields nothing because its two bytes are held, the second
// completes the sequence, and finish() yields nothing. The expected outputs also show that F0 80
// gives two replacements, but E2 82 before ASCII gives only one.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamDecode,
    ::testing::Values(
        DecodeCase{"ascii", {"hello\r\n"}, {"hello\r\n", ""}},
        DecodeCase{"euro split 1+2",
                   {"a\xE2",
                    "\x82\xAC"
                    "b"},
                   {"a",
                    "\xE2\x82\xAC"
                    "b",
                    ""}},
        DecodeCase{"euro split 2+1", {"\xE2\x82", "\xAC"}, {"", "\xE2\x82\xAC", ""}},
        DecodeCase{"four bytes one at a time", {"\xF0", "\x9F", "\x98", "\x80"}, {"", "", "", "\xF0\x9F\x98\x80", ""}},
        DecodeCase{"empty piece keeps the tail", {"\xE2", "", "\x82\xAC"}, {"", "", "\xE2\x82\xAC", ""}},
        DecodeCase{"tail broken by the next piece", {"x\xE2\x82", "A"}, {"x", kFFFD + "A", ""}},
        DecodeCase{"tail left at the end", {"ok\xE2\x82"}, {"ok", kFFFD}},
        DecodeCase{"lone continuation bytes", {"\x80\xBF"}, {kFFFD + kFFFD, ""}},
        DecodeCase{"overlong two-byte form", {"\xC0\xAF"}, {kFFFD + kFFFD, ""}},
        DecodeCase{"F0 80 is two subparts", {"\xF0\x80x"}, {kFFFD + kFFFD + "x", ""}},
        DecodeCase{"E2 82 then ASCII is one subpart",
                   {"\xE2\x82"
                    "A"},
                   {kFFFD + "A", ""}},
        DecodeCase{"surrogate", {"\xED\xA0\x80"}, {kFFFD + kFFFD + kFFFD, ""}},
        DecodeCase{"above U+10FFFF", {"\xF4\x90\x80\x80"}, {kFFFD + kFFFD + kFFFD + kFFFD, ""}},
        DecodeCase{"F5 and FF", {"\xF5\xFF"}, {kFFFD + kFFFD, ""}},
        DecodeCase{"split then invalid lead", {"\xF0\x9F", "\xFF"}, {"", kFFFD + kFFFD, ""}},
        DecodeCase{"long ASCII run then split",
                   {std::string(4095, 'a') + "\xE2", "\x82\xAC"},
                   {std::string(4095, 'a'), "\xE2\x82\xAC", ""}}));

// Counts code units, not code points: a three-byte sequence counts one, and a four-byte one counts
// two.
TEST(Utf16Length, CountsAsAPageDoes) {
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\xE2\x82\xAC"), 1u);  // €
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80"
                         "a"),
            3u);  // 😀 is a surrogate pair
}

TEST(JsonString, EscapesWhatJsonRequiresAndParsesBack) {
  std::string text = "q\"b\\\x1b[0m\r\n\t\b\f\x01\x7f \xE2\x82\xAC\xE2\x80\xA8";
  std::string out;
  append_json_string(out, text);
  EXPECT_EQ(out, "\"q\\\"b\\\\\\u001b[0m\\r\\n\\t\\b\\f\\u0001\x7f \xE2\x82\xAC\xE2\x80\xA8\"");
  // Parsing back to the exact input shows the escaping loses nothing.
  EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), text);
}

struct Utf8Case {
  const char* bytes;
  bool valid;
  const char* shown;
};

class Utf8Text : public ::testing::TestWithParam<Utf8Case> {};

// Each case checks both validity and the lossy rendering of the same bytes.
TEST_P(Utf8Text, EachMaximalInvalidSubpartBecomesOneReplacement) {
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
  EXPECT_EQ(lossy_utf8(GetParam().bytes), GetParam().shown);
}

// In the last case, the truncated sequence after "end" is one maximal subpart, so it becomes a
// single replacement.
INSTANTIATE_TEST_SUITE_P(Table, Utf8Text,
                         ::testing::Values(Utf8Case{"plain", true, "plain"},
                                           Utf8Case{"Th\xC3\xA8me \xE4\xB8\xAD \xF0\x9F\x98\x80", true,
                                                    "Th\xC3\xA8me \xE4\xB8\xAD \xF0\x9F\x98\x80"},
                                           Utf8Case{"a\xFFz", false, "a\xEF\xBF\xBDz"},
                                           Utf8Case{"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong '/'
                                           Utf8Case{"\xED\xA0\x80", false,
                                                    "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
                                           Utf8Case{"end\xE4\xB8", false, "end\xEF\xBF\xBD"}));

}  // namespace
}  // namespace marrowlark
