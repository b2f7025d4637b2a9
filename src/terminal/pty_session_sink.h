#pragma once
// What a terminal session tells the room above it (the control session) as it lives: the
// terminal room declares it, the control API implements it, the setup hook connects the two.
#include <cstdint>
#include <string_view>

namespace marrowlark {

struct PtySessionSink {
  virtual ~PtySessionSink() = default;
  // On spawn, after the pseudo-terminal is open and before the shell starts.
  virtual void session_started(std::uint32_t pty_id, std::string_view shell) = 0;
  // For every output chunk, on the reader thread, before `pty-output-<id>` is emitted.
  virtual void session_output(std::uint32_t pty_id, std::string_view text) = 0;
  // After every successful write of input.
  virtual void session_input(std::uint32_t pty_id, std::string_view text) = 0;
  // When the output ends (before `pty-exit-<id>`), and on close_pty.
  virtual void session_ended(std::uint32_t pty_id) = 0;
};

}  // namespace marrowlark
