/*
 * The shared steps of the control routes: turning results into answers, reading a JSON body under
 * a nesting guard, checking the bearer token and the `host` header, resolving a tab selector
 * against the control session, and building, ordering and writing tab records.
 * `resolve_tab_selector` and `snapshot_tabs` take the control session lock themselves.
 * `find_selected_tab` expects its caller to hold that lock already. `snapshot_tabs` copies records
 * under the lock and sorts them after releasing it.
 */
#include "control_api/control_pipeline.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/utf8.h"
#include "dispatch/command_args.h"

namespace marrowlark {

namespace http = boost::beast::http;

namespace {

// Only spaces and tabs are trimmed, at both ends; other whitespace stays and makes the text fail
// the later checks.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "application/json", or any application type with the "+json" suffix; parameters allowed.
bool is_json_content_type(std::string_view value) {
  // Only the text before the first ';' counts, so parameters are dropped: " Application/JSON ;
  // charset=utf-8" becomes "application/json".
  auto essence = ascii_lowercase(trim_blanks(value.substr(0, value.find(';'))));
  auto slash = essence.find('/');
  if (slash == std::string::npos) return false;
  std::string_view type(essence.data(), slash);
  std::string_view subtype = std::string_view(essence).substr(slash + 1);
  if (type != "application" || subtype.empty()) return false;
  // A blank or a second slash in the subtype refuses it: "application/x/json" has the subtype
  // "x/json" and fails.
  if (subtype.find_first_of(" \t/") != std::string_view::npos) return false;
  // The size check refuses a bare "+json" subtype, while "ld+json" passes.
  return subtype == "json" || (subtype.size() > 5 && subtype.ends_with("+json"));
}

// The header's bytes must be visible ASCII or tab; anything else counts as no header.
bool is_visible_header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    // A single byte outside tab and 0x20–0x7E makes the whole header ignored, so the token check
    // then sees an empty value.
    return b == '\t' || (b >= 0x20 && b <= 0x7E);
  });
}

