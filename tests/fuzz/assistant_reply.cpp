// A whole AI reply as the completion command reads it (the body made UTF-8, then read as the
// reply record), and the error text made from a failed request's body. Answers are JSON, errors
// UTF-8 with their prefix; a quoted body is cut to its bound on a character boundary.
#include "assistant/chat.h"
#include "fuzz_check.h"

namespace {

using namespace marrowlark;

constexpr std::string_view kPrefix = "AI provider returned ";
// Room for the status text and the ellipsis after the quoted bytes.
constexpr std::size_t kStatusTextRoom = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks a status outside 200-299 for the failure text.
  long status = 300 + data[0] % 300;
  std::string body = lossy_utf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  auto reply = parse_completion_reply(body);
  if (reply) {
    FUZZ_CHECK_UTF8(reply->content);
    fuzz::parse_answer(completion_result_json(*reply).dump());
  } else {
    FUZZ_CHECK_UTF8(reply.error());
    FUZZ_CHECK(reply.error().starts_with("Failed to parse AI response: ") ||
                   reply.error() == "AI provider returned no choices.",
               reply.error());
  }

  auto failure = http_failure_text(kPrefix, status, body);
  FUZZ_CHECK_UTF8(failure);
  if (auto message = provider_error_message(body)) {
    FUZZ_CHECK(failure == *message);
  } else {
    FUZZ_CHECK(failure.starts_with(kPrefix));
    FUZZ_CHECK(failure.size() <= kPrefix.size() + kStatusTextRoom + kQuotedBodyBytes, std::to_string(failure.size()));
  }
  return 0;
}
