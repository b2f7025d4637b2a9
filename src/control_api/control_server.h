#pragma once
// The control server task on the asynchronous runtime.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "control_api/control_routes.h"
#include "control_api/control_start.h"

namespace marrowlark {

// Requests carry small JSON documents; a larger body is refused from its header, unread.
inline constexpr std::size_t kMaxRequestBodyBytes = 2 * 1024 * 1024;

// Clients are local programs that send a request at once: a header or body still incomplete
// after these times is a stalled or hostile client, whose connection is closed.
inline constexpr std::chrono::milliseconds kHeaderDeadline{10'000};
inline constexpr std::chrono::milliseconds kBodyDeadline{10'000};
// A kept-alive connection waits this long for its next request; clients reconnect at once.
inline constexpr std::chrono::milliseconds kKeepAliveIdle{30'000};
// An answer its client does not take within this time goes with its connection.
inline constexpr std::chrono::milliseconds kWriteDeadline{10'000};
// Connections served at once: far more than the agents a person runs. Beyond it a new connection
// takes the place of the one that has waited longest for a request (silent, half-sent, or idle
// between requests), which is closed; only when every connection is at work is it answered 503.
inline constexpr std::size_t kMaxConnections = 256;

struct ControlServerLimits {
  std::chrono::milliseconds header_deadline = kHeaderDeadline;  // from the connection or the first byte
  std::chrono::milliseconds body_deadline = kBodyDeadline;      // from the end of the header
  std::chrono::milliseconds keep_alive_idle = kKeepAliveIdle;
  std::chrono::milliseconds write_deadline = kWriteDeadline;
  std::size_t max_connections = kMaxConnections;
};

// The limits the program runs with: the constants above, with at most a quarter of the
// process's open-files limit for connections, so terminals still get their descriptors.
ControlServerLimits default_control_server_limits();

// A routed request's answer: the route's refusal (404, 405, a selector that is not UTF-8), then for
// a POST whose body could not be read whole `body_refusal` (413 for one too large to read, 400 for
// one whose framing is broken), then the route's decoding refusals, then the token (401), then the
// route's work, with an escaping exception as 500.
boost::asio::awaitable<ControlAnswer> run_control_route(
    ControlApiState& state, const RouteMatch& match,
    const boost::beast::http::request<boost::beast::http::string_body>& request,
    std::optional<ControlAnswer> body_refusal = std::nullopt);

// Takes ownership of the listening socket and serves the control routes until the process ends,
// each connection in its own task. A socket the runtime cannot adopt is closed with a line on
// standard error; the program runs on without a control server.
void start_control_server(std::shared_ptr<ControlApiState> state, Listener listener,
                          ControlServerLimits limits = default_control_server_limits());

}  // namespace marrowlark
