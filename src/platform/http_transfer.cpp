#include "platform/http_transfer.h"

#include <curl/curl.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace marrowlark {

namespace {

// How long the transfer thread sleeps in curl_multi_poll when curl names no earlier time-out;
// aborts and incoming data wake it before then.
constexpr int kPollIdleMs = 1000;
// Body bytes handed over but not yet taken: beyond this the transfer pauses until the reader has
// taken half, so a service faster than its reader cannot fill the host's memory.
constexpr std::size_t kMaxQueuedBodyBytes = 1024 * 1024;
constexpr std::size_t kResumeBelowBytes = kMaxQueuedBodyBytes / 2;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One transfer's curl handles, freed together by whoever holds them last. The easy handle leaves
// the multi handle first, which closes its connection.
struct CurlHandles {
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  curl_slist* headers = nullptr;
  bool added = false;  // easy is in multi

  CurlHandles() = default;
  CurlHandles(const CurlHandles&) = delete;
  CurlHandles& operator=(const CurlHandles&) = delete;
  ~CurlHandles() {
    if (added) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
  }
};

}  // namespace

// What the transfer thread and the coroutine side share. The coroutine side owns the wake
// channel; `wake` points at it only while that side lives, so the thread never touches it after.
struct HttpTransferShared {
  std::mutex lock;
  std::deque<HttpEvent> events;
  bool signalled = false;
  bool detached = false;
  std::size_t queued_bytes = 0;  // body bytes in `events`
  bool paused = false;           // the thread paused the transfer for the reader
  bool resume = false;           // the reader asks the thread to go on
  CURLM* multi = nullptr;        // set while curl_multi_wakeup may be called
  std::atomic<bool> aborted{false};
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>* wake = nullptr;

  // Thread side: headers seen, and the error text buffer curl fills.
  bool head_seen = false;
  char error_buffer[CURL_ERROR_SIZE] = {};

  void push(HttpEvent event) {
    std::lock_guard guard(lock);
    if (detached) return;
    queued_bytes += event.bytes.size();
    events.push_back(std::move(event));
    if (wake != nullptr) wake->try_send(boost::system::error_code{});
  }

  // Thread side: whether the reader is so far behind that the transfer must pause.
  bool pause_for_reader() {
    std::lock_guard guard(lock);
    paused = !detached && queued_bytes >= kMaxQueuedBodyBytes;
    return paused;
  }
  bool take_resume() {
    std::lock_guard guard(lock);
    return std::exchange(resume, false);
  }

  void fire_signal() {
    std::lock_guard guard(lock);
    if (detached) return;
    signalled = true;
    if (wake != nullptr) wake->try_send(boost::system::error_code{});
  }
};

namespace {

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* shared = static_cast<HttpTransferShared*>(user);
  std::size_t length = size * count;
  if (shared->aborted) return 0;  // stops the transfer at once
  // Paused data is handed over again once the transfer goes on.
  if (length > 0 && shared->pause_for_reader()) return CURL_WRITEFUNC_PAUSE;
  if (length > 0) {
    HttpEvent event;
    event.kind = HttpEvent::Kind::Chunk;
    event.bytes.assign(data, length);
    shared->push(std::move(event));
  }
  return length;
}

struct HeaderContext {
  HttpTransferShared* shared;
  CURL* easy;
  std::string location;  // the current response's Location header
};

bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* context = static_cast<HeaderContext*>(user);
  std::size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) context->location.clear();  // a new response head begins
  if (starts_with_folded(line, "location:")) {
    std::string_view value = line.substr(9);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
      value.remove_suffix(1);
    context->location.assign(value);
  }
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(context->easy, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer (100 Continue) is followed by the real head.
    if (status >= 200 && !context->shared->head_seen) {
      context->shared->head_seen = true;
      HttpEvent event;
      event.kind = HttpEvent::Kind::Headers;
      event.status = status;
      if (status >= 300 && status <= 399) event.redirect_url = context->location;
      context->shared->push(std::move(event));
    }
  }
  return length;
}

std::string curl_error_text(const HttpTransferShared& shared, CURLcode code) {
  if (shared.error_buffer[0] != '\0') return shared.error_buffer;
  return curl_easy_strerror(code);
}

