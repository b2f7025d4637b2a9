#pragma once
// The control API's route table: method + path → handler, and the path matching in front of it.
#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>

#include <optional>
#include <string>
#include <string_view>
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

// Handlers, one file per route family.
boost::asio::awaitable<ControlAnswer> handle_status(ControlRequest& request);
boost::asio::awaitable<ControlAnswer> handle_list_tabs(ControlRequest& request);

}  // namespace marrowlark
