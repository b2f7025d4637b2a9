/*
 * Works out the helper files' paths under the resolved data folder and writes the helpers there.
 * install_cli_helper creates the parent folders, then writes the script, the .cmd wrapper, any
 * platform-native wrapper and the help text, each through write_if_changed. The help text is
 * filled from a template by compose_cli_helper_help, which resolves the same paths again, so the
 * help names the files that were actually written. install_mcp_helper does the same for the single
 * MCP script. install_helpers_at_startup runs both installations independently.
 */
#include "control_api/helper_install.h"

#include <sys/stat.h>

#include <cerrno>
#include <iostream>
#include <map>

#include "control_api/control_start.h"
#include "control_api/helper_texts.h"
#include "base/atomic_file.h"
#include "base/utf8.h"
#include "platform/data_dir.h"
#include "platform/command_wrapper.h"

namespace marrowlark {

namespace {

// The data folder is the user's own; the shell wrapper must also be runnable, by the user only.
constexpr mode_t kHelperFileMode = 0600;
constexpr mode_t kHelperProgramMode = 0700;
// The mask includes the setuid, setgid and sticky bits, so a file carrying any of them counts as
// having the wrong mode and is chmod-ed.
constexpr mode_t kPermissionBits = 07777;

Result<std::filesystem::path> in_data_dir(std::initializer_list<std::string_view> parts) {
  auto data_dir = resolve_data_dir();
  // A failure to resolve the data folder is passed on unchanged as this path's error.
  if (!data_dir) return data_dir;
  auto path = *data_dir;
  for (auto part : parts) path /= part;
  return path;
}

// An agent may start a helper at any moment, so a file is replaced whole (temporary file and
// rename) and only when its bytes differ; a right file with wrong permissions only gets them.
// Only a regular file of the new content's size is read: anything else (a pipe, a device, a
// larger file) differs anyway.
Status write_if_changed(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  if (auto current = read_file_within(path, {bytes.size(), "a helper file"}); current.ok() && current.text == bytes) {
    struct stat info {};
    // If stat fails, the code falls through to chmod, which either sets the mode or reports the
    // system's error.
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & kPermissionBits) == mode) return {};
    if (::chmod(path.c_str(), mode) == 0) return {};
    return make_error(os_error_text(errno));
  }
  // Reached when the read failed for any reason or the bytes differ; the mode is applied to the
  // newly written file.
  return write_file_atomic(path, bytes, mode);
}

// Puts the path texts into the template's {{NAME}} marks in one pass, so a path that happens to
// contain a mark is not expanded again. One final line end of the template file is dropped.
std::string fill_template(std::string_view text, const std::map<std::string, std::string, std::less<>>& values) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t open = text.find("{{", at);
    // When no "{{" remains, `close` stays npos. An opening "{{" without a matching "}}" also lands
    // here, and the rest of the text is copied literally.
    size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
    if (close == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, open - at));
    auto found = values.find(text.substr(open + 2, close - open - 2));
    // A name that is not in `values` keeps its mark as written. For example, "run {{COMMAND}}
    // {{X}}" with COMMAND=x becomes "run x {{X}}".
    out.append(found != values.end() ? found->second : std::string(text.substr(open, close + 2 - open)));
    // Scanning resumes after the closing braces in the template, never inside inserted text, so a
    // value that contains "{{" is left as it is.
    at = close + 2;
  }
  return out;
}

}  // namespace

Result<std::filesystem::path> cli_helper_script_path() { return in_data_dir({kCliScriptName}); }
Result<std::filesystem::path> cli_helper_command_path() { return in_data_dir({kCliCommandFileName}); }
Result<std::filesystem::path> cli_helper_help_path() { return in_data_dir({kCliHelpName}); }
Result<std::filesystem::path> mcp_helper_script_path() { return in_data_dir({kMcpFolderName, kMcpScriptName}); }

