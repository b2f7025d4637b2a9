#include "control_api/control_server.h"

#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <variant>
#include <vector>

#include "control_api/control_routes.h"

namespace marrowlark {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

// After refusing a body it did not read, the server keeps reading briefly before closing, so the
// client receives the answer instead of a reset caused by its unread bytes.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kLingerBytes = 8 * 1024 * 1024;
constexpr std::size_t kLingerChunkBytes = 16 * 1024;  // one read of the discarded bytes
// Out of descriptors or memory: accepting again at once would only spin.
constexpr auto kAcceptBackoff = std::chrono::seconds(1);
// Reads while waiting for a request's first byte, and while watching a working request's client.
constexpr std::size_t kReadChunk = 4 * 1024;
// A client that sends this much ahead while its request is at work is plainly there: stop reading.
constexpr std::size_t kMaxReadAhead = 64 * 1024;
// The answer to a connection beyond the cap, written without reading the request.
constexpr std::string_view kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\ncontent-length: 0\r\nconnection: close\r\n\r\n";

std::string error_text(const boost::system::error_code& ec) {
  if (ec.category() == boost::system::system_category() || ec.category() == boost::system::generic_category()) {
    return os_error_text(ec.value());
  }
  return ec.message();
}

http::status header_error_status(const boost::system::error_code& ec) {
  if (ec == http::error::header_limit) return http::status::request_header_fields_too_large;
  return http::status::bad_request;
}

bool is_end_of_connection(const boost::system::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::operation_aborted || ec == asio::error::broken_pipe ||
         ec == http::error::partial_message || ec == beast::error::timeout;
}

bool cancelled(asio::cancellation_state state) { return state.cancelled() != asio::cancellation_type::none; }

// Ends when the client closes its side or the connection fails, so that a request at work can
// stop. Bytes the client sends meanwhile (its next request) are kept in `buffer` for the parser.
asio::awaitable<void> watch_client(tcp::socket& socket, beast::flat_buffer& buffer) {
  while (buffer.size() < kMaxReadAhead) {
    auto [ec, n] = co_await socket.async_read_some(buffer.prepare(kReadChunk), kNoThrow);
    if (ec) co_return;
    buffer.commit(n);
    if (cancelled(co_await asio::this_coro::cancellation_state)) co_return;
  }
  // Still there, and the read-ahead is full: wait until the request ends.
  asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  co_await forever.async_wait(kNoThrow);
}

asio::awaitable<void> close_lingering(beast::tcp_stream& stream) {
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.expires_after(kLingerTime);
  std::size_t drained = 0;
  // Each lingering connection drains into its own buffer: the runtime's threads serve many
  // connections at once, and a read may complete on a thread other than the one that began it.
  std::vector<char> sink(kLingerChunkBytes);
  while (drained < kLingerBytes) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(sink), kNoThrow);
    if (ec) break;
    drained += n;
  }
  stream.socket().close(ignored);
}

// Counts a connection for the cap from its accept until its task ends.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::shared_ptr<std::atomic<std::size_t>> live) : live_(std::move(live)) { ++*live_; }
  ConnectionSlot(ConnectionSlot&&) noexcept = default;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ~ConnectionSlot() {
    if (live_) --*live_;
  }

 private:
  std::shared_ptr<std::atomic<std::size_t>> live_;
};

