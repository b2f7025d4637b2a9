// A request target's selector segment and query string, as the control routes read them. Input:
// the selector segment, a line feed, the query. A routed selector is UTF-8 and non-empty, and
// any UTF-8 selector percent-encoded routes back to itself; query pairs are UTF-8 and read back
// from their percent-encoding; the read route's query reader answers only what the pairs say.
#include <boost/beast/http/verb.hpp>

#include "control_api/control_routes.h"
#include "fuzz_check.h"

namespace {

using namespace marrowlark;
namespace http = boost::beast::http;

std::string percent_encode_all(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto newline = input.find('\n');
  std::string_view segment = input.substr(0, newline);
  std::string_view query = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  std::string target = "/v1/tabs/" + std::string(segment) + "/read?" + std::string(query);
  auto match = match_control_route(http::verb::get, target);
  FUZZ_CHECK((match.route != nullptr) != match.refusal.has_value());
  if (match.route != nullptr) {
    FUZZ_CHECK(!match.selector.empty());
    FUZZ_CHECK_UTF8(match.selector);
    FUZZ_CHECK(match.query == target.substr(target.find('?') + 1));
  }

  // Any UTF-8 text, percent-encoded whole, selects as itself.
  if (!segment.empty() && is_valid_utf8(segment)) {
    auto encoded = match_control_route(http::verb::post, "/v1/tabs/" + percent_encode_all(segment) + "/send");
    FUZZ_CHECK(encoded.route != nullptr && encoded.selector == segment, encoded.selector);
  }

  auto pairs = decode_form_query(query);
  std::string encoded_query;
  for (const auto& [key, value] : pairs) {
    FUZZ_CHECK_UTF8(key);
    FUZZ_CHECK_UTF8(value);
    if (!encoded_query.empty()) encoded_query += '&';
    encoded_query += percent_encode_all(key) + "=" + percent_encode_all(value);
  }
  auto again = decode_form_query(encoded_query);
  // An empty key and value left no '=' to tell them apart: "=" encodes them, and reads as them.
  FUZZ_CHECK(again == pairs, encoded_query);

  auto read = read_control_read_query(query);
  if (!read) {
    FUZZ_CHECK_UTF8(read.error());
    return 0;
  }
  std::size_t counts = 0;
  for (const auto& [key, value] : pairs) {
    if (key == "chars" || key == "lines") ++counts;
    if (key == "from") FUZZ_CHECK(read->from == value);
  }
  FUZZ_CHECK(counts == static_cast<std::size_t>(read->chars.has_value()) + read->lines.has_value());
  return 0;
}
