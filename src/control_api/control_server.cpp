#include "control_api/control_server.h"

#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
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

#include <chrono>
#include <iostream>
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
         ec == http::error::partial_message;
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

asio::awaitable<ControlAnswer> run_route(ControlApiState& state, const RouteMatch& match,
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

asio::awaitable<void> serve_connection(std::shared_ptr<ControlApiState> state, beast::tcp_stream stream) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    // The declared length is judged after routing; the limit then guards chunked bodies.
    parser.body_limit(boost::none);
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

    ControlAnswer answer = co_await run_route(*state, match, request, body_read);
    bool close_after = !body_read || !request.keep_alive();

    http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
    if (!answer.content_type.empty()) response.set(http::field::content_type, answer.content_type);
    if (!answer.allow.empty()) response.set(http::field::allow, answer.allow);
    response.body() = std::move(answer.body);
    response.keep_alive(!close_after);
    response.prepare_payload();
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

asio::awaitable<void> accept_loop(std::shared_ptr<ControlApiState> state, std::shared_ptr<tcp::acceptor> acceptor) {
  auto& runtime = state->app_handle->runtime();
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
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto executor = socket.get_executor();
    asio::co_spawn(executor, serve_connection(state, beast::tcp_stream(std::move(socket))), asio::detached);
  }
}

}  // namespace

void start_control_server(std::shared_ptr<ControlApiState> state, Listener listener) {
  auto& runtime = state->app_handle->runtime();
  auto acceptor = std::make_shared<tcp::acceptor>(runtime);
  boost::system::error_code ec;
  acceptor->assign(tcp::v4(), listener.fd, ec);
  if (ec) {
    std::cerr << "[control-api:error] failed to adopt listener | " << error_text(ec) << std::endl;
    ::close(listener.fd);
    return;
  }
  asio::co_spawn(runtime, accept_loop(std::move(state), std::move(acceptor)), asio::detached);
}

}  // namespace marrowlark
