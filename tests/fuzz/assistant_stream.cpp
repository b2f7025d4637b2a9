// A streamed AI reply cut into chunks at arbitrary places: what the windows are sent (each delta,
// with the model known then), whether and where the stream ends, and its error, are the same as
// for the body read in one piece. Every event is JSON; deltas and errors are UTF-8.
#include "assistant/stream.h"
#include "fuzz_check.h"
#include "fuzz_pieces.h"

namespace {

using namespace marrowlark;

// Chunks of 1..kMaxChunk bytes: network reads cut lines, events and characters anywhere.
constexpr std::size_t kMaxChunk = 32;

struct StreamOutcome {
  std::vector<std::pair<std::string, std::string>> emitted;  // delta, model
  std::string error;
  bool operator==(const StreamOutcome&) const = default;
};

// Reads the chunks as the stream command does: until one ends the stream, then the body's end.
StreamOutcome read_stream(const std::vector<std::string>& chunks) {
  StreamOutcome outcome;
  AssistantStreamReader reader;
  AssistantStreamReader::Emit emit = [&](const std::string& delta, const std::string& model) {
    FUZZ_CHECK(!delta.empty());
    FUZZ_CHECK_UTF8(delta);
    fuzz::parse_answer(assistant_stream_event_json("request-1", false, delta, model));
    outcome.emitted.emplace_back(delta, model);
  };
  for (const auto& chunk : chunks) {
    auto done = reader.read_chunk(chunk, emit);
    if (!done) {
      outcome.error = done.error();
      return outcome;
    }
    if (*done) return outcome;
  }
  if (auto finished = reader.finish(emit); !finished) outcome.error = finished.error();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto chunks = fuzz::cut_into_pieces(data, size, kMaxChunk);
  auto pieced = read_stream(chunks);
  auto whole = read_stream({fuzz::joined(chunks)});
  FUZZ_CHECK(pieced == whole, "chunk boundaries changed the stream: " + pieced.error + " / " + whole.error);
  FUZZ_CHECK_UTF8(pieced.error);
  return 0;
}
