/*
 * Starts the control API for real on loopback for each test and gives the test two ways to talk to
 * it: `Client`, a libcurl easy handle that keeps connections alive, and `RawConnection`, a bare
 * socket for traffic curl will not produce. `Client::call` sets up one request, runs it and
 * returns a `Reply` with the status, body, content type, the `Allow` value and how many new
 * connections curl opened. `RawConnection` sends bytes and polls and reads into a buffer until
 * some text has arrived often enough, the peer closes, or a deadline passes. `ControlServer` owns
 * a temp home, a fake app and a host state, runs `setup_control_api` in `SetUp`, and offers
 * helpers to build URLs and the bearer header, register tabs under the session lock and drain
 * telemetry events.
 */
#pragma once
// The control server started for real on loopback, with a real HTTP client to drive it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "control_api/control_session.h"
#include "control_api/control_state.h"
#include "dispatch/host_state.h"
#include "app/setup.h"
#include "test_support.h"

namespace marrowlark {

// The fake shell's runtime runs on two worker threads, as the real one does; work for the main
// thread runs at once.
constexpr int kRuntimeThreads = 2;
// Filled by `Client::call`: `allow` holds the last `Allow` header seen, and `new_connections`
// counts the connections curl had to open for this call, so 0 means an existing one was reused.
struct Reply {
  long status = 0;
  std::string body;
  std::string content_type;
  std::string allow;
  long new_connections = 0;
};

// One libcurl handle: its connections are kept alive between calls.
class Client {
 public:
  Client() {
    // A function-local static, so `curl_global_init` runs once per process, before the first easy
    // handle is made; its result is not checked.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    curl_ = curl_easy_init();
  }
  ~Client() { curl_easy_cleanup(curl_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Reply call(const std::string& method, const std::string& url, const std::vector<std::string>& headers = {},
             const std::optional<std::string>& body = std::nullopt) {
    // Reset clears the previous call's options, such as a custom method or post fields, but keeps
    // the handle's connection cache, so keep-alive can still be observed across calls.
    curl_easy_reset(curl_);
    Reply reply;
    curl_slist* list = nullptr;
    for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    if (body) {
      // The size is set explicitly so the whole body is sent even if it holds NUL bytes, instead
      // of curl measuring it with strlen; the bytes are read from the caller's string during
      // perform.
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    // libcurl sends POST when post fields are set and GET otherwise, so a custom method is set
    // only when it differs: "DELETE" with no body gets one, "POST" with a body does not.
    if (method != (body ? "POST" : "GET")) curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    // With no headers the list is null, which leaves curl's default headers in place.
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Client::on_body);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Client::on_header);
    // Only the `Allow` header is kept; `on_header` writes it into `reply.allow`.
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply.allow);
    auto code = curl_easy_perform(curl_);
    // EXPECT rather than ASSERT, so a failed transfer still returns a Reply, with status 0, and
    // the test goes on to report its other checks.
    EXPECT_EQ(code, CURLE_OK) << curl_easy_strerror(code) << " " << method << " " << url;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    char* type = nullptr;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_TYPE, &type);
    if (type != nullptr) reply.content_type = type;
    curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &reply.new_connections);
    // Freed only after perform, because curl uses the list while the request is running.
    curl_slist_free_all(list);
    return reply;
  }

 private:
  // Returning anything other than `size * count` would make curl abort the transfer.
  static size_t on_body(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  }
  static size_t on_header(char* data, size_t size, size_t count, void* out) {
    std::string_view line(data, size * count);
    // Only the spellings "allow:" and "Allow:" match. The length check skips a line that is just
    // the name. The status line and the blank line that ends the headers never match.
    if (line.size() > 6 && (line.substr(0, 6) == "allow:" || line.substr(0, 6) == "Allow:")) {
      auto value = line.substr(6);
      while (!value.empty() && (value.front() == ' ')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
      *static_cast<std::string*>(out) = std::string(value);
    }
    return size * count;
  }
  CURL* curl_ = nullptr;
};

