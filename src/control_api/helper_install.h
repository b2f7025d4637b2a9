#pragma once
// Installs the automation helpers into the data folder: the command-line helper with its
// wrappers and help file, and the MCP helper. Every installation checks every file again, so a
// stale or deleted helper is repaired; a file whose bytes are already right is left alone.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace marrowlark {

inline constexpr std::string_view kCliScriptName = "marrowlarkctl.mjs";
inline constexpr std::string_view kCliCommandFileName = "marrowlarkctl.cmd";
inline constexpr std::string_view kCliHelpName = "marrowlarkctl-help.txt";
inline constexpr std::string_view kMcpFolderName = "control";
inline constexpr std::string_view kMcpScriptName = "marrowlark-mcp.mjs";

// Windows command wrapper: runs the script that lies next to it with node from PATH.
inline constexpr std::string_view kCliCommandFileText =
    "@echo off\r\nsetlocal\r\nnode \"%~dp0marrowlarkctl.mjs\" %*\r\n";

// Start-up writes one of these lines to standard error when an installation fails.
inline constexpr std::string_view kCliInstallWarning =
    "[marrowlark:warn:automation] Failed to install ~/.marrowlark/marrowlarkctl helper | ";
inline constexpr std::string_view kMcpInstallWarning =
    "[marrowlark:warn:automation] Failed to install ~/.marrowlark/control/marrowlark-mcp.mjs helper | ";

struct ControlCliHelperPaths {
  std::string commandPath;  // the command to run on this platform
  std::string scriptPath;
  std::string instructionsPath;  // the help file
};

// Paths inside the data folder; they create nothing.
Result<std::filesystem::path> cli_helper_script_path();
Result<std::filesystem::path> cli_helper_command_path();  // marrowlarkctl.cmd
Result<std::filesystem::path> cli_helper_help_path();
Result<std::filesystem::path> mcp_helper_script_path();

// The path of the wrapper a user of this platform runs: marrowlarkctl.cmd on Windows, the
// POSIX shell wrapper elsewhere.
Result<std::filesystem::path> cli_helper_native_command_path();

// Writes the script, the wrappers and the help file, in this order; the first failure ends it
// with its error text and leaves what was written before it.
Result<ControlCliHelperPaths> install_cli_helper();

// Writes control/marrowlark-mcp.mjs and answers its path text.
Result<std::string> install_mcp_helper();

// The help file's text for this machine's paths (LF between lines, no final line end).
Result<std::string> compose_cli_helper_help();

// Both installations, as start-up runs them: a failure is one warning line on standard error.
void install_helpers_at_startup();

}  // namespace marrowlark
