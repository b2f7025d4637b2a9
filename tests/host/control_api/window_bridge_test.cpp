// The bridge to the main window: every way a request can end, and the command that answers it.
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <future>

#include "control_api/window_bridge.h"
#include "dispatch/dispatcher.h"
#include "main_window_fake.h"

namespace marrowlark {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::FakeMainWindow;

// Short enough to keep the suite quick, long enough for an answer on a loaded machine.
constexpr auto kShortLimit = 100ms;
// How long outcome waits for a future before reporting "(no answer)".
constexpr auto kPatience = 20s;

struct Bridge : ControlServer {
  FakeMainWindow window{app, host};
  // Requests and their cancellation signals run on this one strand of the app's runtime, so an
  // emit never races the waiting coroutine.
  asio::strand<asio::io_context::executor_type> strand = asio::make_strand(app.runtime());

  // Starts a request on the runtime; `slot` lets a test abandon it.
  std::future<ControlBridgeReply> ask(std::chrono::milliseconds limit = kMainWindowRequestLimit,
                                      asio::cancellation_slot slot = {}) {
    // The promise is shared into the coroutine so it lives on after ask returns.
    auto promise = std::make_shared<std::promise<ControlBridgeReply>>();
    auto future = promise->get_future();
    // A default slot is not connected, so only requests given a signal's slot can be cancelled.
    asio::co_spawn(
        strand,
        [this, limit, promise]() -> asio::awaitable<void> {
          std::string kind = "control:create-tab";
          nlohmann::json payload{{"name", "logs"}, {"shell", nullptr}};
          promise->set_value(co_await request_main_window(state(), std::move(kind), std::move(payload), limit));
        },
        asio::bind_cancellation_slot(slot, asio::detached));
    return future;
  }
  std::string id_of(const nlohmann::ordered_json& request) { return request.at("requestId").get<std::string>(); }
  static std::string outcome(std::future<ControlBridgeReply>& future) {
    if (future.wait_for(kPatience) != std::future_status::ready) return "(no answer)";
    auto reply = future.get();
    return reply ? "value " + reply->dump() : "error " + reply.error();
  }
  // Reads the answer right after dispatch, so it relies on the reply callback having run by the
  // time dispatch_command returns.
  Result<ordered_json> command(const std::string& window, const nlohmann::json& args) {
    std::optional<Result<ordered_json>> answer;
    dispatch_command(host, CallOrigin{window}, "resolve_control_window_request", args,
                     [&](CommandAnswer reply) { answer = std::move(reply); });
    return std::move(*answer);
  }
};

TEST_F(Bridge, TheRequestReachesTheMainWindowWithItsKindAndPayload) {
  auto future = ask();
  auto request = window.wait_for(1);
  // Record key order for the request; byte order inside the payload.
  EXPECT_EQ(request.dump().find("{\"requestId\":"), 0u) << request.dump();
  // The requestId is 48 characters long and identifies the one pending entry counted next.
  EXPECT_EQ(id_of(request).size(), 48u);
  EXPECT_EQ(request.at("kind"), "control:create-tab");
  EXPECT_EQ(request.at("payload").dump(), R"({"name":"logs","shell":null})");
  EXPECT_EQ(pending_window_request_count(state()), 1u);
  ASSERT_TRUE(resolve_main_window_request(state(), id_of(request), nlohmann::json{{"ok", 1}}).ok());
  EXPECT_EQ(outcome(future), R"(value {"ok":1})");
}

TEST_F(Bridge, EveryWayARequestEndsLeavesNoEntry) {
  struct Case {
    const char* name;
    std::function<void(const std::string& id)> act;
    std::chrono::milliseconds limit;
    std::string expected;
  } cases[] = {
      {"a value", [&](const std::string& id) { (void)resolve_main_window_request(state(), id, nlohmann::json(7)); },
       kMainWindowRequestLimit, "value 7"},
      {"the window's error",
       [&](const std::string& id) {
         (void)resolve_main_window_request(state(), id, make_error("Tab name is required."));
       },
       kMainWindowRequestLimit, "error Tab name is required."},
      {"a slot closed without a reply",
       [&](const std::string& id) {
         // Taking the sender out of the map and letting it go out of scope with no reply ends the
         // request with kMainWindowNoResponse.
         std::optional<BridgeReplySender> dropped;
         {
           std::lock_guard lock(state().window_requests.lock);
           auto found = state().window_requests.pending.find(id);
           dropped.emplace(std::move(found->second));
           state().window_requests.pending.erase(found);
         }
       },
       kMainWindowRequestLimit, std::string("error ") + kMainWindowNoResponse},
      {"no answer in time", [](const std::string&) {}, kShortLimit, std::string("error ") + kMainWindowTimedOut},
  };
  // Counts requests across rows, so wait_for returns the newest one each time.
  std::size_t asked = 0;
  for (const auto& c : cases) {
    auto future = ask(c.limit);
    auto request = window.wait_for(++asked);
    c.act(id_of(request));
    EXPECT_EQ(outcome(future), c.expected) << c.name;
    EXPECT_EQ(pending_window_request_count(state()), 0u) << c.name;
  }
}

TEST_F(Bridge, OnlyTheFirstAnswerToAWaitingRequestCounts) {
  // An id never issued is refused with its own text quoted.
  EXPECT_EQ(resolve_main_window_request(state(), "made-up", nlohmann::json()).error(),
            "Unknown control bridge request 'made-up'.");

  auto answered = ask();
  auto first = id_of(window.wait_for(1));
  EXPECT_TRUE(resolve_main_window_request(state(), first, nlohmann::json(1)).ok());
  // The first answer removed the entry, so the second is refused as unknown and the caller still
  // gets value 1.
  EXPECT_EQ(resolve_main_window_request(state(), first, nlohmann::json(2)).error(),
            "Unknown control bridge request '" + first + "'.");
  EXPECT_EQ(outcome(answered), "value 1");

  auto late = ask(kShortLimit);
  auto second = id_of(window.wait_for(2));
  EXPECT_EQ(outcome(late), std::string("error ") + kMainWindowTimedOut);
  // After a timeout the entry is gone, so a late answer is refused.
  EXPECT_FALSE(resolve_main_window_request(state(), second, nlohmann::json(1)).ok());
}

TEST_F(Bridge, AbandonedAndTimedOutRequestsLeaveTheMapEmpty) {
  // Twenty cancellable requests and twenty with the short limit, forty in all.
  constexpr int kBurst = 20;
  std::vector<std::unique_ptr<asio::cancellation_signal>> signals;
  std::vector<std::future<ControlBridgeReply>> futures;
  for (int i = 0; i < kBurst; ++i) {
    signals.push_back(std::make_unique<asio::cancellation_signal>());
    futures.push_back(ask(kMainWindowRequestLimit, signals.back()->slot()));
    futures.push_back(ask(kShortLimit));
  }
  auto last = window.wait_for(2 * kBurst);
  ASSERT_FALSE(last.is_null());
  // The client left: the server cancels its waiting request on the request's own strand.
  for (auto& signal : signals) {
    // Terminal cancellation is emitted on the strand where each abandoned request waits.
    asio::post(strand, [&signal] { signal->emit(asio::cancellation_type::terminal); });
  }
  // Every future ends, through cancellation or timeout, within the patience window.
  for (auto& future : futures) EXPECT_NE(outcome(future), "(no answer)");
  EXPECT_EQ(pending_window_request_count(state()), 0u);
  // The main window's late answer to an abandoned request is refused, not kept.
  EXPECT_FALSE(resolve_main_window_request(state(), id_of(window.seen().front()), nlohmann::json(1)).ok());
  EXPECT_EQ(pending_window_request_count(state()), 0u);
}

TEST_F(Bridge, TheAnswerCommandComesOnlyFromTheMainWindow) {
  auto refused = ask();
  auto id = id_of(window.wait_for(1));
  // A call from the "settings" window is refused and leaves the entry waiting.
  auto from_settings = command("settings", {{"requestId", id}, {"ok", true}, {"payload", 1}});
  EXPECT_EQ(from_settings.error(), "Control requests can only be answered by the main Marrowlark window.");
  EXPECT_EQ(pending_window_request_count(state()), 1u) << "a refused call resolves nothing";
  // ok false without an error text ends the request with kMainWindowRequestFailed.
  EXPECT_TRUE(command("main", {{"requestId", id}, {"ok", false}}).ok());
  EXPECT_EQ(outcome(refused), std::string("error ") + kMainWindowRequestFailed);

  auto empty = ask();
  auto second = id_of(window.wait_for(2));
  // ok true with a null payload resolves to the value null, and a later answer to the same id is
  // unknown.
  EXPECT_TRUE(command("main", {{"requestId", second}, {"ok", true}, {"payload", nullptr}}).ok());
  EXPECT_EQ(outcome(empty), "value null");
  EXPECT_EQ(command("main", {{"requestId", second}, {"ok", false}, {"error", "late"}}).error(),
            "Unknown control bridge request '" + second + "'.");
}

}  // namespace
}  // namespace marrowlark
