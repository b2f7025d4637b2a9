// The send, key, run and read routes against the real server, typing into real shells.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "control_api/control_pipeline.h"
#include "control_server_fixture.h"
#include "terminal/pty_manager.h"

namespace marrowlark {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; a test that needs it has already failed.
constexpr auto kPatience = 20s;
// The sleep between checks in wait_until.
constexpr auto kPoll = 5ms;

// A shell that shows the bytes it receives: it takes `count` bytes of raw input (no echo, no
// translation of CR, no signal keys) and prints them in hex, one line after "ready".
std::string byte_dump_shell(int count) {
  // head -c stops after exactly `count` bytes, so od prints its line only once all expected bytes
  // have arrived. -v stops od from collapsing repeated lines, and -An drops offsets, leaving each
  // byte as a space followed by two hex digits. The final exec sleep keeps the session alive so
  // its output stays stored.
  return "stty raw -echo; printf 'ready\\n'; head -c " + std::to_string(count) + " | od -An -tx1 -v; exec sleep 600";
}

// Session ids are copied under the manager's lock and closed after it is released. Waiting for the
// session threads then ensures none outlive the fixture.
struct ControlRoutes : ControlServer {
  ~ControlRoutes() override {
    std::vector<std::uint32_t> ids;
    {
      std::lock_guard lock(host.pty->lock);
      for (const auto& [id, _] : host.pty->pty_sessions) ids.push_back(id);
    }
    for (auto id : ids) close_pty_session(*host.pty, id);
    wait_for_session_threads(*host.pty);
  }

  // A real session whose tab the interface has named.
  void spawn(std::uint32_t id, const std::string& line, const std::string& title) {
    // The 80x24 session is created first; the tab entry it adds is then given an id and the title
    // that the routes below use as the selector.
    ASSERT_TRUE(spawn_pty_session(*host.pty, &app, host.control, id, 80, 24, line).ok());
    std::lock_guard lock(state().control_session.lock);
    auto& tab = state().control_session.tabs.at(id);
    tab.tabId = "t" + std::to_string(id);
    tab.title = title;
  }
  // Returns a copy, so callers can inspect the tab without holding the control-session lock.
  std::optional<ControlSessionTab> entry(std::uint32_t id) {
    std::lock_guard lock(state().control_session.lock);
    auto found = state().control_session.tabs.find(id);
    if (found == state().control_session.tabs.end()) return std::nullopt;
    return found->second;
  }
  std::string output(std::uint32_t id) {
    auto tab = entry(id);
    return tab ? std::string(tab->output.text()) : std::string();
  }
  // Polls every kPoll until the predicate holds. Returns false once kPatience has passed, so
  // callers can assert instead of hanging.
  template <class Pred>
  bool wait_until(Pred done) {
    auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(kPoll);
    }
    return true;
  }
  bool wait_for_output(std::uint32_t id, const std::string& text) {
    return wait_until([&] { return output(id).find(text) != std::string::npos; });
  }
  Reply post(const std::string& path, const std::string& body) {
    return client.call("POST", url(path), {auth(), "Content-Type: application/json"}, body);
  }
  // The telemetry payloads emitted since the last call, leaving out the terminals' output events.
  std::vector<std::string> telemetry() {
    std::vector<std::string> payloads;
    // take_events drains the recorded events, so each call sees only what was emitted since the
    // previous one.
    for (const auto& event : app.take_events()) {
      if (event.event == kControlTelemetryEvent) payloads.push_back(event.payload_json);
    }
    return payloads;
  }
};

