#include "app/setup.h"

#include <fcntl.h>

#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "control_api/control_server.h"
#include "control_api/control_start.h"
#include "control_api/helper_install.h"
#include "app/app_menu.h"
#include "app/debug_log.h"
#include "base/temporary_files.h"
#include "base/unique_fd.h"
#include "platform/data_dir.h"
#include "settings/profiles.h"
#include "terminal/shell_info.h"

namespace marrowlark {

namespace {

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// A folder inside an open one; a link standing at the name is not entered.
UniqueFd open_subfolder(int parent_fd, std::string_view name) {
  return UniqueFd(::openat(parent_fd, std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Saves that a crash or a kill cut short leave their temporary files behind, one more with every
// crash. They are cleared from each folder the host saves files into: the data folder, the MCP
// helper's folder, and every profile's folder with its themes and shaders.
void remove_save_leftovers(const std::filesystem::path& data_dir, int data_fd) {
  remove_stale_temporary_files(data_fd);
  if (auto helpers = open_subfolder(data_fd, kMcpFolderName)) remove_stale_temporary_files(helpers.get());
  auto profiles = open_subfolder(data_fd, kProfilesDirName);
  if (!profiles) return;
  auto entries = read_folder_entries(data_dir / kProfilesDirName);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (entry.type != std::filesystem::file_type::directory) continue;
    auto profile = open_subfolder(profiles.get(), entry.name);
    if (!profile) continue;
    remove_stale_temporary_files(profile.get());
    for (auto items : {kThemesDirName, kShadersDirName}) {
      if (auto folder = open_subfolder(profile.get(), items)) remove_stale_temporary_files(folder.get());
    }
  }
}

}  // namespace

Status setup_control_api(HostState& host) {
  auto data_dir = resolve_data_dir();
  if (!data_dir) return make_error(data_dir.error());
  auto folder = open_private_data_dir(*data_dir);
  if (!folder) return make_error(folder.error());
  if (folder->tightened_from) {
    std::string payload = nlohmann::json{{"path", data_dir->string()},
                                         {"previousMode", octal_mode(*folder->tightened_from)},
                                         {"mode", octal_mode(kDataDirMode)}}
                              .dump();
    write_debug_log(
        {"warn", "app", "The data folder was open to other users; it is now private to this user", payload});
  }
  remove_save_leftovers(*data_dir, folder->folder.get());

  Listener listener;
  auto control = prepare_control_api(host.app, *data_dir, *folder, host.pty, listener);
  if (!control) return make_error(control.error());
  (*control)->read_stored_config = read_stored_config_text;
  start_control_server(*control, listener);
  // A helper that cannot be written is reported and start-up goes on: the API works without it.
  install_helpers_at_startup();

  // Later steps that fail end the program; the connection file written above must not stay
  // behind with a token and port nobody serves.
  auto fail_after_connection_file = [&](const std::string& error) {
    remove_own_connection_file(**control);
    return make_error(error);
  };

  if (auto status = start_shell_info_warmup(host.shell_info); !status) {
    return fail_after_connection_file(status.error());
  }

  host.control = *control;
  host.pty_sink = host.control;  // the PTY readers feed the control session

  // The start-up menu carries the English labels until the interface sends its own.
  if (auto status = build_app_menu(*host.app); !status) {
    host.control.reset();
    host.pty_sink.reset();
    return fail_after_connection_file(status.error());
  }
  return {};
}

void on_exit(HostState& host) {
  if (!host.control) return;
  remove_own_connection_file(*host.control);
}

}  // namespace marrowlark
