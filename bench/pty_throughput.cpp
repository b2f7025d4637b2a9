// Terminal output throughput: a child writing as fast as it can, read through a whole session
// (reader thread, UTF-8 mend, control feed, JSON payload, event) into a sink that drops the
// events and acknowledges them at once, next to the same pty read raw with no processing.
//
//   build/bench/bench/pty_throughput [runs]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_app.h"
#include "terminal/command_line.h"
#include "terminal/pty_manager.h"

using namespace marrowlark;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint16_t kCols = 120;
constexpr std::uint16_t kRows = 40;
// Same read size as the session's reader, so raw is the limit for the session path.
constexpr std::size_t kRawReadSize = 4096;
// A bigger raw read, to see the pty's own ceiling.
constexpr std::size_t kBigRawReadSize = 65536;
// How often host memory is sampled during a run.
constexpr auto kMemorySample = std::chrono::milliseconds(20);

const std::vector<std::pair<const char*, const char*>> kWorkloads = {
    {"head -c 200M /dev/zero | tr '\\0' a", "200 MiB of 'a'"},
    {"seq 1 20000000", "seq 1 20000000"},
};

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

// Samples the resident size until stopped; remembers the largest.
class MemoryWatch {
 public:
  MemoryWatch()
      : thread_([this] {
          while (!stop_) {
            peak_ = std::max(peak_.load(), resident_kib());
            std::this_thread::sleep_for(kMemorySample);
          }
        }) {}
  long stop() {
    stop_ = true;
    thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread thread_;
};

// An interface that writes every chunk at once: drops it and acknowledges it.
class NullInterface {
 public:
  explicit NullInterface(PtyManager& manager) : manager_(manager) {
    app.keep_events = false;
    app.on_emit = [this](const testing::EmittedEvent& event) { seen(event); };
  }

  void wait_for_exit() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return ended_; });
  }

  testing::FakeApp app{testing::MainThread::RunAtOnce};
  std::uint64_t payload_bytes = 0;
  std::uint64_t events = 0;

 private:
  void seen(const testing::EmittedEvent& event) {
    if (event.event.starts_with("pty-exit-")) {
      std::lock_guard lock(lock_);
      ended_ = true;
      changed_.notify_all();
      return;
    }
    payload_bytes += event.payload_json.size();
    ++events;
    // Acknowledging the payload's size covers the chunk (over-acknowledging clears the count).
    acknowledge_pty_output(manager_, 0, event.payload_json.size());
  }

  PtyManager& manager_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool ended_ = false;
};

struct Measure {
  double seconds = 0;
  std::uint64_t bytes = 0;
  std::uint64_t events = 0;
  long peak_kib = 0;
  double mb_per_s() const { return bytes / seconds / 1e6; }
};

Measure run_raw(const char* line, std::size_t read_size) {
  auto terminal = platform::open_pseudo_terminal(kCols, kRows);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", terminal.error().c_str());
    std::exit(1);
  }
  std::vector<char> buffer(read_size);
  Measure m;
  MemoryWatch watch;
  auto start = Clock::now();
  auto spawned = (*terminal)->spawn(resolve_shell_command(line), {"TERM=xterm-256color"});
  if (!spawned) {
    std::fprintf(stderr, "%s\n", spawned.error().c_str());
    std::exit(1);
  }
  for (;;) {
    auto read = (*terminal)->read(buffer.data(), buffer.size());
    if (read.outcome != platform::ReadOutcome::Data) break;
    m.bytes += read.bytes;
    ++m.events;
  }
  m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  m.peak_kib = watch.stop();
  return m;
}

Measure run_session(const char* line, std::uint64_t raw_bytes) {
  PtyManager manager;
  NullInterface sink(manager);
  Measure m;
  MemoryWatch watch;
  auto start = Clock::now();
  auto spawned = spawn_pty_session(manager, &sink.app, nullptr, 0, kCols, kRows, std::string(line));
  if (!spawned) {
    std::fprintf(stderr, "%s\n", spawned.error().c_str());
    std::exit(1);
  }
  sink.wait_for_exit();
  m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  m.peak_kib = watch.stop();
  close_pty_session(manager, 0);
  wait_for_session_threads(manager);
  m.bytes = raw_bytes;  // the same child writes the same bytes
  m.events = sink.events;
  return m;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  std::printf("host memory before: %ld KiB resident\n\n", resident_kib());
  for (const auto& [line, label] : kWorkloads) {
    std::vector<double> raw_rates, big_rates, session_rates;
    long raw_peak = 0, session_peak = 0;
    std::uint64_t bytes = 0, raw_reads = 0, session_events = 0;
    for (int run = 0; run < runs; ++run) {
      // Interleaved, so drift of the machine hits both paths alike.
      Measure raw = run_raw(line, kRawReadSize);
      Measure big = run_raw(line, kBigRawReadSize);
      Measure session = run_session(line, raw.bytes);
      raw_rates.push_back(raw.mb_per_s());
      big_rates.push_back(big.mb_per_s());
      session_rates.push_back(session.mb_per_s());
      raw_peak = std::max(raw_peak, raw.peak_kib);
      session_peak = std::max(session_peak, session.peak_kib);
      bytes = raw.bytes;
      raw_reads = raw.events;
      session_events = session.events;
    }
    double raw = median(raw_rates), session = median(session_rates);
    std::printf("%s: %.1f MB through the pty, median of %d runs\n", label, bytes / 1e6, runs);
    std::printf("  raw, %zu-byte reads:   %7.1f MB/s  (%llu reads, peak %ld KiB resident)\n", kRawReadSize, raw,
                static_cast<unsigned long long>(raw_reads), raw_peak);
    std::printf("  raw, %zu-byte reads:  %7.1f MB/s\n", kBigRawReadSize, median(big_rates));
    std::printf("  session to null sink: %7.1f MB/s  (%llu events, peak %ld KiB resident)\n", session,
                static_cast<unsigned long long>(session_events), session_peak);
    std::printf("  session / raw:        %7.1f %%\n\n", 100.0 * session / raw);
  }
  return 0;
}