asio::awaitable<void> serve_connection(std::shared_ptr<ControlApiState> state, beast::tcp_stream stream,
                                       ControlServerLimits limits, [[maybe_unused]] ConnectionSlot slot) {
  using namespace asio::experimental::awaitable_operators;
  beast::flat_buffer buffer;
  for (bool first = true;; first = false) {
    if (buffer.size() == 0) {
      // Until the first byte of the next request arrives the connection is idle.
      stream.expires_after(first ? limits.header_deadline : limits.keep_alive_idle);
      auto [ec, n] = co_await stream.async_read_some(buffer.prepare(kReadChunk), kNoThrow);
      if (ec) co_return;
      buffer.commit(n);
    }
    http::request_parser<http::string_body> parser;
    // The declared length is judged after routing; the limit then guards chunked bodies.
    parser.body_limit(boost::none);
    stream.expires_after(limits.header_deadline);
    auto [read_error, header_bytes] = co_await http::async_read_header(stream, buffer, parser, kNoThrow);
    if (read_error) {
      if (!is_end_of_connection(read_error)) {
        http::response<http::empty_body> refusal{header_error_status(read_error), 11};
        refusal.keep_alive(false);
        co_await http::async_write(stream, refusal, kNoThrow);
        co_await close_lingering(stream);
      }
      co_return;
    }
    auto& request = parser.get();
    auto match = match_control_route(request.method(), request.target());

    bool body_read = true;
    if (!parser.is_done()) {
      auto declared = parser.content_length();
      if (declared && *declared > kMaxRequestBodyBytes) {
        body_read = false;
      } else {
        parser.body_limit(kMaxRequestBodyBytes);
        stream.expires_after(limits.body_deadline);
        if (request.version() >= 11 && beast::iequals(request[http::field::expect], "100-continue")) {
          http::response<http::empty_body> go_on{http::status::continue_, request.version()};
          auto [ec, n] = co_await http::async_write(stream, go_on, kNoThrow);
          if (ec) co_return;
        }
        auto [ec, n] = co_await http::async_read(stream, buffer, parser, kNoThrow);
        if (ec == http::error::body_limit) body_read = false;
        else if (ec) co_return;
      }
    }

    // The route works without a deadline. A POST route acts and may wait (slow typing, a run's
    // looks, the main window's answer), so its client is watched meanwhile: when it goes, the
    // route is cancelled at its next wait and types no further byte, looks no more.
    stream.expires_never();
    ControlAnswer answer;
    bool may_wait = match.route != nullptr && match.route->method == http::verb::post;
    if (body_read && may_wait) {
      auto outcome = co_await (run_control_route(*state, match, request, body_read) || watch_client(stream.socket(), buffer));
      if (outcome.index() == 1) co_return;
      answer = std::get<0>(std::move(outcome));
    } else {
      answer = co_await run_control_route(*state, match, request, body_read);
    }
    bool close_after = !body_read || !request.keep_alive();

    http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
    if (!answer.content_type.empty()) response.set(http::field::content_type, answer.content_type);
    if (!answer.allow.empty()) response.set(http::field::allow, answer.allow);
    response.body() = std::move(answer.body);
    response.keep_alive(!close_after);
    response.prepare_payload();
    stream.expires_after(limits.write_deadline);
    auto [write_error, written] = co_await http::async_write(stream, response, kNoThrow);
    if (write_error) co_return;
    if (close_after) {
      if (!body_read) {
        co_await close_lingering(stream);
      } else {
        boost::system::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      }
      co_return;
    }
  }
}

bool is_transient_accept_error(const boost::system::error_code& ec) {
  return ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
         ec == asio::error::interrupted || ec == asio::error::try_again;
}

bool is_resource_accept_error(const boost::system::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
         ec == asio::error::no_memory || ec.value() == ENFILE;
}

// Best effort: a fresh socket's send buffer takes the short answer whole, and nothing is read.
template <class Socket>
void refuse_busy(Socket& socket) {
  boost::system::error_code ignored;
  socket.non_blocking(true, ignored);
  socket.send(asio::buffer(kBusyAnswer), 0, ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

asio::awaitable<void> accept_loop(std::shared_ptr<ControlApiState> state, std::shared_ptr<tcp::acceptor> acceptor,
                                  ControlServerLimits limits) {
  auto& runtime = state->app_handle->runtime();
  auto live = std::make_shared<std::atomic<std::size_t>>(0);
  for (;;) {
    auto [ec, socket] = co_await acceptor->async_accept(asio::make_strand(runtime), kNoThrow);
    if (ec) {
      if (is_transient_accept_error(ec)) continue;
      if (is_resource_accept_error(ec)) {
        asio::steady_timer wait(runtime, kAcceptBackoff);
        co_await wait.async_wait(kNoThrow);
        continue;
      }
      std::cerr << "[control-api:error] server stopped | " << error_text(ec) << std::endl;
      co_return;
    }
    if (*live >= limits.max_connections) {
      refuse_busy(socket);
      continue;
    }
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto executor = socket.get_executor();
    asio::co_spawn(executor,
                   serve_connection(state, beast::tcp_stream(std::move(socket)), limits, ConnectionSlot(live)),
                   asio::detached);
  }
}

}  // namespace

asio::awaitable<ControlAnswer> run_control_route(ControlApiState& state, const RouteMatch& match,
                                                 const http::request<http::string_body>& request, bool body_read) {
  if (match.refusal) co_return *match.refusal;
  bool takes_body = match.route->method == http::verb::post;
  if (!body_read && takes_body) co_return body_length_refusal();
  ControlRequest call{state, request, match.selector, match.query, body_read ? request.body() : std::string()};
  try {
    co_return co_await match.route->handler(call);
  } catch (const std::exception& e) {
    co_return plain_refusal(http_status::kInternalServerError, e.what());
  }
}

ControlServerLimits default_control_server_limits() {
  ControlServerLimits limits;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    limits.max_connections = std::clamp<std::size_t>(files.rlim_cur / 4, 1, kMaxConnections);
  }
  return limits;
}

void start_control_server(std::shared_ptr<ControlApiState> state, Listener listener, ControlServerLimits limits) {
  auto& runtime = state->app_handle->runtime();
  auto acceptor = std::make_shared<tcp::acceptor>(runtime);
  boost::system::error_code ec;
  acceptor->assign(tcp::v4(), listener.fd, ec);
  if (ec) {
    std::cerr << "[control-api:error] failed to adopt listener | " << error_text(ec) << std::endl;
    ::close(listener.fd);
    return;
  }
  asio::co_spawn(runtime, accept_loop(std::move(state), std::move(acceptor), limits), asio::detached);
}

}  // namespace marrowlark
