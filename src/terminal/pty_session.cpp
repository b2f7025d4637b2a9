/*
 * Implements the session lifecycle declared in pty_manager.h. spawn_pty_session opens a terminal
 * and starts the resolved shell in it. It then stores a PtySession in the manager's map and starts
 * a detached reader and writer that share a PtyChannel, each holding a SessionThreadGuard so
 * wait_for_session_threads can tell when all have ended. write_pty hands bytes straight to the
 * terminal when nothing is queued, and otherwise appends them to the channel's queue for the
 * writer. Destroying a PtySession stops its channel, which is how both replacing and closing a
 * session end its threads.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "terminal/command_line.h"
#include "terminal/pty_channel.h"
#include "terminal/pty_session_sink.h"

namespace marrowlark {

namespace {

// What every shell gets on top of the host's environment: the interface's terminal widget
// speaks xterm's 256-colour dialect and direct colour.
const std::vector<std::string> kShellEnvironment = {"TERM=xterm-256color", "COLORTERM=truecolor"};

// Moves the consumed front out of the input queue once it is at least half of it, so queued
// input costs amortised linear time.
void compact_input(PtyChannel& channel) {
  // With 10 bytes queued and 6 sent, the 6 are erased and input_sent returns to 0; with 3 sent,
  // nothing moves yet.
  if (channel.input_sent != 0 && channel.input_sent >= channel.input.size() / 2) {
    channel.input.erase(0, channel.input_sent);
    channel.input_sent = 0;
  }
}

// Ctrl-C as the terminal receives it.
constexpr char kInterruptByte = '\x03';

// A Ctrl-C lets the reader past the high mark for a while (kOutputInterruptGrace).
void open_interrupt_grace(PtyChannel& channel) {
  {
    std::lock_guard lock(channel.flow_lock);
    // The grace counts from the in-flight total or the high mark, whichever is larger, capped at 2
    // MiB. For example, with 1 MiB + 100 KiB in flight, the limit becomes 1 MiB + 356 KiB.
    auto from = std::max(channel.in_flight, kOutputInFlightHigh);
    channel.interrupt_limit = std::min(from + kOutputInterruptGrace, kOutputInFlightMax);
  }
  channel.flow_changed.notify_all();
}

template <class Body>
void start_session_thread(Body body) {
  try {
    // Detached threads are tracked only through their guards; failing to start one ends the
    // process.
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "[marrowlark:error] cannot start a terminal session thread: %s\n", e.what());
    std::abort();
  }
}

}  // namespace

void PtyChannel::stop() {
  stopped.store(true);
  terminal->interrupt();
  { std::lock_guard lock(input_lock); }
  input_waiting.notify_all();
  { std::lock_guard lock(flow_lock); }
  flow_changed.notify_all();
}

SessionThreadGuard::SessionThreadGuard(std::shared_ptr<SessionThreads> threads) : threads_(std::move(threads)) {
  std::lock_guard lock(threads_->lock);
  ++threads_->running;
}

SessionThreadGuard::~SessionThreadGuard() {
  // A moved-from guard holds no threads_ and leaves the count alone.
  if (!threads_) return;
  std::lock_guard lock(threads_->lock);
  --threads_->running;
  threads_->changed.notify_all();
}

PtySession::~PtySession() {
  if (channel) channel->stop();
}

std::string pty_output_event(std::uint32_t id) { return "pty-output-" + std::to_string(id); }
std::string pty_exit_event(std::uint32_t id) { return "pty-exit-" + std::to_string(id); }

std::uint32_t allocate_pty_id(PtyManager& manager) { return manager.next_id.fetch_add(1); }

Status spawn_pty_session(PtyManager& manager, AppHandle* app, std::shared_ptr<PtySessionSink> sink, std::uint32_t id,
                         std::uint16_t cols, std::uint16_t rows, const std::optional<std::string>& shell,
                         const std::optional<std::string>& cwd) {
  auto terminal = platform::open_pseudo_terminal(cols, rows);
  if (!terminal) return make_error(terminal.error());
  std::string line = shell ? *shell : default_shell();
  if (sink) sink->session_started(id, line);

  auto command = resolve_shell_command(line);
  if (cwd) command.cwd = *cwd;  // the caller's folder over one the line names
  auto started = (*terminal)->spawn(command, kShellEnvironment);
  if (!started) return make_error(started.error());

  auto channel = std::make_shared<PtyChannel>(std::move(*terminal));
  auto session = std::make_shared<PtySession>();
  session->channel = channel;
  std::shared_ptr<PtySession> replaced;
  {
    std::lock_guard lock(manager.lock);
    // operator[] creates an empty slot for a new id; an old session is moved out so that it is
    // destroyed after manager.lock is released.
    auto& slot = manager.pty_sessions[id];
    replaced = std::move(slot);
    slot = std::move(session);
  }
  replaced.reset();  // its reader ends and sends the exit event under this id

  // Each guard is built before its thread starts, so the running count rises before this function
  // returns and wait_for_session_threads cannot miss the new threads.
  PtyReaderContext reader{
      SessionThreadGuard(manager.threads), channel, id, pty_output_event(id), pty_exit_event(id), app, std::move(sink)};
  start_session_thread([reader = std::move(reader)]() mutable { pty_reader_loop(std::move(reader)); });
  start_session_thread([channel, guard = SessionThreadGuard(manager.threads)]() mutable {
    pty_writer_loop(std::move(channel), std::move(guard));
  });
  return {};
}

Result<std::shared_ptr<PtySession>> find_pty_session(PtyManager& manager, std::uint32_t id) {
  std::lock_guard lock(manager.lock);
  auto found = manager.pty_sessions.find(id);
  if (found == manager.pty_sessions.end()) return make_error("PTY not found");
  return found->second;
}

Status write_pty(PtyManager& manager, std::uint32_t id, std::string_view bytes) {
  auto session = find_pty_session(manager, id);
  if (!session) return make_error(session.error());
  PtyChannel& channel = *(*session)->channel;
  if (bytes.find(kInterruptByte) != std::string_view::npos) open_interrupt_grace(channel);
  std::lock_guard lock(channel.input_lock);
  // Only unsent bytes count, plus the new ones: with 10 bytes short of 16 MiB waiting, an 11-byte
  // write is refused whole and the queue is left unchanged.
  if (channel.input.size() - channel.input_sent + bytes.size() > kMaxQueuedInputBytes) {
    return make_error(kInputQueueFullError);
  }
  if (channel.input_sent == channel.input.size()) {
    // Nothing is waiting: hand the bytes to the terminal at once; queue only what it cannot take.
    auto wrote = channel.terminal->write_some(bytes.data(), bytes.size());
    if (!wrote) return make_error(wrote.error());
    // A full direct write queues nothing; after a partial one, only the remaining tail is queued.
    if (*wrote == bytes.size()) return {};
    bytes.remove_prefix(*wrote);
  }
  compact_input(channel);
  channel.input.append(bytes);
  // A single writer thread waits on input_waiting.
  channel.input_waiting.notify_one();
  return {};
}

Status resize_pty_session(PtyManager& manager, std::uint32_t id, std::uint16_t cols, std::uint16_t rows) {
  auto session = find_pty_session(manager, id);
  if (!session) return make_error(session.error());
  // master_lock serialises resizes only; writes go through input_lock.
  std::lock_guard lock((*session)->master_lock);
  return (*session)->channel->terminal->resize(cols, rows);
}

Result<platform::Foreground> pty_foreground(PtyManager& manager, std::uint32_t id) {
  auto session = find_pty_session(manager, id);
  if (!session) return make_error(session.error());
  return (*session)->channel->terminal->foreground();
}

void close_pty_session(PtyManager& manager, std::uint32_t id) {
  std::shared_ptr<PtySession> removed;
  {
    std::lock_guard lock(manager.lock);
    auto found = manager.pty_sessions.find(id);
    if (found == manager.pty_sessions.end()) return;
    // The removed session is destroyed when removed leaves scope, after manager.lock is released.
    removed = std::move(found->second);
    manager.pty_sessions.erase(found);
  }
}

void acknowledge_pty_output(PtyManager& manager, std::uint32_t id, std::uint64_t units) {
  std::shared_ptr<PtySession> session;
  {
    std::lock_guard lock(manager.lock);
    auto found = manager.pty_sessions.find(id);
    if (found == manager.pty_sessions.end()) return;
    session = found->second;
  }
  PtyChannel& channel = *session->channel;
  bool resume;
  {
    std::lock_guard lock(channel.flow_lock);
    // 1,000 in flight with 300 acknowledged leaves 700, while acknowledging 1,200 clears the count
    // to 0 instead of wrapping.
    channel.in_flight = units >= channel.in_flight ? 0 : channel.in_flight - units;
    resume = channel.in_flight <= kOutputInFlightLow;
  }
  if (resume) channel.flow_changed.notify_all();
}

void wait_for_session_threads(PtyManager& manager) {
  auto threads = manager.threads;
  std::unique_lock lock(threads->lock);
  threads->changed.wait(lock, [&] { return threads->running == 0; });
}

}  // namespace marrowlark
