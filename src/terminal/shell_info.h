#pragma once
// The shells found on this machine, discovered once per run: the platform's own shells, one entry
// per WSL distribution and the profiles of Windows Terminal's settings and fragment files.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/result.h"
#include "platform/shell_rows.h"

namespace marrowlark {

struct AvailableShell {
  std::string label;    // shown to the user
  std::string command;  // the line handed to spawn_pty_with_shell unchanged
  bool operator==(const AvailableShell&) const = default;
};

struct ShellInfo {
  std::string defaultShell;  // bare program name of the shell a tab gets when it names none
  std::vector<AvailableShell> availableShells;
  bool wslAvailable = false;
  std::string platform;
  bool operator==(const ShellInfo&) const = default;
};

nlohmann::ordered_json to_json(const ShellInfo& info);

struct ShellInfoCache {
  std::mutex lock;  // held for the whole discovery
  std::optional<ShellInfo> cached;
};

// The list being built: entries in order, and the keys of their command lines.
struct ShellList {
  std::vector<AvailableShell> shells;
  std::unordered_set<std::string> seen;
};

// A command line without surrounding white space, ASCII letters lower-cased: two lines with
// equal keys start the same shell, so only the first is offered.
std::string shell_dedup_key(std::string_view line);

// The entry {label, the found path} when `find_program` finds `program`.
void add_found_program(ShellList& list, std::string_view label, std::string_view program);
// The entry {label, command} when something exists at `probe`.
void add_shell_if_exists(ShellList& list, std::string_view label, const std::filesystem::path& probe,
                         std::string_view command);
// The entry {label, command}, both trimmed, unless either is then empty.
void add_unique_shell(ShellList& list, std::string_view label, std::string_view command);

// The distribution names of a `wsl.exe --list --quiet` listing, in order.
std::vector<std::string> parse_wsl_distributions(std::string_view output);
// The entry of one distribution: "<name> (WSL)", started by `wsl.exe -d "<name>"`.
void add_wsl_distribution(ShellList& list, std::string_view name);

// A terminal's settings file holds some kilobytes; anything far larger is skipped unread.
inline constexpr FileReadLimit kTerminalSettingsLimit{16u << 20, "a terminal settings file"};
// The profiles of one Windows Terminal settings file; nothing when it cannot be read or parsed
// (nor when it is a pipe, a device or over the limit).
std::vector<AvailableShell> read_terminal_settings_file(const std::filesystem::path& path);
// One profile, or none when it is hidden or lacks a usable name or command line.
std::optional<AvailableShell> read_terminal_profile(const nlohmann::json& profile);
// The profiles of every settings and fragment file under LOCALAPPDATA and ProgramData.
std::vector<AvailableShell> import_windows_terminal_profiles();

// The whole discovery for the given built-in rows. Never fails: whatever is missing or
// unreadable leaves out its own entries.
ShellInfo discover_shells(const std::vector<BuiltinShellRow>& rows);

// The cached answer, or a discovery run while holding the cache lock, whose result is cached.
Result<ShellInfo> load_shell_info(ShellInfoCache& cache);
// The body of the start-up thread: fills the cache, discards the answer.
void warm_shell_info(const std::shared_ptr<ShellInfoCache>& cache);
// Starts the start-up thread, detached.
Status start_shell_info_warmup(std::shared_ptr<ShellInfoCache> cache);

}  // namespace marrowlark
