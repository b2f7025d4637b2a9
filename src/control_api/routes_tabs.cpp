// The tab routes: GET /v1/tabs lists every tab the control API can address; POST /v1/tabs opens
// a named tab, POST /v1/tabs/:selector/rename renames one and POST /v1/layout/open opens several
// in a split layout. Tabs belong to the interface, so the last three ask the main window.
#include <filesystem>
#include <system_error>

#include "control_api/control_json.h"
#include "control_api/control_payload.h"
#include "control_api/control_routes.h"
#include "control_api/window_bridge.h"
#include "dispatch/command_args.h"
#include "base/utf8.h"

// GCC 12 pairs the runtime's aligned coroutine-frame allocation with its sized delete wrongly
// when inlining; the frame is freed by the matching function.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace marrowlark {

namespace {

// The split layout holds at most this many panes; a longer list would open shells no pane shows.
constexpr std::size_t kMaxLayoutNames = 10;
// A layout of fewer than two names is refused. handle_open_layout checks both bounds before the
// folder check or any window request.
constexpr std::size_t kMinLayoutNames = 2;
// Used when the request names no columns. The value goes to the window for every layout kind, but
// the answer echoes it only for a grid.
constexpr std::uint64_t kDefaultLayoutColumns = 2;

constexpr const char* kNameRequired = "Tab name is required.";
// The kinds of main-window request that request_main_window sends, one per tab-changing route.
const std::string kCreateTabKind = "control:create-tab";
const std::string kRenameTabKind = "control:rename-tab";
const std::string kOpenLayoutKind = "control:open-layout";

// This is the wire name of each kind. read_layout_kind matches text against this same function, so
// reading and writing stay in step. The return after the switch serves only a value outside the
// three enumerators.
std::string_view layout_name(ControlLayoutKind kind) {
  switch (kind) {
    case ControlLayoutKind::Horizontal: return "horizontal";
    case ControlLayoutKind::Vertical: return "vertical";
    case ControlLayoutKind::Grid: return "grid";
  }
  return "horizontal";
}

// Matching is exact and case-sensitive, so "Grid" gets the unknown-variant error and a number gets
// the invalid-type error. It reads both the request's layout and the main window's answer.
Result<ControlLayoutKind> read_layout_kind(const nlohmann::json& value) {
  if (!value.is_string()) return make_error("invalid type: " + describe_json_value(value) + ", expected a layout kind");
  const auto& text = value.get_ref<const std::string&>();
  for (auto kind : {ControlLayoutKind::Horizontal, ControlLayoutKind::Vertical, ControlLayoutKind::Grid}) {
    if (text == layout_name(kind)) return kind;
  }
  return make_error("unknown variant `" + text + "`, expected one of `horizontal`, `vertical`, `grid`");
}

// Reads one required field with `read`, or says which one is missing.
template <class Reader>
auto read_required(const nlohmann::json& value, std::string_view key, std::size_t index, Reader read)
    -> decltype(read(value)) {
  // A null field counts as missing. A present field goes to the reader, whose error passes through
  // unchanged.
  const auto* field = record_field(value, key, index);
  if (field == nullptr) return make_error("missing field `" + std::string(key) + "`");
  return read(*field);
}

// Names are trimmed of Unicode whitespace, so a name of only blanks becomes empty and is refused
// with kNameRequired.
std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

// An absent option becomes JSON null, so the window's payload always carries the key.
nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// A working folder must exist before any tab opens: the shell would otherwise fail to start in a
// tab that the answer reports as created.
std::optional<ControlAnswer> check_working_folder(const std::optional<std::string>& cwd) {
  // No cwd means the default folder and nothing to check. An empty string is refused like a
  // missing folder. The error_code overload does not throw, and a failed lookup counts as not a
  // folder, so a path naming a file is refused too.
  if (!cwd) return std::nullopt;
  std::error_code ec;
  if (!cwd->empty() && std::filesystem::is_directory(std::filesystem::path(*cwd), ec)) return std::nullopt;
  return bad_request("Working folder '" + *cwd + "' does not exist or is not a folder.");
}

// Builds a one-item record list with that item's own id as the active tab and returns its single
// record.
ControlTabSummary summary_from_item(const ControlTabSyncItem& item) {
  return tab_records_from_items({item}, item.tabId).front();
}

}  // namespace

// The shape check runs first, then the raw body is scanned for repeated keys, since the parsed
// object keeps one value per key and can no longer show a repeat. The indexes give each field's
// place in the record, and the first failing field's error is returned.
Result<ControlCreateTabRequest> read_create_tab_request(const nlohmann::json& value, std::string_view body) {
  if (auto shape = check_record_shape(value, {"ControlCreateTabRequest", 3}); !shape) return make_error(shape.error());
  if (auto once = check_unrepeated_fields(body, {"name", "cwd", "shell"}); !once) return make_error(once.error());
  auto name = read_string_field(value, "name", 0);
  if (!name) return make_error(name.error());
  auto cwd = read_optional_string(value, "cwd", 1);
  if (!cwd) return make_error(cwd.error());
  auto shell = read_optional_string(value, "shell", 2);
  if (!shell) return make_error(shell.error());
  return ControlCreateTabRequest{std::move(*name), std::move(*cwd), std::move(*shell)};
}

