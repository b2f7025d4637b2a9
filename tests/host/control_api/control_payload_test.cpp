// The pure pieces of the typing and reading routes: base64, payload sources, control keys, line
// splitting and the query reader.
#include <gtest/gtest.h>

#include <sodium.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "control_api/control_json.h"
#include "control_api/control_payload.h"
#include "control_api/control_routes.h"
#include "control_api/output_tail.h"

namespace marrowlark {
namespace {

// Each case must either decode to exactly the given bytes or fail with exactly the given message.
// The table covers missing, short and excess padding, lengths that no padding can fix, unused bits
// left set in the last symbol, and bytes outside the standard alphabet, including line breaks,
// spaces and the URL-safe symbols. Messages give the offending byte's decimal value and a
// zero-based offset.
TEST(Base64, DecodesOnlyCanonicalPaddedStandardText) {
  struct Case {
    std::string encoded;
    std::optional<std::string> bytes;  // none: refused with `error`
    std::string error;
  } cases[] = {
      {"", std::string(), ""},
      {"QQ==", "A", ""},
      {"QUI=", "AB", ""},
      {"QUJD", "ABC", ""},
      {"+/+/", "\xfb\xff\xbf", ""},
      {"AAAA", std::string(3, '\0'), ""},
      {"QQ", std::nullopt, "Invalid padding."},
      {"QQ=", std::nullopt, "Invalid padding."},
      {"QQ===", std::nullopt, "Invalid padding."},
      {"QUJD====", std::nullopt, "Invalid padding."},
      {"====", std::nullopt, "Invalid padding."},
      {"Q", std::nullopt, "Invalid input length."},
      {"QUJDQ===", std::nullopt, "Invalid input length."},
      {"QR==", std::nullopt, "Invalid last symbol 82, offset 1."},  // 'R' leaves a 1 bit over
      {"QUJ=", std::nullopt, "Invalid last symbol 74, offset 2."},
      {"QQ==QQ==", std::nullopt, "Invalid symbol 61, offset 2."},
      {"QQ==\n", std::nullopt, "Invalid symbol 10, offset 4."},
      {"QUJD\r\nQUJD", std::nullopt, "Invalid symbol 13, offset 4."},
      {"QQ ==", std::nullopt, "Invalid symbol 32, offset 2."},
      {"QQ-_", std::nullopt, "Invalid symbol 45, offset 2."},  // URL-safe alphabet
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64_strict(c.encoded);
    if (c.bytes) {
      // ASSERT rather than EXPECT, so the dereference below never touches a failed result.
      ASSERT_TRUE(decoded.ok()) << c.encoded << ": " << decoded.error();
      EXPECT_EQ(*decoded, *c.bytes) << c.encoded;
    } else {
      ASSERT_FALSE(decoded.ok()) << c.encoded;
      // A refusal is checked by its exact text, since the payload route passes this text on to
      // clients.
      EXPECT_EQ(decoded.error(), c.error) << c.encoded;
    }
  }
}

// The input grows by one byte per pass, so lengths 0 through 299 cover every remainder modulo 3
// and therefore every padding form the encoder can produce.
TEST(Base64, EveryByteStringRoundTripsThroughTheStandardEncoder) {
  ASSERT_GE(sodium_init(), 0);
  std::string bytes;
  for (int n = 0; n < 300; ++n) {
    // ENCODED_LEN includes room for the NUL terminator, which the encoder writes and which is
    // removed below.
    std::string encoded(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    encoded.pop_back();  // the terminating NUL
    auto decoded = decode_base64_strict(encoded);
    ASSERT_TRUE(decoded.ok()) << encoded << ": " << decoded.error();
    ASSERT_EQ(*decoded, bytes);
    // The int is narrowed to char, so values past 127 wrap and later bytes spread over the whole
    // byte range rather than staying ASCII.
    bytes.push_back(static_cast<char>(n * 37 + 11));
  }
}

// `bytes` is what gets written to the terminal. `text` is the recorded form, where a byte that is
// not valid UTF-8 becomes U+FFFD, as in the third case. An empty string still counts as a present
// source, so only the presence of a field decides between one source, none or both. Decoder errors
// keep their own text behind a fixed prefix.
TEST(PayloadSource, TextOrBase64ButNotBoth) {
  using S = std::optional<std::string>;
  struct Case {
    S text, base64;
    std::string bytes, recorded, source, error;
  } cases[] = {
      {"ls", {}, "ls", "ls", "text", ""},
      {"", {}, "", "", "text", ""},
      {{},
       "/2Fi",
       "\xff"
       "ab",
       "\xEF\xBF\xBD"
       "ab",
       "base64",
       ""},
      {{}, "", "", "", "base64", ""},
      {{}, {}, "", "", "", "Provide exactly one payload source: text or payloadBase64."},
      {"a", "YQ==", "", "", "", "Provide exactly one payload source: text or payloadBase64."},
      {{}, "YQ", "", "", "", "payloadBase64 must be valid base64: Invalid padding."},
  };
  for (const auto& c : cases) {
    auto payload = resolve_payload_source(c.text, c.base64);
    if (c.error.empty()) {
      ASSERT_TRUE(payload.ok()) << payload.error();
      EXPECT_EQ(payload->bytes, c.bytes);
      EXPECT_EQ(payload->text, c.recorded);
      EXPECT_EQ(payload->source, c.source);
    } else {
      ASSERT_FALSE(payload.ok());
      EXPECT_EQ(payload.error(), c.error);
    }
  }
  // An absent delivery defaults to raw. Names match case-sensitively, so "Raw" and the empty
  // string are both refused and quoted back.
  EXPECT_EQ(parse_delivery(std::nullopt).value(), ControlDelivery::Raw);
  EXPECT_EQ(parse_delivery("slow-typed").value(), ControlDelivery::SlowTyped);
  EXPECT_EQ(parse_delivery("Raw").error(), "delivery must be one of: raw, slow-typed. Received 'Raw'.");
  EXPECT_EQ(parse_delivery("").error(), "delivery must be one of: raw, slow-typed. Received ''.");
  // The default delay is 14 ms when none is given. Zero is refused rather than treated as no
  // pause.
  EXPECT_EQ(resolve_delay_ms(std::nullopt).value(), 14u);
  EXPECT_EQ(resolve_delay_ms(0).error(), "delayMs must be greater than 0.");
}

// A name is matched after trimming surrounding blanks, Unicode ones included, and folding ASCII
// case only. Inner spaces, a hyphen in place of '+', and unknown names give no byte.
TEST(ControlKeys, NamesTrimmedAndFoldedMapToOneByte) {
  struct Case {
    std::string key;
    std::optional<char> byte;
  } cases[] = {
      {"enter", '\r'},
      {"Return", '\r'},
      {"TAB", '\t'},
      {"esc", '\x1b'},
      {"Escape", '\x1b'},
      {"^c", '\x03'},
      {"^C", '\x03'},
      {" Ctrl+C ", '\x03'},
      {"ctrl+d", '\x04'},
      {"^d", '\x04'},
      {"ctrl+z", '\x1a'},
      {"^Z", '\x1a'},
      {"\u3000tab\u00a0\n", '\t'},  // Unicode blanks around the name
      {"ctrl-c", {}},
      {"f1", {}},
      {"", {}},
      {"ctrl + c", {}},
      {"\u0130nter", {}},  // only ASCII letters fold
  };
  for (const auto& c : cases) EXPECT_EQ(control_key_byte(c.key), c.byte) << "'" << c.key << "'";
}

// The README's row of the key route names exactly the keys the route takes, as it spells them.
TEST(ControlKeys, TheReadmeNamesEveryKeyTheRouteTakesAndNoOther) {
  // The path is built by string-literal concatenation with the source-directory macro, so the test
  // reads the README from the source tree.
  std::ifstream file(MARROWLARK_SOURCE_DIR "/README.md");
  ASSERT_TRUE(file) << "README.md";
  const std::string route = "| `POST /v1/tabs/:selector/key` |";
  std::string row;
  for (std::string line; std::getline(file, line);) {
    // rfind at position 0 tests for a prefix. If several rows match, the last one wins.
    if (line.rfind(route, 0) == 0) row = line.substr(route.size());
  }
  ASSERT_FALSE(row.empty()) << "no row for the key route";
  std::set<std::string> named;
  std::regex quoted("`([^`]*)`");
  // Every backquoted span in the row is taken as one key name.
  for (auto it = std::sregex_iterator(row.begin(), row.end(), quoted); it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1].str();
    if (name == "key") continue;  // the body's field
    EXPECT_TRUE(control_key_byte(name).has_value()) << "the README names '" << name << "'";
    named.insert(name);
  }
  const std::set<std::string> taken = {"enter", "return", "tab", "esc",    "escape", "ctrl+c",
                                       "^c",    "ctrl+d", "^d",  "ctrl+z", "^z"};
  // Each name was already checked to be accepted. The set comparison also catches a key the route
  // takes that the row leaves out, and spellings must match the lowercase forms here exactly.
  EXPECT_EQ(named, taken) << row;
}

// Only LF ends a line, and a single CR just before it is dropped with it. A lone CR stays inside
// the line. Text after the last LF forms a final line, while output that ends in LF adds no empty
// line after it.
TEST(OutputLines, LineFeedEndsALineAndTakesOneCarriageReturnWithIt) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    std::string output;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\nc\n", {"a", "b", "c"}},
      {"50%\r75%\r\n", {"50%\r75%"}},
      {"tail", {"tail"}},
      {"\n\n", {"", ""}},
      {"a\r\r\nb", {"a\r", "b"}},
      {"\r", {"\r"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_output_lines(c.output), c.lines) << c.output;

  // The count is in UTF-8 characters, not bytes: two characters keep 'a' and the whole four-byte
  // sequence. A count past the end returns everything.
  EXPECT_EQ(head_chars("a\xF0\x9F\x98\x80"
                       "b",
                       2),
            "a\xF0\x9F\x98\x80");
  EXPECT_EQ(head_chars("abc", 0), "");
  EXPECT_EQ(head_chars("abc", 9), "abc");
}

// '+' becomes a space and %XX escapes decode. Empty pieces between '&' are skipped, a piece
// without '=' gets an empty value, and only the first '=' splits. Malformed escapes stay literal,
// and decoded bytes that are not UTF-8 become U+FFFD.
TEST(FormQuery, PairsDecodeLikeAForm) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string query;
    Pairs pairs;
  } cases[] = {
      {"", {}},
      {"chars=10&from=top", {{"chars", "10"}, {"from", "top"}}},
      {"a+b=c%20d+e", {{"a b", "c d e"}}},
      {"&&x&y=&=z", {{"x", ""}, {"y", ""}, {"", "z"}}},
      {"k=a=b", {{"k", "a=b"}}},
      {"p=%2B%zz%4", {{"p", "+%zz%4"}}},
      {"t=%C3%A9%FF", {{"t", "\u00e9\uFFFD"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_form_query(c.query), c.pairs) << c.query;
}

// Only the listed names, at the top level of an object body, are checked for repeats. Repeats of
// other fields, fields inside nested objects, and non-object bodies all pass.
TEST(RecordFields, ARepeatedOwnFieldIsRefused) {
  struct Case {
    std::string body;
    std::string error;  // empty: accepted
  } cases[] = {
      {R"({"text":"a","text":"b"})", "duplicate field `text`"},
      {R"({"enter":true,"delayMs":3,"enter":false})", "duplicate field `enter`"},
      {R"({"other":1,"other":2,"text":"a"})", ""},
      {R"({"nested":{"text":1,"text":2},"text":"a"})", ""},
      {R"(["a","a"])", ""},
  };
  for (const auto& c : cases) {
    auto checked = check_unrepeated_fields(c.body, {"text", "enter", "delayMs"});
    // Success is mapped to an empty string, so a single comparison checks both outcomes.
    EXPECT_EQ(checked.ok() ? "" : checked.error(), c.error) << c.body;
  }
}

}  // namespace
}  // namespace marrowlark