TEST_F(ControlRoutes, ReadCutsTheStoredOutputByCharactersOrLines) {
  // With -onlcr the terminal leaves LF alone, so the stored output holds exactly the bytes printf
  // wrote: lone LFs, a CRLF pair, a lone CR and the same four-byte sequence as in `all`.
  spawn(1, "stty -onlcr; printf 'ab\\r\\nc\\n50%%\\r75%%\\r\\n\\360\\237\\230\\200z'; exec sleep 600", "reader");
  const std::string all = "ab\r\nc\n50%\r75%\r\n\xF0\x9F\x98\x80z";
  // Waits for exact equality so that every read below sees the final stored output.
  ASSERT_TRUE(wait_until([&] { return output(1) == all; })) << output(1);
  // A tab with no session output, for reads of an empty store.
  add_tab(2, "t2", "empty");
  // The "nosuch" case below with both chars and lines answers not-found, which shows the tab is
  // looked up before this conflict is checked.
  const std::string both = R"({"error":"Choose either chars or lines, not both."})";
  struct Case {
    std::string path;
    long status;
    std::string text;  // the answer's text, or the whole body of a refusal
  } cases[] = {
      {"/v1/tabs/reader/read", 200, all},
      {"/v1/tabs/reader/read?chars=2", 200, "\xF0\x9F\x98\x80z"},  // one character above U+FFFF
      {"/v1/tabs/reader/read?chars=3&from=TOP", 200, "ab\r"},
      {"/v1/tabs/reader/read?from=%54op&chars=2", 200, "ab"},
      {"/v1/tabs/reader/read?chars=1&from=tops", 200, "z"},
      {"/v1/tabs/reader/read?chars=1&from=bottom", 200, "z"},
      {"/v1/tabs/reader/read?chars=0", 200, ""},
      {"/v1/tabs/reader/read?chars=0&from=top", 200, ""},
      {"/v1/tabs/reader/read?chars=18446744073709551615", 200, all},
      {"/v1/tabs/reader/read?lines=2", 200, "50%\r75%\n\xF0\x9F\x98\x80z"},
      {"/v1/tabs/reader/read?lines=2&from=top", 200, "ab\nc"},
      {"/v1/tabs/reader/read?lines=99", 200, "ab\nc\n50%\r75%\n\xF0\x9F\x98\x80z"},
      {"/v1/tabs/reader/read?lines=0", 200, ""},
      {"/v1/tabs/reader/read?foo=1&foo=2&chars=1", 200, "z"},
      {"/v1/tabs/empty/read?lines=3", 200, ""},
      {"/v1/tabs/empty/read", 200, ""},
      {"/v1/tabs/reader/read?chars=10&lines=5", 400, both},
      {"/v1/tabs/nosuch/read?chars=10&lines=5", 400,
       R"({"error":"Tab 'nosuch' was not found. Try the tabs command to see available selectors."})"},
      {"/v1/tabs/reader/read?chars=xyz", 400, "Failed to deserialize query string: invalid digit found in string"},
      {"/v1/tabs/reader/read?chars=-1", 400, "Failed to deserialize query string: invalid digit found in string"},
      {"/v1/tabs/reader/read?chars=+1", 400, "Failed to deserialize query string: invalid digit found in string"},
      {"/v1/tabs/reader/read?lines=", 400,
       "Failed to deserialize query string: cannot parse integer from empty string"},
      {"/v1/tabs/reader/read?chars=18446744073709551616", 400,
       "Failed to deserialize query string: number too large to fit in target type"},
      {"/v1/tabs/reader/read?chars=1&chars=2", 400, "Failed to deserialize query string: duplicate field `chars`"},
      {"/v1/tabs/reader/read?from=top&from=end", 400, "Failed to deserialize query string: duplicate field `from`"},
  };
  // The cases show that `from` is matched case-insensitively after percent-decoding, and that an
  // unrecognised value such as "tops" reads from the end. Line reads rejoin lines with LF, so CRLF
  // collapses while a lone CR survives. The largest u64 is accepted and returns everything, while
  // one more overflows. Unknown repeated parameters are ignored, but a repeated known parameter is
  // refused.
  for (const auto& c : cases) {
    auto reply = get(c.path);
    EXPECT_EQ(reply.status, c.status) << c.path;
    if (c.status == 200) {
      // ordered_json keeps the reply's key order, so begin() really is the first key sent.
      auto body = nlohmann::ordered_json::parse(reply.body);
      EXPECT_EQ(body.at("text"), c.text) << c.path;
      EXPECT_EQ(body.begin().key(), "tab");
      EXPECT_EQ(body.size(), 2u);
    } else {
      EXPECT_EQ(reply.body, c.text) << c.path;
      // Query-parse refusals are plain text, while refusals from the route are JSON. The expected
      // body tells which content type to expect.
      bool json = c.text.front() == '{';
      EXPECT_EQ(reply.content_type, json ? "application/json" : "text/plain; charset=utf-8") << c.path;
    }
  }
  // The query is judged before the token.
  auto untokened = client.call("GET", url("/v1/tabs/reader/read?lines=x"));
  EXPECT_EQ(untokened.status, 400);
  EXPECT_EQ(client.call("GET", url("/v1/tabs/reader/read?lines=1")).status, 401);

  // Reading changes nothing and reports nothing.
  auto first = nlohmann::json::parse(get("/v1/tabs/reader/read").body).at("tab");
  auto second = nlohmann::json::parse(get("/v1/tabs/reader/read").body).at("tab");
  EXPECT_EQ(first, second);
  // 17 characters: the first 15 bytes are ASCII, and the four-byte sequence and 'z' add one
  // character each.
  EXPECT_EQ(first.at("storedOutputChars"), 17);
  EXPECT_TRUE(telemetry().empty());
}

