// The PTY reader on arbitrary output cut into arbitrary reads: each `pty-output-<id>` payload is
// a JSON string of valid UTF-8, their texts joined are the lossy text of the bytes, the control
// session's sink sees the same texts, the flow count is their length in UTF-16 code units, and
// the session ends with one exit event.
#include <cstring>
#include <deque>

#include "fake_app.h"
#include "fuzz_check.h"
#include "fuzz_pieces.h"
#include "terminal/pty_channel.h"
#include "terminal/pty_session_sink.h"

namespace {

using namespace marrowlark;

// Reads of 1..kMaxRead bytes, like a pty under a chatty program; below the reader's 4096.
constexpr std::size_t kMaxRead = 64;
// The output of one input stays far below the in-flight mark, where the reader would wait.
constexpr std::size_t kMaxOutputBytes = 64 * 1024;
constexpr std::uint32_t kPtyId = 7;

// Hands out the reads it was given, then the end of the output.
class ScriptedTerminal : public platform::PseudoTerminal {
 public:
  explicit ScriptedTerminal(std::deque<std::string> reads) : reads_(std::move(reads)) {}
  Result<int> spawn(const platform::SpawnCommand&, const std::vector<std::string>&) override { return 0; }
  platform::ReadResult read(char* buffer, std::size_t capacity) override {
    if (reads_.empty()) return {platform::ReadOutcome::End, 0};
    std::string next = std::move(reads_.front());
    reads_.pop_front();
    FUZZ_CHECK(next.size() <= capacity);
    std::memcpy(buffer, next.data(), next.size());
    return {platform::ReadOutcome::Data, next.size()};
  }
  Result<std::size_t> write_some(const char*, std::size_t size) override { return size; }
  bool wait_writable() override { return true; }
  Status resize(std::uint16_t, std::uint16_t) override { return {}; }
  void interrupt() override {}

 private:
  std::deque<std::string> reads_;
};

struct RecordingSink : PtySessionSink {
  void session_started(std::uint32_t, std::string_view) override {}
  void session_output(std::uint32_t pty_id, std::string_view text) override {
    FUZZ_CHECK(pty_id == kPtyId);
    output += text;
  }
  void session_input(std::uint32_t, std::string_view) override {}
  void session_ended(std::uint32_t pty_id) override {
    FUZZ_CHECK(pty_id == kPtyId);
    ++ended;
  }
  std::string output;
  int ended = 0;
};

// UTF-16 code units of valid UTF-8 counted from its code points, apart from the production count.
std::size_t utf16_units(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxOutputBytes) return -1;
  auto pieces = fuzz::cut_into_pieces(data, size, kMaxRead);
  std::string bytes = fuzz::joined(pieces);
  std::deque<std::string> reads(pieces.begin(), pieces.end());

  testing::FakeApp app{testing::MainThread::RunAtOnce};
  auto sink = std::make_shared<RecordingSink>();
  auto channel = std::make_shared<PtyChannel>(std::make_unique<ScriptedTerminal>(std::move(reads)));
  auto threads = std::make_shared<SessionThreads>();
  pty_reader_loop(PtyReaderContext{SessionThreadGuard(threads), channel, kPtyId, pty_output_event(kPtyId),
                                   pty_exit_event(kPtyId), &app, sink});
  FUZZ_CHECK(threads->running == 0);

  auto events = app.take_events();
  FUZZ_CHECK(!events.empty());
  FUZZ_CHECK(events.back().event == pty_exit_event(kPtyId) && events.back().payload_json == "null");
  std::string shown;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    FUZZ_CHECK(events[i].event == pty_output_event(kPtyId), events[i].event);
    auto payload = fuzz::parse_answer(events[i].payload_json);
    FUZZ_CHECK(payload.is_string(), events[i].payload_json);
    const auto& text = payload.get_ref<const std::string&>();
    FUZZ_CHECK(!text.empty());
    FUZZ_CHECK_UTF8(text);
    shown += text;
  }
  std::string lossy = lossy_utf8(bytes);
  FUZZ_CHECK(shown == lossy, "the page was shown other text than the output's");
  FUZZ_CHECK(sink->output == lossy, "the control session was fed other text than the output's");
  FUZZ_CHECK(sink->ended == 1);
  FUZZ_CHECK(channel->in_flight == utf16_units(lossy));
  return 0;
}
