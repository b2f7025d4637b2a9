#pragma once
// The control session: what the host knows of each terminal for the control API, by PTY id.
// The PTY commands and reader threads feed it; the control routes read it.
#include <cstdint>
#include <string_view>

namespace marrowlark {

struct ControlApiState;

// On spawn, after the pseudo-terminal is open and before the shell starts.
void register_session_tab(ControlApiState& state, std::uint32_t pty_id, std::string_view shell);
// For every output chunk, before `pty-output-<id>` is emitted.
void append_session_output(ControlApiState& state, std::uint32_t pty_id, std::string_view text);
// After every successful write of input.
void record_tab_input(ControlApiState& state, std::uint32_t pty_id, std::string_view text);
// When the output ends (before `pty-exit-<id>`), and on close_pty.
void remove_control_tab(ControlApiState& state, std::uint32_t pty_id);

}  // namespace marrowlark