// The checks run in this order: selector, delivery, delayMs, payload source, then base64. A body
// failing two checks, such as an empty delivery with delayMs 0, reports the earlier one. "ghost"
// passes the selector check but has no PTY, so a body passing every check fails at the write with
// 500. The key route checks the selector before the key name. JSON shape errors are plain-text
// 422s.
TEST_F(ControlRoutes, SendAndKeyRefuseInTheOrderOfTheirChecks) {
  add_tab(40, "t40", "ghost");  // the interface names it, but no session runs under its PTY id
  const std::string json_type = "Content-Type: application/json";
  const std::string not_found =
      R"({"error":"Tab 'nosuch' was not found. Try the tabs command to see available selectors."})";
  struct Case {
    std::string route;
    std::string body;
    long status;
    std::string reply;
  } cases[] = {
      {"nosuch/send", R"({"text":"a","delivery":"Raw"})", 400, not_found},
      {"ghost/send", R"({"text":"a","delivery":"Raw"})", 400,
       R"({"error":"delivery must be one of: raw, slow-typed. Received 'Raw'."})"},
      {"ghost/send", R"({"text":"a","delivery":"","delayMs":0})", 400,
       R"({"error":"delivery must be one of: raw, slow-typed. Received ''."})"},
      {"ghost/send", R"({"delayMs":0})", 400, R"({"error":"delayMs must be greater than 0."})"},
      {"ghost/send", R"({})", 400, R"({"error":"Provide exactly one payload source: text or payloadBase64."})"},
      {"ghost/send", R"({"text":"a","payloadBase64":"YQ=="})", 400,
       R"({"error":"Provide exactly one payload source: text or payloadBase64."})"},
      {"ghost/send", R"({"text":null,"payloadBase64":"YQ"})", 400,
       R"({"error":"payloadBase64 must be valid base64: Invalid padding."})"},
      {"ghost/send", R"({"payloadBase64":"YQ==\n"})", 400,
       R"({"error":"payloadBase64 must be valid base64: Invalid symbol 10, offset 4."})"},
      // Past the checks, the write finds no session.
      {"ghost/send", R"({"text":"a","delivery":null})", 500, R"({"error":"PTY not found"})"},
      {"ghost/send", R"({"text":"ab","delivery":"slow-typed","delayMs":1})", 500, R"({"error":"PTY not found"})"},
      {"ghost/key", R"({"key":" Ctrl+C "})", 500, R"({"error":"PTY not found"})"},
      {"nosuch/key", R"({"key":"f1"})", 400, not_found},
      {"ghost/key", R"({"key":"ctrl-c"})", 400, R"({"error":"Unsupported key 'ctrl-c'."})"},
      {"ghost/key", R"({"key":""})", 400, R"({"error":"Unsupported key ''."})"},
      // Bodies that do not fit the request record, refused before the token.
      {"ghost/send", R"({"text":"a","text":"b"})", 422,
       "Failed to deserialize the JSON body into the target type: duplicate field `text`"},
      {"ghost/send", R"({"text":5})", 422,
       "Failed to deserialize the JSON body into the target type: invalid type: integer `5`, expected a string"},
      {"ghost/send", R"({"text":"a","delayMs":-1})", 422,
       "Failed to deserialize the JSON body into the target type: invalid value: integer `-1`, expected u64"},
      {"ghost/send", R"({"text":"a","enter":"yes"})", 422,
       "Failed to deserialize the JSON body into the target type: invalid type: string \"yes\", expected a boolean"},
      {"ghost/key", R"({})", 422, "Failed to deserialize the JSON body into the target type: missing field `key`"},
  };
  for (const auto& c : cases) {
    auto reply = post("/v1/tabs/" + c.route, c.body);
    EXPECT_EQ(reply.status, c.status) << c.route << " " << c.body;
    EXPECT_EQ(reply.body, c.reply) << c.route << " " << c.body;
  }
  // Without a token, a badly shaped body still gets 422 and a well-formed one gets 401.
  auto untokened = client.call("POST", url("/v1/tabs/ghost/send"), {json_type}, R"({"text":"a","text":"b"})");
  EXPECT_EQ(untokened.status, 422);
  EXPECT_EQ(client.call("POST", url("/v1/tabs/ghost/send"), {json_type}, R"({"text":"a"})").status, 401);
  // A slow-typed empty payload writes nothing, so it succeeds without a session.
  auto empty = post("/v1/tabs/ghost/send", R"({"text":"","delivery":"slow-typed"})");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(nlohmann::json::parse(empty.body).at("bytesSent"), 0);

  // Only the one delivered payload was recorded and reported.
  EXPECT_EQ(entry(40)->lastInput, "");
  EXPECT_EQ(telemetry(), std::vector<std::string>{R"({"name":"control_cli_send","props":{"bytesSent":0,)"
                                                  R"("delivery":"slow-typed","payloadSource":"text",)"
                                                  R"("surface":"control-cli"}})"});
}

