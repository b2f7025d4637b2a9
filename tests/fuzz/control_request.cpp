// The control API below the HTTP parser: a request (method, target, headers, body) is routed and
// answered by the real handlers against a session of three tabs, with a main window that answers
// bridge requests with the input's own reply, and a client that may leave at any moment.
//
// Input: "METHOD TARGET\n", header lines "name: value\n", an empty line, the body, and after a
// NUL byte the main window's reply (JSON; anything else is answered as the window's error).
//
// Every answer has a known status; JSON answers parse and plain ones are UTF-8; 405 alone carries
// `allow`; a request without the token gets no 2xx, types nothing and asks the window nothing;
// a tab a 200 answer names is one the selector chose by one of its rules; bytes typed are what
// the answer says were sent.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <set>

#include "control_api/control_server.h"
#include "control_api/control_session.h"
#include "control_api/window_bridge.h"
#include "fake_app.h"
#include "fuzz_check.h"
#include "terminal/pty_channel.h"

namespace {

using namespace marrowlark;
namespace asio = boost::asio;
namespace http = boost::beast::http;

constexpr const char* kToken = "fuzz-token";
// The body limit of the server: a body beyond it is never read, and so never fuzzed here.
constexpr std::size_t kMaxFuzzedBody = 64 * 1024;

const std::set<unsigned> kKnownStatuses = {200, 400, 401, 404, 405, 413, 415, 422, 500, 501};

// Takes every byte typed at once.
class TypedTerminal : public platform::PseudoTerminal {
 public:
  explicit TypedTerminal(std::string& typed) : typed_(typed) {}
  Result<int> spawn(const platform::SpawnCommand&, const std::vector<std::string>&) override { return 0; }
  platform::ReadResult read(char*, std::size_t) override { return {platform::ReadOutcome::End, 0}; }
  Result<std::size_t> write_some(const char* data, std::size_t size) override {
    typed_.append(data, size);
    return size;
  }
  bool wait_writable() override { return true; }
  Status resize(std::uint16_t, std::uint16_t) override { return {}; }
  void interrupt() override {}

