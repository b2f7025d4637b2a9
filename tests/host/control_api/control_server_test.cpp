// The control server driven over loopback by a real HTTP client.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <optional>

#include "control_api/control_commands.h"
#include "control_api/control_pipeline.h"
#include "control_api/control_server.h"
#include "control_api/control_session.h"
#include "control_api/control_start.h"
#include "base/atomic_file.h"
#include "control_server_fixture.h"
#include "app/setup.h"
#include "terminal/pty_channel.h"
#include "test_support.h"

namespace marrowlark {
namespace {

namespace http = boost::beast::http;

// A terminal that keeps every byte written into it, for tests that must see what was typed.
class TypedTerminal : public platform::PseudoTerminal {
 public:
  // The buffer and mutex are shared with the fixture, so the test can read what was typed after
  // the channel has taken ownership of the terminal.
  explicit TypedTerminal(std::shared_ptr<std::string> typed, std::shared_ptr<std::mutex> lock)
      : typed_(std::move(typed)), lock_(std::move(lock)) {}
  // Nothing is started, and `read` reports End at once, so the tab never produces output.
  Result<int> spawn(const platform::SpawnCommand&, const std::vector<std::string>&) override { return 0; }
  platform::ReadResult read(char*, std::size_t) override { return {platform::ReadOutcome::End, 0}; }
  // Every byte is recorded and reported as written, so the channel never has a short write to
  // retry.
  Result<std::size_t> write_some(const char* data, std::size_t size) override {
    std::lock_guard hold(*lock_);
    typed_->append(data, size);
    return size;
  }
  bool wait_writable() override { return true; }
  Status resize(std::uint16_t, std::uint16_t) override { return {}; }
  void interrupt() override {}

 private:
  std::shared_ptr<std::string> typed_;
  std::shared_ptr<std::mutex> lock_;
};

// The server with one tab whose terminal keeps what is typed into it.
struct TypingServer : ControlServer {
  // The key under which the session is stored both in `pty_sessions` and in the tab map; requests
  // reach it through its title "typed".
  static constexpr std::uint32_t kPty = 5;
  std::shared_ptr<std::string> typed_bytes = std::make_shared<std::string>();
  std::shared_ptr<std::mutex> typed_lock = std::make_shared<std::mutex>();

