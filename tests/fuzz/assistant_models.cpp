// Model discovery: the listing URL derived from an endpoint (first line of the input) and the ids
// read from a listing (the rest, made UTF-8 as the body reader does). A derived URL holds no blank
// or control character (it goes into the request line unchecked), parses again, names the
// listing and derives itself; ids are trimmed, non-empty, UTF-8, sorted and unique.
#include <boost/url/parse.hpp>

#include <algorithm>

#include "assistant/models.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marrowlark;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto newline = input.find('\n');
  std::string endpoint(input.substr(0, newline));
  std::string body = lossy_utf8(newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));

  auto url = models_url_from_endpoint(endpoint);
  if (url) {
    auto blank_or_control = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; };
    FUZZ_CHECK(std::none_of(url->begin(), url->end(), blank_or_control), *url);
    FUZZ_CHECK(boost::urls::parse_uri(*url).has_value(), *url);
    auto again = models_url_from_endpoint(*url);
    FUZZ_CHECK(again && *again == *url, *url + " → " + (again ? *again : again.error()));
  } else {
    FUZZ_CHECK_UTF8(url.error());
  }

  auto listing = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (listing.is_discarded()) return 0;
  auto ids = collect_model_ids(listing);
  FUZZ_CHECK(std::is_sorted(ids.begin(), ids.end()));
  FUZZ_CHECK(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
  for (const auto& id : ids) {
    FUZZ_CHECK(!id.empty());
    FUZZ_CHECK_UTF8(id);
    FUZZ_CHECK(trim_unicode_whitespace(id) == id, id);
  }
  fuzz::parse_answer(model_list_json({url ? *url : std::string(), ids}).dump());
  return 0;
}
