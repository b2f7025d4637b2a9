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

// Handlers, one file per route family.
boost::asio::awaitable<ControlAnswer> handle_status(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_list_tabs(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_send(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_key(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_run(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_read(ControlRequest& request);

}  // namespace marrowlark