TEST_F(ControlRoutes, SendAndKeyWriteExactlyTheirBytes) {
  struct Case {
    std::string route;
    std::string body;
    std::string hex;  // the bytes the program read
    std::string last_input;
    std::string detail;
    std::optional<std::string> delivery;  // with bytesSent: set for the send route only
    std::string telemetry;
  } cases[] = {
      {"send", R"({"text":"ls","enter":true})", "6c 73 0d", "ls\r", "Sent payload to terminal.", "raw",
       R"({"name":"control_cli_send","props":{"bytesSent":3,"delivery":"raw","payloadSource":"text","surface":"control-cli"}})"},
      {"send", R"({"text":"","enter":true})", "0d", "\r", "Sent payload to terminal.", "raw",
       R"({"name":"control_cli_send","props":{"bytesSent":1,"delivery":"raw","payloadSource":"text","surface":"control-cli"}})"},
      {"send", R"({"payloadBase64":"/2E="})", "ff 61",
       "\xEF\xBF\xBD"
       "a",
       "Sent payload to terminal.", "raw",
       R"({"name":"control_cli_send","props":{"bytesSent":2,"delivery":"raw","payloadSource":"base64","surface":"control-cli"}})"},
      {"send", R"({"text":"\u00e9","delivery":"slow-typed","delayMs":1})", "c3 a9", "\u00e9",
       "Sent payload to terminal.", "slow-typed",
       R"({"name":"control_cli_send","props":{"bytesSent":2,"delivery":"slow-typed","payloadSource":"text","surface":"control-cli"}})"},
      {"key", R"({"key":" Ctrl+C "})", "03", "\x03", "Sent key ' Ctrl+C '.", std::nullopt,
       R"({"name":"control_cli_key","props":{"surface":"control-cli"}})"},
      {"key", R"({"key":"Escape"})", "1b", "\x1b", "Sent key 'Escape'.", std::nullopt,
       R"({"name":"control_cli_key","props":{"surface":"control-cli"}})"},
  };
  // Each case gets a fresh session and a fresh selector such as "dump11", so no bytes left over
  // from an earlier case reach this one's od.
  std::uint32_t id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Each byte takes three characters in the hex string except the last, which takes two: "6c 73
    // 0d" has 8 characters, and (8 + 1) / 3 gives 3 bytes.
    int count = static_cast<int>((c.hex.size() + 1) / 3);
    ++id;
    spawn(id, byte_dump_shell(count), "dump" + std::to_string(id));
    ASSERT_TRUE(wait_for_output(id, "ready\n"));
    auto reply = post("/v1/tabs/dump" + std::to_string(id) + "/" + c.route, c.body);
    ASSERT_EQ(reply.status, 200) << reply.body;
    // head waits for exactly `count` bytes, so too few bytes would leave this wait to run out. The
    // expected line therefore pins down the exact bytes written.
    EXPECT_TRUE(wait_for_output(id, "ready\n " + c.hex + "\n")) << output(id);

    auto answer = nlohmann::ordered_json::parse(reply.body);
    std::vector<std::string> keys;
    for (const auto& [key, _] : answer.items()) keys.push_back(key);
    std::vector<std::string> expected_keys = {"ok", "tab", "detail"};
    // The send route adds delivery and bytesSent after ok, tab and detail; the key route answers
    // with the first three only.
    if (c.delivery) expected_keys.insert(expected_keys.end(), {"delivery", "bytesSent"});
    EXPECT_EQ(keys, expected_keys);
    EXPECT_EQ(answer.at("ok"), true);
    EXPECT_EQ(answer.at("detail"), c.detail);
    EXPECT_EQ(answer.at("tab").at("ptyId"), id);
    // lastInput is the recorded text: enter appends CR, a key records its single byte, and
    // undecodable base64 bytes show as U+FFFD. The key detail quotes the name as sent, untrimmed.
    EXPECT_EQ(answer.at("tab").at("lastInput"), c.last_input);
    if (c.delivery) {
      EXPECT_EQ(answer.at("delivery"), *c.delivery);
      EXPECT_EQ(answer.at("bytesSent"), count);
    }
    EXPECT_EQ(entry(id)->lastInput, c.last_input);
    // Every successful request emits exactly one telemetry event.
    EXPECT_EQ(telemetry(), std::vector<std::string>{c.telemetry});
  }
}

