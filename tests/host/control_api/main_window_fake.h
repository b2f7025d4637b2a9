#pragma once
// The main window as the host sees it: bridge requests arrive as events, and answers go back
// through resolve_main_window_request from the window's own thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "control_api/window_bridge.h"
#include "control_server_fixture.h"

namespace marrowlark::testing {

class FakeMainWindow {
 public:
  // Answers a request (`requestId`, `kind`, `payload`); none leaves it unanswered.
  using Answer = std::function<std::optional<ControlBridgeReply>(const nlohmann::ordered_json& request)>;

  // The control state comes from `host` at each answer: the setup hook makes it after this.
  FakeMainWindow(FakeApp& app, HostState& host) : app_(app), host_(host) {
    app_.on_emit = [this](const EmittedEvent& event) {
      if (event.event != kControlBridgeRequestEvent) return;
      EXPECT_EQ(event.target, EventTarget::MainWindow);
      std::lock_guard lock(lock_);
      inbox_.push_back(nlohmann::ordered_json::parse(event.payload_json));
      changed_.notify_all();
    };
    worker_ = std::thread([this] { run(); });
  }
  ~FakeMainWindow() {
    {
      std::lock_guard lock(lock_);
      stopping_ = true;
      changed_.notify_all();
    }
    worker_.join();
    app_.on_emit = nullptr;
  }
  FakeMainWindow(const FakeMainWindow&) = delete;
  FakeMainWindow& operator=(const FakeMainWindow&) = delete;

  void answer_with(Answer answer) {
    std::lock_guard lock(lock_);
    answer_ = std::move(answer);
  }
  // The requests received so far, in order.
  std::vector<nlohmann::ordered_json> seen() {
    std::lock_guard lock(lock_);
    return seen_;
  }
  // Waits until `count` requests have arrived; the last of them, or null after a long wait.
  nlohmann::ordered_json wait_for(std::size_t count) {
    std::unique_lock lock(lock_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return seen_.size() >= count; });
    return seen_.size() >= count ? seen_[count - 1] : nlohmann::ordered_json();
  }

 private:
  void run() {
    std::unique_lock lock(lock_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !inbox_.empty(); });
      if (stopping_) return;
      auto request = std::move(inbox_.front());
      inbox_.pop_front();
      seen_.push_back(request);
      changed_.notify_all();
      auto answer = answer_;
      lock.unlock();
      if (answer) {
        if (auto reply = answer(request)) {
          (void)resolve_main_window_request(*host_.control, request.at("requestId").get<std::string>(),
                                            std::move(*reply));
        }
      }
      lock.lock();
    }
  }

  FakeApp& app_;
  HostState& host_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<nlohmann::ordered_json> inbox_;
  std::vector<nlohmann::ordered_json> seen_;
  Answer answer_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace marrowlark::testing
