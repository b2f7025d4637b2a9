/*
 * Answers the Linux shell queries: the platform name, the login shell from SHELL or else the
 * password entry, and the paths in /etc/shells; builtin_shell_rows feeds the last two to
 * unix_shell_rows.
 */
#include "platform/shell_rows.h"
#include "platform/shells.h"

#include <cstdlib>
#include <fstream>

#include "platform/linux/password_entry.h"

namespace marrowlark::platform {

namespace {

constexpr const char* kShellListFile = "/etc/shells";

}  // namespace

const char* platform_name() { return "linux"; }

std::string login_shell_path() {
  // An empty SHELL counts as unset.
  if (const char* shell = std::getenv("SHELL"); shell != nullptr && *shell != '\0') return shell;
  auto entry = current_password_entry();
  // Empty unless the lookup succeeded and holds an entry.
  return entry && *entry ? (*entry)->shell : std::string();
}

std::vector<std::string> listed_system_shells() {
  std::vector<std::string> shells;
  std::ifstream file(kShellListFile);
  std::string line;
  while (std::getline(file, line)) {
    auto start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] != '/') continue;  // blank lines and comments
    auto end = line.find_last_not_of(" \t\r");
    // For "  /bin/sh \r", start is 2 and end is 8, so the line yields "/bin/sh".
    shells.push_back(line.substr(start, end - start + 1));
  }
  return shells;
}

}  // namespace marrowlark::platform

namespace marrowlark {

std::vector<BuiltinShellRow> builtin_shell_rows() {
  return unix_shell_rows(platform::login_shell_path(), platform::listed_system_shells());
}

}  // namespace marrowlark