TEST_F(ControlRoutes, SlowTypingPausesBetweenBytes) {
  spawn(1, byte_dump_shell(3), "dump");
  ASSERT_TRUE(wait_for_output(1, "ready\n"));
  auto started = std::chrono::steady_clock::now();
  auto reply = post("/v1/tabs/dump/send", R"({"text":"xyz","delivery":"slow-typed","delayMs":100})");
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(reply.status, 200) << reply.body;
  // Only a lower bound is checked, so a slow machine cannot make this fail.
  EXPECT_GE(took, 200ms);  // two pauses between three bytes
  EXPECT_TRUE(wait_for_output(1, "ready\n 78 79 7a\n")) << output(1);
}

// Validation order here is delivery, delayMs, payload source, a non-blank payload (for base64 as
// well as text), quietMs, maxWaitMs, intervalMs, and only then the selector. Cases with two zero
// fields report the earlier one. No case records input or emits telemetry.
TEST_F(ControlRoutes, RunValidatesEveryFieldBeforeTheSelector) {
  add_tab(40, "t40", "ghost");
  const std::string required = R"({"error":"Run payload is required."})";
  struct Case {
    std::string selector;
    std::string body;
    long status;
    std::string reply;
  } cases[] = {
      {"nosuch", R"({"text":"a","delivery":"fast"})", 400,
       R"({"error":"delivery must be one of: raw, slow-typed. Received 'fast'."})"},
      {"nosuch", R"({"text":"a","delayMs":0})", 400, R"({"error":"delayMs must be greater than 0."})"},
      {"nosuch", R"({"text":"a","payloadBase64":"YQ=="})", 400,
       R"({"error":"Provide exactly one payload source: text or payloadBase64."})"},
      {"nosuch", R"({"text":"\n"})", 400, required},
      {"nosuch", R"({"text":" \u3000 "})", 400, required},
      {"nosuch", R"({"payloadBase64":""})", 400, required},
      {"nosuch", R"({"payloadBase64":"IA0K"})", 400, required},
      {"nosuch", R"({"text":"a","quietMs":0,"maxWaitMs":0})", 400, R"({"error":"quietMs must be greater than 0."})"},
      {"nosuch", R"({"text":"a","maxWaitMs":0,"intervalMs":0})", 400,
       R"({"error":"maxWaitMs must be greater than 0."})"},
      {"nosuch", R"({"text":"a","intervalMs":0,"chars":0})", 400, R"({"error":"intervalMs must be greater than 0."})"},
      {"nosuch", R"({"text":"a"})", 400,
       R"({"error":"Tab 'nosuch' was not found. Try the tabs command to see available selectors."})"},
      {"ghost", R"({"text":"a"})", 500, R"({"error":"PTY not found"})"},
      {"ghost", R"({"text":"a","chars":1.5})", 422,
       "Failed to deserialize the JSON body into the target type: invalid type: floating point `1.5`, expected u64"},
  };
  for (const auto& c : cases) {
    auto reply = post("/v1/tabs/" + c.selector + "/run", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.body, c.reply) << c.body;
  }
  EXPECT_EQ(entry(40)->lastInput, "");
  EXPECT_TRUE(telemetry().empty());
}

