#include "control_api/control_server.h"

#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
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
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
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
         ec == asio::error::operation_aborted || ec == asio::error::broken_pipe || ec == http::error::partial_message ||
         ec == beast::error::timeout;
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

// The connections served at once. Each is waiting (for its first request, for the rest of one, or
// kept alive between requests) or at work on a whole request. At the cap, a new connection takes
// the place of the connection that has waited longest, which is closed: idle or stalled clients
// cannot keep out one that sends its request, and a request at work is never cut off.
class ConnectionTable : public std::enable_shared_from_this<ConnectionTable> {
 public:
  explicit ConnectionTable(std::size_t cap) : cap_(cap) {}

  // A connection's place, held by its task; the connection counts for the cap until it goes.
  class Slot {
   public:
    Slot(std::shared_ptr<ConnectionTable> table, std::uint64_t id) : table_(std::move(table)), id_(id) {}
    Slot(Slot&&) noexcept = default;
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
      if (table_) table_->leave(id_);
    }
    // Its answer is about to be written: its wait for the next request counts from now, so
    // connections give way in the order their clients were answered.
    void answering() { table_->reserve_turn(id_); }
    // The connection waits for a request again and may give way from now on.
    void waiting() { table_->mark_waiting(id_); }
    // A whole request has arrived; false when the connection already gave way (it is being closed).
    bool working() { return table_->mark_working(id_); }

   private:
    std::shared_ptr<ConnectionTable> table_;
    std::uint64_t id_;
  };

  // A place for a new connection, waiting from the start; `close` ends it should it have to give
  // way. None when every place is at work.
  std::optional<Slot> admit(std::function<void()> close) {
    std::function<void()> give_way;
    std::uint64_t id = 0;
    {
      std::lock_guard lock(lock_);
      if (entries_.size() >= cap_) {
        // The longest wait may belong to a connection whose answer is still being written (its
        // task has not resumed yet): it gives way once the answer is out, never in the middle.
        bool from_writing =
            !writing_.empty() && (waiting_.empty() || writing_.begin()->first < waiting_.begin()->first);
        if (waiting_.empty() && !from_writing) return std::nullopt;
        auto& queue = from_writing ? writing_ : waiting_;
        auto oldest = queue.begin();
        auto entry = entries_.find(oldest->second);
        if (from_writing) {
          closing_after_write_.emplace(entry->first, std::move(entry->second.close));
        } else {
          give_way = std::move(entry->second.close);
        }
        entries_.erase(entry);
        queue.erase(oldest);
      }
      id = next_id_++;
      std::uint64_t turn = next_turn_++;
      entries_.emplace(id, Entry{std::move(close), turn});
      waiting_.emplace(turn, id);
    }
    if (give_way) give_way();
    return Slot(shared_from_this(), id);
  }

 private:
  struct Entry {
    std::function<void()> close;
    std::uint64_t turn = 0;      // its key in `waiting_`; 0 while at work
    std::uint64_t reserved = 0;  // the turn taken when its answer was handed to the write
  };

  void reserve_turn(std::uint64_t id) {
    std::lock_guard lock(lock_);
    auto entry = entries_.find(id);
    if (entry == entries_.end() || entry->second.turn != 0) return;
    entry->second.reserved = next_turn_++;
    writing_.emplace(entry->second.reserved, id);
  }
  void mark_waiting(std::uint64_t id) {
    std::function<void()> give_way;
    {
      std::lock_guard lock(lock_);
      if (auto doomed = closing_after_write_.find(id); doomed != closing_after_write_.end()) {
        give_way = std::move(doomed->second);
        closing_after_write_.erase(doomed);
      } else {
        auto entry = entries_.find(id);
        if (entry == entries_.end() || entry->second.turn != 0) return;
        if (entry->second.reserved != 0) {
          writing_.erase(entry->second.reserved);
          entry->second.turn = std::exchange(entry->second.reserved, 0);
        } else {
          entry->second.turn = next_turn_++;
        }
        waiting_.emplace(entry->second.turn, id);
      }
    }
    if (give_way) give_way();
  }
  bool mark_working(std::uint64_t id) {
    std::lock_guard lock(lock_);
    auto entry = entries_.find(id);
    if (entry == entries_.end()) return false;
    if (entry->second.turn != 0) waiting_.erase(std::exchange(entry->second.turn, 0));
    return true;
  }
  void leave(std::uint64_t id) {
    std::lock_guard lock(lock_);
    closing_after_write_.erase(id);
    auto entry = entries_.find(id);
    if (entry == entries_.end()) return;
    if (entry->second.turn != 0) waiting_.erase(entry->second.turn);
    if (entry->second.reserved != 0) writing_.erase(entry->second.reserved);
    entries_.erase(entry);
  }

  const std::size_t cap_;
  std::mutex lock_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::map<std::uint64_t, std::uint64_t> waiting_;  // turn → id: the first waited longest
  std::map<std::uint64_t, std::uint64_t> writing_;  // reserved turn → id, while the answer is written
  // Connections that gave way while their answer was written: closed once it is out.
  std::unordered_map<std::uint64_t, std::function<void()>> closing_after_write_;
  std::uint64_t next_id_ = 1;
  std::uint64_t next_turn_ = 1;
};

