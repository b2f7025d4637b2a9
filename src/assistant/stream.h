#pragma once
// Streamed chat completions: the server-sent event reader, the events sent to the windows as
// `assistant-stream:<requestId>`, and cancellation through AssistantRequestRegistry.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/assistant_request.h"
#include "assistant/request_registry.h"
#include "assistant/text_util.h"
#include "dispatch/dispatcher.h"

namespace marrowlark {

// Text held for one event that has not ended yet: a stream event carries one small piece of a
// reply, so a service that sends more without a blank line is not streaming.
inline constexpr std::size_t kMaxStreamEventBytes = 1024 * 1024;

// Cuts a streamed body into events (the text between blank lines). Chunks may split anything:
// a UTF-8 character is carried over whole, and CR LF or CR line ends read as LF.
class AssistantStreamParser {
 public:
  // Appends `bytes` and moves each complete event's text to `events`.
  void feed(std::string_view bytes, std::vector<std::string>& events);
  // What remains after the body ended (no final blank line, or a whole non-streamed reply).
  std::string finish();
  // Text held for the event that has not ended yet.
  std::size_t pending_bytes() const { return buffer_.size(); }

 private:
  Utf8StreamDecoder decoder_;
  std::string buffer_;
  bool after_cr_ = false;  // the last character was a CR, so a leading LF belongs to it
};

// The `data:` lines of an event, each trimmed, joined with nothing; none or empty → nothing.
std::optional<std::string> sse_data_payload(std::string_view event);

// What one event or the end of the body asks for.
struct AssistantStreamStep {
  bool done = false;  // the stream is finished
  std::string delta;  // text to emit, when not empty
};

// Handles one data payload; `model` is the reply's model once a piece names one.
Result<AssistantStreamStep> handle_stream_payload(const std::string& payload, std::string& model);
// Handles the rest of the body at its end; the answer is always `done`.
Result<AssistantStreamStep> handle_stream_rest(std::string_view rest, std::string& model);

// A streamed body read as it arrives: its events' data are handled in order and each delta goes
// to `emit`, with the reply's model as known at that point.
class AssistantStreamReader {
 public:
  using Emit = std::function<void(const std::string& delta, const std::string& model)>;
  // Reads one chunk; answers true once the stream is done (nothing after it is read). Fails on a
  // piece that does not read, and on an event held past kMaxStreamEventBytes.
  Result<bool> read_chunk(std::string_view bytes, const Emit& emit);
  // The body has ended: handles what remains of it. The stream is then done.
  Status finish(const Emit& emit);
  const std::string& model() const { return model_; }

 private:
  AssistantStreamParser parser_;
  std::vector<std::string> events_;
  std::string model_;
};

// "assistant-stream:" + the request id exactly as sent.
std::string assistant_stream_event_name(const std::string& request_id);
// An AssistantStreamEvent as JSON text, keys in record order.
std::string assistant_stream_event_json(const std::string& request_id, bool done, const std::string& delta,
                                        const std::string& model);

boost::asio::awaitable<Result<json>> run_assistant_stream(AppHandle& app,
                                                          std::shared_ptr<AssistantRequestRegistry> registry,
                                                          std::string request_id, AssistantCompletionRequest request,
                                                          std::chrono::milliseconds timeout);

// Command `request_assistant_completion_stream` {requestId, request}.
boost::asio::awaitable<Result<ordered_json>> request_assistant_completion_stream(TaskCall call);
// Command `cancel_assistant_completion_stream` {requestId}: true when a running stream was found.
Result<ordered_json> cancel_assistant_completion_stream(CommandCall& call);

}  // namespace marrowlark
