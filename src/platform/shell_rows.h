#pragma once
// The shells a platform offers of its own, as rows that shell discovery looks up in turn: the
// login shell and the system's list elsewhere, the shells that come with Windows there.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowlark {

// The program that lists and starts WSL distributions.
inline constexpr const char* kWslProgram = "wsl.exe";

// One built-in row: a program looked up by `find_program`, or a fixed command line offered when
// its probe path exists.
struct BuiltinShellRow {
  enum class Kind { FoundProgram, IfExists };
  Kind kind = Kind::FoundProgram;
  std::string label;
  std::string program;  // FoundProgram: the name or path to look up; IfExists: the probe path
  std::string command;  // IfExists only
};

// The shells that come with Windows and the common ones at their usual places; `cmder_root` is
// the CMDER_ROOT variable when it is set and valid Unicode.
std::vector<BuiltinShellRow> windows_shell_rows(const std::optional<std::string>& cmder_root);
// Elsewhere: the login shell, the system's listed shells (one per file; a path that differs only
// by a linked folder, such as /bin and /usr/bin, is the same shell), PowerShell, Nushell and WSL.
std::vector<BuiltinShellRow> unix_shell_rows(std::string_view login_shell, const std::vector<std::string>& listed);

// The rows of the running platform (each platform's implementation picks its set).
std::vector<BuiltinShellRow> builtin_shell_rows();

}  // namespace marrowlark