Result<std::filesystem::path> cli_helper_native_command_path() {
  auto script = cli_helper_script_path();
  if (!script) return script;
  // A platform wrapper, when one exists, sits next to the script under the wrapper's own name;
  // otherwise the .cmd path is used.
  if (auto wrapper = platform::native_script_wrapper(*script)) return script->parent_path() / wrapper->name;
  return cli_helper_command_path();
}

Result<std::string> compose_cli_helper_help() {
  auto command = cli_helper_native_command_path();
  if (!command) return make_error(command.error());
  auto script = cli_helper_script_path();
  if (!script) return make_error(script.error());
  auto help = cli_helper_help_path();
  if (!help) return make_error(help.error());
  auto data_dir = resolve_data_dir();
  if (!data_dir) return make_error(data_dir.error());
  auto mcp = mcp_helper_script_path();
  if (!mcp) return make_error(mcp.error());
  // The same path fills two marks: COMMAND gets it quoted for running, and COMMAND_PATH gets it as
  // plain text.
  auto command_text = display_path(*command);
  return fill_template(cli_helper_help_template(),
                       {
                           {"COMMAND", platform::quote_command_path(command_text)},
                           {"COMMAND_PATH", command_text},
                           {"SCRIPT_PATH", display_path(*script)},
                           {"HELP_PATH", display_path(*help)},
                           {"CONNECTION_PATH", display_path(connection_file_path(*data_dir))},
                           {"MCP_PATH", display_path(*mcp)},
                       });
}

Result<ControlCliHelperPaths> install_cli_helper() {
  auto script = cli_helper_script_path();
  if (!script) return make_error(script.error());
  auto command = cli_helper_command_path();
  if (!command) return make_error(command.error());
  auto help = cli_helper_help_path();
  if (!help) return make_error(help.error());
  // All parent folders are created before any file is written, so a folder failure leaves no files
  // changed.
  for (const auto* path : {&*script, &*command, &*help}) {
    if (auto status = ensure_parent_dir(*path); !status) return make_error(status.error());
  }
  if (auto status = write_if_changed(*script, cli_helper_script_text(), kHelperFileMode); !status) {
    return make_error(status.error());
  }
  if (auto status = write_if_changed(*command, kCliCommandFileText, kHelperFileMode); !status) {
    return make_error(status.error());
  }
  auto native = platform::native_script_wrapper(*script);
  if (native) {
    auto path = script->parent_path() / native->name;
    // Only a wrapper that the platform marks executable gets 0700; any other wrapper is written
    // 0600 like the rest.
    auto mode = native->executable ? kHelperProgramMode : kHelperFileMode;
    if (auto status = write_if_changed(path, native->content, mode); !status) return make_error(status.error());
  }
  // The help text is composed after the other files are written. A path failure here still leaves
  // those earlier files in place.
  auto text = compose_cli_helper_help();
  if (!text) return make_error(text.error());
  if (auto status = write_if_changed(*help, *text, kHelperFileMode); !status) return make_error(status.error());
  // The command chosen here follows the same rule as cli_helper_native_command_path, so the
  // returned path matches the help text.
  auto command_path = native ? script->parent_path() / native->name : *command;
  return ControlCliHelperPaths{
      .commandPath = display_path(command_path),
      .scriptPath = display_path(*script),
      .instructionsPath = display_path(*help),
  };
}

Result<std::string> install_mcp_helper() {
  auto script = mcp_helper_script_path();
  if (!script) return make_error(script.error());
  if (auto status = ensure_parent_dir(*script); !status) return make_error(status.error());
  if (auto status = write_if_changed(*script, mcp_helper_script_text(), kHelperFileMode); !status) {
    return make_error(status.error());
  }
  return display_path(*script);
}

void install_helpers_at_startup() {
  // The MCP installation runs even when the command-line installation fails; each failure prints
  // its own warning.
  if (auto paths = install_cli_helper(); !paths) std::cerr << kCliInstallWarning << paths.error() << std::endl;
  if (auto path = install_mcp_helper(); !path) std::cerr << kMcpInstallWarning << path.error() << std::endl;
}

}  // namespace marrowlark
