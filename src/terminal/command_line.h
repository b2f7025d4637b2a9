#pragma once
// From a tab's shell command line to a program with its arguments. The program lookup and the
// quoting it shares with shell discovery are the platform's (platform/programs.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/programs.h"
#include "platform/pty.h"

namespace marrowlark {

// The bare name of the shell a tab gets when it names none.
std::string default_shell();

// Splits a command line into arguments at blanks outside double quotes; inside quotes, two
// double quotes stand for one.
std::vector<std::string> split_command_line(std::string_view line);

// The program a shell line starts:
// - a line that names an existing program (surrounding quotes removed) starts it directly,
//   Git's bash.exe with "--login" and "-i";
// - the lines shell discovery composes from settings files and distribution names,
//   `cd /d "<dir>" && <command>` and `wsl.exe -d "<name>"`, are split into arguments and never
//   read by a shell, so nothing in a folder or distribution name is run;
// - any other line runs through the system's command interpreter.
platform::SpawnCommand resolve_shell_command(std::string_view line);

}  // namespace marrowlark
