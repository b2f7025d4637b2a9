// Assistant requests against a fake OpenAI-compatible server on 127.0.0.1 run by each test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "assistant/assistant_request.h"
#include "assistant/chat.h"
#include "assistant/models.h"
#include "assistant/request_registry.h"
#include "assistant/stream.h"
#include "dispatch/dispatcher.h"
#include "test_support.h"

namespace marrowlark {
namespace {

using namespace std::chrono_literals;

// Every answer and all captured stderr are searched for this key's text, so any error or
// diagnostic that echoed the Authorization header would fail the tests.
constexpr const char* kKey = "sk-test-SECRET";

// ---------------------------------------------------------------------------------------------
// The fake server: one thread per connection; each reads one request and runs the test's script.

struct Peer {
  // Socket of the accepted connection, or -1 when a Peer only wraps a recorded request so that
  // head() and body() can split it.
  int fd = -1;
  std::string request;  // head and body as received

  // A send may write fewer bytes than asked, so the loop resends the remainder. MSG_NOSIGNAL keeps
  // a client that has gone away from raising SIGPIPE in the test process, and a failed or
  // zero-byte write simply ends the attempt.
  void send(std::string_view bytes) const {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // One write per byte, so the client meets every awkward split the network can make.
  void send_bytewise(std::string_view bytes) const {
    for (char ch : bytes) send(std::string_view(&ch, 1));
  }
  // Blocks until the client closes the connection; true when it did.
  bool wait_closed() const {
    char buffer[256];
    for (;;) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // A return of zero is the client's orderly close.
      if (n == 0) return true;
      // A reset also counts as a close; any other receive error reports false.
      if (n < 0) return errno == ECONNRESET;
    }
  }
  // Keeps the CRLF that ends the last header line, so header_lines finds every line terminated the
  // same way.
  std::string head() const { return request.substr(0, request.find("\r\n\r\n") + 2); }
  // The body starts after the blank line; for a recorded request it holds exactly the bytes
  // read_request collected past the head.
  std::string body() const { return request.substr(request.find("\r\n\r\n") + 4); }
  // Reads until the head and then Content-Length more bytes have arrived. If the client closes or
  // an error occurs first, the partial request read so far is kept.
  void read_request() {
    char buffer[4096];
    // npos means the head has not ended yet, so the total length is still unknown and reading
    // continues.
    std::size_t need = std::string::npos;
    while (need == std::string::npos || request.size() < need) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
      auto end = request.find("\r\n\r\n");
      if (need == std::string::npos && end != std::string::npos) {
        std::size_t length = 0;
        std::string lower = request.substr(0, end);
        // Header names compare without regard to case, so the search runs on a lowercased copy of
        // the head.
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The leading CRLF ties the match to the start of a header line. The copy stops before the
        // blank line, so body text cannot match.
        if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
          // Seventeen is the length of the searched text: CRLF plus the header name and colon.
          // stoul skips the spaces before the digits.
          length = std::stoul(lower.substr(at + 17));
        }
        // For example, a blank line at offset 100 and Content-Length 40 give need 144. A request
        // with no such header, such as the models GET, is complete at its blank line.
        need = end + 4 + length;
      }
    }
  }
};

// Listens on a free loopback port and gives each accepted connection its own thread. That thread
// reads one request, records it, runs the test's script and then closes the socket, which ends any
// body sent without a length.
class FakeServer {
 public:
  using Script = std::function<void(Peer&)>;

  explicit FakeServer(Script script) : script_(std::move(script)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays zero from the value-initialisation, so bind takes any free port and
    // getsockname reads back which one it got.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listen_fd_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The accept thread starts last, once listen_fd_ and port_ hold their final values.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  // The order matters. Shutting the listening socket makes accept fail so accept_loop returns, and
  // only after the acceptor is joined can no new connection threads appear.
  ~FakeServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    {
      std::lock_guard lock(lock_);
      for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);  // frees scripts still waiting on a client
    }
    // No lock is taken here because the only thread that appended to peers_ has been joined.
    for (auto& peer : peers_) peer.join();
    ::close(listen_fd_);
  }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // Counts accepted connections rather than requests; tests expect zero to show that a refused
  // request never reached the network.
  int connections() {
    std::lock_guard lock(lock_);
    return static_cast<int>(fds_.size());
  }
  // Returns a copy taken under the lock because connection threads may still be appending.
  std::vector<std::string> requests() {
    std::lock_guard lock(lock_);
    return requests_;
  }
  // Blocks until `count` requests have been read in full.
  void wait_for_requests(std::size_t count) {
    std::unique_lock lock(lock_);
    // The predicate lets the wait return at once when enough requests were already recorded, and
    // it ignores spurious wakeups.
    changed_.wait(lock, [&] { return requests_.size() >= count; });
  }

 private:
  void accept_loop() {
    for (;;) {
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      // accept fails once the destructor shuts the listening socket down, which is how this loop
      // ends.
      if (fd < 0) return;
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // fds_ and peers_ change under the lock because the destructor and connections() read fds_
      // from other threads.
      std::lock_guard lock(lock_);
      fds_.push_back(fd);
      peers_.emplace_back([this, fd] {
        Peer peer{fd, {}};
        peer.read_request();
        {
          std::lock_guard inner(lock_);
          // The request is recorded before the script runs, so wait_for_requests can return while
          // a script is still sending or blocked in wait_closed.
          requests_.push_back(peer.request);
        }
        changed_.notify_all();
        // The script runs on the connection's own thread, so a script blocked on its client does
        // not hold up other connections.
        script_(peer);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
      });
    }
  }

  Script script_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<int> fds_;
  std::vector<std::thread> peers_;
  std::vector<std::string> requests_;
};

// Builds a complete reply with an exact Content-Length and Connection: close, so the client can
// read the whole body without waiting for the server to close.
std::string response(std::string_view status_line, std::string_view body, std::string_view type = "application/json") {
  return "HTTP/1.1 " + std::string(status_line) + "\r\nContent-Type: " + std::string(type) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// A streamed answer: no length, the body ends when the server closes.
constexpr std::string_view kStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";

// A script that ignores the request and sends fixed bytes. An empty string makes the server close
// without answering at all.
FakeServer::Script answer(std::string whole) {
  return [whole = std::move(whole)](Peer& peer) { peer.send(whole); };
}

// ---------------------------------------------------------------------------------------------
// Running commands on the runtime, with two workers as the shell has.

template <class T>
boost::asio::awaitable<void> deliver(boost::asio::awaitable<T> task, std::shared_ptr<std::promise<T>> promise) {
  // Hands the awaited value to the promise, turning the coroutine's result into a future the test
  // thread can block on.
  promise->set_value(co_await std::move(task));
}

// Starts `task` on the runtime; the future holds its answer.
template <class T>
std::future<T> spawn(testing::FakeApp& app, boost::asio::awaitable<T> task) {
  // Held by shared_ptr so the promise outlives this call and stays with the detached coroutine
  // until it sets the value.
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  // The coroutine is detached, so its completion is seen only through the promise.
  boost::asio::co_spawn(app.runtime(), deliver(std::move(task), promise), boost::asio::detached);
  return future;
}

// Two threads call run, so work the task posts can proceed in parallel. `meanwhile` runs on the
// test thread while the task is in flight, which is how the cancel tests act mid-request.
template <class T>
T run_on_runtime(testing::FakeApp& app, boost::asio::awaitable<T> task, const std::function<void()>& meanwhile = {}) {
  auto future = spawn(app, std::move(task));
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i) workers.emplace_back([&app] { app.runtime().run(); });
  if (meanwhile) meanwhile();
  T value = future.get();
  // Each worker's run returns once the context has no work left, which happens after the task has
  // finished.
  for (auto& worker : workers) worker.join();
  // A run that ran out of work leaves the context stopped. Without restart, a later call in the
  // same test would return at once without running its task.
  app.runtime().restart();
  return value;
}

