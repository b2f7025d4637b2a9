#pragma once
// From a tab's shell command line to a program with its arguments. Shell discovery uses the
// same lookup and quoting when it composes the lines it offers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pty.h"

namespace marrowlark {

// The path at which `name` exists (a file or a folder), or none. A name with a slash or a
// backslash is taken as a path; otherwise the system's shell folders, then each piece of PATH
// in turn (an empty piece means the current folder). No extension is ever added.
std::optional<std::string> find_program(std::string_view name);

// The bare name of the shell a tab gets when it names none.
std::string default_shell();

// `text` in double quotes, each double quote inside written twice.
std::string quote_command_argument(std::string_view text);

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
