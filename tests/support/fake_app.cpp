/*
 * Implements the fake shell. Events are recorded under lock_ and handed to on_emit outside it, and
 * main-thread work is either run at once or queued in posted_. The runtime is run either by worker
 * threads, kept busy by a work guard until destruction, or by drain(), which alternates runtime
 * passes with the queued work until both are empty.
 */
#include "fake_app.h"

namespace marrowlark::testing {

FakeApp::FakeApp(MainThread main_thread, int runtime_threads) : main_thread_(main_thread) {
  if (runtime_threads <= 0) return;
  // The work guard keeps run() from returning while no handlers are pending, so the workers stay
  // up for the object's life.
  work_.emplace(runtime_.get_executor());
  for (int i = 0; i < runtime_threads; ++i) workers_.emplace_back([this] { runtime_.run(); });
}

FakeApp::~FakeApp() {
  if (workers_.empty()) return;
  // Releasing the guard lets run() return once idle, and stop() ends it at once; the workers are
  // then joined before the runtime is destroyed.
  work_.reset();
  runtime_.stop();
  for (auto& worker : workers_) worker.join();
}

void FakeApp::emit(const std::string& event, std::string payload_json, EventTarget target) {
  EmittedEvent emitted{event, std::move(payload_json), target};
  // The hook is copied under the lock and called after it is released, so a hook that emits or
  // reads events does not deadlock on lock_; the event is moved into the list only when no hook
  // still needs it.
  std::function<void(const EmittedEvent&)> hook;
  {
    std::lock_guard lock(lock_);
    hook = on_emit;
    if (keep_events) {
      if (hook) events_.push_back(emitted);
      else events_.push_back(std::move(emitted));
    }
  }
  if (hook) hook(emitted);
}

void FakeApp::post_to_main(std::function<void()> work) {
  if (main_thread_ == MainThread::RunAtOnce) {
    work();
    return;
  }
  std::lock_guard lock(lock_);
  posted_.push_back(std::move(work));
}

void FakeApp::drain() {
  for (;;) {
    // run() leaves the context stopped once it runs out of work, and later calls return at once
    // until restart() is called.
    runtime_.restart();
    runtime_.run();
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(lock_);
      // Swapped out under the lock and run outside it, so items may post more work; the loop
      // repeats, since either side can give the other new work.
      work.swap(posted_);
    }
    if (work.empty()) return;
    for (auto& item : work) item();
  }
}

Status FakeApp::install_app_menu(const AppMenuBar& menu) {
  // A failing call records nothing in installed_menus.
  if (menu_fail_with) return make_error(*menu_fail_with);
  installed_menus.push_back(menu);
  return {};
}

Status FakeApp::set_main_window_opacity(double opacity) {
  if (opacity_fail_with) return make_error(*opacity_fail_with);
  opacities.push_back(opacity);
  return {};
}

std::vector<EmittedEvent> FakeApp::events() {
  std::lock_guard lock(lock_);
  return events_;
}

std::vector<EmittedEvent> FakeApp::take_events() {
  std::lock_guard lock(lock_);
  // Returns the events and clears the list in one locked step, so none emitted in between is lost.
  return std::exchange(events_, {});
}

}  // namespace marrowlark::testing
