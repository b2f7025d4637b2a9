#pragma once
// The host's debug log: the interface's log lines, echoed on stdout/stderr and appended to
// logs/debug.log in the data folder.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/dispatcher.h"

namespace marrowlark {

inline constexpr std::string_view kDebugLogFolder = "logs";
inline constexpr std::string_view kDebugLogFileName = "debug.log";
inline constexpr std::string_view kDebugLogAppendFailure =
    "[marrowlark:warn:logging] Failed to append debug log file | ";

struct DebugLogEntry {
  std::string_view level;
  std::string_view scope;
  std::string_view message;
  std::optional<std::string_view> payload;
};

std::filesystem::path debug_log_path(const std::filesystem::path& data_dir);

// Whole seconds since 1970 of the system clock; 0 for a clock set before 1970.
std::int64_t unix_seconds_now();

// "[<secs>:marrowlark:<level>:<scope>] <message>" + " | <payload>" when the payload is not empty.
// Nothing is escaped: a line feed inside the message continues the entry on a further line.
std::string format_debug_log_line(std::int64_t unix_seconds, const DebugLogEntry& entry);

struct DebugLogStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Echoes the line ("error" and "warn" on `err`, every other level on `out`), then appends it to
// the log file with one write. Never fails: a failed append is reported with one line on `err`.
void write_debug_log(const DebugLogEntry& entry, DebugLogStreams streams = {});

// Command handlers.
Result<ordered_json> debug_log(CommandCall& call);
Result<ordered_json> get_debug_log_path_display(CommandCall& call);

}  // namespace marrowlark