using ConnectionSlot = ConnectionTable::Slot;

asio::awaitable<void> serve_connection(std::shared_ptr<ControlApiState> state,
                                       std::shared_ptr<beast::tcp_stream> connection, std::uint16_t port,
                                       ControlServerLimits limits, ConnectionSlot slot) {
  using namespace asio::experimental::awaitable_operators;
  beast::tcp_stream& stream = *connection;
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
      // The refusal and the lingering after it leave the connection waiting: it may still give way.
      if (!is_end_of_connection(read_error)) {
        http::response<http::empty_body> refusal{header_error_status(read_error), 11};
        refusal.keep_alive(false);
        co_await http::async_write(stream, refusal, kNoThrow);
        co_await close_lingering(stream);
      }
      co_return;
    }
    auto& request = parser.get();
    // A request for another name, or from a web page, is answered before anything else is read.
    auto foreign = check_request_host(request, port);
    RouteMatch match;
    if (!foreign) match = match_control_route(request.method(), request.target());

    bool body_read = true;
    std::optional<ControlAnswer> body_refusal;
    if (foreign) {
      body_read = false;
    } else if (!parser.is_done()) {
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
        if (ec == http::error::body_limit) {
          body_read = false;
        } else if (ec && is_end_of_connection(ec)) {
          co_return;
        } else if (ec) {
          // A framing error (a chunk size that is no number…): what follows cannot be read as requests.
          body_read = false;
          body_refusal = plain_refusal(http_status::kBadRequest, "Failed to buffer the request body: " + ec.message());
        }
      }
    }
    if (!body_read && !body_refusal) body_refusal = body_length_refusal();
    // The request is whole: from here the connection keeps its place until it is answered.
    if (!slot.working()) co_return;

    // The route works without a deadline. A POST route acts and may wait (slow typing, a run's
    // looks, the main window's answer), so its client is watched meanwhile: when it goes, the
    // route is cancelled at its next wait and types no further byte, looks no more.
    stream.expires_never();
    ControlAnswer answer;
    bool may_wait = match.route != nullptr && match.route->method == http::verb::post;
    if (foreign) {
      answer = error_answer(*foreign);
    } else if (body_read && may_wait) {
      auto outcome = co_await (run_control_route(*state, match, request) || watch_client(stream.socket(), buffer));
      if (outcome.index() == 1) co_return;
      answer = std::get<0>(std::move(outcome));
    } else {
      answer = co_await run_control_route(*state, match, request, body_refusal);
    }
    bool close_after = !body_read || !request.keep_alive();

    http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
    if (!answer.content_type.empty()) response.set(http::field::content_type, answer.content_type);
    if (!answer.allow.empty()) response.set(http::field::allow, answer.allow);
    response.body() = std::move(answer.body);
    response.keep_alive(!close_after);
    response.prepare_payload();
    stream.expires_after(limits.write_deadline);
    slot.answering();
    auto [write_error, written] = co_await http::async_write(stream, response, kNoThrow);
    if (write_error) co_return;
    slot.waiting();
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
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec.value() == ENFILE;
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
  auto connections = std::make_shared<ConnectionTable>(limits.max_connections);
  boost::system::error_code no_address;
  const std::uint16_t port = acceptor->local_endpoint(no_address).port();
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
    auto executor = socket.get_executor();
    auto connection = std::make_shared<beast::tcp_stream>(std::move(socket));
    // Closing on the connection's own strand makes its pending read end, and with it its task.
    auto close = [executor, weak = std::weak_ptr<beast::tcp_stream>(connection)] {
      asio::post(executor, [weak] {
        boost::system::error_code ignored;
        if (auto stream = weak.lock()) stream->socket().close(ignored);
      });
    };
    auto slot = connections->admit(std::move(close));
    if (!slot) {
      refuse_busy(connection->socket());
      continue;
    }
    boost::system::error_code ignored;
    connection->socket().set_option(tcp::no_delay(true), ignored);
    asio::co_spawn(executor, serve_connection(state, std::move(connection), port, limits, std::move(*slot)),
                   asio::detached);
  }
}

}  // namespace

asio::awaitable<ControlAnswer> run_control_route(ControlApiState& state, const RouteMatch& match,
                                                 const http::request<http::string_body>& request,
                                                 std::optional<ControlAnswer> body_refusal) {
  if (match.refusal) co_return *match.refusal;
  bool takes_body = match.route->method == http::verb::post;
  if (body_refusal && takes_body) co_return *body_refusal;
  ControlRequest call{state, request, match.selector, match.query, body_refusal ? std::string() : request.body()};
  try {
    auto decoded = match.route->steps(call);
    if (auto* refused = std::get_if<ControlAnswer>(&decoded)) co_return std::move(*refused);
    if (auto refused = check_control_token(state, request)) co_return error_answer(*refused);
    co_return co_await std::get<ControlWork>(std::move(decoded));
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
