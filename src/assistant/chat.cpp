/*
 * Builds and runs whole, non-streamed chat completions, and supplies the pieces that the streamed
 * completion and model discovery reuse. build_chat_body and ai_request_headers feed
 * build_chat_request, and run_assistant_completion starts that spec on an HttpTransfer.
 * read_whole_response waits for the response head and hands the body to read_response_text, which
 * bounds it by kMaxReplyBodyBytes. A status outside 200-299 becomes an error through
 * http_failure_text, which prefers the provider's own message. A 2xx body goes through
 * parse_completion_reply, which checks every choice but answers with the first.
 */
#include "assistant/chat.h"

#include <boost/asio/this_coro.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "assistant/text_util.h"

// GCC 12 pairs the runtime's aligned coroutine-frame allocation with its sized delete wrongly
// when inlining; the frame is freed by the matching function.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace marrowlark {

namespace {

// A 32-bit float as the JSON number a reader of 32-bit floats writes: its shortest decimal form
// (0.7, not 0.699999988079071).
json f32_json(float value) {
  // Infinity and NaN have no JSON number form, so they are sent as null.
  if (!std::isfinite(value)) return nullptr;
  char buffer[64];
  // to_chars without a precision writes the shortest decimal that reads back as the same float.
  // strtod then gives the double nearest that decimal, which the JSON writer prints as the same
  // short text, so 0.7f is sent as 0.7.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  *end = '\0';
  return json(std::strtod(buffer, nullptr));
}

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

// An optional text field: absent and null are both "none".
Result<std::optional<std::string>> optional_text_field(const json& object, const char* key) {
  auto found = object.find(key);
  // A missing key and one set to null both give an empty optional rather than an error; any other
  // non-string value fails.
  if (found == object.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) return make_error(invalid_type(found.value(), "a string"));
  return std::optional<std::string>{found->get<std::string>()};
}

// `message` of a reply choice: its `content` is required and must be a string or a part list.
Result<std::string> message_text(const json& message) {
  if (!message.is_object()) return make_error(invalid_type(message, "struct AssistantApiMessage"));
  auto content = message.find("content");
  if (content == message.end()) return make_error("missing field `content`");
  return reply_content_text(content.value());
}

}  // namespace

// ordered_json keeps insertion order, so the answer always lists content, model and finishReason,
// with a missing model or finish reason written as null.
ordered_json completion_result_json(const AssistantCompletionResult& result) {
  ordered_json out = ordered_json::object();
  out["content"] = result.content;
  out["model"] = result.model ? ordered_json(*result.model) : ordered_json(nullptr);
  out["finishReason"] = result.finish_reason ? ordered_json(*result.finish_reason) : ordered_json(nullptr);
  return out;
}

json build_chat_body(const AssistantCompletionRequest& request, bool stream) {
  json user_content;
  // With a reference image, the user turn is a two-part array: a text part and an image_url part
  // carrying the data URL. Without one, it is the plain prompt string.
  if (request.reference_image_data_url) {
    user_content = json::array({
        json{{"text", request.user_prompt}, {"type", "text"}},
        json{{"image_url", json{{"url", *request.reference_image_data_url}}}, {"type", "image_url"}},
    });
  } else {
    user_content = request.user_prompt;
  }
  json body = json::object();
  if (request.max_tokens) body["max_tokens"] = *request.max_tokens;
  body["messages"] = json::array({
      json{{"content", request.system_prompt}, {"role", "system"}},
      json{{"content", std::move(user_content)}, {"role", "user"}},
  });
  body["model"] = request.model;
  body["stream"] = stream;
  if (request.temperature) body["temperature"] = f32_json(*request.temperature);
  return body;
}

std::vector<std::string> ai_request_headers(const std::string& api_key, const std::string& provider, bool json_body) {
  std::vector<std::string> headers;
  headers.push_back("Authorization: Bearer " + api_key);
  if (json_body) headers.emplace_back("Content-Type: application/json");
  headers.push_back("X-Title: " + std::string(kProductDisplayName));
  if (provider == "openrouter") headers.push_back("HTTP-Referer: " + std::string(kProductHomePage));
  return headers;
}