// A request that passes every check; each case changes one or two fields from this baseline.
AssistantCompletionRequest completion_request(const std::string& endpoint) {
  AssistantCompletionRequest request;
  request.endpoint = endpoint;
  request.api_key = kKey;
  request.model = "m";
  request.provider = "openai";
  request.system_prompt = "sys";
  request.user_prompt = "hi";
  return request;
}

Result<AssistantCompletionResult> complete(testing::FakeApp& app, AssistantCompletionRequest request,
                                           std::chrono::milliseconds timeout = 10s) {
  return run_on_runtime(app, run_assistant_completion(std::move(request), timeout));
}

// The answer starts as JSON null, which is also what a stream that finishes cleanly answers.
struct StreamRun {
  Result<json> answer = json(nullptr);
  std::vector<json> events;  // payloads of assistant-stream:<id>, in order
};

// Runs a streamed completion to its end. It then checks that every event the fake app recorded
// went out as assistant-stream:<id> to all windows, and parses each payload.
StreamRun stream(testing::FakeApp& app, const std::shared_ptr<AssistantRequestRegistry>& registry,
                 AssistantCompletionRequest request, const std::function<void()>& meanwhile = {},
                 std::chrono::milliseconds timeout = 10s, const std::string& id = "req-1") {
  StreamRun run;
  run.answer = run_on_runtime(app, run_assistant_stream(app, registry, id, std::move(request), timeout), meanwhile);
  for (const auto& event : app.events()) {
    EXPECT_EQ(event.event, "assistant-stream:" + id);
    EXPECT_EQ(event.target, EventTarget::AllWindows);
    run.events.push_back(json::parse(event.payload_json));
  }
  return run;
}

// Successes and failures render to one string, so a test can compare either with a single
// expectation.
std::string answer_text(const Result<json>& answer) {
  return answer.ok() ? answer.value().dump() : "error: " + answer.error();
}

// ---------------------------------------------------------------------------------------------
// Records and validation

struct DecodeCase {
  const char* command;
  const char* args;
  const char* error;  // the whole argument error, or "" when the arguments decode
};

// Table-driven: each row runs one command's raw arguments through the dispatcher's decoder.
class AssistantDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(AssistantDecodeTest, RefusesBadRecordsWithTheReadersMessage) {
  const auto& c = GetParam();
  const CommandRow* row = find_command(c.command);
  ASSERT_NE(row, nullptr);
  // Decodes with the row's own argument list, so the error names the failing key and command just
  // as a real call would.
  auto decoded = decode_command_args(row->name, row->args, json::parse(c.args));
  EXPECT_EQ(decoded.ok() ? std::string() : decoded.error(), c.error);
}

// The six required fields of a completion request. Rows splice it into their JSON and append any
// extra fields after it.
#define FULL R"("endpoint":"http://x/v1","apiKey":"k","model":"m","provider":"p","systemPrompt":"s","userPrompt":"u")"

// Unknown keys, a null temperature and zero tokens all decode. maxTokens must fit an unsigned
// 32-bit integer, so -1, 1.5 and 4294967296 (two to the 32nd) fail. A stream call without
// requestId reports that key. A models request does not read model, so the 7 there is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, AssistantDecodeTest,
    ::testing::Values(
        DecodeCase{"request_assistant_completion", R"({"request":{)" FULL R"(}})", ""},
        DecodeCase{"request_assistant_completion",
                   R"({"request":{)" FULL R"(,"temperature":null,"maxTokens":0,"extra":1}})", ""},
        DecodeCase{"request_assistant_completion", R"({"request":{"apiKey":"k"}})",
                   "invalid args `request` for command `request_assistant_completion`: missing field `endpoint`"},
        DecodeCase{"request_assistant_completion",
                   R"({"request":{"endpoint":"e","apiKey":"k","model":"m","provider":"p","systemPrompt":"s"}})",
                   "invalid args `request` for command `request_assistant_completion`: missing field `userPrompt`"},
        // A value of the wrong type is reported before a missing field.
        DecodeCase{"request_assistant_completion", R"({"request":{"apiKey":5}})",
                   "invalid args `request` for command `request_assistant_completion`: invalid type: integer `5`, "
                   "expected a string"},
        DecodeCase{"request_assistant_completion", R"({"request":{)" FULL R"(,"maxTokens":-1}})",
                   "invalid args `request` for command `request_assistant_completion`: invalid value: integer `-1`, "
                   "expected u32"},
        DecodeCase{"request_assistant_completion", R"({"request":{)" FULL R"(,"maxTokens":1.5}})",
                   "invalid args `request` for command `request_assistant_completion`: invalid type: floating point "
                   "`1.5`, expected u32"},
        DecodeCase{"request_assistant_completion", R"({"request":{)" FULL R"(,"maxTokens":4294967296}})",
                   "invalid args `request` for command `request_assistant_completion`: invalid value: integer "
                   "`4294967296`, expected u32"},
        DecodeCase{"request_assistant_completion", R"({"request":{)" FULL R"(,"temperature":"hot"}})",
                   "invalid args `request` for command `request_assistant_completion`: invalid type: string \"hot\", "
                   "expected f32"},
        DecodeCase{"request_assistant_completion", R"({"request":{)" FULL R"(,"referenceImageName":3}})",
                   "invalid args `request` for command `request_assistant_completion`: invalid type: integer `3`, "
                   "expected a string"},
        DecodeCase{"request_assistant_completion", R"({"request":"x"})",
                   "invalid args `request` for command `request_assistant_completion`: invalid type: string \"x\", "
                   "expected an object"},
        DecodeCase{"request_assistant_completion_stream", R"({"request":{)" FULL R"(}})",
                   "invalid args `requestId` for command `request_assistant_completion_stream`: command "
                   "request_assistant_completion_stream missing required key requestId"},
        DecodeCase{"request_assistant_models", R"({"request":{"endpoint":"e","apiKey":"k","provider":"p","model":7}})",
                   ""},
        DecodeCase{"request_assistant_models", R"({"request":{"endpoint":"e","apiKey":"k"}})",
                   "invalid args `request` for command `request_assistant_models`: missing field `provider`"},
        DecodeCase{"cancel_assistant_completion_stream", R"({"requestId":1})",
                   "invalid args `requestId` for command `cancel_assistant_completion_stream`: invalid type: integer "
                   "`1`, expected a string"}));

TEST(AssistantRecords, TemperatureIsAFloatAndBeyondItsRangeAnInfinity) {
  auto read = [](const char* extra) {
    // The extra text is placed before the closing brace, straight after FULL, so each extra starts
    // with its own comma.
    auto request = read_completion_request(json::parse(std::string("{" FULL) + extra + "}"));
    EXPECT_TRUE(request.ok());
    return request.ok() ? request->temperature : std::nullopt;
  };
  EXPECT_EQ(read(R"(,"temperature":0.7)"), 0.7f);
  EXPECT_EQ(read(R"(,"temperature":1)"), 1.0f);
  // 1e39 is beyond the largest float, about 3.4e38, so reading it as a float gives infinity rather
  // than an error.
  EXPECT_TRUE(std::isinf(*read(R"(,"temperature":1e39)")));
  EXPECT_EQ(read(R"(,"temperature":null)"), std::nullopt);
}

