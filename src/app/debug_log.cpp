#include "app/debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/unique_fd.h"
#include "base/utf8.h"
#include "platform/data_dir.h"

namespace marrowlark {

namespace {

// The log may hold terminal output and command lines: only its owner reads it.
constexpr mode_t kDebugLogFileMode = 0600;

void echo(std::FILE* stream, const std::string& text) {
  // A closed stream loses the echo only; the append below still happens.
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

Status append_line(const std::filesystem::path& path, std::string_view bytes) {
  if (auto status = ensure_parent_dir(path); !status) return status;
  // Not blocking, and only into a regular file: a pipe in the log's place (which would hold the
  // open until someone reads it) or a device is refused, and the entry is lost with a warning.
  auto not_a_file = [&] { return make_error(display_path(path) + " cannot be written: it is not a regular file"); };
  UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kDebugLogFileMode));
  if (!fd) return errno == ENXIO ? not_a_file() : make_error(os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return make_error(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return not_a_file();
  // One write per entry, so two instances appending at once never split each other's lines; a
  // short write (a nearly full disk) goes on with the rest and then meets the real error.
  int error = 0;
  while (!bytes.empty()) {
    ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  if (error != 0) return make_error(os_error_text(error));
  return {};
}

}  // namespace

std::filesystem::path debug_log_path(const std::filesystem::path& data_dir) {
  return data_dir / kDebugLogFolder / kDebugLogFileName;
}

std::int64_t unix_seconds_now() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::string format_debug_log_line(std::int64_t unix_seconds, const DebugLogEntry& entry) {
  std::string line = "[" + std::to_string(unix_seconds) + ":marrowlark:";
  line += entry.level;
  line += ':';
  line += entry.scope;
  line += "] ";
  line += entry.message;
  if (entry.payload && !entry.payload->empty()) {
    line += " | ";
    line += *entry.payload;
  }
  return line;
}

void write_debug_log(const DebugLogEntry& entry, DebugLogStreams streams) {
  std::string line = format_debug_log_line(unix_seconds_now(), entry);
  line += '\n';
  bool to_err = entry.level == "error" || entry.level == "warn";
  echo(to_err ? streams.err : streams.out, line);

  auto data_dir = resolve_data_dir();
  if (!data_dir) return;  // without a home folder there is no log file, and nothing to report
  if (auto status = append_line(debug_log_path(*data_dir), line); !status) {
    echo(streams.err, std::string(kDebugLogAppendFailure) + status.error() + "\n");
  }
}

Result<ordered_json> debug_log(CommandCall& call) {
  auto payload = call.args.text_or_null("payload");
  DebugLogEntry entry{call.args.text("level"), call.args.text("scope"), call.args.text("message"),
                      payload ? std::optional<std::string_view>(*payload) : std::nullopt};
  write_debug_log(entry);
  return json(nullptr);
}

Result<ordered_json> get_debug_log_path_display(CommandCall&) {
  auto data_dir = resolve_data_dir();
  if (!data_dir) return make_error(data_dir.error());
  return json(display_path(debug_log_path(*data_dir)));
}

}  // namespace marrowlark
