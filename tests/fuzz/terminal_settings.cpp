// Windows Terminal's settings and fragment files as the importer finds and reads them: every
// profile offered has a trimmed, non-empty UTF-8 label and command line, and a starting folder
// comes back from the composed line as the folder the shell starts in, quoted so that nothing in
// it is ever read by a command interpreter. A profile's own command line may start like a composed
// one ("cd /d x"); it is the user's command and runs as written.
#include <cstdlib>
#include <set>

#include "base/atomic_file.h"
#include "fuzz_check.h"
#include "fuzz_home.h"
#include "terminal/command_line.h"
#include "terminal/shell_info.h"

namespace {

using namespace marrowlark;
namespace fs = std::filesystem;

constexpr std::string_view kComposedPrefix = "cd /d ";

// Every "commandline" text of the file, trimmed as the importer trims it.
void collect_command_lines(const nlohmann::json& value, std::set<std::string>& out) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (key == "commandline" && member.is_string())
        out.emplace(trim_unicode_whitespace(member.get_ref<const std::string&>()));
      collect_command_lines(member, out);
    }
  } else if (value.is_array()) {
    for (const auto& member : value) collect_command_lines(member, out);
  }
}

void check_shell(const AvailableShell& shell, const std::set<std::string>& own_lines) {
  FUZZ_CHECK(!shell.label.empty() && !shell.command.empty());
  FUZZ_CHECK_UTF8(shell.label);
  FUZZ_CHECK_UTF8(shell.command);
  FUZZ_CHECK(trim_unicode_whitespace(shell.label) == shell.label, shell.label);
  FUZZ_CHECK(trim_unicode_whitespace(shell.command) == shell.command, shell.command);
  if (!shell.command.starts_with(kComposedPrefix) || own_lines.contains(shell.command)) return;
  auto command = resolve_shell_command(shell.command);
  FUZZ_CHECK(command.cwd.has_value(), "a starting folder went to a command interpreter: " + shell.command);
  FUZZ_CHECK(shell.command.substr(kComposedPrefix.size()).starts_with(quote_command_argument(*command.cwd) + " && "),
             shell.command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path local = [] {
    fs::path root = fuzz::fuzz_home() / "LocalAppData";
    ::setenv("LOCALAPPDATA", root.c_str(), 1);
    ::unsetenv("ProgramData");
    return root;
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const fs::path settings = local / "Microsoft" / "Windows Terminal" / "settings.json";
  const fs::path fragment = local / "Microsoft" / "Windows Terminal" / "Fragments" / "Tool" / "profiles.JSON";
  for (const auto& file : {settings, fragment}) {
    fs::create_directories(file.parent_path());
    auto written = write_file_atomic(file, text);
    FUZZ_CHECK(written.ok(), written.error());
  }

  std::set<std::string> own_lines;
  collect_command_lines(nlohmann::json::parse(text, nullptr, false), own_lines);
  auto read = read_terminal_settings_file(settings);
  for (const auto& shell : read) check_shell(shell, own_lines);
  // The importer finds both files, the settings file first.
  auto imported = import_windows_terminal_profiles();
  FUZZ_CHECK(imported.size() == 2 * read.size(), std::to_string(imported.size()));
  for (std::size_t i = 0; i < imported.size(); ++i) FUZZ_CHECK(imported[i] == read[i % read.size()]);
  ShellList list;
  for (const auto& shell : imported) add_unique_shell(list, shell.label, shell.command);
  FUZZ_CHECK(list.shells.size() <= read.size());
  return 0;
}
