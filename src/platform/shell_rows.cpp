#include "platform/shell_rows.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "platform/programs.h"

namespace marrowlark {

namespace {

namespace fs = std::filesystem;

// Labels of the shells a Linux or macOS system lists, by program name.
struct ShellLabel {
  std::string_view program;
  std::string_view label;
};
constexpr ShellLabel kShellLabels[] = {
    {"bash", "Bash"},
    {"rbash", "Restricted Bash"},
    {"zsh", "Zsh"},
    {"fish", "Fish"},
    {"dash", "Dash"},
    {"sh", "POSIX Shell"},
    {"ksh", "KornShell"},
    {"ksh93", "KornShell 93"},
    {"mksh", "MirBSD Korn Shell"},
    {"tcsh", "Tcsh"},
    {"csh", "C Shell"},
    {"pwsh", "PowerShell 7"},
    {"nu", "Nushell"},
    {"elvish", "Elvish"},
    {"xonsh", "Xonsh"},
    {"tmux", "tmux"},
    {"screen", "GNU Screen"},
    {"busybox", "BusyBox"},
};

std::string unix_shell_label(std::string_view program) {
  for (const auto& entry : kShellLabels) {
    if (entry.program == program) return std::string(entry.label);
  }
  std::string label(program);
  if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

// The file a path names with its folders resolved but not the file itself: /bin/sh and
// /usr/bin/sh are one shell on a merged /usr, while /bin/sh stays apart from the dash it
// links to, since a shell may behave by the name it was started under.
std::string same_shell_key(const std::string& path) {
  fs::path file(path);
  std::error_code ec;
  auto folder = fs::canonical(file.parent_path(), ec);
  if (ec) return path;
  return (folder / file.filename()).string();
}

}  // namespace

std::vector<BuiltinShellRow> windows_shell_rows(const std::optional<std::string>& cmder_root) {
  using Kind = BuiltinShellRow::Kind;
  constexpr const char* kMsys = "C:\\msys64\\msys2_shell.cmd";
  std::vector<BuiltinShellRow> rows = {
      {Kind::FoundProgram, "PowerShell 7", "pwsh.exe", ""},
      {Kind::FoundProgram, "Windows PowerShell", "powershell.exe", ""},
      {Kind::FoundProgram, "Command Prompt", "cmd.exe", ""},
      {Kind::FoundProgram, "WSL", kWslProgram, ""},
      {Kind::FoundProgram, "Git Bash", "C:\\Program Files\\Git\\bin\\bash.exe", ""},
      {Kind::FoundProgram, "Git Bash", "C:\\Program Files\\Git\\usr\\bin\\bash.exe", ""},
      {Kind::FoundProgram, "Git Bash", "C:\\Program Files (x86)\\Git\\bin\\bash.exe", ""},
      {Kind::FoundProgram, "Git Bash", "C:\\Program Files (x86)\\Git\\usr\\bin\\bash.exe", ""},
      {Kind::FoundProgram, "Nushell", "nu.exe", ""},
      {Kind::IfExists, "MSYS2 UCRT64", kMsys, std::string(kMsys) + " -defterm -no-start -ucrt64"},
      {Kind::IfExists, "MSYS2 MINGW64", kMsys, std::string(kMsys) + " -defterm -no-start -mingw64"},
      {Kind::IfExists, "MSYS2 CLANG64", kMsys, std::string(kMsys) + " -defterm -no-start -clang64"},
      {Kind::IfExists, "Cygwin", "C:\\cygwin64\\bin\\bash.exe", "C:\\cygwin64\\bin\\bash.exe --login -i"},
  };
  if (cmder_root) {
    auto script = (fs::path(*cmder_root) / "vendor" / "bin" / "vscode_init.cmd").string();
    rows.push_back({Kind::IfExists, "Cmder", script, "cmd.exe /K " + quote_command_argument(script)});
  }
  return rows;
}

std::vector<BuiltinShellRow> unix_shell_rows(std::string_view login_shell, const std::vector<std::string>& listed) {
  std::vector<std::string> paths;
  if (auto found = find_program(login_shell)) paths.push_back(*found);
  for (const auto& path : listed) {
    if (find_program(path)) paths.push_back(path);
  }
  for (const char* program : {"pwsh", "nu"}) {
    if (auto found = find_program(program)) paths.push_back(*found);
  }

  std::vector<BuiltinShellRow> rows;
  std::unordered_set<std::string> files;
  for (const auto& path : paths) {
    if (!files.insert(same_shell_key(path)).second) continue;
    rows.push_back(
        {BuiltinShellRow::Kind::FoundProgram, unix_shell_label(fs::path(path).filename().string()), path, ""});
  }
  // Inside WSL the Windows side's wsl.exe is on PATH and can start the other distributions.
  rows.push_back({BuiltinShellRow::Kind::FoundProgram, "WSL", kWslProgram, ""});
  return rows;
}

}  // namespace marrowlark
