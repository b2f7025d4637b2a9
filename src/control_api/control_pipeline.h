#pragma once
// The steps every control route shares: answers, framework refusals, the token check, the tab
// selector, tab records and telemetry.
#include <boost/beast/http/fields.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "control_api/control_session.h"
#include "control_api/control_state.h"

namespace marrowlark {

namespace http_status {
inline constexpr unsigned kOk = 200;
inline constexpr unsigned kBadRequest = 400;
inline constexpr unsigned kUnauthorized = 401;
inline constexpr unsigned kForbidden = 403;
inline constexpr unsigned kNotFound = 404;
inline constexpr unsigned kMethodNotAllowed = 405;
inline constexpr unsigned kPayloadTooLarge = 413;
inline constexpr unsigned kUnsupportedMediaType = 415;
inline constexpr unsigned kUnprocessableEntity = 422;
inline constexpr unsigned kInternalServerError = 500;
}  // namespace http_status

inline constexpr const char* kJsonContentType = "application/json";
inline constexpr const char* kPlainTextContentType = "text/plain; charset=utf-8";

// What the server writes back for one request.
struct ControlAnswer {
  unsigned status = http_status::kOk;
  std::string content_type;  // empty: no body, no content-type
  std::string body;
  std::string allow;  // the `allow` header of a 405
};

struct ControlErrorResponse {
  std::uint16_t status = http_status::kBadRequest;
  std::string message;
};

ControlAnswer error_answer(const ControlErrorResponse& error);
// Compact JSON with status 200; a value that cannot be written is a plain-text 500.
ControlAnswer json_answer(const nlohmann::ordered_json& value);

// Refusals of the request's decoding, answered before the token is checked.
ControlAnswer body_length_refusal();
ControlAnswer plain_refusal(unsigned status, std::string text);

// The deepest nesting of arrays and objects a body may have: far deeper than any route's record
// (two levels), and shallow enough that a body of brackets is refused before it costs memory.
inline constexpr int kMaxJsonBodyDepth = 32;

// A POST body read as JSON: 415 without a JSON content-type, 400 when it does not parse or nests
// deeper than `kMaxJsonBodyDepth` (refused while reading, before the deeper values are built).
// Escapes of lone UTF-16 surrogates read as U+FFFD; `repaired_text` then holds the text read.
struct JsonBody {
  nlohmann::json value;
  std::optional<ControlAnswer> refusal;
  std::optional<std::string> repaired_text;
};
JsonBody decode_json_body(const boost::beast::http::fields& headers, std::string_view body);
// 422 for JSON that does not fit the route's request record.
ControlAnswer record_refusal(const std::string& reader_message);

inline constexpr const char* kTokenRefusal = "Missing or invalid control API token.";
std::optional<ControlErrorResponse> check_control_token(const ControlApiState& state,
                                                        const boost::beast::http::fields& headers);

// Before anything else: a request whose `host` is not 127.0.0.1 or localhost at `port` (a page
// whose site name was rebound to this machine), or that carries an `origin` (sent by browsers,
// never by the helpers), is refused with 403.
inline constexpr const char* kForeignHostRefusal =
    "The control API answers only requests addressed to 127.0.0.1 or localhost at its own port.";
inline constexpr const char* kOriginRefusal = "The control API does not answer requests from web pages.";
std::optional<ControlErrorResponse> check_request_host(const boost::beast::http::fields& headers, std::uint16_t port);

struct ControlTabSummary {
  std::string tabId;
  std::uint32_t ptyId = 0;
  std::string title;
  std::string shell;
  bool isActive = false;
  std::uint64_t storedOutputChars = 0;
  bool outputTruncated = false;
  std::string lastInput;
  std::uint64_t lastUpdatedAtMs = 0;
};

// The selected tab's record without its stored output: requests come by the thousand, and each
// copy of a full tail under the lock held up the reader thread that feeds it.
Result<ControlTabSummary> resolve_tab_selector(ControlApiState& state, std::string_view selector);
// The same rules for a caller that holds the control session lock and reads only part of the
// entry (a look of the run route copies a tail, not the whole stored output).
Result<const ControlSessionTab*> find_selected_tab(const ControlSession& locked_session, std::string_view selector);

nlohmann::ordered_json to_json(const ControlTabSummary& summary);
ControlTabSummary tab_summary(const ControlSessionTab& tab);
std::vector<ControlTabSummary> tab_records_from_items(const std::vector<ControlTabSyncItem>& items,
                                                      const std::optional<std::string>& active_tab_id);
// Active first, then titles with ASCII letters folded, then PTY id; stable.
bool tab_order(const ControlTabSummary& a, const ControlTabSummary& b);
void sort_by_tab_order(std::vector<ControlTabSummary>& records);
std::vector<ControlTabSummary> snapshot_tabs(ControlApiState& state);
// Writes the key `tabs` with the records in the given order.
void write_tab_list(nlohmann::ordered_json& out, const std::vector<ControlTabSummary>& records);

inline constexpr const char* kControlTelemetryEvent = "marrowlark:control-telemetry";
// `props` gains `surface`; the payload's keys are written in byte order.
void emit_control_telemetry(const ControlApiState& state, std::string_view name, nlohmann::json props);

}  // namespace marrowlark