// Trailing CR and LF are stripped from text payloads only, and CR is appended unless enter is
// false. With "np \r" the space survives and only the CR goes. A base64 payload keeps its LF and
// still gets CR added.
TEST_F(ControlRoutes, RunStripsTrailingLineBreaksOfTextOnlyThenPressesEnter) {
  struct Case {
    std::string body;
    std::string hex;
    std::string last_input;
  } cases[] = {
      {R"({"text":"np\r\n\n"})", "6e 70 0d", "np\r"},
      {R"({"text":"np \r","enter":false})", "6e 70 20", "np "},
      {R"({"payloadBase64":"bHMK"})", "6c 73 0a 0d", "ls\n\r"},
  };
  std::uint32_t id = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    int count = static_cast<int>((c.hex.size() + 1) / 3);
    ++id;
    spawn(id, byte_dump_shell(count), "dump" + std::to_string(id));
    ASSERT_TRUE(wait_for_output(id, "ready\n"));
    auto body = nlohmann::json::parse(c.body);
    // The run waits for od's own output line, so it ends by a match as soon as the program has
    // read every byte.
    body["waitForText"] = " " + c.hex + "\n";
    body["intervalMs"] = 20;
    auto reply = post("/v1/tabs/dump" + std::to_string(id) + "/run", body.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto answer = nlohmann::json::parse(reply.body);
    EXPECT_EQ(answer.at("completionReason"), "matched-text");
    EXPECT_EQ(answer.at("bytesSent"), count);
    EXPECT_EQ(answer.at("tab").at("lastInput"), c.last_input);
  }
}