HttpRequestSpec build_chat_request(const AssistantCompletionRequest& request, bool stream,
                                   std::chrono::milliseconds timeout) {
  HttpRequestSpec spec;
  spec.method = "POST";
  spec.url = request.endpoint;
  spec.headers = ai_request_headers(request.api_key, request.provider, true);
  // The body is dumped compact (indent -1) with error_handler_t::replace, so a prompt holding
  // invalid UTF-8 goes out with replacement characters instead of making dump throw.
  spec.body = build_chat_body(request, stream).dump(-1, ' ', false, json::error_handler_t::replace);
  spec.timeout = timeout;
  return spec;
}

std::optional<std::string> provider_error_message(std::string_view body) {
  // With exceptions off, malformed text yields a discarded value, so a non-JSON body just gives no
  // message. Only {"error":{"message":"..."}} with a string message is recognised.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  auto error = parsed.find("error");
  if (error == parsed.end() || !error->is_object()) return std::nullopt;
  auto message = error->find("message");
  if (message == error->end() || !message->is_string()) return std::nullopt;
  return message->get<std::string>();
}

Result<std::string> reply_content_text(const json& content) {
  static const std::string kNoVariant = "data did not match any variant of untagged enum AssistantApiContent";
  if (content.is_string()) return content.get<std::string>();
  if (!content.is_array()) return make_error(kNoVariant);
  std::string text;
  bool first = true;
  for (const auto& part : content) {
    if (!part.is_object()) return make_error(kNoVariant);
    auto found = part.find("text");
    if (found == part.end() || found->is_null()) continue;
    if (!found->is_string()) return make_error(kNoVariant);
    // A newline goes only between included texts. For example,
    // [{"text":"a"},{"type":"image_url"},{"text":"b"}] gives "a\nb", and an empty array gives an
    // empty string.
    if (!first) text += '\n';
    text += found->get_ref<const std::string&>();
    first = false;
  }
  return text;
}

Result<AssistantCompletionResult> parse_completion_reply(std::string_view body) {
  json parsed;
  try {
    parsed = json::parse(body);
  } catch (const json::exception& e) {
    return make_error("Failed to parse AI response: " + json_reader_message(e));
  }
  auto fail = [](const std::string& why) -> Result<AssistantCompletionResult> {
    return make_error("Failed to parse AI response: " + why);
  };
  if (!parsed.is_object()) return fail(invalid_type(parsed, "struct AssistantApiResponse"));
  auto model = optional_text_field(parsed, "model");
  if (!model) return fail(model.error());
  auto choices = parsed.find("choices");
  if (choices == parsed.end()) return fail("missing field `choices`");
  if (!choices->is_array()) return fail(invalid_type(choices.value(), "a sequence"));

  // Every choice must read; only the first is answered.
  std::optional<AssistantCompletionResult> first;
  // A malformed later choice fails the whole reply even though its text would never be used.
  for (const auto& choice : *choices) {
    if (!choice.is_object()) return fail(invalid_type(choice, "struct AssistantApiChoice"));
    auto message = choice.find("message");
    if (message == choice.end()) return fail("missing field `message`");
    auto text = message_text(message.value());
    if (!text) return fail(text.error());
    auto finish = optional_text_field(choice, "finish_reason");
    if (!finish) return fail(finish.error());
    if (!first) first = AssistantCompletionResult{std::move(*text), std::nullopt, std::move(*finish)};
  }
  // An empty choices array fails with this text and without the "Failed to parse" prefix.
  // handle_stream_rest compares against exactly this string, so the two must stay identical.
  if (!first) return make_error("AI provider returned no choices.");
  first->model = std::move(*model);
  return std::move(*first);
}

std::string http_failure_text(std::string_view prefix, long status, const std::string& body) {
  // When the body is a provider error envelope, its message alone is the whole error text, with no
  // prefix or status.
  if (auto message = provider_error_message(body)) return *message;
  std::string text = std::string(prefix) + http_status_text(status) + ": ";
  if (body.size() <= kQuotedBodyBytes) return text + body;
  // Cut before a character that would not fit whole.
  std::size_t cut = kQuotedBodyBytes;
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  // The loop backs cut off UTF-8 continuation bytes onto the lead byte, which substr then leaves
  // out. For example, if a 3-byte character starts at byte 4095, byte 4096 is a continuation, so
  // cut becomes 4095 and the quote ends before that character.
  return text + body.substr(0, cut) + "\u2026";
}