  void SetUp() override {
    ControlServer::SetUp();
    auto session = std::make_shared<PtySession>();
    session->channel = std::make_shared<PtyChannel>(std::make_unique<TypedTerminal>(typed_bytes, typed_lock));
    {
      // Stored under the PTY lock because server threads look sessions up concurrently.
      std::lock_guard lock(host.pty->lock);
      host.pty->pty_sessions[kPty] = session;
    }
    add_tab(kPty, "t5", "typed", true);
  }
  std::string typed() {
    std::lock_guard lock(*typed_lock);
    return *typed_bytes;
  }
  std::string last_input() {
    std::lock_guard lock(state().control_session.lock);
    return state().control_session.tabs.at(kPty).lastInput;
  }
};

// A body each route decodes, so that its request reaches the token check.
const std::map<std::string, std::string>& decodable_bodies() {
  // Keys are "METHOD path", spelled the way the test builds them from `control_routes()`, so a
  // route added without an entry here is reported as a failure. GET entries are never sent as
  // bodies.
  static const std::map<std::string, std::string> bodies = {
      {"GET /v1/status", ""},
      {"GET /v1/tabs", ""},
      {"POST /v1/tabs", R"({"name":"new"})"},
      {"GET /v1/tabs/:selector/read", ""},
      {"POST /v1/tabs/:selector/send", R"({"text":"echo sent","enter":true})"},
      {"POST /v1/tabs/:selector/run", R"({"text":"echo run"})"},
      {"POST /v1/tabs/:selector/key", R"({"key":"ctrl+c"})"},
      {"POST /v1/tabs/:selector/rename", R"({"name":"renamed"})"},
      {"POST /v1/layout/open", R"({"names":["a","b"],"layout":"grid"})"},
      {"GET /v1/presets", ""},
      {"POST /v1/presets/run", R"({"label":"p"})"},
  };
  return bodies;
}

TEST_F(TypingServer, EveryRouteChecksTheTokenAfterItsDecodingAndDoesNothingWithoutIt) {
  auto profile = home.data_dir() / "profiles" / "default";
  std::filesystem::create_directories(profile);
  // A preset labelled "p" exists, so `presets/run` would have real work to do if the token were
  // accepted.
  ASSERT_TRUE(
      write_file_atomic(profile / "config.json", R"({"presets":[{"label":"p","command":"echo preset"}]})").ok());
  std::string token = state().auth_token;
  std::string wrong = token;
  // The copy differs only in its first character and has the same length: an 'A' becomes 'B' and
  // anything else becomes 'A'.
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
  const std::vector<std::vector<std::string>> refused_headers = {
      {}, {"Authorization: Bearer " + wrong}, {"Authorization: bearer " + token}};
  for (const auto& route : control_routes()) {
    std::string row = std::string(http::to_string(route.method)) + " " + std::string(route.path);
    auto body = decodable_bodies().find(row);
    if (body == decodable_bodies().end()) {
      ADD_FAILURE() << row << " has no body in this test";
      continue;
    }
    std::string path(route.path);
    // ":selector" is 9 characters long; it is replaced by the tab title, which the selector
    // resolves by title.
    if (auto at = path.find(":selector"); at != std::string::npos) path.replace(at, 9, "typed");
    for (const auto& headers : refused_headers) {
      auto sent = headers;
      std::optional<std::string> payload;
      // Only POST routes get a content type and a body; GET requests go out bare.
      if (route.method == http::verb::post) {
        sent.push_back("Content-Type: application/json");
        payload = body->second;
      }
      auto reply = client.call(std::string(http::to_string(route.method)), url(path), sent, payload);
      EXPECT_EQ(reply.status, 401) << row << (headers.empty() ? "" : " with " + headers[0]);
      EXPECT_EQ(reply.body, R"({"error":"Missing or invalid control API token."})") << row;
    }
  }
  // Nothing typed, recorded, asked of the main window or reported.
  EXPECT_EQ(typed(), "");
  // `lastInput` is stored separately from the terminal, so both are checked to show neither was
  // touched.
  EXPECT_EQ(last_input(), "");
  EXPECT_TRUE(app.take_events().empty());

  // With the token the same requests do their work: the checks above could see it.
  auto sent = client.call("POST", url("/v1/tabs/typed/send"), {auth(), "Content-Type: application/json"},
                          decodable_bodies().at("POST /v1/tabs/:selector/send"));
  EXPECT_EQ(sent.status, 200) << sent.body;
  // `"enter":true` adds a carriage return, so the terminal receives "echo sent\r".
  EXPECT_EQ(typed(), "echo sent\r");
  EXPECT_EQ(last_input(), "echo sent\r");
  EXPECT_EQ(telemetry_names(), std::vector<std::string>{"control_cli_send"});
}

TEST_F(TypingServer, ALoneSurrogateInABodyIsTypedAsTheReplacementCharacter) {
  // A lone half is replaced by the replacement character, while a valid pair passes through as one
  // four-byte code point. An escaped backslash leaves the letters as plain text.
  struct Case {
    const char* name;
    std::string body;
    long status;
    std::string typed;  // or the start of the refusal
  } cases[] = {
      {"lone high half", R"({"text":"a-\ud83d-b"})", 200, "a-\xEF\xBF\xBD-b"},
      {"lone low half, then a pair", R"({"text":"\udE00\ud83d\ude00"})", 200, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"an escaped backslash", R"({"text":"\\ud83d"})", 200, R"(\ud83d)"},
      // The repeated-field check reads the repaired text too.
      {"a repeat after it", R"({"text":"\ud83d","text":"x"})", 422,
       "Failed to deserialize the JSON body into the target type: duplicate field `text`"},
  };
  for (const auto& c : cases) {
    // The bytes already typed by earlier cases are remembered, so only what this case added is
    // compared, via `substr`.
    std::string before = typed();
    auto reply = client.call("POST", url("/v1/tabs/typed/send"), {auth(), "Content-Type: application/json"}, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    if (c.status == 200) {
      EXPECT_EQ(typed().substr(before.size()), c.typed) << c.name;
    } else {
      EXPECT_EQ(reply.body, c.typed) << c.name;
    }
  }
}

TEST_F(ControlServer, TheTokenMustBeExactlyBearerAndTheToken) {
  std::string token = state().auth_token;
  std::string changed = token;
  // Index 17 is changed, so the token must be at least 18 characters long; the test does not check
  // this.
  changed[17] = changed[17] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    long status;
  } cases[] = {
      {"right", {"Authorization: Bearer " + token}, 200},
      {"header name in any case", {"AUTHORIZATION: Bearer " + token}, 200},
      {"missing", {}, 401},
      {"lower-case scheme", {"Authorization: bearer " + token}, 401},
      {"two spaces", {"Authorization: Bearer  " + token}, 401},
      {"one character changed", {"Authorization: Bearer " + changed}, 401},
      {"token alone", {"Authorization: " + token}, 401},
      {"token cut short", {"Authorization: Bearer " + token.substr(1)}, 401},
      {"token with more after it", {"Authorization: Bearer " + token + "x"}, 401},
      {"byte outside visible ASCII", {"Authorization: Bearer " + token + "\xc3\xa9"}, 401},
      {"only the first header counts", {"Authorization: Bearer x", "Authorization: Bearer " + token}, 401},
  };
  for (const auto& c : cases) {
    // Every case is tried on two routes, so each accepted case produces two telemetry events.
    for (const char* path : {"/v1/status", "/v1/tabs"}) {
      auto reply = client.call("GET", url(path), c.headers);
      EXPECT_EQ(reply.status, c.status) << c.name << " " << path;
      if (c.status == 401) {
        EXPECT_EQ(reply.body, R"({"error":"Missing or invalid control API token."})") << c.name;
        EXPECT_EQ(reply.content_type, "application/json") << c.name;
      }
    }
  }
  // Refused requests report nothing; the two accepted ones report once each.
  EXPECT_EQ(telemetry_names(), (std::vector<std::string>{"control_cli_status", "control_cli_tabs", "control_cli_status",
                                                         "control_cli_tabs"}));
}

TEST_F(ControlServer, RoutingAndDecodingAnswerBeforeTheTokenIsChecked) {
  // {"label":"aaa…"} of exactly the limit.
  std::string big_json = R"({"label":")" + std::string(kMaxRequestBodyBytes - 12, 'a') + "\"}";
  // One byte over the limit, all spaces; it is refused before any JSON is parsed.
  std::string too_big(kMaxRequestBodyBytes + 1, ' ');
  // A record whose unknown key nests arrays to the depth limit in all, and one level more.
  auto nested = [](int depth) {
    // The outer object is one level and each of the `depth - 1` arrays adds another, so
    // `nested(3)` is `{"name":"x","deep":[[]]}` with depth 3.
    return R"({"name":"x","deep":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  // A body at the size limit that only opens arrays and never closes them; it must fail on depth,
  // not on size or an early end of input.
  std::string brackets(kMaxRequestBodyBytes, '[');
  const std::string too_deep =
      "Failed to parse the request body as JSON: arrays and objects nested deeper than 32 levels";
  // An empty `reply_body` or `content_type` expects the reply to have no body or no content type.
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    std::vector<std::string> headers;
    std::optional<std::string> body;
    long status;
    std::string reply_body;
    std::string content_type;
  } cases[] = {
      {"unknown path", "GET", "/v1/nothing", {}, {}, 404, "", ""},
      {"trailing slash", "GET", "/v1/tabs/", {}, {}, 404, "", ""},
      {"empty selector", "GET", "/v1/tabs//read", {}, {}, 404, "", ""},
      {"no version", "GET", "/tabs", {}, {}, 404, "", ""},
      {"listed path, other method", "GET", "/v1/presets/run", {}, {}, 405, "", ""},
      {"DELETE on the tab list", "DELETE", "/v1/tabs", {}, {}, 405, "", ""},
      {"POST on status", "POST", "/v1/status", {"Content-Type: application/json"}, "{}", 405, "", ""},
      {"form body",
       "POST",
       "/v1/tabs",
       {},
       "a=b",
       415,
       "Expected request with `Content-Type: application/json`",
       "text/plain; charset=utf-8"},
      {"text body",
       "POST",
       "/v1/tabs/1/send",
       {"Content-Type: text/plain"},
       "{}",
       415,
       "Expected request with `Content-Type: application/json`",
       "text/plain; charset=utf-8"},
      {"malformed JSON",
       "POST",
       "/v1/tabs/1/run",
       {"Content-Type: application/json"},
       "{\"text\":",
       400,
       "",
       "text/plain; charset=utf-8"},
      // The parser quotes the bytes it stopped at; the answer's text stays UTF-8.
      {"JSON with a byte that is not UTF-8",
       "POST",
       "/v1/tabs/1/send",
       {"Content-Type: application/json"},
       "{\"text\":\"\xFF\"}",
       400,
       "Failed to parse the request body as JSON: parse error at line 1, column 10: syntax error while parsing "
       "value - invalid string: ill-formed UTF-8 byte; last read: '\"\xEF\xBF\xBD'",
       "text/plain; charset=utf-8"},
      {"oversized body",
       "POST",
       "/v1/layout/open",
       {"Content-Type: application/json"},
       too_big,
       413,
       "Failed to buffer the request body: length limit exceeded",
       "text/plain; charset=utf-8"},
      {"oversized chunked body",
       "POST",
       "/v1/tabs/2/key",
       {"Content-Type: application/json", "Transfer-Encoding: chunked"},
       too_big,
       413,
       "Failed to buffer the request body: length limit exceeded",
       "text/plain; charset=utf-8"},
      {"oversized body sent without waiting",
       "POST",
       "/v1/tabs",
       {"Content-Type: application/json", "Expect:"},
       too_big,
       413,
       "Failed to buffer the request body: length limit exceeded",
       "text/plain; charset=utf-8"},
      {"nested one level deeper than the limit",
       "POST",
       "/v1/tabs",
       {"Content-Type: application/json"},
       nested(kMaxJsonBodyDepth + 1),
       400,
       too_deep,
       "text/plain; charset=utf-8"},
      {"a body of brackets",
       "POST",
       "/v1/tabs/1/send",
       {"Content-Type: application/json"},
       brackets,
       400,
       too_deep,
       "text/plain; charset=utf-8"},
      // Past decoding, the token decides.
      {"nested to the limit",
       "POST",
       "/v1/tabs",
       {"Content-Type: application/json"},
       nested(kMaxJsonBodyDepth),
       401,
       R"({"error":"Missing or invalid control API token."})",
       "application/json"},
      {"a lone surrogate escape",
       "POST",
       "/v1/tabs",
       {"Content-Type: application/json"},
       R"({"name":"a\ud83d"})",
       401,
       R"({"error":"Missing or invalid control API token."})",
       "application/json"},
      {"JSON with a suffix type",
       "POST",
       "/v1/tabs",
       {"Content-Type: application/vnd.api+json; charset=utf-8"},
       R"({"name":"x"})",
       401,
       R"({"error":"Missing or invalid control API token."})",
       "application/json"},
      {"body of exactly the limit",
       "POST",
       "/v1/presets/run",
       {"Content-Type: application/json"},
       big_json,
       401,
       R"({"error":"Missing or invalid control API token."})",
       "application/json"},
  };
  for (const auto& c : cases) {
    // A new client per case, so each case starts on a new connection whatever happened to the
    // previous one.
    Client fresh;
    auto reply = fresh.call(c.method, url(c.path), c.headers, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    // Only the prefix is checked for malformed JSON; the parser's wording after it is not fixed by
    // this test.
    if (std::string(c.name) == "malformed JSON") {
      EXPECT_EQ(reply.body.rfind("Failed to parse the request body as JSON: ", 0), 0u) << reply.body;
    } else {
      EXPECT_EQ(reply.body, c.reply_body) << c.name;
    }
    EXPECT_EQ(reply.content_type, c.content_type) << c.name;
  }
  // The 405 for a path that exists carries an `Allow` header naming the only method that route
  // takes.
  auto refused = client.call("GET", url("/v1/presets/run"));
  EXPECT_EQ(refused.allow, "POST");
  // No request here reached the token check, so no telemetry was sent.
  EXPECT_TRUE(telemetry_names().empty());
}

TEST_F(ControlServer, OnlyThisServersLoopbackNamesAreAnsweredAndNoWebPage) {
  const std::string p = std::to_string(port());
  // One past the server's port, wrapping to 1 at 65535, so it is always a valid port that differs
  // from the server's.
  const std::string other = std::to_string(port() == 65535 ? 1 : port() + 1);
  const std::string foreign = std::string(R"({"error":")") + kForeignHostRefusal + "\"}";
  const std::string page = std::string(R"({"error":")") + kOriginRefusal + "\"}";
  const std::string own = "Host: 127.0.0.1:" + p;
  // Per libcurl's header conventions, "Host:" with nothing after it removes the Host header curl
  // would add, while "Host;" and "Origin;" send those headers with empty values.
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    std::string answer;  // the refusal's body, or "" for an answer of the route
  } cases[] = {
      {"the address", {own}, ""},
      {"the name", {"Host: localhost:" + p}, ""},
      {"the name in capitals", {"Host: LocalHost:" + p}, ""},
      {"a name rebound to this machine", {"Host: rebind.example:" + p}, foreign},
      {"no port", {"Host: 127.0.0.1"}, foreign},
      {"another port", {"Host: localhost:" + other}, foreign},
      {"the port with a zero before it", {"Host: localhost:0" + p}, foreign},
      {"a name that ends in the address", {"Host: evil127.0.0.1:" + p}, foreign},
      {"the name with a final dot", {"Host: localhost.:" + p}, foreign},
      {"the IPv6 loopback", {"Host: [::1]:" + p}, foreign},
      {"no host", {"Host:"}, foreign},
      {"an empty host", {"Host;"}, foreign},
      {"a page of this server", {own, "Origin: http://127.0.0.1:" + p}, page},
      {"an opaque origin", {own, "Origin: null"}, page},
      {"an empty origin", {own, "Origin;"}, page},
      {"a rebound page", {"Host: rebind.example:" + p, "Origin: http://rebind.example:" + p}, foreign},
  };
  int answered = 0;
  for (const auto& c : cases) {
    auto headers = c.headers;
    // The right token goes with every case, so any refusal here comes from the Host or Origin
    // check.
    headers.push_back(auth());
    auto reply = client.call("GET", url("/v1/status"), headers);
    if (c.answer.empty()) {
      EXPECT_EQ(reply.status, 200) << c.name << ": " << reply.body;
      ++answered;
      continue;
    }
    // Both refusal kinds answer 403 in JSON and differ only in their error text.
    EXPECT_EQ(reply.status, 403) << c.name;
    EXPECT_EQ(reply.body, c.answer) << c.name;
    EXPECT_EQ(reply.content_type, "application/json") << c.name;
  }
  // Before routing, before the body is read or judged, and before the token.
  struct Early {
    const char* name;
    std::string method;
    std::string path;
    std::vector<std::string> headers;
    std::optional<std::string> body;
  } early[] = {
      {"an unknown path", "GET", "/v1/nothing", {}, {}},
      {"another method", "DELETE", "/v1/tabs", {}, {}},
      {"a body over the limit",
       "POST",
       "/v1/tabs",
       {"Content-Type: application/json"},
       std::string(kMaxRequestBodyBytes + 1, ' ')},
      {"a form body", "POST", "/v1/tabs", {}, "a=b"},
      {"malformed JSON", "POST", "/v1/tabs", {"Content-Type: application/json"}, "{"},
      {"no token", "GET", "/v1/tabs", {}, {}},
  };
  for (const auto& c : early) {
    auto headers = c.headers;
    // Without this Host each request would be answered 404, 405, 413, 415, 400 or 401; a 403 for
    // all of them shows that the Host check runs first.
    headers.push_back("Host: rebind.example:" + p);
    Client fresh;
    auto reply = fresh.call(c.method, url(c.path), headers, c.body);
    EXPECT_EQ(reply.status, 403) << c.name;
    EXPECT_EQ(reply.body, foreign) << c.name;
  }
  // One status event for each case that was accepted, and none for any refusal.
  EXPECT_EQ(telemetry_names(), std::vector<std::string>(answered, "control_cli_status"));
}

TEST_F(ControlServer, ABodyWhoseChunksCannotBeReadIsAnswered400) {
  struct Case {
    const char* name;
    std::string chunks;
    std::string status_line;
  } cases[] = {
      {"a chunk size that is no number", "zz\r\n{}\r\n0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a chunk size beyond any number", "fffffffffffffffffffffff\r\n{}\r\n0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a chunk without its line end", "2\r\n{}XX0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"well-formed chunks", "2\r\n{}\r\n0\r\n\r\n", "HTTP/1.1 422 Unprocessable Entity"},
  };
  for (const auto& c : cases) {
    // A raw socket, because curl will not send broken chunk framing.
    RawConnection connection(port());
    ASSERT_TRUE(connection.send("POST /v1/tabs HTTP/1.1\r\n" + host_header() +
                                "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + c.chunks));
    // Read up to the end of the headers; the first line is the status line.
    EXPECT_TRUE(connection.read_until("\r\n\r\n", std::chrono::seconds(10))) << c.name;
    const auto& received = connection.received();
    EXPECT_EQ(received.substr(0, received.find("\r\n")), c.status_line) << c.name << ": " << received;
    // After a 400 the server closes the connection. Reading until it closes makes sure the body
    // has arrived before its text is searched.
    if (c.status_line.ends_with("400 Bad Request")) {
      EXPECT_TRUE(connection.read_until_closed(std::chrono::seconds(10))) << c.name;
      EXPECT_NE(connection.received().find("\r\n\r\nFailed to buffer the request body: "), std::string::npos)
          << c.name << ": " << connection.received();
    }
  }
}

TEST_F(ControlServer, ConnectionsStayOpenBetweenRequests) {
  // The first request opens one connection. The later ones reuse it, including the 404 and 405
  // answers.
  EXPECT_EQ(get("/v1/tabs").new_connections, 1);
  for (const char* path : {"/v1/status", "/v1/nothing", "/v1/presets/run", "/v1/tabs"}) {
    auto reply = get(path);
    EXPECT_EQ(reply.new_connections, 0) << path;
  }
}

TEST_F(ControlServer, TheTabListIsSortedAndCarriesNoOutput) {
  // The expected order puts the active tab first, then titles compared without regard to case, so
  // "Alph" comes before "alpha" and "Bravo" and "bravo" before "charlie". The tab shown as "PTY
  // 11" comes last.
  add_tab(4, "t4", "charlie");
  add_tab(9, "t9", "bravo");
  add_tab(2, "t2", "Bravo");
  add_tab(7, "t7", "alpha");
  add_tab(5, "t5", "zulu", true);
  add_tab(3, "t3", "Alph");
  register_session_tab(state(), 11, "fish");  // spawned, not yet reported by the interface
  // 250000 characters are appended, yet the record reports 200000 stored and `outputTruncated`, so
  // the stored output is capped below what was sent.
  append_session_output(state(), 5, std::string(250'000, 'o'));
  record_tab_input(state(), 5, "ls\r");

  auto reply = get("/v1/tabs");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.content_type, "application/json");
  auto tabs = nlohmann::json::parse(reply.body).at("tabs");
  std::vector<std::uint32_t> order;
  for (const auto& tab : tabs) order.push_back(tab.at("ptyId").get<std::uint32_t>());
  EXPECT_EQ(order, (std::vector<std::uint32_t>{5, 3, 7, 2, 9, 4, 11}));
  // The list reports only counts, never the output itself.
  EXPECT_EQ(reply.body.find("ooo"), std::string::npos);

  ControlSessionTab five = [&] {
    std::lock_guard lock(state().control_session.lock);
    return state().control_session.tabs.at(5);
  }();
  // `ordered_json` keeps the keys in the order the reply sent them, so the dump also checks field
  // order.
  auto raw_tabs = nlohmann::ordered_json::parse(reply.body).at("tabs");
  EXPECT_EQ(raw_tabs.at(0).dump(),
            R"({"tabId":"t5","ptyId":5,"title":"zulu","shell":"sh","isActive":true,"storedOutputChars":200000,)"
            R"("outputTruncated":true,"lastInput":"ls\r","lastUpdatedAtMs":)" +
                std::to_string(five.lastUpdatedAtMs) + "}");
  // A tab that has been registered but not reported has an empty tab id and the title "PTY"
  // followed by its id.
  EXPECT_EQ(tabs.at(6).at("tabId"), "");
  EXPECT_EQ(tabs.at(6).at("title"), "PTY 11");

  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  // One tabs event, counting all seven tabs.
  EXPECT_EQ(events[0].payload_json, R"({"name":"control_cli_tabs","props":{"surface":"control-cli","tabCount":7}})");
}

TEST_F(ControlServer, StatusReadsTheConnectionFileAtEveryRequest) {
  auto empty = get("/v1/tabs");
  EXPECT_EQ(empty.body, R"({"tabs":[]})");
  auto path = home.data_dir() / "control-api.json";
  auto reply = get("/v1/status");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"ok":true,"baseUrl":")" + state().base_url + R"(","infoPath":")" + path.string() +
                            R"(","connectedTabs":0,"instanceId":")" + state().instance_id +
                            R"(","windowLabel":"main"})");
  add_tab(1, "a", "one");
  EXPECT_EQ(nlohmann::json::parse(get("/v1/status").body).at("connectedTabs"), 1);
  // Drains the events from the gets above, so the later check sees only what follows.
  app.take_events();

  std::filesystem::remove(path);
  auto gone = get("/v1/status");
  EXPECT_EQ(gone.status, 500);
  // The error is the operating system's message for the missing file.
  EXPECT_EQ(gone.body, R"x({"error":"No such file or directory (os error 2)"})x");
  EXPECT_EQ(get("/v1/tabs").status, 200);  // the list does not need the file
  EXPECT_EQ(telemetry_names(), std::vector<std::string>{"control_cli_tabs"});

  // A file that parses but lacks `updatedAtMs` still makes status fail, with 500.
  ASSERT_TRUE(write_file_atomic(path, "{\"baseUrl\":\"http://127.0.0.1:1\",\"authToken\":\"x\"}").ok());
  auto bad = get("/v1/status");
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body, R"({"error":"missing field `updatedAtMs`"})");
}

TEST_F(ControlServer, TheConnectionFileNamesThisServer) {
  auto path = home.data_dir() / "control-api.json";
  auto text = read_whole_file(path);
  ASSERT_TRUE(text.ok());
  auto info = parse_connection_info(*text);
  ASSERT_TRUE(info.ok()) << info.error();
  // `format_connection_info` reproduces the file byte for byte from the state and the stored
  // timestamp.
  EXPECT_EQ(*text, format_connection_info(state().base_url, state().auth_token, info->updatedAtMs));
  EXPECT_EQ(*text, "{\n  \"baseUrl\": \"" + state().base_url + "\",\n  \"authToken\": \"" + state().auth_token +
                       "\",\n  \"updatedAtMs\": " + std::to_string(info->updatedAtMs) + "\n}");
  EXPECT_EQ(info->baseUrl, state().base_url);
  struct stat mode {};
  ASSERT_EQ(::stat(path.c_str(), &mode), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(mode.st_mode & 0777, 0600u);
  // A helper that reads the file reaches the server it names.
  EXPECT_EQ(client.call("GET", info->baseUrl + "/v1/tabs", {"Authorization: Bearer " + info->authToken}).status, 200);
}

TEST_F(ControlServer, ASecondInstanceTakesOverTheConnectionFile) {
  testing::FakeApp second_app{testing::MainThread::RunAtOnce, kRuntimeThreads};
  // A second host in the same temp home: its setup rewrites `control-api.json`. The first server's
  // status then reports the second's `baseUrl`, while `instanceId` and the tab count stay its own.
  HostState second = make_host_state(&second_app);
  ASSERT_TRUE(setup_control_api(second).ok());
  // TearDown waits only for `host`, so the second host is waited for here.
  testing::wait_for_shell_discovery(second);
  ASSERT_NE(second.control->base_url, state().base_url);
  add_tab(1, "a", "one");

  auto status = nlohmann::json::parse(get("/v1/status").body);
  EXPECT_EQ(status.at("baseUrl"), second.control->base_url);
  EXPECT_EQ(status.at("instanceId"), state().instance_id);
  EXPECT_EQ(status.at("connectedTabs"), 1);
  // Each server accepts only its own token.
  EXPECT_EQ(client.call("GET", second.control->base_url + "/v1/tabs", {auth()}).status, 401);

  std::optional<CommandAnswer> answer;
  // The answer arrives through a callback, which stores it in the optional.
  dispatch_command(host, CallOrigin{"main"}, "get_control_connection_info", json::object(),
                   [&](CommandAnswer a) { answer = std::move(a); });
  ASSERT_TRUE(answer && answer->ok());
  auto info = answer->value();
  EXPECT_EQ(info.at("baseUrl"), second.control->base_url);
  EXPECT_EQ(info.at("authToken"), second.control->auth_token);
  EXPECT_EQ(info.at("instanceId"), state().instance_id);
  EXPECT_EQ(info.at("connectedTabs"), 1);
  EXPECT_EQ(info.at("windowLabel"), "main");
  EXPECT_EQ(info.at("ok"), true);
  EXPECT_EQ(info.at("infoPath"), (home.data_dir() / "control-api.json").string());
}

TEST_F(ControlServer, ConnectionInfoFailsWithTheStatusWhenTheFileIsBad) {
  auto path = home.data_dir() / "control-api.json";
  auto ask = [&] {
    std::optional<CommandAnswer> answer;
    dispatch_command(host, CallOrigin{"main"}, "get_control_connection_info", json::object(),
                     [&](CommandAnswer a) { answer = std::move(a); });
    // This assumes the callback has run by the time `dispatch_command` returns.
    return *answer;
  };
  struct Case {
    std::optional<std::string> content;  // none: the file is deleted
    std::string error;
  } cases[] = {
      {std::nullopt, "No such file or directory (os error 2) (500 Internal Server Error)"},
      {R"({"baseUrl":"http://127.0.0.1:1","updatedAtMs":1})", "missing field `authToken` (500 Internal Server Error)"},
      {R"({"baseUrl":"a","authToken":"b","updatedAtMs":1,"authToken":"c"})",
       "duplicate field `authToken` (500 Internal Server Error)"},
      {R"({"baseUrl":"a","authToken":"b","updatedAtMs":-1})",
       "invalid value: integer `-1`, expected u64 (500 Internal Server Error)"},
      {"{\"baseUrl\":\"\xff\"}", "stream did not contain valid UTF-8 (500 Internal Server Error)"},
  };
  for (const auto& c : cases) {
    // The file is removed before each case, so a case with no content sees no file, and the others
    // are written fresh.
    std::filesystem::remove(path);
    if (c.content) {
      ASSERT_TRUE(write_file_atomic(path, *c.content).ok());
    }
    auto answer = ask();
    ASSERT_FALSE(answer.ok()) << c.error;
    EXPECT_EQ(answer.error(), c.error);
  }
  // The array form of the record is read as well.
  ASSERT_TRUE(write_file_atomic(path, R"(["http://127.0.0.1:9","tok",5])").ok());
  auto answer = ask();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value().at("authToken"), "tok");
  EXPECT_EQ(answer.value().at("updatedAtMs"), 5);
  // The server keeps the token it drew at start, whatever the file says now.
  EXPECT_EQ(get("/v1/tabs").status, 200);
}

// A server of its own with the given limits, so that each can be seen to end a connection soon.
struct LimitedServer {
  testing::TempHome home;
  testing::FakeApp app{testing::MainThread::RunAtOnce, kRuntimeThreads};
  HostState host = make_host_state(&app);
  std::uint16_t port = 0;
  std::string token;

  // Calls `prepare_control_api` and `start_control_server` directly so that limits can be passed
  // in. If a step fails, the port stays 0 and the token stays empty.
  explicit LimitedServer(ControlServerLimits limits) {
    Listener listener;
    auto folder = open_private_data_dir(home.data_dir());
    EXPECT_TRUE(folder.ok()) << folder.error();
    if (!folder.ok()) return;
    auto state = prepare_control_api(&app, home.data_dir(), *folder, host.pty, listener);
    EXPECT_TRUE(state.ok()) << state.error();
    if (!state.ok()) return;
    port = listener.port;
    token = (*state)->auth_token;
    start_control_server(*state, listener, limits);
  }
};

// Short enough that each deadline in these tests ends a connection quickly.
constexpr auto kShortLimit = std::chrono::milliseconds(200);
// Far beyond every short limit: a connection still open then was never going to close.
constexpr auto kLimitPatience = std::chrono::seconds(10);
// The `host` line every client sends to the server on `port`.
std::string host_line(std::uint16_t port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }
// A status request without a token, which the server answers 401.
std::string status_request(std::uint16_t port) { return "GET /v1/status HTTP/1.1\r\n" + host_line(port) + "\r\n"; }

TEST(ControlServerLimits, StalledAndIdleConnectionsAreClosed) {
  // Three short deadlines; the write deadline and the connection cap keep their usual values.
  LimitedServer server({kShortLimit, kShortLimit, kShortLimit, kWriteDeadline, kMaxConnections});
  struct Case {
    const char* name;
    std::string sent;
    std::string answered;  // what arrives before the server closes
  } cases[] = {
      {"connected and silent", "", ""},
      {"header never ends", "GET /v1/status HTTP/1.1\r\n" + host_line(server.port), ""},
      {"body stops short",
       "POST /v1/tabs/1/send HTTP/1.1\r\n" + host_line(server.port) +
           "Content-Type: application/json\r\n"
           "Content-Length: 100\r\n\r\n{\"text\":",
       ""},
      {"kept alive, then idle", status_request(server.port), "HTTP/1.1 401 Unauthorized\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(server.port);
    if (!c.sent.empty()) {
      EXPECT_TRUE(connection.send(c.sent));
    }
    // The server must close the connection within the patience time in every case.
    EXPECT_TRUE(connection.read_until_closed(kLimitPatience));
    EXPECT_EQ(connection.received().substr(0, c.answered.size()), c.answered);
    if (c.answered.empty()) {
      // Cases that expect no answer must get no byte at all before the close.
      EXPECT_EQ(connection.received(), "");
    }
  }
}

// The status line of the answer to `request`, or "" when none came.
std::string answered(RawConnection& connection, std::string_view request) {
  // Returns empty if sending fails or if no complete header block arrives in time.
  if (!connection.send(request) || !connection.read_until("\r\n\r\n", kLimitPatience)) return std::string();
  return connection.received().substr(0, connection.received().find("\r\n"));
}

// True when the server closes the connection without a further byte.
bool closed_unanswered(RawConnection& connection) {
  // The size before reading, so bytes already received do not count as an answer.
  auto before = connection.received().size();
  return connection.read_until_closed(kLimitPatience) && connection.received().size() == before;
}

TEST(ControlServerLimits, AtTheCapANewConnectionTakesThePlaceOfTheOneWaitingLongest) {
  // A cap of 3 connections, with the usual deadlines, so nothing is closed for lateness during the
  // test.
  LimitedServer server({kHeaderDeadline, kBodyDeadline, kKeepAliveIdle, kWriteDeadline, 3});
  std::string status =
      "GET /v1/status HTTP/1.1\r\n" + host_line(server.port) + "Authorization: Bearer " + server.token + "\r\n\r\n";
  // Strangers fill every place: one silent, one with its header half-sent, one with its body cut short.
  RawConnection silent(server.port);
  RawConnection half_header(server.port);
  ASSERT_TRUE(half_header.send("GET /v1/status HTTP/1.1\r\n" + host_line(server.port)));
  RawConnection half_body(server.port);
  ASSERT_TRUE(half_body.send("POST /v1/tabs HTTP/1.1\r\n" + host_line(server.port) +
                             "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"name\":"));

  // Each client that sends its whole request is answered, and a stranger goes for it, oldest first.
  RawConnection owner(server.port);
  // The silent connection was opened first, so it waited longest and is the one closed to make
  // room.
  EXPECT_EQ(answered(owner, status), "HTTP/1.1 200 OK");
  EXPECT_TRUE(closed_unanswered(silent));
  RawConnection second_owner(server.port);
  EXPECT_EQ(answered(second_owner, status), "HTTP/1.1 200 OK");
  EXPECT_TRUE(closed_unanswered(half_header));

  RawConnection third_owner(server.port);
  EXPECT_EQ(answered(third_owner, status), "HTTP/1.1 200 OK");
  EXPECT_TRUE(closed_unanswered(half_body));

  // Kept alive after their answers, the owners wait too: the one idle longest gives way.
  RawConnection fourth_owner(server.port);
  EXPECT_EQ(answered(fourth_owner, status), "HTTP/1.1 200 OK");
  // Among the idle connections, `owner` has waited longest since its answer, so it gives way.
  EXPECT_TRUE(closed_unanswered(owner));
  // The others serve their next request on the same connection.
  for (auto* kept : {&second_owner, &third_owner}) {
    EXPECT_TRUE(kept->send(status));
    // `received_` still holds the first answer, so a second "200 OK" status line shows the second
    // request was answered.
    EXPECT_TRUE(kept->read_until("HTTP/1.1 200 OK\r\n", kLimitPatience, 2)) << kept->received();
  }
}

TEST(ControlServerLimits, WhenEveryPlaceIsAtWorkANewConnectionIsAnswered503UntilOneEnds) {
  // A cap of 2, so two requests at work fill every place.
  LimitedServer server({kHeaderDeadline, kBodyDeadline, kKeepAliveIdle, kWriteDeadline, 2});
  // A tab to create waits for the main window, which never answers here: the request stays at work.
  std::string body = R"({"name":"held"})";
  std::string create = "POST /v1/tabs HTTP/1.1\r\n" + host_line(server.port) +
                       "Content-Type: application/json\r\nAuthorization: Bearer " + server.token +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  RawConnection first(server.port);
  RawConnection second(server.port);
  ASSERT_TRUE(first.send(create));
  ASSERT_TRUE(second.send(create));
  // Both requests are at work once both have asked the main window.
  std::size_t asked = 0;
  auto give_up = std::chrono::steady_clock::now() + kLimitPatience;
  while (asked < 2 && std::chrono::steady_clock::now() < give_up) {
    // Each create request sends one event toward the main window here; events are counted as they
    // are drained.
    asked += server.app.take_events().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(asked, 2u);
  RawConnection third(server.port);
  // The third connection gets 503 and is then closed.
  EXPECT_TRUE(third.read_until_closed(kLimitPatience));
  EXPECT_EQ(third.received().rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << third.received();

  // A client that hangs up stops its request, and its place serves a new connection.
  first.close();
  std::string line;
  give_up = std::chrono::steady_clock::now() + kLimitPatience;
  do {
    RawConnection next(server.port);
    // No token is sent, so a 401 shows that this connection was read and served.
    line = answered(next, status_request(server.port));
  } while (line != "HTTP/1.1 401 Unauthorized" && std::chrono::steady_clock::now() < give_up);
  EXPECT_EQ(line, "HTTP/1.1 401 Unauthorized");
}

TEST(TabSelector, ResolvesByTheRulesInOrder) {
  ControlApiState state;
  // Tabs go straight into the map without the lock, because no server runs in this test.
  auto add = [&](std::uint32_t pty, std::string tab_id, std::string title, bool active) {
    auto tab = new_control_tab(pty, "");
    tab.tabId = std::move(tab_id);
    tab.title = std::move(title);
    tab.isActive = active;
    state.control_session.tabs.emplace(pty, std::move(tab));
  };
  add(7, "tab-a", "Build", true);
  add(3, "tab-b", "7", false);
  add(4, "tab-c", "Logs", false);
  add(5, "tab-d", "logs", false);
  add(8, "tab-e", "active", false);
  // One above the largest 32-bit value, so it cannot be a PTY id.
  add(9, "4294967296", "\u00e9mile", false);
  add(10, "tab-f", "+", false);
  struct Case {
    std::string selector;
    std::optional<std::uint32_t> pty;
    std::string error;
  } cases[] = {
      {"active", 7, ""},
      {"ACTIVE", 7, ""},
      {"+7", 7, ""},
      {"7", 7, ""},  // the PTY id wins over a tab titled 7
      {"007", 7, ""},
      {"+0000000003", 3, ""},
      {"tab-b", 3, ""},
      {"build", 7, ""},
      {"BUILD", 7, ""},
      {"4294967296", 9, ""},  // above 32 bits: no PTY id, matched as a tab id
      {"+", 10, ""},          // no PTY id: matched as a title
      {"12", std::nullopt, "Tab '12' was not found. Try the tabs command to see available selectors."},
      {"-7", std::nullopt, "Tab '-7' was not found. Try the tabs command to see available selectors."},
      {" build", std::nullopt, "Tab ' build' was not found. Try the tabs command to see available selectors."},
      {"\u00c9mile", std::nullopt, "Tab '\u00c9mile' was not found. Try the tabs command to see available selectors."},
      {"LOGS", std::nullopt,
       "Tab title 'LOGS' is ambiguous. Rename tabs to unique names or target the PTY id instead."},
  };
  // Per the cases, "active" is matched in any case, then a PTY id with an optional plus and
  // leading zeros, then a tab id, then a title in any ASCII case. A minus sign, a leading space or
  // a non-ASCII case change matches nothing, and two matching titles are ambiguous.
  for (const auto& c : cases) {
    auto found = resolve_tab_selector(state, c.selector);
    if (c.pty) {
      ASSERT_TRUE(found.ok()) << c.selector << ": " << found.error();
      EXPECT_EQ(found->ptyId, *c.pty) << c.selector;
    } else {
      ASSERT_FALSE(found.ok()) << c.selector;
      EXPECT_EQ(found.error(), c.error);
    }
  }
  // With no tab active, "Active" fails outright instead of falling through to the tab titled
  // "active".
  state.control_session.tabs.at(7).isActive = false;
  auto none = resolve_tab_selector(state, "Active");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No active tab is available yet.");  // the tab titled "active" is not reached
}

TEST(TabRecords, FromSyncItemsInTheirOrder) {
  std::vector<ControlTabSyncItem> items = {{"b", 2, "Beta", "sh"}, {"a", 1, "Alpha", "zsh"}};
  // Records keep the items' order, and only the item whose tab id is "a" is marked active.
  auto records = tab_records_from_items(items, std::string("a"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].tabId, "b");
  EXPECT_FALSE(records[0].isActive);
  EXPECT_TRUE(records[1].isActive);
  EXPECT_EQ(records[1].storedOutputChars, 0u);
  EXPECT_EQ(records[1].lastInput, "");
  // With no active id, no record is active.
  EXPECT_FALSE(tab_records_from_items(items, std::nullopt)[1].isActive);
}

}  // namespace
}  // namespace marrowlark
