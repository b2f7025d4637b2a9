// The reader and writer threads of a session.
#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "terminal/pty_channel.h"
#include "terminal/pty_session_sink.h"

namespace marrowlark {

namespace {

// Bytes asked for by each read of output: during a flood each read takes all that is ready up to
// this, so the page gets few large chunks instead of one per 4 KiB.
constexpr std::size_t kReadSize = 64 * 1024;

// Waits while the interface is behind; false once the session has been released.
bool wait_for_output_room(PtyChannel& channel) {
  std::unique_lock lock(channel.flow_lock);
  auto limit = [&] { return std::max(kOutputInFlightHigh, channel.interrupt_limit); };
  if (channel.in_flight > limit()) {
    channel.flow_changed.wait(lock, [&] {
      return channel.stopped.load() || channel.in_flight <= kOutputInFlightLow || channel.in_flight <= limit();
    });
  }
  if (channel.in_flight <= kOutputInFlightLow) channel.interrupt_limit = 0;
  return !channel.stopped.load();
}

void send_chunk(PtyReaderContext& context, const std::string& text, std::string& payload) {
  if (context.sink) context.sink->session_output(context.id, text);
  {
    std::lock_guard lock(context.channel->flow_lock);
    context.channel->in_flight += utf16_length(text);
  }
  payload.clear();
  payload.reserve(text.size() + text.size() / 8 + 2);
  append_json_string(payload, text);
  context.app->emit(context.output_event, std::move(payload), EventTarget::AllWindows);
}

}  // namespace

void pty_reader_loop(PtyReaderContext context) {
  PtyChannel& channel = *context.channel;
  std::array<char, kReadSize> buffer{};
  Utf8StreamDecoder decoder;
  std::string text;
  std::string payload;
  while (wait_for_output_room(channel)) {
    auto read = channel.terminal->read(buffer.data(), buffer.size());
    if (read.outcome != platform::ReadOutcome::Data) break;
    text.clear();
    decoder.decode(std::string_view(buffer.data(), read.bytes), text);
    // A read that holds only the start of a character waits for the rest.
    if (!text.empty()) send_chunk(context, text, payload);
  }
  if (decoder.has_pending()) {
    text.clear();
    decoder.finish(text);
    send_chunk(context, text, payload);
  }
  if (context.sink) context.sink->session_ended(context.id);
  context.app->emit(context.exit_event, "null", EventTarget::AllWindows);
}

void pty_writer_loop(std::shared_ptr<PtyChannel> shared, SessionThreadGuard) {
  PtyChannel& channel = *shared;
  std::unique_lock lock(channel.input_lock);
  for (;;) {
    channel.input_waiting.wait(lock,
                               [&] { return channel.stopped.load() || channel.input_sent < channel.input.size(); });
    if (channel.stopped.load()) return;
    auto wrote = channel.terminal->write_some(channel.input.data() + channel.input_sent,
                                              channel.input.size() - channel.input_sent);
    if (!wrote) {
      // The terminal refuses input for good (its programs are gone): nothing can take the rest.
      channel.input.clear();
      channel.input_sent = 0;
      continue;
    }
    channel.input_sent += *wrote;
    if (channel.input_sent == channel.input.size()) {
      channel.input.clear();
      channel.input_sent = 0;
      continue;
    }
    if (*wrote == 0) {
      lock.unlock();
      bool writable = channel.terminal->wait_writable();
      lock.lock();
      if (!writable) return;
    }
  }
}

}  // namespace marrowlark