 private:
  std::string& typed_;
};

struct Tab {
  std::uint32_t pty_id;
  const char* tab_id;
  const char* title;
  const char* output;
};
// Titles that fold alike, a title that reads as a PTY id, and output with line ends of each kind.
constexpr Tab kTabs[] = {
    {1, "tab-1", "build", "$ make\r\nok\r\n$ "},
    {2, "tab-2", "Build", "line one\nline two\n\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\n"},
    {3, "3", "7", "prompt> "},
};

struct Request {
  http::request<http::string_body> message;
  std::string reply;
  bool has_token = false;
};

std::string_view take_line(std::string_view& text) {
  auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

std::optional<Request> read_request(std::string_view input) {
  Request request;
  auto head = take_line(input);
  auto space = head.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  auto method = http::string_to_verb(head.substr(0, space));
  if (method == http::verb::unknown) return std::nullopt;
  request.message.method(method);
  request.message.target(head.substr(space + 1));
  for (;;) {
    if (input.empty()) return std::nullopt;
    auto line = take_line(input);
    if (line.empty()) break;
    auto colon = line.find(": ");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    request.message.insert(line.substr(0, colon), line.substr(colon + 2));
  }
  auto nul = input.find('\0');
  request.message.body() = std::string(input.substr(0, nul));
  if (nul != std::string_view::npos) request.reply = std::string(input.substr(nul + 1));
  if (request.message.body().size() > kMaxFuzzedBody) return std::nullopt;
  auto token = request.message.find(http::field::authorization);
  request.has_token = token != request.message.end() && token->value() == std::string("Bearer ") + kToken;
  return request;
}

// One of the selector's rules picks this tab.
bool selector_picks(std::string_view selector, const nlohmann::json& tab) {
  if (equals_ascii_folded(selector, "active")) return tab.at("isActive").get<bool>();
  std::string_view digits = selector.starts_with('+') ? selector.substr(1) : selector;
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos && digits.size() < 11 &&
      std::stoull(std::string(digits)) == tab.at("ptyId").get<std::uint64_t>()) {
    return true;
  }
  return tab.at("tabId") == selector || equals_ascii_folded(tab.at("title").get<std::string>(), selector);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto request = read_request(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!request) return -1;

  testing::FakeApp app{testing::MainThread::RunAtOnce};
  auto state = std::make_shared<ControlApiState>();
  state->app_handle = &app;
  state->auth_token = kToken;
  state->pty_manager = std::make_shared<PtyManager>();
  std::map<std::uint32_t, std::string> typed;
  ControlSyncPayload sync;
  for (const auto& tab : kTabs) {
    auto session = std::make_shared<PtySession>();
    session->channel = std::make_shared<PtyChannel>(std::make_unique<TypedTerminal>(typed[tab.pty_id]));
    state->pty_manager->pty_sessions[tab.pty_id] = session;
    register_session_tab(*state, tab.pty_id, "/bin/sh");
    append_session_output(*state, tab.pty_id, tab.output);
    sync.tabs.push_back({tab.tab_id, tab.pty_id, tab.title, "/bin/sh"});
  }
  sync.activeTabId = "tab-2";
  apply_control_sync(*state, sync);

  int bridge_requests = 0;
  app.on_emit = [&](const testing::EmittedEvent& event) {
    auto payload = fuzz::parse_answer(event.payload_json);
    if (event.event != kControlBridgeRequestEvent) return;
    ++bridge_requests;
    auto reply = nlohmann::json::parse(request->reply, nullptr, false);
    ControlBridgeReply answer =
        reply.is_discarded() ? ControlBridgeReply(make_error(lossy_utf8(request->reply))) : ControlBridgeReply(reply);
    auto resolved = resolve_main_window_request(*state, payload.at("requestId").get<std::string>(), answer);
    FUZZ_CHECK(resolved.ok(), resolved.error());
  };

  auto match = match_control_route(request->message.method(), request->message.target());
  // The client leaves after a moment (up to a few milliseconds) unless the answer came first.
  auto patience = std::chrono::microseconds(data[0] % 4 * 1000);
  using namespace asio::experimental::awaitable_operators;
  asio::io_context& io = app.runtime();
  std::optional<ControlAnswer> answer;
  bool client_left = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer leave(co_await asio::this_coro::executor, patience);
        auto outcome =
            co_await (run_control_route(*state, match, request->message) || leave.async_wait(asio::use_awaitable));
        if (outcome.index() == 0) answer = std::get<0>(std::move(outcome));
        else client_left = true;
      },
      [](std::exception_ptr failure) {
        if (failure) std::rethrow_exception(failure);
      });
  io.run();
  FUZZ_CHECK(answer.has_value() != client_left);
  FUZZ_CHECK(pending_window_request_count(*state) == 0);

  std::size_t typed_bytes = 0;
  for (const auto& [id, bytes] : typed) typed_bytes += bytes.size();
  if (!request->has_token) {
    FUZZ_CHECK(typed_bytes == 0, "a request without the token typed into a tab");
    FUZZ_CHECK(bridge_requests == 0, "a request without the token reached the main window");
    if (answer) FUZZ_CHECK(answer->status >= 400, std::to_string(answer->status));
  }
  if (!answer) return 0;

  FUZZ_CHECK(kKnownStatuses.contains(answer->status), std::to_string(answer->status));
  FUZZ_CHECK(answer->allow.empty() == (answer->status != 405));
  FUZZ_CHECK_UTF8(answer->body);
  if (answer->content_type == kJsonContentType) {
    auto body = fuzz::parse_answer(answer->body);
    if (answer->status != 200) FUZZ_CHECK(body.at("error").is_string(), answer->body);
  }
  FUZZ_CHECK(answer->status != 200 || answer->content_type == kJsonContentType, answer->body);
  FUZZ_CHECK(!answer->content_type.empty() || answer->body.empty(), answer->body);

  if (answer->status != 200) {
    if (request->message.method() == http::verb::post && !client_left) {
      // The typing routes write nothing before every check has passed.
      if (match.route != nullptr && (match.route->path.ends_with("/send") || match.route->path.ends_with("/key"))) {
        FUZZ_CHECK(typed_bytes == 0, "a refused request typed into a tab");
      }
    }
    return 0;
  }
  auto body = nlohmann::json::parse(answer->body);
  const bool selects = !match.selector.empty() && !match.route->path.ends_with("/rename");
  if (selects && body.contains("tab")) {
    FUZZ_CHECK(selector_picks(match.selector, body.at("tab")), match.selector + " → " + body.at("tab").dump());
  }
  if (match.route->path.ends_with("/send")) {
    FUZZ_CHECK(body.at("bytesSent").get<std::size_t>() == typed_bytes, answer->body);
  } else if (match.route->path.ends_with("/key")) {
    FUZZ_CHECK(typed_bytes == 1, answer->body);
  }
  return 0;
}
