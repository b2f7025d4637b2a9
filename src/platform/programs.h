#pragma once
// Finding a program the way the system does, and quoting an argument for a command line: the
// lookup and quoting that both the terminal and the platform's shell rows use.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace marrowlark {

// True when something (a file, a folder, a link's target) exists at `path`; errors read as no.
bool entry_exists(const std::filesystem::path& path);

// The path at which `name` exists (a file or a folder), or none. A name with a slash or a
// backslash is taken as a path; otherwise the system's shell folders, then each piece of PATH
// in turn (an empty piece means the current folder). No extension is ever added.
std::optional<std::string> find_program(std::string_view name);

// `text` in double quotes, each double quote inside written twice.
std::string quote_command_argument(std::string_view text);

}  // namespace marrowlark
