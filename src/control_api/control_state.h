#pragma once
// What the control API shares between the server, its requests and the host commands.
#include <filesystem>
#include <memory>
#include <string>

#include "main/app_handle.h"

namespace marrowlark {

struct PtyManager;

struct ControlApiState {
  AppHandle* app = nullptr;
  std::filesystem::path data_dir;
  std::string auth_token;   // secret: never written to diagnostics
  std::string instance_id;
  std::shared_ptr<PtyManager> pty_manager;
  std::string base_url;     // "http://127.0.0.1:<port>"
};

}  // namespace marrowlark
