/*
 * Keeps the control session's table of tabs, keyed by PTY id, in step with the terminals and with
 * the interface. The ControlApiState callbacks hand each PTY's spawn, output, input and end to the
 * register, append, record and remove functions, each of which holds the session lock for its
 * whole change. Output or input for an id with no entry creates one with an empty shell.
 * apply_control_sync lays the interface's names and active flag over the table, and the two
 * readers build its payload from JSON.
 */
#include "control_api/control_session.h"

#include "control_api/control_json.h"
#include "dispatch/command_args.h"
#include "base/utf8.h"

namespace marrowlark {

namespace {

// An existing entry keeps all its fields, shell included; only a new entry takes `shell`.
ControlSessionTab& find_or_insert(ControlSession& session, std::uint32_t pty_id, std::string_view shell) {
  auto found = session.tabs.find(pty_id);
  if (found != session.tabs.end()) return found->second;
  return session.tabs.emplace(pty_id, new_control_tab(pty_id, shell)).first->second;
}

}  // namespace

// For id 5 the title is "PTY 5".
std::string default_tab_title(std::uint32_t pty_id) { return "PTY " + std::to_string(pty_id); }

ControlSessionTab new_control_tab(std::uint32_t pty_id, std::string_view shell) {
  ControlSessionTab tab;
  tab.title = default_tab_title(pty_id);
  tab.shell = std::string(shell);
  tab.lastUpdatedAtMs = now_ms();
  tab.ptyId = pty_id;
  return tab;
}

bool has_non_blank(std::string_view text) { return !trim_unicode_whitespace(text).empty(); }

void register_session_tab(ControlApiState& state, std::uint32_t pty_id, std::string_view shell) {
  std::lock_guard lock(state.control_session.lock);
  auto& tab = find_or_insert(state.control_session, pty_id, shell);
  // A blank shell never replaces a known one, though a new entry may still start with it.
  if (has_non_blank(shell)) tab.shell = std::string(shell);
  tab.lastUpdatedAtMs = now_ms();
}

void append_session_output(ControlApiState& state, std::uint32_t pty_id, std::string_view text) {
  // The stamp is read before the lock is taken, so time spent waiting for the lock does not move
  // it.
  auto stamp = now_ms();
  std::lock_guard lock(state.control_session.lock);
  auto& tab = find_or_insert(state.control_session, pty_id, "");
  // The flag only ever turns on here; once output has been cut, the tab stays marked.
  if (tab.output.append(text)) tab.outputTruncated = true;
  tab.lastUpdatedAtMs = stamp;
}

void record_tab_input(ControlApiState& state, std::uint32_t pty_id, std::string_view text) {
  std::lock_guard lock(state.control_session.lock);
  auto& tab = find_or_insert(state.control_session, pty_id, "");
  tab.lastInput.assign(text);
  tab.lastUpdatedAtMs = now_ms();
}

// An id with no entry leaves the table as it is.
void remove_control_tab(ControlApiState& state, std::uint32_t pty_id) {
  std::lock_guard lock(state.control_session.lock);
  state.control_session.tabs.erase(pty_id);
}

void ControlApiState::session_started(std::uint32_t pty_id, std::string_view shell) {
  register_session_tab(*this, pty_id, shell);
}
void ControlApiState::session_output(std::uint32_t pty_id, std::string_view text) {
  append_session_output(*this, pty_id, text);
}
void ControlApiState::session_input(std::uint32_t pty_id, std::string_view text) {
  record_tab_input(*this, pty_id, text);
}
void ControlApiState::session_ended(std::uint32_t pty_id) { remove_control_tab(*this, pty_id); }

std::size_t control_tab_count(ControlApiState& state) {
  std::lock_guard lock(state.control_session.lock);
  return state.control_session.tabs.size();
}

// The pointers point into the table, so they hold only while the lock is held and those entries
// stay.
std::vector<const ControlSessionTab*> tabs_with_title(const ControlSession& locked_session, std::string_view title) {
  std::vector<const ControlSessionTab*> found;
  for (const auto& [id, tab] : locked_session.tabs) {
    if (equals_ascii_folded(tab.title, title)) found.push_back(&tab);
  }
  return found;
}

Result<ControlTabSyncItem> read_control_tab_sync_item(const nlohmann::json& value) {
  if (auto shape = check_record_shape(value, {"ControlTabSyncItem", 4}); !shape) {
    return make_error(shape.error());
  }
  ControlTabSyncItem item;
  // Each field is found by its name, or by its position when the record is an array.
  auto tab_id = read_string_field(value, "tabId", 0);
  if (!tab_id) return make_error(tab_id.error());
  auto pty_id = read_u32_field(value, "ptyId", 1);
  if (!pty_id) return make_error(pty_id.error());
  auto title = read_string_field(value, "title", 2);
  if (!title) return make_error(title.error());
  auto shell = read_string_field(value, "shell", 3);
  if (!shell) return make_error(shell.error());
  return ControlTabSyncItem{std::move(*tab_id), *pty_id, std::move(*title), std::move(*shell)};
}

Result<ControlSyncPayload> read_control_sync_payload(const nlohmann::json& value) {
  if (auto shape = check_record_shape(value, {"ControlSyncPayload", 2}); !shape) {
    return make_error(shape.error());
  }
  const auto* tabs = record_field(value, "tabs", 0);
  if (tabs == nullptr) return make_error("missing field `tabs`");
  if (!tabs->is_array()) return make_error("invalid type: " + describe_json_value(*tabs) + ", expected a sequence");
  ControlSyncPayload payload;
  payload.tabs.reserve(tabs->size());
  for (const auto& entry : *tabs) {
    auto item = read_control_tab_sync_item(entry);
    // The first item that fails rejects the whole payload with that item's error.
    if (!item) return make_error(item.error());
    payload.tabs.push_back(std::move(*item));
  }
  const auto* active = record_field(value, "activeTabId", 1);
  // A missing or null activeTabId leaves the payload with no active tab.
  if (active != nullptr && !active->is_null()) {
    if (!active->is_string()) {
      return make_error("invalid type: " + describe_json_value(*active) + ", expected a string");
    }
    payload.activeTabId = active->get<std::string>();
  }
  return payload;
}

void apply_control_sync(ControlApiState& state, const ControlSyncPayload& payload) {
  std::lock_guard lock(state.control_session.lock);
  // Every tab starts inactive, so tabs the payload omits stay in the table but lose the flag.
  for (auto& [id, tab] : state.control_session.tabs) tab.isActive = false;
  for (const auto& item : payload.tabs) {
    auto& tab = find_or_insert(state.control_session, item.ptyId, item.shell);
    tab.tabId = item.tabId;
    tab.title = has_non_blank(item.title) ? item.title : default_tab_title(item.ptyId);
    // Unlike the title, the shell is taken even when blank.
    tab.shell = item.shell;
    // With activeTabId "b", only listed items whose tabId is "b" become active; none do when it is
    // absent.
    tab.isActive = payload.activeTabId && *payload.activeTabId == item.tabId;
    tab.lastUpdatedAtMs = now_ms();
  }
}

}  // namespace marrowlark
