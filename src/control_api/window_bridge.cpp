#include "control_api/window_bridge.h"

#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "control_api/control_start.h"

namespace marrowlark {

namespace asio = boost::asio;

BridgeReplySender& BridgeReplySender::operator=(BridgeReplySender&& other) noexcept {
  if (this != &other) {
    finish(std::nullopt);
    channel_ = std::move(other.channel_);
  }
  return *this;
}

BridgeReplySender::~BridgeReplySender() { finish(std::nullopt); }

bool BridgeReplySender::send(ControlBridgeReply reply) {
  if (!channel_) return false;
  bool delivered = false;
  {
    std::lock_guard lock(channel_->lock);
    delivered = !channel_->receiver_gone;
  }
  finish(std::move(reply));
  return delivered;
}

// Stores the reply (or, without one, marks the slot closed) and wakes the waiting side. The
// sender is spent afterwards.
void BridgeReplySender::finish(std::optional<ControlBridgeReply> reply) {
  auto channel = std::move(channel_);
  if (!channel) return;
  std::function<void()> wake;
  {
    std::lock_guard lock(channel->lock);
    if (reply) channel->reply = std::move(reply);
    else channel->closed = true;
    wake = channel->wake;
  }
  if (wake) wake();
}

namespace {

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

enum class WaitEnd { Answered, TimedOut, Abandoned };

// Removes the request's entry when the waiting side ends, however it ends. The sender is taken
// out under the lock and dropped after it, so the two locks are never held together.
class PendingEntry {
 public:
  PendingEntry(ControlApiState& state, std::string id, std::shared_ptr<BridgeReplyChannel> channel)
      : state_(state), id_(std::move(id)), channel_(std::move(channel)) {}
  PendingEntry(const PendingEntry&) = delete;
  PendingEntry& operator=(const PendingEntry&) = delete;
  ~PendingEntry() {
    {
      std::lock_guard lock(channel_->lock);
      channel_->receiver_gone = true;
      channel_->wake = nullptr;
    }
    std::optional<BridgeReplySender> left;
    {
      std::lock_guard lock(state_.window_requests.lock);
      auto found = state_.window_requests.pending.find(id_);
      if (found != state_.window_requests.pending.end() && found->second.channel() == channel_.get()) {
        left.emplace(std::move(found->second));
        state_.window_requests.pending.erase(found);
      }
    }
  }

 private:
  ControlApiState& state_;
  std::string id_;
  std::shared_ptr<BridgeReplyChannel> channel_;
};

bool has_ended(BridgeReplyChannel& channel) {
  std::lock_guard lock(channel.lock);
  return channel.reply.has_value() || channel.closed;
}

// Waits on a timer of its own strand; a reply or a close cancels the timer through that strand,
// so the timer is only ever touched there.
asio::awaitable<WaitEnd> wait_for_reply(std::shared_ptr<BridgeReplyChannel> channel,
                                        std::shared_ptr<asio::steady_timer> timer, std::chrono::milliseconds limit) {
  timer->expires_after(limit);
  for (;;) {
    if (has_ended(*channel)) co_return WaitEnd::Answered;
    auto [ec] = co_await timer->async_wait(kNoThrow);
    auto cancellation = (co_await asio::this_coro::cancellation_state).cancelled();
    if (cancellation != asio::cancellation_type::none) co_return WaitEnd::Abandoned;
    if (!ec) co_return has_ended(*channel) ? WaitEnd::Answered : WaitEnd::TimedOut;
    // Cancelled by a reply or a close: the loop's check sees it.
  }
}

}  // namespace

asio::awaitable<ControlBridgeReply> request_main_window(ControlApiState& state, std::string kind,
                                                        nlohmann::json payload, std::chrono::milliseconds limit) {
  std::string id = generate_random_token();
  auto channel = std::make_shared<BridgeReplyChannel>();
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  auto timer = std::make_shared<asio::steady_timer>(strand);
  channel->wake = [strand, timer] { asio::post(strand, [timer] { timer->cancel(); }); };

  // An entry already under this id is replaced and its slot closed, after the lock.
  std::optional<BridgeReplySender> replaced;
  {
    std::lock_guard lock(state.window_requests.lock);
    auto [found, inserted] = state.window_requests.pending.try_emplace(id, channel);
    if (!inserted) {
      replaced.emplace(std::move(found->second));
      found->second = BridgeReplySender(channel);
    }
  }
  replaced.reset();
  PendingEntry entry(state, id, channel);

  nlohmann::ordered_json request{{"requestId", id}, {"kind", std::move(kind)}, {"payload", std::move(payload)}};
  if (state.app_handle != nullptr) {
    state.app_handle->emit(kControlBridgeRequestEvent,
                           request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                           EventTarget::MainWindow);
  }

  // The cancellation of the waiting request reaches the timer's wait through co_spawn.
  auto end = co_await asio::co_spawn(strand, wait_for_reply(channel, timer, limit), asio::use_awaitable);
  if (end == WaitEnd::Abandoned) co_return make_error(kMainWindowNoResponse);
  if (end == WaitEnd::TimedOut) co_return make_error(kMainWindowTimedOut);
  std::lock_guard lock(channel->lock);
  if (channel->reply) co_return std::move(*channel->reply);
  co_return make_error(kMainWindowNoResponse);
}

Status resolve_main_window_request(ControlApiState& state, const std::string& request_id, ControlBridgeReply reply) {
  std::optional<BridgeReplySender> sender;
  {
    std::lock_guard lock(state.window_requests.lock);
    auto found = state.window_requests.pending.find(request_id);
    if (found != state.window_requests.pending.end()) {
      sender.emplace(std::move(found->second));
      state.window_requests.pending.erase(found);
    }
  }
  if (!sender) return make_error("Unknown control bridge request '" + request_id + "'.");
  if (!sender->send(std::move(reply))) return make_error(kMainWindowChannelClosed);
  return {};
}

std::size_t pending_window_request_count(ControlApiState& state) {
  std::lock_guard lock(state.window_requests.lock);
  return state.window_requests.pending.size();
}

}  // namespace marrowlark
