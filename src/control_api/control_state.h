#pragma once
// What the control API shares between the server, its requests and the host commands.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "control_api/output_tail.h"
#include "main/app_handle.h"

namespace marrowlark {

struct PtyManager;

// One terminal session as the control API knows it, keyed by PTY id.
struct ControlSessionTab {
  std::string tabId;              // the interface's id; "" until the interface reports the tab
  std::string title;              // "PTY <id>" until the interface reports a title
  std::string shell;              // the shell command line
  OutputTail output;              // the last 200,000 code points of output
  std::string lastInput;          // the last input written, whole
  std::uint64_t lastUpdatedAtMs = 0;
  std::uint32_t ptyId = 0;        // equal to the entry's key
  bool isActive = false;
  bool outputTruncated = false;   // set once output was dropped; never cleared while the entry lives
};

// The control session. Held only for map work and string copies, never with another lock.
struct ControlSession {
  std::mutex lock;
  std::unordered_map<std::uint32_t, ControlSessionTab> tabs;
};

struct ControlApiState {
  AppHandle* app_handle = nullptr;
  std::filesystem::path data_dir;
  std::string auth_token;   // secret: never written to diagnostics
  std::string instance_id;
  std::shared_ptr<PtyManager> pty_manager;
  ControlSession control_session;
  std::string base_url;     // "http://127.0.0.1:<port>" as announced at start
};

}  // namespace marrowlark
