#pragma once
// What a session shares with its reader and writer threads. Internal to src/terminal/.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/pty.h"
#include "terminal/pty_manager.h"

namespace marrowlark {

struct PtyChannel {
  explicit PtyChannel(std::unique_ptr<platform::PseudoTerminal> t) : terminal(std::move(t)) {}

  std::unique_ptr<platform::PseudoTerminal> terminal;
  std::atomic<bool> stopped{false};  // the session was released

  // Input the terminal has not taken yet, in order: input[input_sent..].
  std::mutex input_lock;
  std::condition_variable input_waiting;
  std::string input;
  std::size_t input_sent = 0;

  // Output emitted but not acknowledged by the interface, and how far the reader may go past
  // the high mark since the last Ctrl-C (0: not at all; cleared at the low mark).
  std::mutex flow_lock;
  std::condition_variable flow_changed;
  std::uint64_t in_flight = 0;
  std::uint64_t interrupt_limit = 0;

  // Wakes the reader and writer wherever they wait and lets them end.
  void stop();
};

// Keeps the count of running session threads for the life of one thread.
class SessionThreadGuard {
 public:
  explicit SessionThreadGuard(std::shared_ptr<SessionThreads> threads);
  ~SessionThreadGuard();
  SessionThreadGuard(SessionThreadGuard&& other) noexcept : threads_(std::move(other.threads_)) {}
  SessionThreadGuard(const SessionThreadGuard&) = delete;
  SessionThreadGuard& operator=(const SessionThreadGuard&) = delete;

 private:
  std::shared_ptr<SessionThreads> threads_;
};

struct PtyReaderContext {
  SessionThreadGuard guard;  // first, so it is let go of last
  std::shared_ptr<PtyChannel> channel;
  std::uint32_t id;
  std::string output_event;
  std::string exit_event;
  AppHandle* app;
  std::shared_ptr<PtySessionSink> sink;  // may be null
};

// The reader thread's body: output → text → control session → `pty-output-<id>`, until the
// output ends or the session is released; then the control entry goes and `pty-exit-<id>`.
void pty_reader_loop(PtyReaderContext context);

// The writer thread's body: drains the input queue whenever the terminal takes more.
void pty_writer_loop(std::shared_ptr<PtyChannel> channel, SessionThreadGuard guard);

}  // namespace marrowlark
