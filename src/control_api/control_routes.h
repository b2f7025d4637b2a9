#pragma once
// The control API's route table: method + path → handler, and the path matching in front of it.
#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control_api/control_pipeline.h"

namespace marrowlark {

// One request as a handler sees it, after routing.
struct ControlRequest {
  ControlApiState& state;
  const boost::beast::http::fields& headers;
  std::string selector;  // the `:selector` segment, percent-decoded; empty for other paths
  std::string query;     // the raw query string after '?', if any
  std::string body;
};

using ControlRouteHandler = boost::asio::awaitable<ControlAnswer> (*)(ControlRequest& request);

struct ControlRoute {
  boost::beast::http::verb method;
  std::string_view path;  // segments; ":selector" matches one non-empty segment
  ControlRouteHandler handler;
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

// The steps of a POST route before its own checks: the JSON body read as the route's record
// (refused with the framework's answers, before the token), then the token. An answer when
// either refuses; otherwise `out` holds the record.
template <class Record, class Reader>
std::optional<ControlAnswer> decode_post_request(const ControlRequest& request, Reader read, Record& out) {
  auto body = decode_json_body(request.headers, request.body);
  if (body.refusal) return body.refusal;
  auto record = read(body.value, request.body);
  if (!record) return record_refusal(record.error());
  if (auto refused = check_control_token(request.state, request.headers)) return error_answer(*refused);
  out = std::move(*record);
  return std::nullopt;
}

// Handlers, one file per route family.
boost::asio::awaitable<ControlAnswer> handle_status(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_list_tabs(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_create_tab(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_rename_tab(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_open_layout(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_list_presets(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_run_preset(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_send(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_key(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_run(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_read(ControlRequest& request);

}  // namespace marrowlark