boost::asio::awaitable<Result<std::string>> read_response_text(HttpTransfer& transfer, std::string_view label,
                                                               BodyOverflow overflow) {
  std::string bytes;
  for (;;) {
    HttpEvent event = co_await transfer.next(false);
    if (event.kind == HttpEvent::Kind::Chunk) {
      // The check runs before appending, so the total can reach exactly the limit but never pass
      // it; the transfer is aborted in both overflow modes.
      if (bytes.size() + event.bytes.size() > kMaxReplyBodyBytes) {
        transfer.abort();
        if (overflow == BodyOverflow::Fail) {
          co_return make_error("Failed to read " + std::string(label) + " body: the body is larger than " +
                               std::to_string(kMaxReplyBodyBytes / (1024 * 1024)) + " MiB");
        }
        // KeepHead takes only enough of this chunk to fill the buffer to exactly the limit, then
        // ends the read as if the body had finished.
        bytes.append(event.bytes, 0, kMaxReplyBodyBytes - bytes.size());
        co_return lossy_utf8(bytes);
      }
      bytes += event.bytes;
      continue;
    }
    if (event.kind != HttpEvent::Kind::Finished) continue;
    if (!event.error.empty()) {
      // A failure with nothing received fails the read. With some bytes received, the partial body
      // is kept and only a warning goes to standard error.
      if (bytes.empty()) {
        co_return make_error("Failed to read " + std::string(label) + " body: " + event.error);
      }
      std::fprintf(stderr, "Failed to fully read %.*s body, using partial content: %s\n",
                   static_cast<int>(label.size()), label.data(), event.error.c_str());
    }
    co_return lossy_utf8(bytes);
  }
}

boost::asio::awaitable<Result<HttpResponseText>> read_whole_response(HttpTransfer& transfer,
                                                                     std::string_view send_prefix,
                                                                     std::string_view label) {
  for (;;) {
    HttpEvent event = co_await transfer.next(false);
    // A Finished event here means the transfer ended before any head, so the message is just
    // send_prefix plus the transport error.
    if (event.kind == HttpEvent::Kind::Finished) {
      // Ended before any response head: nothing was answered.
      co_return make_error(std::string(send_prefix) + event.error);
    }
    if (event.kind != HttpEvent::Kind::Headers) continue;
    bool failed = event.status < 200 || event.status > 299;
    // An error status's body is only quoted, so on overflow it keeps its first bytes; a success
    // body that large fails instead.
    auto body = co_await read_response_text(transfer, label, failed ? BodyOverflow::KeepHead : BodyOverflow::Fail);
    if (!body) co_return make_error(body.error());
    co_return HttpResponseText{event.status, std::move(*body)};
  }
}

boost::asio::awaitable<Result<AssistantCompletionResult>> run_assistant_completion(AssistantCompletionRequest request,
                                                                                   std::chrono::milliseconds timeout) {
  // A request that check_completion_before_send rejects never opens a connection.
  if (auto status = check_completion_before_send(request); !status) co_return make_error(status.error());
  HttpTransfer transfer(co_await boost::asio::this_coro::executor);
  if (auto started = transfer.start(build_chat_request(request, false, timeout)); !started) {
    co_return make_error("Failed to create AI client: " + started.error());
  }
  auto response = co_await read_whole_response(transfer, "AI request failed: ", "AI response");
  if (!response) co_return make_error(response.error());
  // Only 200-299 counts as success; any other status becomes an error that quotes the body.
  if (response->status < 200 || response->status > 299) {
    co_return make_error(http_failure_text("AI provider returned ", response->status, response->body));
  }
  co_return parse_completion_reply(response->body);
}

boost::asio::awaitable<Result<ordered_json>> request_assistant_completion(TaskCall call) {
  auto request = read_completion_request(call.args.value("request"));
  if (!request) co_return make_error(request.error());
  auto result = co_await run_assistant_completion(std::move(*request), kCompletionTimeout);
  if (!result) co_return make_error(result.error());
  co_return completion_result_json(*result);
}

}  // namespace marrowlark