struct ValidationCase {
  const char* name;
  std::function<void(AssistantCompletionRequest&)> change;
  const char* error;
};

TEST(AssistantValidation, TheFirstFailingCheckWinsAndNothingIsSent) {
  FakeServer server(answer(response("200 OK", R"({"choices":[]})")));
  const std::string ok = server.url("/v1/chat/completions");
  // Blank values include tabs, a line feed, the no-break space and the ideographic space, so
  // trimming covers Unicode whitespace and not only ASCII.
  const std::vector<ValidationCase> cases = {
      {"blank endpoint", [](auto& r) { r.endpoint = " \t "; }, "Assistant endpoint is empty."},
      {"blank endpoint and key",
       [](auto& r) {
         r.endpoint = "";
         r.api_key = "";
       },
       "Assistant endpoint is empty."},
      {"blank key", [](auto& r) { r.api_key = "\u3000 "; }, "Assistant API key is empty."},
      {"blank key and model",
       [](auto& r) {
         r.api_key = "\n";
         r.model = "";
       },
       "Assistant API key is empty."},
      {"blank model", [](auto& r) { r.model = "\u00a0"; }, "Assistant model is empty."},
      {"key that injects a header", [](auto& r) { r.api_key = "sk\r\nX-Evil: 1"; },
       "AI request failed: the API key contains a control character"},
      {"endpoint with a line feed", [&](auto& r) { r.endpoint = ok + "\nX: y"; },
       "AI request failed: the endpoint contains a control character"},
      {"model with a control", [](auto& r) { r.model = "m\x01"; },
       "AI request failed: the model contains a control character"},
  };
  // One registry serves every case, so the final check shows that no refused stream left an entry
  // behind.
  auto registry = std::make_shared<AssistantRequestRegistry>();
  for (const auto& c : cases) {
    // A fresh app per case keeps each case's recorded events apart.
    testing::FakeApp app;
    auto request = completion_request(ok);
    c.change(request);
    auto whole = complete(app, request);
    EXPECT_EQ(whole.ok() ? "ok" : whole.error(), c.error) << c.name;
    // The same request also runs streamed. It must fail with the same message and emit no event.
    auto streamed = stream(app, registry, request);
    EXPECT_EQ(answer_text(streamed.answer), std::string("error: ") + c.error) << c.name;
    EXPECT_TRUE(streamed.events.empty()) << c.name;
  }
  // Zero connections shows that every check, the control-character ones included, ran before any
  // network use.
  EXPECT_EQ(server.connections(), 0);
  EXPECT_TRUE(registry->cancel_senders.empty());
}

// The models request has no model field to check. After the blank checks, a relative URL fails in
// URL parsing, and a URL that parses but is refused for discovery fails with its own message. A
// key with a line feed fails under the discovery prefix.
TEST(AssistantValidation, ModelsChecksEndpointThenKeyAndIgnoresTheModel) {
  FakeServer server(answer(response("200 OK", R"({"data":[]})")));
  struct Case {
    std::string endpoint, key, error;
  };
  const std::vector<Case> cases = {
      {"  ", "", "Assistant endpoint is empty."},
      {server.url("/v1"), " ", "Assistant API key is empty."},
      {"api.example.com/v1", "k", "Invalid assistant endpoint URL: relative URL without a base"},
      {"mailto:someone@example.com", "k", "Assistant endpoint URL cannot be used for model discovery."},
      {server.url("/v1"), "k\n", "Model discovery failed: the API key contains a control character"},
  };
  for (const auto& c : cases) {
    testing::FakeApp app;
    // The braces fill endpoint, key and provider, in that order.
    auto list = run_on_runtime(app, run_assistant_models({c.endpoint, c.key, "openai"}, 10s));
    EXPECT_EQ(list.ok() ? "ok" : list.error(), c.error) << c.endpoint;
  }
  EXPECT_EQ(server.connections(), 0);
}

// ---------------------------------------------------------------------------------------------
// Chat completion: bytes on the wire

// The request's header lines, without the request line.
std::vector<std::string> header_lines(const std::string& head) {
  std::vector<std::string> lines;
  // Starts after the request line's CRLF. Every line, the last included, ends in CRLF because
  // head() keeps it.
  std::size_t at = head.find("\r\n") + 2;
  while (at < head.size()) {
    auto end = head.find("\r\n", at);
    lines.push_back(head.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Our headers, in the order they were sent.
std::vector<std::string> our_headers(const std::string& head) {
  // Keeps only the headers the client sets itself, in wire order, so headers the HTTP library
  // adds, such as Host, do not affect the comparison.
  std::vector<std::string> ours;
  for (const auto& line : header_lines(head)) {
    // starts_with compares case-sensitively, so this also checks each name's exact capitalisation.
    for (const char* name : {"Authorization:", "Content-Type:", "X-Title:", "HTTP-Referer:"}) {
      if (line.starts_with(name)) ours.push_back(line);
    }
  }
  return ours;
}

struct BodyCase {
  const char* name;
  std::function<void(AssistantCompletionRequest&)> change;
  const char* body;
  // Whether the HTTP-Referer header is expected.
  bool referer;
};

TEST(AssistantCompletion, SendsTheBodyWithSortedKeysAndTheHeadersInOrder) {
  // Keys come out sorted, so max_tokens leads and temperature trails. 0.7f prints as 0.7, 1.0f as
  // 1.0 and infinity as null, and zero tokens are still sent. An image data URL turns the user
  // content into text and image_url parts, while a name and MIME type without data change nothing.
  // The endpoint is trimmed but model and prompts go out as given. Provider matching is
  // case-sensitive, so only the lowercase value adds the referer.
  const std::vector<BodyCase> cases = {
      {"plain", [](auto&) {},
       R"({"messages":[{"content":"sys","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":false})",
       false},
      {"openrouter", [](auto& r) { r.provider = "openrouter"; },
       R"({"messages":[{"content":"sys","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":false})",
       true},
      {"OpenRouter is another provider", [](auto& r) { r.provider = "OpenRouter"; },
       R"({"messages":[{"content":"sys","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":false})",
       false},
      {"temperature and zero tokens",
       [](auto& r) {
         r.temperature = 0.7f;
         r.max_tokens = 0;
       },
       R"({"max_tokens":0,"messages":[{"content":"sys","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":false,"temperature":0.7})",
       false},
      {"whole temperature", [](auto& r) { r.temperature = 1.0f; },
       R"({"messages":[{"content":"sys","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":false,"temperature":1.0})",
       false},
      {"non-finite temperature", [](auto& r) { r.temperature = std::numeric_limits<float>::infinity(); },
       R"({"messages":[{"content":"sys","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":false,"temperature":null})",
       false},
      {"image", [](auto& r) { r.reference_image_data_url = "data:image/png;base64,AA=="; },
       R"({"messages":[{"content":"sys","role":"system"},{"content":[{"text":"hi","type":"text"},{"image_url":{"url":"data:image/png;base64,AA=="},"type":"image_url"}],"role":"user"}],"model":"m","stream":false})",
       false},
      {"image name without data",
       [](auto& r) {
         r.reference_image_name = "a.png";
         r.reference_image_mime_type = "image/png";
       },
       R"({"messages":[{"content":"sys","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":false})",
       false},
      {"endpoint with surrounding spaces", [](auto& r) { r.endpoint = "  " + r.endpoint + " "; },
       R"({"messages":[{"content":"sys","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":false})",
       false},
      {"values as sent",
       [](auto& r) {
         r.model = " m ";
         r.system_prompt = "";
         r.provider = "";
         r.user_prompt = "é\"\n";
       },
       R"({"messages":[{"content":"","role":"system"},{"content":"é\"\n","role":"user"}],"model":" m ","stream":false})",
       false},
  };
  for (const auto& c : cases) {
    // A fresh server per case leaves exactly one recorded request to inspect.
    FakeServer server(answer(response("200 OK", R"({"choices":[{"message":{"content":"ok"}}]})")));
    testing::FakeApp app;
    auto request = completion_request(server.url("/v1/chat/completions"));
    c.change(request);
    auto result = complete(app, request);
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    // The recorded bytes are wrapped in a Peer only to reuse head() and body(); no socket is
    // involved.
    Peer peer{-1, sent[0]};
    EXPECT_TRUE(peer.head().starts_with("POST /v1/chat/completions HTTP/1.1\r\n")) << c.name;
    EXPECT_EQ(peer.body(), c.body) << c.name;
    // Authorization, Content-Type and X-Title are expected in this order, with the referer last
    // when the case calls for it.
    std::vector<std::string> expected = {std::string("Authorization: Bearer ") + kKey, "Content-Type: application/json",
                                         "X-Title: Marrowlark"};
    if (c.referer) expected.push_back("HTTP-Referer: https://marrowlark.app/");
    EXPECT_EQ(our_headers(peer.head()), expected) << c.name;
  }
}

