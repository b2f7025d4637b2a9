#pragma once
// One outgoing HTTP request through libcurl, read from a coroutine on the runtime.
//
// The transfer runs on a thread of its own (a curl multi handle waiting in curl_multi_poll), so
// no runtime worker is held while the network is slow; the coroutine only wakes when the thread
// hands it response headers, a body chunk or the end. Aborting wakes the thread at once, which
// drops the handle and so closes the connection.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace marrowlark {

struct HttpRequestSpec {
  std::string method;  // "GET" or "POST"
  std::string url;
  std::vector<std::string> headers;      // "Name: value", sent in this order
  std::string body;                      // POST only
  std::chrono::milliseconds timeout;     // whole request: connecting, sending and the whole body
  std::string protocols = "http,https";  // schemes the request may use
  std::string extra_ca_file;             // a PEM file of roots trusted besides the system's (empty: none)
  std::string proxy;                     // a proxy the request goes through (empty: none)
};

struct HttpEvent {
  enum class Kind {
    Headers,   // the final response head arrived; `status` is set
    Chunk,     // body bytes in `bytes`
    Finished,  // the transfer ended; `error` is empty on success
    Signal,    // the one-shot signal fired (only when the caller watches it)
  };
  Kind kind = Kind::Finished;
  long status = 0;
  std::string redirect_url;  // Headers of a redirect: its Location header as sent (may be relative)
  std::string bytes;
  std::string error;
};

struct HttpTransferShared;

class HttpTransfer {
 public:
  explicit HttpTransfer(const boost::asio::any_io_executor& executor);
  ~HttpTransfer();  // aborts a running transfer
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Starts the transfer; fails with the client library's error text.
  Status start(HttpRequestSpec spec);
  // The next event in arrival order; with `watch_signal`, a fired signal comes first.
  boost::asio::awaitable<HttpEvent> next(bool watch_signal);
  // Stops the transfer and closes its connection; no event follows.
  void abort();
  // A thread-safe sender of the one-shot signal; stays safe to call after the transfer ends.
  std::function<void()> signal_sender() const;

 private:
  using WakeChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  std::shared_ptr<HttpTransferShared> shared_;
  WakeChannel wake_;
};

// The standard reason phrase of an HTTP status, or "<unknown status code>".
std::string_view http_reason_phrase(long status);
// "404 Not Found": the code and its standard phrase, never the server's own.
std::string http_status_text(long status);

}  // namespace marrowlark
