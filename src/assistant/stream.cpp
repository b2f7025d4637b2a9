/*
 * Runs a streamed chat completion and turns its server-sent events into delta events for every
 * window. run_assistant_stream registers the transfer's cancel signal, waits for the head, then
 * feeds each chunk to AssistantStreamReader. The reader's parser folds line endings and splits
 * events at blank lines; sse_data_payload joins each event's data lines, and handle_stream_payload
 * parses each JSON piece. Reading stops at "[DONE]"; text left when the body ends goes through
 * handle_stream_rest, which also accepts a whole non-streamed reply.
 */
#include "assistant/stream.h"

#include <boost/asio/this_coro.hpp>

#include "assistant/chat.h"
#include "platform/http_transfer.h"

namespace marrowlark {

namespace {

constexpr std::string_view kStopped = "AI Help request stopped.";
constexpr std::string_view kDataField = "data:";

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

bool absent(const json& object, const char* key, json::const_iterator& found) {
  found = object.find(key);
  return found == object.end() || found->is_null();
}

// The text of one streamed choice: delta content, then message content, then `text`.
Result<std::string> stream_choice_text(const json& choice) {
  if (!choice.is_object()) return make_error(invalid_type(choice, "struct AssistantStreamChoice"));
  std::string text;
  json::const_iterator found;
  // The delta content, message content and text are concatenated in this order. Each may be absent
  // or null, so a choice with none of them gives an empty string.
  if (!absent(choice, "delta", found)) {
    if (!found->is_object()) return make_error(invalid_type(found.value(), "struct AssistantStreamDelta"));
    json::const_iterator content;
    if (!absent(found.value(), "content", content)) {
      auto part = reply_content_text(content.value());
      if (!part) return part;
      text += *part;
    }
  }
  // Unlike a delta, a message that is present must carry `content`.
  if (!absent(choice, "message", found)) {
    if (!found->is_object()) return make_error(invalid_type(found.value(), "struct AssistantApiMessage"));
    auto content = found->find("content");
    if (content == found->end()) return make_error("missing field `content`");
    auto part = reply_content_text(content.value());
    if (!part) return part;
    text += *part;
  }
  if (!absent(choice, "text", found)) {
    if (!found->is_string()) return make_error(invalid_type(found.value(), "a string"));
    text += found->get_ref<const std::string&>();
  }
  // finish_reason is only checked for type; its value is not used.
  if (!absent(choice, "finish_reason", found) && !found->is_string()) {
    return make_error(invalid_type(found.value(), "a string"));
  }
  return text;
}

Result<AssistantStreamStep> parse_stream_chunk(const std::string& payload, std::string& model) {
  auto fail = [](const std::string& why) -> Result<AssistantStreamStep> {
    return make_error("Failed to parse streamed AI response: " + why);
  };
  json chunk;
  try {
    chunk = json::parse(payload);
  } catch (const json::exception& e) {
    return fail(json_reader_message(e));
  }
  if (!chunk.is_object()) return fail(invalid_type(chunk, "struct AssistantStreamApiResponse"));
  json::const_iterator found;
  std::string named_model;
  if (!absent(chunk, "model", found)) {
    if (!found->is_string()) return fail(invalid_type(found.value(), "a string"));
    named_model = found->get<std::string>();
  }
  auto choices = chunk.find("choices");
  if (choices == chunk.end()) return fail("missing field `choices`");
  if (!choices->is_array()) return fail(invalid_type(choices.value(), "a sequence"));
  AssistantStreamStep step;
  for (const auto& choice : *choices) {
    auto text = stream_choice_text(choice);
    if (!text) return fail(text.error());
    // The texts of all choices in a chunk are concatenated into one delta.
    step.delta += *text;
  }
  // The first model any piece names stays for the rest of the stream.
  if (model.empty()) model = std::move(named_model);
  return step;
}

}  // namespace

void AssistantStreamParser::feed(std::string_view bytes, std::vector<std::string>& events) {
  std::string text;
  decoder_.decode(bytes, text);
  // The search restarts one character before the old end. This way a "\n" left by the last call
  // followed by a new "\n" is still found as a blank line, without searching earlier text again.
  std::size_t scan_from = buffer_.size() > 0 ? buffer_.size() - 1 : 0;
  buffer_.reserve(buffer_.size() + text.size());
  for (char ch : text) {
    // "\r\n" and a lone "\r" both become one "\n". after_cr_ carries across calls, so a pair split
    // between two chunks is still folded into one.
    if (ch == '\n' && after_cr_) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = ch == '\r';
    buffer_.push_back(ch == '\r' ? '\n' : ch);
  }
  std::size_t start = 0;
  for (;;) {
    auto blank = buffer_.find("\n\n", std::max(start, scan_from));
    if (blank == std::string::npos) break;
    // Each event excludes its blank-line terminator; whatever follows the last terminator stays in
    // buffer_ for the next call or for finish.
    events.emplace_back(buffer_, start, blank - start);
    start = blank + 2;
  }
  if (start > 0) buffer_.erase(0, start);
}

std::string AssistantStreamParser::finish() {
  std::string text;
  decoder_.finish(text);
  buffer_ += text;
  return std::move(buffer_);
}

std::optional<std::string> sse_data_payload(std::string_view event) {
  std::string payload;
  bool any = false;
  while (!event.empty()) {
    auto end = event.find('\n');
    std::string_view line = event.substr(0, end);
    event = end == std::string_view::npos ? std::string_view() : event.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Only lines starting exactly with "data:" count; other fields and comment lines are skipped.
    if (!line.starts_with(kDataField)) continue;
    any = true;
    // Each data value is trimmed and appended with no separator, so "data: {\"a\":" then "data:
    // 1}" join into {"a":1}.
    payload += trim_unicode_whitespace(line.substr(kDataField.size()));
  }
  // An event with no data line, or only empty ones, yields nothing and is skipped by callers.
  if (!any || payload.empty()) return std::nullopt;
  return payload;
}

Result<AssistantStreamStep> handle_stream_payload(const std::string& payload, std::string& model) {
  // The payload is already trimmed, so the exact text [DONE] ends the stream; it carries no delta.
  if (payload == "[DONE]") return AssistantStreamStep{true, {}};
  return parse_stream_chunk(payload, model);
}

Result<AssistantStreamStep> handle_stream_rest(std::string_view rest, std::string& model) {
  std::string_view trimmed = trim_unicode_whitespace(rest);
  // Blank leftover text simply ends the stream. An unterminated last event is handled like any
  // other, but it also ends the stream.
  if (trimmed.empty()) return AssistantStreamStep{true, {}};
  if (auto payload = sse_data_payload(trimmed)) {
    auto step = handle_stream_payload(*payload, model);
    if (step) step->done = true;
    return step;
  }
  // A service that answered with a whole reply although a stream was asked for.
  auto reply = parse_completion_reply(trimmed);
  // Only the no-choices error is reported. Any other failure to parse the leftover text ends the
  // stream quietly, with no further delta.
  if (!reply) {
    if (reply.error() == "AI provider returned no choices.") return make_error(reply.error());
    return AssistantStreamStep{true, {}};
  }
  // The reply's model counts only when no streamed piece named one.
  if (model.empty() && reply->model) model = *reply->model;
  return AssistantStreamStep{true, std::move(reply->content)};
}

Result<bool> AssistantStreamReader::read_chunk(std::string_view bytes, const Emit& emit) {
  events_.clear();
  parser_.feed(bytes, events_);
  // The limit applies to text still waiting for its blank line, so one oversized event fails the
  // stream.
  if (parser_.pending_bytes() > kMaxStreamEventBytes) {
    return make_error("Failed while reading streamed AI response: an event is larger than " +
                      std::to_string(kMaxStreamEventBytes / (1024 * 1024)) + " MiB");
  }
  for (const auto& text : events_) {
    auto payload = sse_data_payload(text);
    if (!payload) continue;
    auto step = handle_stream_payload(*payload, model_);
    if (!step) return make_error(step.error());
    if (!step->delta.empty()) emit(step->delta, model_);
    // On "[DONE]" this returns true at once; later events already split from the same chunk are
    // dropped.
    if (step->done) return true;
  }
  return false;
}

Status AssistantStreamReader::finish(const Emit& emit) {
  auto step = handle_stream_rest(parser_.finish(), model_);
  if (!step) return make_error(step.error());
  if (!step->delta.empty()) emit(step->delta, model_);
  return {};
}

std::string assistant_stream_event_name(const std::string& request_id) { return "assistant-stream:" + request_id; }

std::string assistant_stream_event_json(const std::string& request_id, bool done, const std::string& delta,
                                        const std::string& model) {
  ordered_json event = ordered_json::object();
  event["requestId"] = request_id;
  event["eventType"] = done ? "done" : "delta";
  // A done event carries a null delta. An empty model is written as null, and error is always
  // null.
  event["delta"] = done ? ordered_json(nullptr) : ordered_json(delta);
  event["model"] = model.empty() ? ordered_json(nullptr) : ordered_json(model);
  event["error"] = nullptr;
  return event.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

boost::asio::awaitable<Result<json>> run_assistant_stream(AppHandle& app,
                                                          std::shared_ptr<AssistantRequestRegistry> registry,
                                                          std::string request_id, AssistantCompletionRequest request,
                                                          std::chrono::milliseconds timeout) {
  if (auto status = check_completion_before_send(request); !status) co_return make_error(status.error());
  HttpTransfer transfer(co_await boost::asio::this_coro::executor);
  // The signal is registered before the request starts, so a cancel can stop even the wait for the
  // head. The guard removes this entry however the coroutine returns.
  auto guard = register_assistant_stream(registry, request_id, transfer.signal_sender());
  if (auto started = transfer.start(build_chat_request(request, true, timeout)); !started) {
    co_return make_error("Failed to create AI client: " + started.error());
  }

  long status = 0;
  // Chunks before the head are ignored. A Signal here answers the fixed stopped text, and a
  // Finished answers the transport error.
  for (bool head = false; !head;) {
    HttpEvent event = co_await transfer.next(true);
    switch (event.kind) {
      case HttpEvent::Kind::Signal: co_return make_error(std::string(kStopped));
      case HttpEvent::Kind::Finished: co_return make_error("AI request failed: " + event.error);
      case HttpEvent::Kind::Headers:
        status = event.status;
        head = true;
        break;
      case HttpEvent::Kind::Chunk: break;
    }
  }
  if (status < 200 || status > 299) {
    // The error body is read whole; a cancel meanwhile does not interrupt it.
    auto body = co_await read_response_text(transfer, "AI response", BodyOverflow::KeepHead);
    if (!body) co_return make_error(body.error());
    co_return make_error(http_failure_text("AI provider returned ", status, *body));
  }

  const std::string event_name = assistant_stream_event_name(request_id);
  const AssistantStreamReader::Emit emit_delta = [&](const std::string& delta, const std::string& model) {
    // Each non-empty delta goes to every window under the name assistant-stream:<requestId>.
    app.emit(event_name, assistant_stream_event_json(request_id, false, delta, model), EventTarget::AllWindows);
  };
  AssistantStreamReader reader;
  for (bool done = false; !done;) {
    HttpEvent event = co_await transfer.next(true);
    switch (event.kind) {
      case HttpEvent::Kind::Signal: co_return make_error(std::string(kStopped));
      case HttpEvent::Kind::Headers: break;
      case HttpEvent::Kind::Finished: {
        // A transport failure mid-stream fails the command even after deltas were sent, and no
        // done event follows.
        if (!event.error.empty()) {
          co_return make_error("Failed while reading streamed AI response: " + event.error);
        }
        if (auto finished = reader.finish(emit_delta); !finished) co_return make_error(finished.error());
        done = true;
        break;
      }
      case HttpEvent::Kind::Chunk: {
        auto read = reader.read_chunk(event.bytes, emit_delta);
        if (!read) co_return make_error(read.error());
        done = *read;
        break;
      }
    }
  }
  // "[DONE]" may come while the server still holds the connection: close it now.
  transfer.abort();
  // The done event is sent only after a clean end or "[DONE]", and it carries the first model
  // seen.
  app.emit(event_name, assistant_stream_event_json(request_id, true, {}, reader.model()), EventTarget::AllWindows);
  co_return json(nullptr);
}

boost::asio::awaitable<Result<ordered_json>> request_assistant_completion_stream(TaskCall call) {
  auto request = read_completion_request(call.args.value("request"));
  if (!request) co_return make_error(request.error());
  co_return co_await run_assistant_stream(*call.host.app, call.host.assistant_requests, call.args.text("requestId"),
                                          std::move(*request), kStreamTimeout);
}

Result<ordered_json> cancel_assistant_completion_stream(CommandCall& call) {
  // Answers true when an entry under requestId was found and signalled, and false when none was
  // registered.
  return json(cancel_assistant_stream(*call.host.assistant_requests, call.args.text("requestId")));
}

}  // namespace marrowlark
