#pragma once
// Shared fixtures: a temporary home folder and a fake application shell.
#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "main/app_handle.h"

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