// A plain TCP connection to the server, for what an HTTP client would not do: stall, hang up
// mid-request, hold connections open.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "port " << port;
  }
  ~RawConnection() { close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool send(std::string_view bytes) {
    // MSG_NOSIGNAL makes a write to a socket the server has closed fail with an error instead of
    // raising SIGPIPE in the test process. A partial send also counts as failure.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads until the server closes the connection (true) or `patience` passes (false).
  bool read_until_closed(std::chrono::milliseconds patience) { return read(patience, {}); }
  // Reads until `text` has arrived `times` times in all (true), the connection closes or `patience` passes.
  bool read_until(std::string_view text, std::chrono::milliseconds patience, std::size_t times = 1) {
    return read(patience, text, times);
  }
  const std::string& received() const { return received_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::size_t occurrences(std::string_view text) const {
    std::size_t count = 0;
    // Occurrences do not overlap: the search resumes after each match, so "aa" is counted twice in
    // "aaaa".
    for (auto at = received_.find(text); at != std::string::npos; at = received_.find(text, at + text.size())) ++count;
    return count;
  }
  bool read(std::chrono::milliseconds patience, std::string_view text, std::size_t times = 1) {
    auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
      // Checked before each wait, against everything received since the connection opened, so text
      // left over from earlier reads still counts toward `times`.
      if (!text.empty() && occurrences(text) >= times) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{fd_, POLLIN, 0};
      // A poll timeout or interruption just loops; the time left is worked out again from the
      // fixed deadline.
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      // Zero is an orderly close and a negative value an error such as a reset. Either one is
      // success only when no text was sought, that is, for `read_until_closed`.
      if (n <= 0) return text.empty();
      received_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  int fd_ = -1;
  std::string received_;
};

// Each test gets its own temp home, fake app, host state and a server that has already started.
struct ControlServer : ::testing::Test {
  testing::TempHome home;
  testing::FakeApp app{testing::MainThread::RunAtOnce, kRuntimeThreads};
  // Members are built in declaration order, so `app` exists before `host` takes its address, and
  // `home` exists before either.
  HostState host = make_host_state(&app);
  Client client;

  // ASSERT inside SetUp ends the test before its body runs if the server fails to start.
  void SetUp() override { ASSERT_TRUE(setup_control_api(host).ok()); }
  void TearDown() override { testing::wait_for_shell_discovery(host); }
  ControlApiState& state() { return *host.control; }
  std::string url(const std::string& path) { return state().base_url + path; }
  std::uint16_t port() {
    return static_cast<std::uint16_t>(std::stoi(state().base_url.substr(state().base_url.rfind(':') + 1)));
  }
  std::string auth() { return "Authorization: Bearer " + state().auth_token; }
  // The `host` line of a request written by hand, as HTTP clients write it.
  std::string host_header() { return "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n"; }
  Reply get(const std::string& path) { return client.call("GET", url(path), {auth()}); }

  void add_tab(std::uint32_t pty, std::string tab_id, std::string title, bool active = false) {
    // Registering creates the tab record, which `at` requires. The fields are then overwritten
    // under the session lock because server threads read the tab map at the same time.
    register_session_tab(state(), pty, "sh");
    std::lock_guard lock(state().control_session.lock);
    auto& tab = state().control_session.tabs.at(pty);
    tab.tabId = std::move(tab_id);
    tab.title = std::move(title);
    tab.isActive = active;
  }
  // `take_events` drains the queue, so each call returns only events since the previous drain, in
  // the order they were sent. Each one must be telemetry for the main window.
  std::vector<std::string> telemetry_names() {
    std::vector<std::string> names;
    for (const auto& event : app.take_events()) {
      EXPECT_EQ(event.event, "marrowlark:control-telemetry");
      EXPECT_EQ(event.target, EventTarget::MainWindowLossy);
      names.push_back(nlohmann::json::parse(event.payload_json).at("name").get<std::string>());
    }
    return names;
  }
};

}  // namespace marrowlark
