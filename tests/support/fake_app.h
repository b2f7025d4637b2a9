#pragma once
// The application shell as host tests, fuzz targets and benchmarks see it: events are kept and
// handed to a hook, work for the main thread is queued or run at once, and the runtime is driven
// by hand or by worker threads.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.h"
#include "dispatch/app_handle.h"

namespace marrowlark::testing {

struct EmittedEvent {
  std::string event;
  std::string payload_json;
  EventTarget target;
};

// Where work posted to the main thread runs: queued until drain(), or at once on the posting
// thread (as when the caller stands in for the main thread).
enum class MainThread { Queued, RunAtOnce };

class FakeApp : public AppHandle {
 public:
  // With `runtime_threads` above zero, that many workers run the runtime for the object's life, as
  // the real shell's do; with none, drain() runs it.
  explicit FakeApp(MainThread main_thread = MainThread::Queued, int runtime_threads = 0);
  ~FakeApp() override;
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  void emit(const std::string& event, std::string payload_json, EventTarget target) override;
  void post_to_main(std::function<void()> work) override;
  boost::asio::io_context& runtime() override { return runtime_; }
  Status install_app_menu(const AppMenuBar& menu) override;
  Status set_main_window_opacity(double opacity) override;
  void set_window_animating(const std::string& label, bool animating) override {
    animating_calls.emplace_back(label, animating);
  }
  void request_exit() override { ++exit_requests; }

  // Sees every event after it is kept, on the emitting thread; set it before events flow.
  std::function<void(const EmittedEvent&)> on_emit;
  // Off for floods nobody reads back: events then reach only `on_emit`.
  bool keep_events = true;

  // What the shell was asked to do, for tests to inspect; a set `fail_with` makes the call fail.
  std::vector<AppMenuBar> installed_menus;
  std::optional<std::string> menu_fail_with;
  std::vector<double> opacities;
  std::optional<std::string> opacity_fail_with;
  std::vector<std::pair<std::string, bool>> animating_calls;
  int exit_requests = 0;

  // Without workers: runs the runtime until it is idle, then the work queued for the main thread,
  // until neither has anything left.
  void drain();
  std::vector<EmittedEvent> events();
  // The events kept so far, which are forgotten.
  std::vector<EmittedEvent> take_events();

 private:
  const MainThread main_thread_;
  std::mutex lock_;
  std::vector<EmittedEvent> events_;
  std::vector<std::function<void()>> posted_;
  boost::asio::io_context runtime_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> workers_;
};

}  // namespace marrowlark::testing
