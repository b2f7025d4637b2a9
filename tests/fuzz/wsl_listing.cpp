// The `wsl.exe --list --quiet` listing, in UTF-16 or UTF-8, as shell discovery reads it: each
// name is UTF-8, trimmed and non-empty, and its entry starts `wsl.exe` with exactly "-d" and the
// name as arguments, never a command interpreter, whatever the name holds.
#include "fuzz_check.h"
#include "terminal/command_line.h"
#include "terminal/shell_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marrowlark;
  auto names = parse_wsl_distributions(std::string_view(reinterpret_cast<const char*>(data), size));
  ShellList list;
  for (const auto& name : names) {
    FUZZ_CHECK(!name.empty());
    FUZZ_CHECK_UTF8(name);
    FUZZ_CHECK(trim_unicode_whitespace(name) == name, name);
    FUZZ_CHECK(name.find('\n') == std::string::npos, name);
    add_wsl_distribution(list, name);
  }
  FUZZ_CHECK(list.shells.size() <= names.size());
  for (const auto& shell : list.shells) {
    FUZZ_CHECK(shell.label.ends_with(" (WSL)"), shell.label);
    std::string name = shell.label.substr(0, shell.label.size() - 6);
    auto command = resolve_shell_command(shell.command);
    FUZZ_CHECK(command.program.ends_with("wsl.exe"), shell.command + " → " + command.program);
    FUZZ_CHECK((command.args == std::vector<std::string>{"-d", name}), shell.command);
    FUZZ_CHECK(!command.cwd.has_value());
  }
  return 0;
}