Result<ControlRenameTabRequest> read_rename_tab_request(const nlohmann::json& value, std::string_view body) {
  if (auto shape = check_record_shape(value, {"ControlRenameTabRequest", 1}); !shape) return make_error(shape.error());
  if (auto once = check_unrepeated_fields(body, {"name"}); !once) return make_error(once.error());
  auto name = read_string_field(value, "name", 0);
  if (!name) return make_error(name.error());
  return ControlRenameTabRequest{std::move(*name)};
}

// Names and layout must be present, through read_required. Columns, cwd and shell may be absent.
// The order of reads decides which error a request with several faults gets.
Result<ControlOpenLayoutRequest> read_open_layout_request(const nlohmann::json& value, std::string_view body) {
  if (auto shape = check_record_shape(value, {"ControlOpenLayoutRequest", 5}); !shape) return make_error(shape.error());
  if (auto once = check_unrepeated_fields(body, {"names", "layout", "columns", "cwd", "shell"}); !once) {
    return make_error(once.error());
  }
  auto names = read_required(value, "names", 0, read_string_list);
  if (!names) return make_error(names.error());
  auto layout = read_required(value, "layout", 1, read_layout_kind);
  if (!layout) return make_error(layout.error());
  auto columns = read_optional_u64(value, "columns", 2);
  if (!columns) return make_error(columns.error());
  auto cwd = read_optional_string(value, "cwd", 3);
  if (!cwd) return make_error(cwd.error());
  auto shell = read_optional_string(value, "shell", 4);
  if (!shell) return make_error(shell.error());
  return ControlOpenLayoutRequest{std::move(*names), *layout, *columns, std::move(*cwd), std::move(*shell)};
}