struct ReplyCase {
  const char* name;
  std::string reply;     // the whole HTTP answer
  const char* expected;  // the answer as JSON text, or "error: " + the error
  bool prefix = false;   // `expected` is only the start of the error
};

TEST(AssistantCompletion, MapsRepliesAndErrorsToTheCommandsAnswer) {
  // Parsing is all or nothing, so a bad later choice fails the reply even though only the first
  // choice is used. Content parts join their text with a newline and skip non-text parts. An error
  // envelope's message is the whole error, even when empty. Other failures quote the status with
  // the standard reason phrase, not the server's, and invalid UTF-8 becomes U+FFFD. A body cut
  // short is used when its bytes still form a reply, but not when no byte arrived.
  const std::vector<ReplyCase> cases = {
      {"a later bad choice fails the whole reply",
       response("200 OK",
                R"({"model":"m1","choices":[{"message":{"content":"hi"},"finish_reason":"stop"},{"bad":1}]})"),
       "error: Failed to parse AI response: missing field `message`"},
      {"first choice",
       response(
           "200 OK",
           R"({"model":"m1","choices":[{"message":{"content":"hi"},"finish_reason":"stop"},{"message":{"content":"no"}}]})"),
       R"({"content":"hi","model":"m1","finishReason":"stop"})"},
      {"no model, no finish reason", response("200 OK", R"({"choices":[{"message":{"content":"hi"}}]})"),
       R"({"content":"hi","model":null,"finishReason":null})"},
      {"parts",
       response(
           "200 OK",
           R"({"choices":[{"message":{"content":[{"type":"text","text":"a"},{"type":"image"},{"type":"text","text":"b"}]}}]})"),
       R"({"content":"a\nb","model":null,"finishReason":null})"},
      {"empty part list", response("200 OK", R"({"choices":[{"message":{"content":[]}}]})"),
       R"({"content":"","model":null,"finishReason":null})"},
      {"no choices", response("200 OK", R"({"choices":[]})"), "error: AI provider returned no choices."},
      {"choices missing", response("200 OK", R"({"model":"m"})"),
       "error: Failed to parse AI response: missing field `choices`"},
      {"content null", response("200 OK", R"({"choices":[{"message":{"content":null}}]})"),
       "error: Failed to parse AI response: data did not match any variant of untagged enum AssistantApiContent"},
      {"not JSON", response("200 OK", "nope"), "error: Failed to parse AI response: parse error at line 1, column 2",
       true},
      // The parser quotes the bytes it read, up to the first of the two of "é".
      {"a parse error that stops inside a character", response("200 OK", "{\"a\": n\u00e9}"),
       "error: Failed to parse AI response: parse error at line 1, column 8: syntax error while parsing value - "
       "invalid literal; last read: '\"a\": n\xEF\xBF\xBD'"},
      {"error envelope", response("401 Unauthorized", R"({"error":{"message":"Invalid key","code":401}})"),
       "error: Invalid key"},
      {"empty envelope message", response("400 Bad Request", R"({"error":{"message":""}})"), "error: "},
      {"plain error body", response("500 Internal Server Error", "oops", "text/plain"),
       "error: AI provider returned 500 Internal Server Error: oops"},
      {"error as a string", response("500 Internal Server Error", R"({"error":"boom"})"),
       R"(error: AI provider returned 500 Internal Server Error: {"error":"boom"})"},
      {"the server's own phrase is not used", response("404 Nothing Here", "x"),
       "error: AI provider returned 404 Not Found: x"},
      {"unknown code", response("599 Odd", "x"), "error: AI provider returned 599 <unknown status code>: x"},
      {"invalid UTF-8 is replaced",
       response("502 Bad Gateway",
                "a\xff"
                "b"),
       "error: AI provider returned 502 Bad Gateway: a\xef\xbf\xbd"
       "b"},
      {"partial body is used",
       "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n"
       R"({"choices":[{"message":{"content":"part"}}]})",
       R"({"content":"part","model":null,"finishReason":null})"},
      {"body fails before a byte", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n",
       "error: Failed to read AI response body: transfer closed with 500 bytes remaining to read"},
      {"no answer at all", "", "error: AI request failed: ", true},
  };
  for (const auto& c : cases) {
    FakeServer server(answer(c.reply));
    testing::FakeApp app;
    ::testing::internal::CaptureStderr();
    auto result = complete(app, completion_request(server.url("/v1/chat/completions")));
    std::string diagnostics = ::testing::internal::GetCapturedStderr();
    // Successes are compared as the command's JSON, so field names and null fields are checked as
    // the window would see them.
    std::string got = result.ok() ? completion_result_json(*result).dump() : "error: " + result.error();
    // Prefix rows end where the text depends on wording from the network layer or the JSON parser.
    if (c.prefix) EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
    else EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(got.find(kKey), std::string::npos) << c.name;
    EXPECT_EQ(diagnostics.find(kKey), std::string::npos) << c.name;
    // Only this case falls back to a partial body, so only this case must log the fallback.
    if (std::string_view(c.name) == "partial body is used") {
      EXPECT_TRUE(diagnostics.starts_with("Failed to fully read AI response body, using partial content: "))
          << diagnostics;
    }
  }
}

