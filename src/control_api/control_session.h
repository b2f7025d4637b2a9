#pragma once
// The control session: what the host knows of each terminal for the control API, by PTY id.
// The PTY commands and reader threads feed it; the control routes read it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "control_api/control_state.h"
#include "base/clock.h"
#include "base/result.h"
#include "base/utf8.h"

namespace marrowlark {

// "PTY <id>": the title of a tab the interface has not named.
std::string default_tab_title(std::uint32_t pty_id);

ControlSessionTab new_control_tab(std::uint32_t pty_id, std::string_view shell);

// True when the text holds a character other than Unicode white space.
bool has_non_blank(std::string_view text);

// On spawn, after the pseudo-terminal is open and before the shell starts.
void register_session_tab(ControlApiState& state, std::uint32_t pty_id, std::string_view shell);
// For every output chunk, before `pty-output-<id>` is emitted.
void append_session_output(ControlApiState& state, std::uint32_t pty_id, std::string_view text);
// After every successful write of input.
void record_tab_input(ControlApiState& state, std::uint32_t pty_id, std::string_view text);
// When the output ends (before `pty-exit-<id>`), and on close_pty.
void remove_control_tab(ControlApiState& state, std::uint32_t pty_id);

// The number of entries, counted under the lock.
std::size_t control_tab_count(ControlApiState& state);

// Entries whose title equals `title` with ASCII letters folded; the caller holds the lock.
std::vector<const ControlSessionTab*> tabs_with_title(const ControlSession& locked_session, std::string_view title);

// One tab as the interface reports it.
struct ControlTabSyncItem {
  std::string tabId;
  std::uint32_t ptyId = 0;
  std::string title;
  std::string shell;
};

struct ControlSyncPayload {
  std::vector<ControlTabSyncItem> tabs;
  std::optional<std::string> activeTabId;
};

// Readers of the records: an object with the named keys, or an array of the values in order.
// Errors are the reader's message ("missing field `ptyId`").
Result<ControlTabSyncItem> read_control_tab_sync_item(const nlohmann::json& value);
Result<ControlSyncPayload> read_control_sync_payload(const nlohmann::json& value);

// Takes the interface's tab list: identity, titles and the active flag.
void apply_control_sync(ControlApiState& state, const ControlSyncPayload& payload);

}  // namespace marrowlark
