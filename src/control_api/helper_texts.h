#pragma once
// The helper scripts and the help-file template, built into the program from helpers/.
#include <string_view>

namespace marrowlark {

// Exact bytes as installed, with CR LF line ends.
std::string_view cli_helper_script_text();
std::string_view mcp_helper_script_text();

// LF line ends; {{NAME}} marks where the installer puts a path.
std::string_view cli_helper_help_template();

}  // namespace marrowlark
