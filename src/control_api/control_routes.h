#pragma once
// The control API's route table: method + path → handler, and the path matching in front of it.
#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "control_api/control_pipeline.h"

namespace marrowlark {

// One request as its route's steps see it, after routing.
struct ControlRequest {
  ControlApiState& state;
  const boost::beast::http::fields& headers;
  std::string selector;  // the `:selector` segment, percent-decoded; empty for other paths
  std::string query;     // the raw query string after '?', if any
  std::string body;
};

// A route's work on its decoded inputs, not yet started (the runtime's coroutines start when
// awaited): the server starts it only once the token has been checked.
using ControlWork = boost::asio::awaitable<ControlAnswer>;
// What a route's decoding step hands on: the framework's refusal, or the work on what it read.
using ControlDecoded = std::variant<ControlAnswer, ControlWork>;
using ControlRouteSteps = ControlDecoded (*)(ControlRequest& request);

// A route decodes its inputs and hands on its work; the token check between the two is the
// server's, the same for every row (`run_control_route`), so no route can leave it out.
struct ControlRoute {
  boost::beast::http::verb method;
  std::string_view path;  // segments; ":selector" matches one non-empty segment
  ControlRouteSteps steps;
};

const std::vector<ControlRoute>& control_routes();

// The route for a request target, or the framework's answer: 404 for a path outside the table,
// 405 for a listed path with another method.
struct RouteMatch {
  const ControlRoute* route = nullptr;
  std::string selector;
  std::string query;
  std::optional<ControlAnswer> refusal;
};
RouteMatch match_control_route(boost::beast::http::verb method, std::string_view target);

// A form-encoded query: pairs split at '&', key from value at the first '=', '+' a blank,
// percent escapes decoded, bytes that are not UTF-8 replaced; empty pairs are skipped.
std::vector<std::pair<std::string, std::string>> decode_form_query(std::string_view query);

// The request records of the tab routes, read from the parsed body, and of the read route, from
// its query. Errors are the reader's message, answered by the route as a 422 (body) or 400 (query).
struct ControlCreateTabRequest {
  std::string name;
  std::optional<std::string> cwd;
  std::optional<std::string> shell;
};
Result<ControlCreateTabRequest> read_create_tab_request(const nlohmann::json& value, std::string_view body);

struct ControlRenameTabRequest {
  std::string name;
};
Result<ControlRenameTabRequest> read_rename_tab_request(const nlohmann::json& value, std::string_view body);

enum class ControlLayoutKind { Horizontal, Vertical, Grid };

struct ControlOpenLayoutRequest {
  std::vector<std::string> names;
  ControlLayoutKind layout = ControlLayoutKind::Horizontal;
  std::optional<std::uint64_t> columns;
  std::optional<std::string> cwd;
  std::optional<std::string> shell;
};
Result<ControlOpenLayoutRequest> read_open_layout_request(const nlohmann::json& value, std::string_view body);

struct ControlReadQuery {
  std::optional<std::uint64_t> chars;
  std::optional<std::uint64_t> lines;
  std::optional<std::string> from;
};
Result<ControlReadQuery> read_control_read_query(std::string_view query);

inline ControlAnswer bad_request(std::string message) {
  return error_answer({http_status::kBadRequest, std::move(message)});
}
// A failure of the host's own work (a write into a terminal, a bad answer of the main window).
inline ControlAnswer server_error(std::string message) {
  return error_answer({http_status::kInternalServerError, std::move(message)});
}

// The decoding steps a route is built from. A route without inputs of its own (beyond the
// selector) hands on its work at once.
inline ControlDecoded without_inputs(ControlRequest& request, ControlWork (*work)(ControlRequest&)) {
  return work(request);
}

// The JSON body read as the route's record: the framework's refusals (415, 400, 422) or the work.
template <class Record>
ControlDecoded with_body_record(ControlRequest& request,
                                Result<Record> (*read)(const nlohmann::json&, std::string_view),
                                ControlWork (*work)(ControlRequest&, Record)) {
  auto body = decode_json_body(request.headers, request.body);
  if (body.refusal) return std::move(*body.refusal);
  // The readers look at the text the value was parsed from (for repeated fields).
  if (body.repaired_text) request.body = std::move(*body.repaired_text);
  auto record = read(body.value, request.body);
  if (!record) return record_refusal(record.error());
  return work(request, std::move(*record));
}

// The query string read as the route's record: 400 "Failed to deserialize query string: …" or the work.
template <class Record>
ControlDecoded with_query_record(ControlRequest& request, Result<Record> (*read)(std::string_view),
                                 ControlWork (*work)(ControlRequest&, Record)) {
  auto record = read(request.query);
  if (!record) {
    return plain_refusal(http_status::kBadRequest, "Failed to deserialize query string: " + record.error());
  }
  return work(request, std::move(*record));
}

// The steps of each route, one file per route family.
ControlDecoded status_route(ControlRequest& request);
ControlDecoded list_tabs_route(ControlRequest& request);
ControlDecoded create_tab_route(ControlRequest& request);
ControlDecoded rename_tab_route(ControlRequest& request);
ControlDecoded open_layout_route(ControlRequest& request);
ControlDecoded list_presets_route(ControlRequest& request);
ControlDecoded run_preset_route(ControlRequest& request);
ControlDecoded send_route(ControlRequest& request);
ControlDecoded key_route(ControlRequest& request);
ControlDecoded run_route(ControlRequest& request);
ControlDecoded read_route(ControlRequest& request);

}  // namespace marrowlark
