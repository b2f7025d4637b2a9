#pragma once
// Whole chat completions, and the pieces the streamed completion and model discovery share:
// request body and headers, the whole-body reader, the provider's error envelope, reply text.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/assistant_request.h"
#include "platform/http_transfer.h"
#include "dispatch/dispatcher.h"
#include "base/product.h"

namespace marrowlark {

// Sent as `HTTP-Referer` to OpenRouter, which credits requests to the referring app's home page.
inline constexpr std::string_view kProductHomePage = "https://marrowlark.app/";

// Whole-request time-outs, one per command; tests pass shorter ones to the run_* functions.
inline constexpr std::chrono::milliseconds kCompletionTimeout{180'000};
inline constexpr std::chrono::milliseconds kStreamTimeout{120'000};
inline constexpr std::chrono::milliseconds kModelsTimeout{30'000};

// A reply body is read to at most this many bytes: far beyond any completion or model list, and
// small enough that a runaway service cannot exhaust the host's memory.
inline constexpr std::size_t kMaxReplyBodyBytes = 16 * 1024 * 1024;
// An error text quotes at most this much of a body the service sent.
inline constexpr std::size_t kQuotedBodyBytes = 4 * 1024;

// The answer of request_assistant_completion.
struct AssistantCompletionResult {
  std::string content;
  std::optional<std::string> model;
  std::optional<std::string> finish_reason;  // `finishReason`
};
ordered_json completion_result_json(const AssistantCompletionResult& result);

// The chat-completion body; `json` keeps keys in ascending byte order at every level.
json build_chat_body(const AssistantCompletionRequest& request, bool stream);
// Authorization, [Content-Type,] X-Title, and HTTP-Referer for provider "openrouter" only.
std::vector<std::string> ai_request_headers(const std::string& api_key, const std::string& provider, bool json_body);
HttpRequestSpec build_chat_request(const AssistantCompletionRequest& request, bool stream,
                                   std::chrono::milliseconds timeout);

// `error.message` of an error envelope, or nothing when the body is not one.
std::optional<std::string> provider_error_message(std::string_view body);
// Text of a message content: a string, or the `text` of each part joined with "\n".
Result<std::string> reply_content_text(const json& content);
// Reads a whole completion reply (status already 2xx).
Result<AssistantCompletionResult> parse_completion_reply(std::string_view body);

struct HttpResponseText {
  long status = 0;
  std::string body;
};

// What reading a body does past kMaxReplyBodyBytes: a reply that large fails the command; an
// error body keeps its first bytes (it is only quoted) and the transfer stops there.
enum class BodyOverflow { Fail, KeepHead };

// Waits for the response and reads its whole body. A failure before the response head answers
// `send_prefix` + the error; a body that fails part-way keeps what arrived (with a line on
// standard error naming `label`), one that fails before any byte fails the command. The body of
// a status outside 200-299 is read with KeepHead, any other with Fail.
boost::asio::awaitable<Result<HttpResponseText>> read_whole_response(HttpTransfer& transfer,
                                                                     std::string_view send_prefix,
                                                                     std::string_view label);
// Finishes reading a body whose head was already seen.
boost::asio::awaitable<Result<std::string>> read_response_text(HttpTransfer& transfer, std::string_view label,
                                                               BodyOverflow overflow = BodyOverflow::Fail);
// The error for a status outside 200-299: the provider's message, else `prefix` + status + ": "
// + the body, of which at most kQuotedBodyBytes are quoted (then "…").
std::string http_failure_text(std::string_view prefix, long status, const std::string& body);

boost::asio::awaitable<Result<AssistantCompletionResult>> run_assistant_completion(AssistantCompletionRequest request,
                                                                                   std::chrono::milliseconds timeout);

// Command `request_assistant_completion` {request}.
boost::asio::awaitable<Result<ordered_json>> request_assistant_completion(TaskCall call);

}  // namespace marrowlark
