// A control server with a few tabs and a shell stand-in that only counts telemetry, for load
// tests. Prints "<baseUrl> <token>" on one line, then serves until SIGINT or SIGTERM.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "app/make_host_state.h"
#include "app/setup.h"
#include "control_api/control_session.h"
#include "fake_app.h"

namespace {

using namespace marrowlark;

constexpr int kWorkers = 2;   // as many as the program's own runtime
constexpr int kTabCount = 8;  // a busy but ordinary window

}  // namespace

int main() {
  // A data folder of its own, so the user's connection file is never touched.
  char folder[] = "/tmp/marrowlark-load-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("HOME", folder, 1);

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // the workers inherit the mask

  // A shell stand-in that only counts telemetry.
  std::atomic<std::uint64_t> events{0};
  testing::FakeApp app{testing::MainThread::RunAtOnce, kWorkers};
  app.keep_events = false;
  app.on_emit = [&](const testing::EmittedEvent&) { events.fetch_add(1); };
  HostState host = make_host_state(&app);
  if (auto status = setup_control_api(host); !status) {
    std::cerr << status.error() << "\n";
    return 1;
  }
  ControlSyncPayload payload;
  for (int i = 0; i < kTabCount; ++i) {
    auto id = static_cast<std::uint32_t>(i);
    register_session_tab(*host.control, id, "bash");
    append_session_output(*host.control, id, std::string(1000, 'x'));
    payload.tabs.push_back({"tab-" + std::to_string(i), id, "Tab " + std::to_string(kTabCount - i), "bash"});
  }
  payload.activeTabId = "tab-3";
  apply_control_sync(*host.control, payload);

  std::cout << host.control->base_url << " " << host.control->auth_token << std::endl;
  int signal = 0;
  sigwait(&stop_signals, &signal);
  std::cerr << "telemetry events: " << events.load() << "\n";
  on_exit(host);
  std::filesystem::remove_all(folder);
  return 0;
}