TEST(AssistantReplies, BodiesBeyondTheirBoundsFailWithShortErrors) {
  // One byte over the cap is the smallest whole reply that must be refused.
  const std::string huge(kMaxReplyBodyBytes + 1, 'x');
  // An error body over the cap is not refused. Its quote is cut to kQuotedBodyBytes and ends with
  // an ellipsis.
  const std::string quoted =
      "AI provider returned 500 Internal Server Error: " + std::string(kQuotedBodyBytes, 'x') + "\u2026";
  // A character that would straddle the quoting bound is left out whole.
  const std::string straddling = std::string(kQuotedBodyBytes - 1, 'x') + "\u00e9" + "tail";
  // This event never ends, so its buffer would keep growing. kMaxStreamEventBytes bytes of content
  // plus the data prefix put it past the cap.
  std::string endless_event = std::string(kStreamHead) + "data: {\"choices\":[{\"delta\":{\"content\":\"";
  endless_event += std::string(kMaxStreamEventBytes, 'x');
  struct Case {
    const char* name;
    bool streamed;
    std::string reply;
    std::string error;
  } cases[] = {
      {"whole reply too large", false, response("200 OK", huge),
       "Failed to read AI response body: the body is larger than 16 MiB"},
      {"error body too large", false, response("500 Internal Server Error", huge, "text/plain"), quoted},
      {"streamed error body too large", true, response("500 Internal Server Error", huge, "text/plain"), quoted},
      {"quoting keeps characters whole", false, response("502 Bad Gateway", straddling, "text/plain"),
       "AI provider returned 502 Bad Gateway: " + std::string(kQuotedBodyBytes - 1, 'x') + "\u2026"},
      {"stream event without an end", true, endless_event,
       "Failed while reading streamed AI response: an event is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    FakeServer server(answer(c.reply));
    testing::FakeApp app;
    auto request = completion_request(server.url("/v1/chat/completions"));
    std::string error;
    if (c.streamed) {
      auto run = stream(app, std::make_shared<AssistantRequestRegistry>(), request);
      error = run.answer.ok() ? "no error" : run.answer.error();
    } else {
      auto result = complete(app, request);
      error = result.ok() ? "no error" : result.error();
    }
    // Compared with == inside EXPECT_TRUE so that a failure prints only the first 100 bytes and
    // the length, not megabytes of text.
    EXPECT_TRUE(error == c.error) << c.name << ": " << error.substr(0, 100) << "… (" << error.size() << " bytes)";
  }
}

TEST(AssistantCompletion, ALargeReplyArrivesWholeWhileItsReaderLagsBehind) {
  std::string content;
  // Appends numbers with commas until the text passes 6 MiB. That is under the whole-reply cap but
  // far more than socket buffers hold.
  for (int i = 0; content.size() < 6 * 1024 * 1024; ++i) content += std::to_string(i) + ",";
  FakeServer server(answer(response("200 OK", R"({"choices":[{"message":{"content":")" + content + R"("}}]})")));
  testing::FakeApp app;
  auto task = run_assistant_completion(completion_request(server.url("/v1")), 10s);
  // Spawned without running, so the blocking handlers below are queued before any worker starts.
  auto future = spawn(app, std::move(task));
  // Both workers are busy for a while after the request went out, so the body piles up.
  for (int i = 0; i < 2; ++i) {
    // Each handler holds one worker until the request has gone out and then sleeps, so for that
    // time no thread reads the reply.
    boost::asio::post(app.runtime(), [&server] {
      server.wait_for_requests(1);
      std::this_thread::sleep_for(300ms);
    });
  }
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i) workers.emplace_back([&app] { app.runtime().run(); });
  auto result = future.get();
  for (auto& worker : workers) worker.join();
  ASSERT_TRUE(result.ok()) << result.error().substr(0, 200);
  // Compared with == inside EXPECT_TRUE so a failure prints the sizes instead of the content.
  EXPECT_TRUE(result->content == content) << result->content.size() << " of " << content.size() << " bytes";
}

TEST(AssistantCompletion, AnUnreachableEndpointFailsToSend) {
  int port;
  {
    // The server is destroyed at the end of this block, so nothing listens on its port afterwards.
    FakeServer closed(answer(""));
    port = std::stoi(closed.url("").substr(17));
  }
  testing::FakeApp app;
  // A closed port, text that is not a URL and a file URL all fail at send time under the same
  // prefix.
  for (std::string endpoint : {"http://127.0.0.1:" + std::to_string(port) + "/v1", std::string("not a url"),
                               std::string("file:///etc/passwd")}) {
    auto result = complete(app, completion_request(endpoint));
    ASSERT_FALSE(result.ok()) << endpoint;
    EXPECT_TRUE(result.error().starts_with("AI request failed: ")) << result.error();
  }
}

TEST(AssistantCompletion, TheDeadlineCoversTheWholeRequest) {
  // Nothing answered: the time-out fails the send.
  {
    // The script never answers and only waits for the client, so the deadline alone can end the
    // request.
    FakeServer server([](Peer& peer) { peer.wait_closed(); });
    testing::FakeApp app;
    auto result = complete(app, completion_request(server.url("/v1")), 200ms);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("AI request failed: Operation timed out")) << result.error();
  }
  // Part of the body before the time-out: the part is used.
  {
    FakeServer server([](Peer& peer) {
      peer.send(
          "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n"
          R"({"choices":[{"message":{"content":"slow"}}]})");
      peer.wait_closed();
    });
    testing::FakeApp app;
    ::testing::internal::CaptureStderr();
    // Headers and part of a 500-byte body arrive, then the deadline passes. The part that arrived
    // parses and is returned, and the read failure is logged.
    auto result = complete(app, completion_request(server.url("/v1")), 300ms);
    std::string diagnostics = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->content, "slow");
    EXPECT_TRUE(
        diagnostics.starts_with("Failed to fully read AI response body, using partial content: Operation timed out"))
        << diagnostics;
  }
}

// ---------------------------------------------------------------------------------------------
// Streamed completion

json delta_event(const char* text, const char* model) {
  // Expected payloads for request req-1. A missing model is JSON null, and error is null in both
  // kinds of event.
  return json{{"requestId", "req-1"},
              {"eventType", "delta"},
              {"delta", text},
              {"model", model ? json(model) : json(nullptr)},
              {"error", nullptr}};
}
json done_event(const char* model) {
  return json{{"requestId", "req-1"},
              {"eventType", "done"},
              {"delta", nullptr},
              {"model", model ? json(model) : json(nullptr)},
              {"error", nullptr}};
}

// The model appears only in the first chunk; the expected events show it carried onto the second
// delta and onto done.
constexpr std::string_view kHelloStream =
    "data: {\"model\":\"m1\",\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"lo\"}}]}\n\n"
    "data: [DONE]\n\n";

// Byte-at-a-time delivery splits every line, yet the events must still be exactly two deltas and
// one done.
TEST(AssistantStream, EmitsDeltasThenOneDoneEvenOneByteAtATime) {
  FakeServer server([](Peer& peer) {
    peer.send(kStreamHead);
    peer.send_bytewise(kHelloStream);
  });
  testing::FakeApp app;
  auto registry = std::make_shared<AssistantRequestRegistry>();
  auto run = stream(app, registry, completion_request(server.url("/v1/chat/completions")));
  EXPECT_EQ(answer_text(run.answer), "null");
  // json equality ignores key order, so the next check reads the raw payload to confirm the order
  // on the wire.
  EXPECT_EQ(run.events, (std::vector<json>{delta_event("Hel", "m1"), delta_event("lo", "m1"), done_event("m1")}));
  // Record key order on the wire.
  EXPECT_TRUE(app.events().front().payload_json.starts_with(
      R"({"requestId":"req-1","eventType":"delta","delta":"Hel","model":"m1","error":null})"))
      << app.events().front().payload_json;
  // A stream that has finished leaves no cancel entry in the registry.
  EXPECT_TRUE(registry->cancel_senders.empty());
  Peer sent{-1, server.requests().at(0)};
  // The streamed request sets stream to true in its body.
  EXPECT_NE(sent.body().find(R"("stream":true)"), std::string::npos);
}

