#pragma once
// The pseudo-terminal sessions of this process, by id: spawn, write, resize, close, and the
// flow of output towards the interface.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/app_handle.h"
#include "base/result.h"
#include "platform/pty.h"

namespace marrowlark {

struct PtyChannel;
struct PtySessionSink;

// The threads that sessions run (a reader and a writer each), counted so that a test or a
// benchmark can wait until none touches the application handle any more.
struct SessionThreads {
  std::mutex lock;
  std::condition_variable changed;
  int running = 0;
};

struct PtySession {
  // The terminal and what the reader and writer share with the session.
  std::shared_ptr<PtyChannel> channel;
  std::mutex master_lock;  // resizes

  // Releasing the session stops its reader and writer; the terminal closes, and its programs
  // are hung up, once they have let go of it.
  ~PtySession();
};

struct PtyManager {
  std::mutex lock;  // guards pty_sessions
  std::map<std::uint32_t, std::shared_ptr<PtySession>> pty_sessions;
  std::atomic<std::uint32_t> next_id{0};
  std::shared_ptr<SessionThreads> threads = std::make_shared<SessionThreads>();
};

// Output events of one session: "pty-output-<id>" with the chunk as a JSON string, and
// "pty-exit-<id>" with null once the output has ended.
std::string pty_output_event(std::uint32_t id);
std::string pty_exit_event(std::uint32_t id);

// Ids start at 0, are never reused, and wrap after 4294967295.
std::uint32_t allocate_pty_id(PtyManager& manager);

// Opens a terminal of `rows` × `cols`, starts the shell line (the default shell when none) in
// it, stores the session under `id` (replacing one stored there, whose reader then ends and
// sends its exit event) and starts its reader. `sink` may be null (nothing to feed). The shell
// starts in `cwd` when given, else in the host's current folder.
Status spawn_pty_session(PtyManager& manager, AppHandle* app, std::shared_ptr<PtySessionSink> sink, std::uint32_t id,
                         std::uint16_t cols, std::uint16_t rows, const std::optional<std::string>& shell,
                         const std::optional<std::string>& cwd = std::nullopt);

// The session under `id`, or "PTY not found".
Result<std::shared_ptr<PtySession>> find_pty_session(PtyManager& manager, std::uint32_t id);

// Input waiting for a program that does not read is held up to this many bytes: a paste of a
// large file (several MiB) still fits whole behind a slow reader, while a program that never
// reads cannot make the host's memory grow without end.
inline constexpr std::size_t kMaxQueuedInputBytes = 16 << 20;
inline constexpr const char* kInputQueueFullError =
    "the terminal's input queue is full: its program is not reading what was sent (16 MiB waiting)";

// Queues `bytes` for the session's input, whole and in order behind earlier writes. Never
// waits for a program that does not read: what the terminal cannot take at once is written by
// the session's own writer. A write that would hold more than kMaxQueuedInputBytes waiting is
// refused whole with kInputQueueFullError.
Status write_pty(PtyManager& manager, std::uint32_t id, std::string_view bytes);

Status resize_pty_session(PtyManager& manager, std::uint32_t id, std::uint16_t cols, std::uint16_t rows);

// Whether the session's shell or a program it runs holds the terminal's foreground, or "PTY not
// found".
Result<platform::Foreground> pty_foreground(PtyManager& manager, std::uint32_t id);

// Removes and releases the session under `id`, if there is one.
void close_pty_session(PtyManager& manager, std::uint32_t id);

// Output in flight: emitted but not yet written into the tab's terminal widget, measured in
// UTF-16 code units (a chunk's length as the page sees it; equal to its bytes for ASCII).
// Above the high mark the reader stops reading, and so the program writing output waits, until
// acknowledgements bring it down to the low mark.
inline constexpr std::uint64_t kOutputInFlightHigh = 1 << 20;
inline constexpr std::uint64_t kOutputInFlightLow = 1 << 19;  // resume with room for a burst

// After a Ctrl-C is written, the reader may read this much beyond what is in flight (or the high
// mark, whichever is more) until the window drains to the low mark: what the program printed
// before it stopped (the terminal holds a few KiB) and its answer to the interrupt reach the
// control tail at once instead of after the widget has worked through half the window.
inline constexpr std::uint64_t kOutputInterruptGrace = 1 << 18;
// Ctrl-C after Ctrl-C on a page that is far behind never lets more than this be in flight.
inline constexpr std::uint64_t kOutputInFlightMax = kOutputInFlightHigh + 4 * kOutputInterruptGrace;

// The interface has written `units` of the session's output. Acknowledging more than is in
// flight clears the count (a reloaded page may do so to start afresh). An unknown id is
// nothing to acknowledge.
void acknowledge_pty_output(PtyManager& manager, std::uint32_t id, std::uint64_t units);

// Waits until no session thread is running any more (for tests and benchmarks).
void wait_for_session_threads(PtyManager& manager);

}  // namespace marrowlark