// An optional '+' and decimal digits whose value fits 32 bits.
std::optional<std::uint32_t> parse_pty_selector(std::string_view selector) {
  // A lone "+" becomes empty here and is refused by the next line. Leading zeros are accepted:
  // "007" selects PTY 7.
  if (!selector.empty() && selector.front() == '+') selector.remove_prefix(1);
  if (selector.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : selector) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit accumulator never overflows: "4294967295" passes,
    // "4294967296" is refused.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Byte comparison after ASCII lowercasing. When one string is a prefix of the other, the shorter
// sorts first: "Build" before "build2".
int compare_folded(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(ascii_lower(a[i]));
    auto y = static_cast<unsigned char>(ascii_lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

ControlAnswer error_answer(const ControlErrorResponse& error) {
  ControlAnswer answer = json_answer(nlohmann::ordered_json{{"error", error.message}});
  // Keeps the 500 when the message itself could not be written; only a successful dump takes the
  // error's status.
  if (answer.status == http_status::kOk) answer.status = error.status;
  return answer;
}

ControlAnswer json_answer(const nlohmann::ordered_json& value) {
  try {
    // `dump` throws on strings that are not valid UTF-8, which lands in the catch below.
    return {http_status::kOk, kJsonContentType, value.dump(), {}};
  } catch (const nlohmann::json::exception& e) {
    return plain_refusal(http_status::kInternalServerError, json_reader_message(e));
  }
}

ControlAnswer plain_refusal(unsigned status, std::string text) {
  return {status, kPlainTextContentType, std::move(text), {}};
}

ControlAnswer body_length_refusal() {
  return plain_refusal(http_status::kPayloadTooLarge, "Failed to buffer the request body: length limit exceeded");
}

JsonBody decode_json_body(const http::fields& headers, std::string_view body) {
  auto type = headers.find(http::field::content_type);
  if (type == headers.end() || !is_json_content_type(type->value())) {
    return {{},
            plain_refusal(http_status::kUnsupportedMediaType, "Expected request with `Content-Type: application/json`"),
            std::nullopt};
  }
  // Holds rewritten text only when the body needed repair; otherwise the body is parsed as it
  // came.
  auto repaired = replace_lone_surrogate_escapes(body);
  std::string_view text = repaired ? std::string_view(*repaired) : body;
  // The parser calls back as each array or object opens, with the number of those around it.
  struct TooDeep {};
  nlohmann::json::parser_callback_t guard = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    using Event = nlohmann::json::parse_event_t;
    // Depth counts the containers around the one opening, starting at 0 for the top level. With a
    // limit of 32, the 33rd nested level is refused while parsing. The throw is not a json
    // exception, so it reaches its own catch.
    if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxJsonBodyDepth) throw TooDeep{};
    return true;
  };
  try {
    // Braced initialisers run left to right, so the parse reads `text`, which may point into
    // `repaired`, before `repaired` is moved.
    return {nlohmann::json::parse(text, guard), std::nullopt, std::move(repaired)};
  } catch (const TooDeep&) {
    std::string depth = std::to_string(kMaxJsonBodyDepth);
    return {{},
            plain_refusal(
                http_status::kBadRequest,
                "Failed to parse the request body as JSON: arrays and objects nested deeper than " + depth + " levels"),
            std::nullopt};
  } catch (const nlohmann::json::exception& e) {
    return {
        {},
        plain_refusal(http_status::kBadRequest, "Failed to parse the request body as JSON: " + json_reader_message(e)),
        std::nullopt};
  }
}

ControlAnswer record_refusal(const std::string& reader_message) {
  return plain_refusal(http_status::kUnprocessableEntity,
                       "Failed to deserialize the JSON body into the target type: " + reader_message);
}

std::optional<ControlErrorResponse> check_control_token(const ControlApiState& state, const http::fields& headers) {
  std::string_view given;
  auto header = headers.find(http::field::authorization);
  if (header != headers.end() && is_visible_header_text(header->value())) given = header->value();
  std::string expected = "Bearer " + state.auth_token;
  // Only the length may leak through timing; the bytes are compared in constant time.
  if (given.size() == expected.size() && sodium_memcmp(given.data(), expected.data(), expected.size()) == 0) {
    return std::nullopt;
  }
  return ControlErrorResponse{http_status::kUnauthorized, kTokenRefusal};
}

std::optional<ControlErrorResponse> check_request_host(const http::fields& headers, std::uint16_t port) {
  auto hosts = headers.equal_range(http::field::host);
  // No `host` or several `host` headers leave `host` empty, which cannot end with the suffix and
  // is refused.
  bool one_host = hosts.first != hosts.second && std::next(hosts.first) == hosts.second;
  std::string_view host = one_host ? std::string_view(hosts.first->value()) : std::string_view();
  std::string suffix = ":" + std::to_string(port);
  bool own_name =
      host.ends_with(suffix) && (host.substr(0, host.size() - suffix.size()) == "127.0.0.1" ||
                                 equals_ascii_folded(host.substr(0, host.size() - suffix.size()), "localhost"));
  if (!own_name) return ControlErrorResponse{http_status::kForbidden, kForeignHostRefusal};
  // Any `origin` is refused, even an empty one. The host check comes first, so a foreign host gets
  // its own message.
  if (headers.count(http::field::origin) != 0) return ControlErrorResponse{http_status::kForbidden, kOriginRefusal};
  return std::nullopt;
}

Result<ControlTabSummary> resolve_tab_selector(ControlApiState& state, std::string_view selector) {
  // The lock covers both the lookup and the copy; the summary carries only a count of the stored
  // output, not its text.
  std::lock_guard lock(state.control_session.lock);
  auto found = find_selected_tab(state.control_session, selector);
  if (!found) return make_error(found.error());
  return tab_summary(**found);
}

Result<const ControlSessionTab*> find_selected_tab(const ControlSession& locked_session, std::string_view selector) {
  std::string text(selector);
  const auto& tabs = locked_session.tabs;
  // The rules are tried in order: "active" in any case, then PTY id, then exact tab id, then
  // title. A tab whose id is "active" can therefore never be selected by that id. With no active
  // tab, "active" fails without trying the later rules.
  if (equals_ascii_folded(selector, "active")) {
    for (const auto& [id, tab] : tabs) {
      if (tab.isActive) return &tab;
    }
    return make_error("No active tab is available yet.");
  }
  // A number that is no PTY id falls through to the tab id and title rules.
  if (auto pty_id = parse_pty_selector(selector)) {
    auto found = tabs.find(*pty_id);
    if (found != tabs.end()) return &found->second;
  }
  for (const auto& [id, tab] : tabs) {
    if (tab.tabId == selector) return &tab;
  }
  auto titled = tabs_with_title(locked_session, selector);
  // Exactly one titled match selects the tab; several are an error rather than a guess.
  if (titled.size() == 1) return titled.front();
  if (titled.size() > 1) {
    return make_error("Tab title '" + text +
                      "' is ambiguous. Rename tabs to unique names or target the PTY id instead.");
  }
  return make_error("Tab '" + text + "' was not found. Try the tabs command to see available selectors.");
}

nlohmann::ordered_json to_json(const ControlTabSummary& s) {
  return nlohmann::ordered_json{
      {"tabId", s.tabId},
      {"ptyId", s.ptyId},
      {"title", s.title},
      {"shell", s.shell},
      {"isActive", s.isActive},
      {"storedOutputChars", s.storedOutputChars},
      {"outputTruncated", s.outputTruncated},
      {"lastInput", s.lastInput},
      {"lastUpdatedAtMs", s.lastUpdatedAtMs},
  };
}

ControlTabSummary tab_summary(const ControlSessionTab& tab) {
  // The stored output is reduced to its character count, so no text is copied under the lock.
  return {tab.tabId,          tab.ptyId,           tab.title,     tab.shell,          tab.isActive,
          tab.output.chars(), tab.outputTruncated, tab.lastInput, tab.lastUpdatedAtMs};
}

std::vector<ControlTabSummary> tab_records_from_items(const std::vector<ControlTabSyncItem>& items,
                                                      const std::optional<std::string>& active_tab_id) {
  std::vector<ControlTabSummary> records;
  records.reserve(items.size());
  for (const auto& item : items) {
    // Records built from sync items have no stored output, no last input and the current time.
    // They are active only when an active id is given and equals the item's tab id.
    records.push_back({item.tabId, item.ptyId, item.title, item.shell, active_tab_id && *active_tab_id == item.tabId, 0,
                       false, "", now_ms()});
  }
  return records;
}

bool tab_order(const ControlTabSummary& a, const ControlTabSummary& b) {
  // The active record sorts before an inactive one whatever their titles.
  if (a.isActive != b.isActive) return a.isActive;
  int titles = compare_folded(a.title, b.title);
  if (titles != 0) return titles < 0;
  // Titles equal after folding fall back to PTY id: "Build" on PTY 7 sorts after "build" on PTY 3.
  return a.ptyId < b.ptyId;
}

void sort_by_tab_order(std::vector<ControlTabSummary>& records) {
  std::stable_sort(records.begin(), records.end(), tab_order);
}

std::vector<ControlTabSummary> snapshot_tabs(ControlApiState& state) {
  std::vector<ControlTabSummary> records;
  {
    // The inner block releases the lock before sorting, so the sort never holds up other users of
    // the session.
    std::lock_guard lock(state.control_session.lock);
    records.reserve(state.control_session.tabs.size());
    for (const auto& [id, tab] : state.control_session.tabs) records.push_back(tab_summary(tab));
  }
  sort_by_tab_order(records);
  return records;
}

void write_tab_list(nlohmann::ordered_json& out, const std::vector<ControlTabSummary>& records) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& record : records) list.push_back(to_json(record));
  // Replaces any `tabs` key already in `out`.
  out["tabs"] = std::move(list);
}

void emit_control_telemetry(const ControlApiState& state, std::string_view name, nlohmann::json props) {
  // Without an app handle nothing is emitted and no error is raised.
  if (state.app_handle == nullptr) return;
  try {
    // Overwrites any `surface` the caller set.
    props["surface"] = "control-cli";
    nlohmann::json payload{{"name", name}, {"props", std::move(props)}};
    state.app_handle->emit(kControlTelemetryEvent, payload.dump(), EventTarget::MainWindowLossy);
  } catch (const std::exception&) {
    // Telemetry never changes the answer.
  }
}

}  // namespace marrowlark