// The server keeps the connection open after [DONE], so only the done marker can end the stream,
// and the client must then close the connection itself.
TEST(AssistantStream, DoneFinishesAtOnceWhileTheServerHoldsTheConnection) {
  std::promise<bool> closed;
  FakeServer server([&](Peer& peer) {
    peer.send(kStreamHead);
    peer.send(kHelloStream);
    // wait_closed returns true only when the client closes, so the future below fails the test if
    // the connection is left open.
    closed.set_value(peer.wait_closed());
  });
  testing::FakeApp app;
  auto run =
      stream(app, std::make_shared<AssistantRequestRegistry>(), completion_request(server.url("/v1/chat/completions")));
  EXPECT_EQ(answer_text(run.answer), "null");
  EXPECT_EQ(run.events.size(), 3u);
  EXPECT_TRUE(closed.get_future().get()) << "the client must close the held connection";
}

struct StreamBodyCase {
  const char* name;
  std::string body;
  std::vector<json> events;
  // The start of the expected answer text; the default, JSON null, is a clean finish.
  const char* answer = "null";
};

TEST(AssistantStream, ReadsEventsByTheStreamRules) {
  // Comment lines, other fields, empty data and chunks without text are skipped. LF, CRLF and lone
  // CR all end events, and an event's data lines join with a newline. Text parts join with a
  // newline, while delta, message, text and further choices concatenate directly. The first
  // non-empty model sticks. The end of the body finishes with done even without [DONE], and
  // trailing text that is not an event is ignored. A body without data lines is read as a whole
  // reply, and a bad chunk stops with an error and no done.
  const std::vector<StreamBodyCase> cases = {
      {"noise and empty pieces",
       ": keep-alive\n\nevent: ping\nid: 7\n\ndata:\n\n"
       "data: {\"choices\":[{\"finish_reason\":\"stop\"}]}\n\n"
       "data: {\"choices\":[{\"delta\":{}}]}\n\n"
       "data: {\"choices\":[{\"delta\":{\"content\":null}}]}\n\n"
       "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n\n",
       {delta_event("x", nullptr), done_event(nullptr)}},
      {"CR LF framing",
       "data: {\"model\":\"m\",\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n\r\n"
       "data: {\"choices\":[{\"text\":\"b\"}]}\r\n\r\ndata: [DONE]\r\n\r\n",
       {delta_event("a", "m"), delta_event("b", "m"), done_event("m")}},
      {"CR framing",
       "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\rdata: [DONE]\r\r",
       {delta_event("a", nullptr), done_event(nullptr)}},
      {"one payload on two data lines",
       "data: {\"choices\":[{\"delta\":\ndata: {\"content\":\"joined\"}}]}\n\n",
       {delta_event("joined", nullptr), done_event(nullptr)}},
      {"delta, message and text of every choice",
       "data: "
       "{\"choices\":[{\"delta\":{\"content\":[{\"text\":\"p\"},{\"text\":\"q\"}]},\"message\":{\"content\":\"m\"}},{"
       "\"text\":\"t\"}]}\n\n",
       {delta_event("p\nqmt", nullptr), done_event(nullptr)}},
      {"the first named model stays",
       "data: {\"model\":\"\",\"choices\":[{\"text\":\"a\"}]}\n\ndata: "
       "{\"model\":\"one\",\"choices\":[{\"text\":\"b\"}]}\n\n"
       "data: {\"model\":\"two\",\"choices\":[{\"text\":\"c\"}]}\n\n",
       {delta_event("a", nullptr), delta_event("b", "one"), delta_event("c", "one"), done_event("one")}},
      {"no final blank line",
       "data: {\"choices\":[{\"delta\":{\"content\":\"end\"}}]}",
       {delta_event("end", nullptr), done_event(nullptr)}},
      {"a whole reply",
       R"({"model":"w","choices":[{"message":{"content":"whole"}}]})",
       {delta_event("whole", "w"), done_event("w")}},
      {"garbage at the end",
       "data: {\"choices\":[{\"text\":\"a\"}]}\n\nthis is not json",
       {delta_event("a", nullptr), done_event(nullptr)}},
      {"a whole reply without choices", R"({"choices":[]})", {}, "error: AI provider returned no choices."},
      {"a bad chunk mid-stream",
       "data: {\"choices\":[{\"text\":\"a\"}]}\n\ndata: {oops\n\ndata: {\"choices\":[{\"text\":\"b\"}]}\n\n",
       {delta_event("a", nullptr)},
       "error: Failed to parse streamed AI response: "},
      {"a chunk without choices",
       "data: {\"model\":\"m\"}\n\n",
       {},
       "error: Failed to parse streamed AI response: missing field `choices`"},
      {"a split multi-byte character",
       "data: {\"choices\":[{\"text\":\"caf\xc3\xa9 \xf0\x9f\x90\xa6\"}]}\n\n",
       {delta_event("caf\xc3\xa9 \xf0\x9f\x90\xa6", nullptr), done_event(nullptr)}},
  };
  for (const auto& c : cases) {
    // Sending bytewise puts every case through every split the network could make.
    FakeServer server([&](Peer& peer) {
      peer.send(kStreamHead);
      peer.send_bytewise(c.body);
    });
    testing::FakeApp app;
    auto run = stream(app, std::make_shared<AssistantRequestRegistry>(),
                      completion_request(server.url("/v1/chat/completions")));
    std::string got = answer_text(run.answer);
    // Only a prefix is compared, because the parser's own detail follows the fixed part of a chunk
    // error.
    EXPECT_TRUE(got.starts_with(c.answer)) << c.name << ": " << got;
    EXPECT_EQ(run.events, c.events) << c.name;
  }
}

// A non-2xx reply on the streamed path is read whole and mapped as on the whole-reply path, and no
// event is emitted.
TEST(AssistantStream, HttpErrorsReadTheWholeBody) {
  struct Case {
    std::string reply, error;
  };
  const std::vector<Case> cases = {
      {response("429 Too Many Requests", R"({"error":{"message":"Rate limited"}})"), "error: Rate limited"},
      {response("503 Service Unavailable", "busy", "text/plain"),
       "error: AI provider returned 503 Service Unavailable: busy"},
  };
  for (const auto& c : cases) {
    FakeServer server(answer(c.reply));
    testing::FakeApp app;
    auto run = stream(app, std::make_shared<AssistantRequestRegistry>(), completion_request(server.url("/v1")));
    EXPECT_EQ(answer_text(run.answer), c.error);
    EXPECT_TRUE(run.events.empty());
  }
}

