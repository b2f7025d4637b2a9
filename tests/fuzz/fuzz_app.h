#pragma once
// The application shell as a fuzz target sees it: events are kept, work for the main thread runs
// at once, and the runtime is driven by the target.
#include <boost/asio/io_context.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dispatch/app_handle.h"

namespace marrowlark::fuzz {

struct EmittedEvent {
  std::string event;
  std::string payload_json;
  EventTarget target;
};

class FuzzApp : public AppHandle {
 public:
  void emit(const std::string& event, std::string payload_json, EventTarget target) override {
    EmittedEvent emitted{event, std::move(payload_json), target};
    std::function<void(const EmittedEvent&)> hook;
    {
      std::lock_guard lock(lock_);
      events_.push_back(emitted);
      hook = on_emit;
    }
    if (hook) hook(emitted);
  }
  void post_to_main(std::function<void()> work) override { work(); }
  boost::asio::io_context& runtime() override { return runtime_; }
  Status install_app_menu(const AppMenuBar&) override { return {}; }
  Status set_main_window_opacity(double) override { return {}; }
  void set_window_animating(const std::string&, bool) override {}
  void request_exit() override {}

  // Called after each event is kept, on the emitting thread.
  std::function<void(const EmittedEvent&)> on_emit;

  std::vector<EmittedEvent> take_events() {
    std::lock_guard lock(lock_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex lock_;
  std::vector<EmittedEvent> events_;
  boost::asio::io_context runtime_;
};

}  // namespace marrowlark::fuzz