namespace {

// Reads a snapshot of the host's tab records and asks no window. write_tab_list fills the answer
// object.
ControlWork handle_list_tabs(ControlRequest& request) {
  auto& state = request.state;
  auto records = snapshot_tabs(state);
  emit_control_telemetry(state, "control_cli_tabs", {{"tabCount", records.size()}});
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  write_tab_list(answer, records);
  co_return json_answer(answer);
}

// The name is trimmed and the cwd is not. The folder is checked before the window is asked, so a
// bad folder opens no tab. An error from the window is a bad_request, while a reply that does not
// read as a tab item is a server_error.
ControlWork handle_create_tab(ControlRequest& request, ControlCreateTabRequest create) {
  auto& state = request.state;
  std::string name = trimmed(create.name);
  if (name.empty()) co_return bad_request(kNameRequired);
  if (auto refused = check_working_folder(create.cwd)) co_return *refused;

  nlohmann::json payload{{"name", name}, {"shell", text_or_null(create.shell)}, {"cwd", text_or_null(create.cwd)}};
  auto answer = co_await request_main_window(state, kCreateTabKind, std::move(payload));
  if (!answer) co_return bad_request(answer.error());
  auto item = read_control_tab_sync_item(*answer);
  if (!item) co_return server_error("Invalid create-tab response from main window: " + item.error());

  emit_control_telemetry(state, "control_cli_create_tab", nlohmann::json::object());
  ControlActionResponse response{true, summary_from_item(*item), "Created tab '" + name + "'.", {}, {}};
  co_return json_answer(to_json(response));
}

// The selector is resolved before the name is checked, so an unknown tab is reported even when the
// new name is blank.
ControlWork handle_rename_tab(ControlRequest& request, ControlRenameTabRequest rename) {
  auto& state = request.state;
  auto tab = resolve_tab_selector(state, request.selector);
  if (!tab) co_return bad_request(tab.error());
  std::string name = trimmed(rename.name);
  if (name.empty()) co_return bad_request(kNameRequired);

  nlohmann::json payload{{"tabId", tab->tabId}, {"name", name}};
  auto answer = co_await request_main_window(state, kRenameTabKind, std::move(payload));
  if (!answer) co_return bad_request(answer.error());
  auto item = read_control_tab_sync_item(*answer);
  if (!item) co_return server_error("Invalid rename-tab response from main window: " + item.error());

  emit_control_telemetry(state, "control_cli_rename_tab", nlohmann::json::object());
  // Identity from the window's answer; what only the host knows from the stored entry.
  ControlTabSummary record = std::move(*tab);
  record.tabId = item->tabId;
  record.ptyId = item->ptyId;
  record.title = item->title;
  record.shell = item->shell;
  // The stamp is the host's clock when the answer is built, not a time the window reports.
  record.lastUpdatedAtMs = now_ms();
  ControlActionResponse response{true, std::move(record), "Renamed tab to '" + name + "'.", {}, {}};
  co_return json_answer(to_json(response));
}

// Checks run in this order: the count bounds, then the folder, then the window request. For
// example, 11 names are refused before the cwd is looked at.
ControlWork handle_open_layout(ControlRequest& request, ControlOpenLayoutRequest open) {
  auto& state = request.state;
  if (open.names.size() < kMinLayoutNames) co_return bad_request("open-layout requires at least two tab names.");
  if (open.names.size() > kMaxLayoutNames) {
    co_return bad_request("open-layout accepts at most " + std::to_string(kMaxLayoutNames) +
                          " tab names, the most panes a split layout shows.");
  }
  if (auto refused = check_working_folder(open.cwd)) co_return *refused;
  std::uint64_t columns = open.columns.value_or(kDefaultLayoutColumns);
  std::string_view requested = layout_name(open.layout);

  nlohmann::json payload{{"names", open.names},
                         {"layout", requested},
                         {"columns", columns},
                         {"shell", text_or_null(open.shell)},
                         {"cwd", text_or_null(open.cwd)}};
  auto answer = co_await request_main_window(state, kOpenLayoutKind, std::move(payload));
  if (!answer) co_return bad_request(answer.error());

  // The window's reply is checked in this order: an object with "layout", then "tabs", a known
  // layout kind, "tabs" as an array, and each tab item. Then an optional activeTabId and an
  // optional visibleTabIds list are read. Any failure is a server_error.
  const nlohmann::json& value = *answer;
  if (!value.is_object() || !value.contains("layout"))
    co_return server_error("Main window did not return a layout kind.");
  if (!value.contains("tabs")) co_return server_error("Main window did not return created tabs.");
  auto kind = read_layout_kind(value.at("layout"));
  if (!kind) co_return server_error("Invalid open-layout kind from main window: " + kind.error());
  std::vector<ControlTabSyncItem> items;
  const auto& tabs = value.at("tabs");
  if (!tabs.is_array()) {
    co_return server_error("Invalid open-layout tabs from main window: invalid type: " + describe_json_value(tabs) +
                           ", expected a sequence");
  }
  for (const auto& entry : tabs) {
    auto item = read_control_tab_sync_item(entry);
    if (!item) co_return server_error("Invalid open-layout tabs from main window: " + item.error());
    items.push_back(std::move(*item));
  }
  auto active = read_optional_string(value, "activeTabId", 0);
  if (!active) co_return server_error("Invalid open-layout active tab from main window: " + active.error());
  std::vector<std::string> visible;
  if (auto found = value.find("visibleTabIds"); found != value.end()) {
    auto list = read_string_list(*found);
    if (!list) co_return server_error("Invalid open-layout visible tabs from main window: " + list.error());
    visible = std::move(*list);
  }

  emit_control_telemetry(state, "control_cli_open_layout", {{"layoutMode", requested}});
  // The answer reports the layout the window says it opened, while telemetry records the one
  // requested. The whole detail sentence is lowercased, giving, for example, "opened 3 tabs in a
  // grid layout." A grid request with no columns echoes 2.
  std::string answered(layout_name(*kind));
  nlohmann::ordered_json body{
      {"ok", true},
      {"detail", ascii_lowercase("Opened " + std::to_string(items.size()) + " tabs in a " + answered + " layout.")},
      {"layout", answered},
      {"columns", open.layout == ControlLayoutKind::Grid ? nlohmann::ordered_json(columns) : nlohmann::ordered_json()},
  };
  // Records are built with the window's active id. An absent activeTabId is answered as null, and
  // an absent visibleTabIds as an empty array.
  write_tab_list(body, tab_records_from_items(items, *active));
  body["activeTabId"] = *active ? nlohmann::ordered_json(**active) : nlohmann::ordered_json();
  body["visibleTabIds"] = visible;
  co_return json_answer(body);
}

}  // namespace

// The list route takes no inputs. Each other route decodes its body with the matching reader, then
// passes the record to its handler.
ControlDecoded list_tabs_route(ControlRequest& request) { return without_inputs(request, handle_list_tabs); }
ControlDecoded create_tab_route(ControlRequest& request) {
  return with_body_record(request, read_create_tab_request, handle_create_tab);
}
ControlDecoded rename_tab_route(ControlRequest& request) {
  return with_body_record(request, read_rename_tab_request, handle_rename_tab);
}
ControlDecoded open_layout_route(ControlRequest& request) {
  return with_body_record(request, read_open_layout_request, handle_open_layout);
}

}  // namespace marrowlark