TEST(AssistantStream, CancelStopsTheStreamAndClosesTheConnection) {
  // The cancel is tried once before any headers arrive and once after the first event.
  for (bool after_headers : {false, true}) {
    std::promise<bool> closed;
    std::promise<void> sent;
    FakeServer server([&](Peer& peer) {
      if (after_headers) {
        peer.send(kStreamHead);
        peer.send("data: {\"choices\":[{\"text\":\"a\"}]}\n\n");
      }
      // Set only after the server has sent everything it will, so the cancel below comes while the
      // client waits on a live connection.
      sent.set_value();
      closed.set_value(peer.wait_closed());
    });
    testing::FakeApp app;
    auto registry = std::make_shared<AssistantRequestRegistry>();
    bool cancelled = false;
    auto run = stream(app, registry, completion_request(server.url("/v1")), [&] {
      sent.get_future().wait();
      // Runs on the test thread while both workers run the stream.
      cancelled = cancel_assistant_stream(*registry, "req-1");
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(answer_text(run.answer), "error: AI Help request stopped.") << after_headers;
    // A cancelled stream never emits done; at most the delta sent before the cancel appears.
    for (const auto& event : run.events) EXPECT_EQ(event["eventType"], "delta") << "no done after a cancel";
    EXPECT_TRUE(closed.get_future().get());
    EXPECT_TRUE(registry->cancel_senders.empty());
    // The stream's entry was removed when it finished, so a second cancel finds nothing.
    EXPECT_FALSE(cancel_assistant_stream(*registry, "req-1")) << "a finished stream is not found";
  }
}

// A second stream under the same id displaces the first, which then stops. The first stream's
// cleanup must not remove the entry the second one holds.
TEST(AssistantStream, ASecondStreamUnderTheSameIdStopsTheFirstAndStaysCancellable) {
  std::atomic<int> arrived{0};
  FakeServer server([&](Peer& peer) {
    ++arrived;
    peer.wait_closed();
  });
  testing::FakeApp app;
  auto registry = std::make_shared<AssistantRequestRegistry>();
  auto request = completion_request(server.url("/v1"));
  std::string id = "same";
  // Both streams share the registry and the id. The server answers neither, so only cancellation
  // ends them.
  auto first = spawn(app, run_assistant_stream(app, registry, id, request, 10s));
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i) workers.emplace_back([&app] { app.runtime().run(); });
  // Waiting for the first request means the second registration replaces an entry for a stream
  // already in flight.
  server.wait_for_requests(1);
  // Spawned while the workers run; registering under the same id is what stops the first stream.
  auto second = spawn(app, run_assistant_stream(app, registry, id, request, 10s));
  EXPECT_EQ(answer_text(first.get()), "error: AI Help request stopped.");
  // Waiting for the second request means the second stream is mid-request when it is cancelled.
  server.wait_for_requests(2);
  // The first stream's guard left the second stream's entry in place.
  EXPECT_TRUE(cancel_assistant_stream(*registry, id));
  EXPECT_EQ(answer_text(second.get()), "error: AI Help request stopped.");
  for (auto& worker : workers) worker.join();
  // Neither stream received a byte of reply, so neither emitted a delta or a done.
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(registry->cancel_senders.empty());
}

TEST(AssistantStream, CancellingAnUnknownIdChangesNothing) {
  AssistantRequestRegistry registry;
  EXPECT_FALSE(cancel_assistant_stream(registry, "nobody"));
  int fired = 0;
  auto shared = std::make_shared<AssistantRequestRegistry>();
  // The guard stays in scope to the end of the test, so the entry is present for each cancel
  // below.
  auto guard = register_assistant_stream(shared, "a", [&] { ++fired; });
  EXPECT_FALSE(cancel_assistant_stream(*shared, "A")) << "ids compare exactly";
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(cancel_assistant_stream(*shared, "a"));
  // A matching cancel calls the registered callback once and reports true.
  EXPECT_EQ(fired, 1);
}

TEST(AssistantStream, TheDeadlineCoversTheWholeStream) {
  struct Case {
    bool headers;
    const char* error;
  };
  // Without headers, the deadline fails the send. After headers and one event, it fails the read,
  // and that one delta has already gone out.
  for (const auto& c : {Case{false, "error: AI request failed: Operation timed out"},
                        Case{true, "error: Failed while reading streamed AI response: Operation timed out"}}) {
    FakeServer server([&](Peer& peer) {
      if (c.headers) peer.send(std::string(kStreamHead) + "data: {\"choices\":[{\"text\":\"a\"}]}\n\n");
      peer.wait_closed();
    });
    testing::FakeApp app;
    auto run =
        stream(app, std::make_shared<AssistantRequestRegistry>(), completion_request(server.url("/v1")), {}, 300ms);
    EXPECT_TRUE(answer_text(run.answer).starts_with(c.error)) << answer_text(run.answer);
    EXPECT_EQ(run.events.size(), c.headers ? 1u : 0u);
  }
}

TEST(AssistantStreamParser, EverySplitOfTheBodyYieldsTheSameEvents) {
  // The body mixes CRLF, CR and LF endings and holds a comment line. Its final line has no ending
  // and stops inside a multi-byte sequence.
  const std::string body =
      "data: {\"text\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x90\xa6\"}\r\n\r\n"
      ": note\r\rdata: b\n\ndata: c\r\n\r\ntail \xe2\x82";
  // Feeds the chunks in order; finish then returns whatever follows the last complete event.
  auto read = [](const std::vector<std::string_view>& chunks) {
    AssistantStreamParser parser;
    std::vector<std::string> events;
    for (auto chunk : chunks) parser.feed(chunk, events);
    events.push_back("rest:" + parser.finish());
    return events;
  };
  // Events come back without their line endings, and comment lines are still returned. The
  // unfinished sequence at the tail becomes one U+FFFD.
  const std::vector<std::string> expected = {"data: {\"text\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x90\xa6\"}", ": note",
                                             "data: b", "data: c", "rest:tail \xef\xbf\xbd"};
  ASSERT_EQ(read({body}), expected);
  // Every pair of cut points with a <= b is tried, empty chunks included. A body of n bytes takes
  // (n+1)(n+2)/2 reads, so n = 60 would take 1891.
  for (std::size_t a = 0; a <= body.size(); ++a) {
    for (std::size_t b = a; b <= body.size(); ++b) {
      std::string_view whole(body);
      EXPECT_EQ(read({whole.substr(0, a), whole.substr(a, b - a), whole.substr(b)}), expected)
          << "split at " << a << " and " << b;
    }
  }
}

TEST(AssistantStreamParser, InvalidBytesBecomeOneReplacementPerBadSubpart) {
  struct Case {
    std::string bytes, text;
  };
  const std::string r = "\xef\xbf\xbd";
  // A byte that can never appear in UTF-8 gives one replacement, and a well-begun but incomplete
  // sequence gives one for all its bytes. Bytes that cannot follow the byte before them each give
  // their own, so three bytes can yield three replacements.
  for (const auto& c : {Case{"a\xff"
                             "b",
                             "a" + r + "b"},
                        Case{"\xe2\x82"
                             "b",
                             r + "b"},
                        Case{"\xed\xa0\x80", r + r + r}, Case{"\xf0\x9f\x90", r}, Case{"\xc0\xaf", r + r}}) {
    EXPECT_EQ(lossy_utf8(c.bytes), c.text);
  }
}

// ---------------------------------------------------------------------------------------------
// Model discovery

TEST(AssistantModels, DerivesTheListingUrlFromTheEndpointPath) {
  struct Case {
    const char* endpoint;
    const char* url;
  };
  // In every row, a path with a v1 segment is cut after its last v1 and gets models appended,
  // while a path without one keeps its segments and gets models appended. Empty segments collapse,
  // query and fragment stay, and scheme, host and default port are normalised by the URL parser.
  const std::vector<Case> cases = {
      {"https://api.example.com/v1/chat/completions", "https://api.example.com/v1/models"},
      {"https://h/api/openai/v1/chat/completions", "https://h/api/openai/v1/models"},
      {"https://h/v1/responses", "https://h/v1/models"},
      {"https://h/v1/completions", "https://h/v1/models"},
      {"https://h/v1/models", "https://h/v1/models"},
      {"https://h/v1/", "https://h/v1/models"},
      {"https://h/v1/foo/bar", "https://h/v1/models"},
      {"https://h/api/chat", "https://h/api/chat/models"},
      {"https://h", "https://h/models"},
      {"https://h/", "https://h/models"},
      {"https://h/v1/chat/completions?x=1", "https://h/v1/models?x=1"},
      {"https://h/v1/chat/completions#frag", "https://h/v1/models#frag"},
      {"https://h//v1///chat/completions/", "https://h/v1/models"},
      {"https://h/Chat/Completions", "https://h/Chat/Completions/models"},
      {"https://h/v1/x/v1/y", "https://h/v1/x/v1/models"},
      {"  http://127.0.0.1:8080/v1/chat/completions\n", "http://127.0.0.1:8080/v1/models"},
      {"HTTPS://API.Example.com:443/v1", "https://api.example.com/v1/models"},
  };
  for (const auto& c : cases) {
    auto url = models_url_from_endpoint(c.endpoint);
    EXPECT_EQ(url.ok() ? *url : "error: " + url.error(), c.url) << c.endpoint;
  }
  // A data URL parses but is refused for discovery, while an unclosed IPv6 bracket fails to parse
  // at all.
  EXPECT_EQ(models_url_from_endpoint("data:text/plain,hi").error(),
            "Assistant endpoint URL cannot be used for model discovery.");
  EXPECT_TRUE(models_url_from_endpoint("http://[::1").error().starts_with("Invalid assistant endpoint URL: "));
}

TEST(AssistantModels, CollectsTrimmedSortedUniqueIds) {
  struct Case {
    const char* body;
    std::vector<std::string> ids;
  };
  // Ids are trimmed and empties dropped. An object gives its id when that is a string, else its
  // name. Bare strings count and numbers do not. The data and models arrays merge, and the result
  // is sorted bytewise and deduplicated, so B precedes n. Non-array fields and a top-level array
  // give nothing.
  const std::vector<Case> cases = {
      {R"({"data":[{"id":"b"},{"id":" a "},{"name":"c"},{"id":""},"d",5]})", {"a", "b", "c", "d"}},
      {R"({"data":[{"id":"x"},"B"],"models":[{"name":"x"},{"id":7,"name":"n"}]})", {"B", "n", "x"}},
      {R"({"data":{"id":"x"},"models":"y"})", {}},
      {R"([{"id":"x"}])", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(collect_model_ids(json::parse(c.body)), c.ids) << c.body;
}

TEST(AssistantModels, FetchesTheDerivedUrlWithTheHeadersButNoBody) {
  FakeServer server(answer(response("200 OK", R"({"data":[{"id":"z"},{"id":"a"}]})")));
  testing::FakeApp app;
  // The endpoint's query survives into the listing URL.
  auto list =
      run_on_runtime(app, run_assistant_models({server.url("/v1/chat/completions?x=1"), kKey, "openrouter"}, 10s));
  ASSERT_TRUE(list.ok()) << list.error();
  // The answer names the listing URL that was fetched, not the endpoint given.
  EXPECT_EQ(model_list_json(*list).dump(),
            R"({"endpoint":")" + server.url("/v1/models?x=1") + R"(","models":["a","z"]})");
  Peer sent{-1, server.requests().at(0)};
  EXPECT_TRUE(sent.head().starts_with("GET /v1/models?x=1 HTTP/1.1\r\n")) << sent.head();
  // A GET carries no body, so no Content-Type is sent. The referer is sent because the provider is
  // the lowercase value that adds it.
  EXPECT_EQ(our_headers(sent.head()),
            (std::vector<std::string>{std::string("Authorization: Bearer ") + kKey, "X-Title: Marrowlark",
                                      "HTTP-Referer: https://marrowlark.app/"}));
  EXPECT_EQ(sent.body(), "");
}

TEST(AssistantModels, MapsErrors) {
  struct Case {
    std::string reply;
    const char* error;
    bool prefix = false;
  };
  // HTTP errors use the discovery prefix, and an error envelope's message is the whole error. A
  // body that is not JSON fails to parse, and an empty reply fails the request itself.
  const std::vector<Case> cases = {
      {response("404 Not Found", "nope", "text/plain"), "Model discovery returned 404 Not Found: nope"},
      {response("403 Forbidden", R"({"error":{"message":"no access"}})"), "no access"},
      {response("200 OK", "<html>"), "Failed to parse models response: ", true},
      {"", "Model discovery failed: ", true},
  };
  for (const auto& c : cases) {
    FakeServer server(answer(c.reply));
    testing::FakeApp app;
    auto list = run_on_runtime(app, run_assistant_models({server.url("/v1"), kKey, "openai"}, 10s));
    ASSERT_FALSE(list.ok()) << c.error;
    if (c.prefix) EXPECT_TRUE(list.error().starts_with(c.error)) << list.error();
    else EXPECT_EQ(list.error(), c.error);
  }
  // A server that never answers shows the deadline covers discovery too.
  FakeServer held([](Peer& peer) { peer.wait_closed(); });
  testing::FakeApp app;
  auto list = run_on_runtime(app, run_assistant_models({held.url("/v1"), kKey, "openai"}, 200ms));
  EXPECT_TRUE(list.error().starts_with("Model discovery failed: Operation timed out")) << list.error();
}

// ---------------------------------------------------------------------------------------------
// The command rows

TEST(AssistantCommands, RunAsTasksThroughTheDispatcher) {
  // One server serves both commands: a GET is the model listing, and anything else gets the
  // stream.
  FakeServer server([](Peer& peer) {
    if (peer.request.starts_with("GET")) {
      peer.send(response("200 OK", R"({"data":["m2","m1"]})"));
    } else {
      peer.send(kStreamHead);
      peer.send(kHelloStream);
    }
  });
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  CallOrigin origin{"assistant"};
  std::vector<CommandAnswer> answers;
  auto reply = [&](CommandAnswer answer) { answers.push_back(std::move(answer)); };
  json request = {{"endpoint", server.url("/v1/chat/completions")},
                  {"apiKey", kKey},
                  {"model", "m"},
                  {"provider", "openai"},
                  {"systemPrompt", "s"},
                  {"userPrompt", "u"}};
  dispatch_command(host, origin, "request_assistant_models", json{{"request", request}}, reply);
  dispatch_command(host, origin, "request_assistant_completion_stream",
                   json{{"requestId", "req-1"}, {"request", request}}, reply);
  // The models and stream commands answer later from their tasks. Cancel answers inside the call,
  // with false for an id nothing registered.
  dispatch_command(host, origin, "cancel_assistant_completion_stream", json{{"requestId", "other"}}, reply);
  ASSERT_EQ(answers.size(), 1u) << "only the cancel answers inside the call";
  EXPECT_EQ(answers[0].value(), false);
  // drain runs the queued tasks until both remaining answers arrive.
  app.drain();
  ASSERT_EQ(answers.size(), 3u);
  std::vector<std::string> texts;
  for (const auto& a : answers) texts.push_back(answer_text(a));
  // Sorted because the two tasks may finish in either order.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "false", "null", R"({"endpoint":")" + server.url("/v1/models") + R"(","models":["m1","m2"]})"}));
  // Two deltas and one done come from the hello stream; the models call emits no event.
  EXPECT_EQ(app.events().size(), 3u);
}

}  // namespace
}  // namespace marrowlark
