/*
 * Turns a tab's shell line into a spawn command. If the trimmed line, stripped of surrounding
 * quotes, names a program that find_program resolves, that program is started directly. Otherwise
 * the two composed forms are parsed with take_quoted and split_command_line into argument vectors.
 * Anything else goes to the platform's shell-line command. default_shell returns the first
 * preferred shell the lookup finds.
 */
#include "terminal/command_line.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/utf8.h"

namespace marrowlark {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::string_view kChangeFolderPrefix = "cd /d ";
constexpr std::string_view kChangeFolderJoin = " && ";
constexpr std::string_view kDistributionPrefix = "wsl.exe -d ";

std::string_view trim(std::string_view text) {
  auto start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  auto end = text.find_last_not_of(kBlanks);
  // end cannot be npos here, since start found a non-blank: "  ls \n" gives start 2 and end 3, so
  // the result is substr(2, 2), "ls".
  return text.substr(start, end - start + 1);
}

bool is_git_bash(std::string_view path) {
  std::string folded(path);
  // Folding slashes and case lets "C:/Program Files/Git/usr/bin/bash.exe" match like its backslash
  // form: it contains "\git\" and ends in "\bash.exe".
  for (char& c : folded) {
    if (c == '/') c = '\\';
    c = ascii_lower(c);
  }
  constexpr std::string_view kSuffix = "\\bash.exe";
  return folded.find("\\git\\") != std::string::npos && folded.size() >= kSuffix.size() &&
         folded.compare(folded.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// Reads a double-quoted text (doubled quotes inside) from the start of `rest`, which then
// holds what follows the closing quote.
std::optional<std::string> take_quoted(std::string_view& rest) {
  if (rest.empty() || rest[0] != '"') return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] != '"') {
      value += rest[i];
    } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
      value += '"';
      ++i;
    } else {
      rest.remove_prefix(i + 1);
      return value;
    }
  }
  return std::nullopt;
}

std::string program_path(const std::string& name) { return find_program(name).value_or(name); }

// The two forms shell discovery composes, as argument vectors.
std::optional<platform::SpawnCommand> composed_command(std::string_view line) {
  if (line.starts_with(kChangeFolderPrefix)) {
    std::string_view rest = line.substr(kChangeFolderPrefix.size());
    auto folder = take_quoted(rest);
    // Exactly " && " must follow the closing quote. For `cd /d "C:\w" && pwsh -NoLogo`, the folder
    // is C:\w, the program is pwsh's resolved path and the single argument is -NoLogo.
    if (!folder || !rest.starts_with(kChangeFolderJoin)) return std::nullopt;
    auto args = split_command_line(rest.substr(kChangeFolderJoin.size()));
    if (args.empty()) return std::nullopt;
    platform::SpawnCommand command{program_path(args.front()), {args.begin() + 1, args.end()}, *folder};
    return command;
  }
  if (line.starts_with(kDistributionPrefix)) {
    std::string_view rest = line.substr(kDistributionPrefix.size());
    auto name = take_quoted(rest);
    // Any text after the closing quote rejects the line, so the name cannot carry extra arguments.
    if (!name || !rest.empty()) return std::nullopt;
    return platform::SpawnCommand{program_path("wsl.exe"), {"-d", *name}, std::nullopt};
  }
  return std::nullopt;
}

}  // namespace

std::string default_shell() {
  for (const auto& shell : platform::preferred_shells()) {
    if (find_program(shell)) return shell;
  }
  return platform::fallback_shell();
}

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return args;
    std::string arg;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') {
        // Only inside quotes does a doubled quote become a literal one; outside, each quote just
        // toggles, so `a"b c"d` is the single argument `ab cd`.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      } else {
        arg += c;
      }
    }
    args.push_back(std::move(arg));
  }
}

platform::SpawnCommand resolve_shell_command(std::string_view line) {
  std::string_view trimmed = trim(line);
  std::string_view name = trimmed;
  while (!name.empty() && name.front() == '"') name.remove_prefix(1);
  while (!name.empty() && name.back() == '"') name.remove_suffix(1);
  if (auto found = find_program(name)) {
    platform::SpawnCommand command{*found, {}, std::nullopt};
    if (is_git_bash(*found)) command.args = {"--login", "-i"};
    return command;
  }
  if (auto composed = composed_command(trimmed)) return *composed;
  return platform::shell_line_command(std::string(trimmed));
}

}  // namespace marrowlark
