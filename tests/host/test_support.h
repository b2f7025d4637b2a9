#pragma once
// Shared fixtures: a temporary home folder and a fake application shell.
#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/app_handle.h"
#include "dispatch/dispatcher.h"
#include "app/app_menu.h"
#include "dispatch/host_state.h"
#include "base/result.h"

namespace marrowlark::testing {

// A fresh folder that HOME points at for the life of the object.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path data_dir() const { return path_ / ".marrowlark"; }

 private:
  std::filesystem::path path_;
  std::string saved_home_;
  bool had_home_ = false;
};

// Sets (or, with null, removes) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Lowers the file-size limit for the life of the object, so every write past `bytes` fails as on
// a full disk (EFBIG; the signal that would end the process is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uintmax_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uintmax_t saved_current_ = 0;
  void (*previous_)(int) = nullptr;
};

// Calls a main-thread command as the page of window `label` would and answers its answer.
CommandAnswer call_from_window(HostState& host, std::string label, std::string_view command, const json& args);

// Waits until the start-up shell discovery that setup started for `host` is over: it reads the
// environment, so a test must not change the environment (setenv, TempHome) while it runs.
void wait_for_shell_discovery(const HostState& host);

struct EmittedEvent {
  std::string event;
  std::string payload_json;
  EventTarget target;
};

// Records events; runs posted work when asked; owns a runtime that tests drive by hand.
class FakeApp : public AppHandle {
 public:
  void emit(const std::string& event, std::string payload_json, EventTarget target) override;
  void post_to_main(std::function<void()> work) override;
  boost::asio::io_context& runtime() override { return runtime_; }
  Status install_app_menu(const AppMenuBar& menu) override;
  Status set_main_window_opacity(double opacity) override;
  void set_window_animating(const std::string& label, bool animating) override {
    animating_calls.emplace_back(label, animating);
  }
  void request_exit() override { ++exit_requests; }

  // What the shell was asked to do, for tests to inspect; a set `fail_with` makes the call fail.
  std::vector<AppMenuBar> installed_menus;
  std::optional<std::string> menu_fail_with;
  std::vector<double> opacities;
  std::optional<std::string> opacity_fail_with;
  std::vector<std::pair<std::string, bool>> animating_calls;
  int exit_requests = 0;

  // Runs the runtime until it is idle, then the work posted to the main thread.
  void drain();
  std::vector<EmittedEvent> events();

 private:
  std::mutex lock_;
  std::vector<EmittedEvent> events_;
  std::vector<std::function<void()>> posted_;
  boost::asio::io_context runtime_;
};

}  // namespace marrowlark::testing