void run_transfer(std::shared_ptr<HttpTransferShared> shared, HttpRequestSpec spec,
                  std::unique_ptr<CurlHandles> handles) {
  CURL* easy = handles->easy;
  CURLM* multi = handles->multi;
  HeaderContext header_context{shared.get(), easy, {}};
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &header_context);
  // The body lives in this thread's copy of the request for the whole transfer.
  if (spec.method == "POST") curl_easy_setopt(easy, CURLOPT_POSTFIELDS, spec.body.c_str());

  std::string error;
  bool done = false;
  handles->added = curl_multi_add_handle(multi, easy) == CURLM_OK;
  while (!shared->aborted) {
    int running = 0;
    CURLMcode code = curl_multi_perform(multi, &running);
    if (code != CURLM_OK) {
      error = curl_multi_strerror(code);
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      done = true;
      if (message->data.result != CURLE_OK) error = curl_error_text(*shared, message->data.result);
    }
    if (done || running == 0) break;
    code = curl_multi_poll(multi, nullptr, 0, kPollIdleMs, nullptr);
    if (code != CURLM_OK) {
      error = curl_multi_strerror(code);
      break;
    }
    if (shared->take_resume()) curl_easy_pause(easy, CURLPAUSE_CONT);
  }
  {
    std::lock_guard guard(shared->lock);
    shared->multi = nullptr;
  }
  handles.reset();
  if (!shared->aborted) {
    HttpEvent event;
    event.kind = HttpEvent::Kind::Finished;
    event.error = std::move(error);
    shared->push(std::move(event));
  }
}

}  // namespace

HttpTransfer::HttpTransfer(const boost::asio::any_io_executor& executor)
    : shared_(std::make_shared<HttpTransferShared>()), wake_(executor, 1) {
  shared_->wake = &wake_;
}

HttpTransfer::~HttpTransfer() {
  abort();
  std::lock_guard guard(shared_->lock);
  shared_->detached = true;
  shared_->wake = nullptr;
}

void HttpTransfer::abort() {
  std::lock_guard guard(shared_->lock);
  shared_->aborted = true;
  if (shared_->multi != nullptr) curl_multi_wakeup(shared_->multi);
}

std::function<void()> HttpTransfer::signal_sender() const {
  return [shared = shared_] { shared->fire_signal(); };
}

Status HttpTransfer::start(HttpRequestSpec spec) {
  init_curl_once();
  auto handles = std::make_unique<CurlHandles>();
  CURL* easy = handles->easy;
  CURLM* multi = handles->multi;
  if (easy == nullptr || multi == nullptr) return make_error(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
  curl_slist*& headers = handles->headers;
  for (const auto& header : spec.headers) headers = curl_slist_append(headers, header.c_str());
  // No "Expect: 100-continue" pause before large bodies (requests with images).
  headers = curl_slist_append(headers, "Expect:");

  // Spaces around an address are ignored, as a standard URL parser does; curl would refuse them.
  std::string_view url = spec.url;
  while (url.starts_with(' ')) url.remove_prefix(1);
  while (url.ends_with(' ')) url.remove_suffix(1);
  const std::string trimmed_url(url);

  HttpTransferShared* shared = shared_.get();
  curl_easy_setopt(easy, CURLOPT_URL, trimmed_url.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, shared->error_buffer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, spec.protocols.c_str());
  // The system's roots stay trusted (its folder of certificates); the extra file adds to them.
  if (!spec.extra_ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, spec.extra_ca_file.c_str());
  if (!spec.proxy.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, spec.proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(spec.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, shared);
  if (spec.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  {
    std::lock_guard guard(shared->lock);
    shared->multi = multi;
  }
  try {
    std::thread(run_transfer, shared_, std::move(spec), std::move(handles)).detach();
  } catch (const std::system_error& e) {
    std::lock_guard guard(shared->lock);
    shared->multi = nullptr;
    return make_error(e.what());
  }
  return {};
}

boost::asio::awaitable<HttpEvent> HttpTransfer::next(bool watch_signal) {
  for (;;) {
    {
      std::lock_guard guard(shared_->lock);
      if (watch_signal && shared_->signalled) {
        shared_->signalled = false;
        co_return HttpEvent{HttpEvent::Kind::Signal, 0, {}, {}, {}};
      }
      if (!shared_->events.empty()) {
        HttpEvent event = std::move(shared_->events.front());
        shared_->events.pop_front();
        shared_->queued_bytes -= event.bytes.size();
        if (shared_->paused && shared_->queued_bytes < kResumeBelowBytes) {
          shared_->paused = false;
          shared_->resume = true;
          if (shared_->multi != nullptr) curl_multi_wakeup(shared_->multi);
        }
        co_return event;
      }
    }
    // A wake-up sent after the check above stays in the channel, so none is lost.
    boost::system::error_code ignored;
    co_await wake_.async_receive(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
  }
}

std::string_view http_reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

std::string http_status_text(long status) {
  return std::to_string(status) + " " + std::string(http_reason_phrase(status));
}

}  // namespace marrowlark