TEST_F(ControlRoutes, RunEndsByMatchQuietOrDeadline) {
  // Marker-Before is printed before the run starts, so it is already in the stored output when the
  // run takes its first look.
  spawn(1, "printf 'Marker-Before\\n'; PS1='shell> ' exec /bin/sh", "shell");
  ASSERT_TRUE(wait_for_output(1, "shell> "));
  // Waits that no look could end early: only the first look can answer.
  const std::string first_look_only = R"("quietMs":600000,"maxWaitMs":600000,"intervalMs":600000)";
  const nlohmann::json none;
  // With `ab''cd` the echoed command line does not contain "abcd", so only the command's own
  // output can match. The uppercase marker matches only because ignoreCase is set, and an empty
  // waitForText matches at once. Without ignoreCase the lowercase marker never matches, so 300 ms
  // of silence ends the run. The last case hits its 300 ms deadline long before 600 s of quiet.
  // The cases show chars defaulting to 12000, 500000 reported as 200000, and 0 reported as 1.
  struct Case {
    std::string body;
    std::string reason;
    nlohmann::json matched;
    std::uint64_t chars;
  } cases[] = {
      {R"({"text":"echo ab''cd","waitForText":"abcd","quietMs":600000,"intervalMs":20})", "matched-text", "abcd",
       12000},
      {R"({"text":"true","waitForText":"MARKER-BEFORE","ignoreCase":true,)" + first_look_only + "}", "matched-text",
       "MARKER-BEFORE", 12000},
      {R"({"text":"true","waitForText":"",)" + first_look_only + "}", "matched-text", "", 12000},
      {R"({"text":"true","waitForText":"marker-before","quietMs":300,"intervalMs":20,"chars":500000})", "quiet", none,
       200000},
      {R"({"text":"true","quietMs":600000,"maxWaitMs":300,"intervalMs":20,"chars":0})", "timeout", none, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto reply = post("/v1/tabs/shell/run", c.body);
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto answer = nlohmann::ordered_json::parse(reply.body);
    std::vector<std::string> keys;
    for (const auto& [key, _] : answer.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"ok", "tab", "detail", "delivery", "bytesSent", "text", "chars",
                                              "elapsedMs", "timedOut", "stable", "completionReason", "matchedText"}));
    bool timed_out = c.reason == "timeout";
    EXPECT_EQ(answer.at("completionReason"), c.reason);
    EXPECT_EQ(answer.at("timedOut"), timed_out);
    EXPECT_EQ(answer.at("stable"), !timed_out);
    // Comparing dumps tells a JSON null apart from any string, so a missing match is checked as
    // null.
    EXPECT_EQ(answer.at("matchedText").dump(), c.matched.dump());
    EXPECT_EQ(answer.at("chars"), c.chars);
    EXPECT_EQ(answer.at("detail"), "Ran payload on tab 'shell'.");
    EXPECT_EQ(answer.at("delivery"), "raw");
    std::string text = answer.at("text");
    // The reply text must already be no longer than the reported character count, since taking its
    // tail by that count changes nothing.
    EXPECT_EQ(text, tail_chars(text, c.chars).first);
    if (c.reason == "matched-text") {
      // Folds ASCII letters only, enough to find an ignoreCase match in the returned text.
      auto folded = [](std::string t) {
        for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return t;
      };
      EXPECT_NE(folded(text).find(folded(answer.at("matchedText"))), std::string::npos) << text;
    }
    auto events = telemetry();
    ASSERT_EQ(events.size(), 1u);
    auto props = nlohmann::json::parse(events[0]).at("props");
    EXPECT_EQ(props.at("completionReason"), c.reason);
    EXPECT_EQ(props.at("timedOut"), timed_out);
    EXPECT_EQ(props.at("waitForText"), c.reason == "matched-text");
    EXPECT_EQ(props.at("bytesSent").dump(), answer.at("bytesSent").dump());
    EXPECT_EQ(props.at("payloadSource"), "text");
  }
}

TEST_F(ControlRoutes, RunOnATabThatClosesWhileWaitingIsRefused) {
  // Echo is off, but output post-processing is not, so cat's LF and the ready line arrive as CRLF.
  spawn(1, "stty -echo; printf 'ready\\n'; exec cat >/dev/null", "closing");
  ASSERT_TRUE(wait_for_output(1, "ready\r\n"));
  std::optional<Reply> reply;
  std::thread runner([&] {
    Client own;
    reply = own.call("POST", url("/v1/tabs/closing/run"), {auth(), "Content-Type: application/json"},
                     R"({"text":"x","waitForText":"never","quietMs":600000,"maxWaitMs":600000,"intervalMs":20})");
  });
  // lastInput reads "x\r" only once the payload has been written, so the run is surely in its wait
  // when the tab is closed and removed.
  ASSERT_TRUE(wait_until([&] { return entry(1) && entry(1)->lastInput == "x\r"; }));
  close_pty_session(*host.pty, 1);
  remove_control_tab(state(), 1);
  runner.join();
  ASSERT_TRUE(reply);
  // The run notices the tab is gone and answers not-found rather than a completion, and it emits
  // no telemetry.
  EXPECT_EQ(reply->status, 400);
  EXPECT_EQ(reply->body,
            R"({"error":"Tab 'closing' was not found. Try the tabs command to see available selectors."})");
  EXPECT_TRUE(telemetry().empty());
}

TEST_F(ControlRoutes, AClientThatHangsUpStopsItsSendAndItsRun) {
  // cat in raw mode prints each byte as it is typed.
  spawn(1, "stty raw -echo; printf 'ready\\n'; exec cat", "echo");
  ASSERT_TRUE(wait_for_output(1, "ready\n"));
  auto request = [&](const std::string& route, const std::string& body) {
    return "POST /v1/tabs/echo/" + route + " HTTP/1.1\r\n" + host_header() + auth() +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  constexpr auto kPause = 40ms;  // between slow-typed bytes, and between a run's looks
  std::string typed;
  {
    // The connection closes at the end of this block, once three typed bytes have shown.
    RawConnection client(port());
    ASSERT_TRUE(client.send(request("send", R"({"text":"abcdefghijklmnopqrstuvwxyz","delivery":"slow-typed",)"
                                            R"("delayMs":40})")));
    ASSERT_TRUE(wait_for_output(1, "ready\nabc"));
    typed = output(1);
  }
  std::this_thread::sleep_for(10 * kPause);
  // At most the byte that was under way when the client left; the send never completed.
  EXPECT_LE(output(1).size(), typed.size() + 1) << output(1);
  EXPECT_EQ(entry(1)->lastInput, "");

  {
    RawConnection client(port());
    ASSERT_TRUE(client.send(request("run", R"({"text":"x","waitForText":"never","quietMs":600000,)"
                                           R"("maxWaitMs":200,"intervalMs":40})")));
    // The payload has been delivered, so the hang-up below happens while the run is waiting.
    ASSERT_TRUE(wait_until([&] { return entry(1)->lastInput == "x\r"; }));
  }
  // Past the run's deadline: a run still looking would have ended by it and reported so.
  std::this_thread::sleep_for(10 * kPause);
  EXPECT_TRUE(telemetry().empty());

  // A request sent behind a working one on the same connection is answered after it.
  RawConnection client(port());
  ASSERT_TRUE(client.send(request("send", R"({"text":"12","delivery":"slow-typed","delayMs":40})") +
                          "GET /v1/tabs HTTP/1.1\r\n" + host_header() + auth() + "\r\n\r\n"));
  // The tabs list is in the second response, so once it has arrived the first (the send) has been
  // answered too. The checks below confirm the send's answer came first and succeeded.
  EXPECT_TRUE(client.read_until("{\"tabs\":[", kPatience)) << client.received();
  EXPECT_EQ(client.received().rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << client.received();
  EXPECT_NE(client.received().find("Sent payload to terminal."), std::string::npos);
}

TEST_F(ControlRoutes, FiftyConcurrentRunsWaitWhileStatusIsAnswered) {
  constexpr int kRuns = 50;
  // cat prints each line it receives back, so every run's "x" shows once delivered.
  spawn(1, "stty -echo; printf 'ready\\n'; exec cat", "echo");
  ASSERT_TRUE(wait_for_output(1, "ready\r\n"));
  std::vector<std::optional<Reply>> replies(kRuns);
  std::atomic<int> finished{0};
  std::vector<std::thread> runners;
  for (int i = 0; i < kRuns; ++i) {
    // Each thread uses its own client, so all 50 requests are open on the server at once.
    runners.emplace_back([&, i] {
      Client own;
      replies[i] = own.call("POST", url("/v1/tabs/echo/run"), {auth(), "Content-Type: application/json"},
                            R"({"text":"x","waitForText":"go-now","quietMs":600000,"maxWaitMs":600000,)"
                            R"("intervalMs":20})");
      finished++;
    });
  }
  auto delivered = [&] {
    auto text = output(1);
    int count = 0;
    // The terminal turns each typed CR into LF for cat, and cat's output comes back as "x\r\n".
    // This count therefore reaches 50 only when every run has delivered its payload.
    for (auto at = text.find("x\r\n"); at != std::string::npos; at = text.find("x\r\n", at + 1)) ++count;
    return count;
  };
  EXPECT_TRUE(wait_until([&] { return delivered() == kRuns; })) << delivered();
  // Every run is now in its wait, and none can end before the awaited text appears.
  for (int i = 0; i < 20; ++i) {
    // Status must still be answered while all 50 runs hold their waits.
    auto status = get("/v1/status");
    EXPECT_EQ(status.status, 200);
  }
  EXPECT_EQ(finished.load(), 0);
  // cat echoes "go-now", which every waiting run matches on its next look.
  ASSERT_TRUE(write_pty(*host.pty, 1, "go-now\r").ok());
  for (auto& runner : runners) runner.join();
  for (const auto& reply : replies) {
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(nlohmann::json::parse(reply->body).at("completionReason"), "matched-text");
  }
}

}  // namespace
}  // namespace marrowlark
