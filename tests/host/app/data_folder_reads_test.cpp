// Every reader of a file in the data folder, against the things that can stand in a file's place
// and hold up or swamp a reader that opens and reads whatever it finds: a pipe (an open that waits
// for a writer for ever), a link to /dev/zero (a read that never ends) and a file over the
// reader's limit. Each case runs in a child process that is killed when it takes too long or
// grows too large, so a reader that would block or balloon fails the case instead of the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "app/debug_log.h"
#include "base/atomic_file.h"
#include "control_api/control_start.h"
#include "control_api/helper_install.h"
#include "control_api/helper_texts.h"
#include "settings/custom_items.h"
#include "settings/profiles.h"
#include "terminal/shell_info.h"
#include "test_support.h"

namespace marrowlark {
namespace {

namespace fs = std::filesystem;

constexpr auto kCaseDeadline = std::chrono::seconds(3);
// Growth of the child's resident memory past which it is taken to read without end.
constexpr long kMaxGrowthBytes = 256l << 20;
constexpr std::size_t kMaxAnswerBytes = 4096;

long resident_bytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Runs `read` in a child process and answers what it wrote, or why the child was stopped.
std::string run_guarded(const std::function<std::string()>& read) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "<no pipe>";
  long before = resident_bytes(::getpid());
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string answer = read();
    for (std::string_view rest = answer; !rest.empty();) {
      ssize_t n = ::write(pipe_fds[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  std::string stopped;
  auto deadline = std::chrono::steady_clock::now() + kCaseDeadline;
  for (;;) {
    pollfd wait{pipe_fds[0], POLLIN, 0};
    if (::poll(&wait, 1, 5) > 0) {
      char buffer[4096];
      ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;  // the child is done
      // Enough to tell answers apart; a whole file read by mistake would only swamp the report.
      if (answer.size() < kMaxAnswerBytes) answer.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (resident_bytes(child) - before > kMaxGrowthBytes) stopped = "<stopped: it read without end>";
    if (std::chrono::steady_clock::now() > deadline) stopped = "<stopped: it was still waiting>";
    if (!stopped.empty()) {
      ::kill(child, SIGKILL);
      break;
    }
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return stopped.empty() ? answer : stopped;
}

enum class Standin { Pipe, LinkToDevZero, OverLimit };

// One reader: the file it reads, its limit (none for the debug log, which is only appended to),
// how to make it read, and the message that names the file with the reason.
struct Reader {
  const char* label;
  fs::path (*file)(const fs::path& data);
  std::optional<FileReadLimit> limit;
  std::string (*read)(const fs::path& data);
  std::string (*expected)(const fs::path& file, const std::string& reason);
};

std::string error_or(const Result<std::string>& result) { return result ? "read: " + *result : result.error(); }
std::string named(const fs::path& file, const std::string& reason) { return refused_file_message(file) + reason; }
// The active profile's errors lead with the file's path alone (every command answers them).
std::string path_first(const fs::path& file, const std::string& reason) { return display_path(file) + ": " + reason; }

// The theme and shader folders: the good file beside the bad one is listed all the same.
std::string listing(CustomItemKind kind) {
  auto listed = list_custom_items(kind);
  if (!listed) return listed.error();
  std::string out;
  for (const auto& text : listed->texts) out += "listed " + text + "\n";
  for (const auto& skipped : listed->skipped) out += "skipped " + skipped.path + ": " + skipped.reason + "\n";
  return out;
}
std::string listing_named(const fs::path& file, const std::string& reason) {
  return "listed good\nskipped " + file.string() + ": " + reason + "\n";
}
// A pipe or a link is no listed file at all.
std::string listing_expected(const fs::path& file, const std::string& reason) {
  return reason.starts_with("it holds") ? listing_named(file, reason) : "listed good\n";
}

const Reader kReaders[] = {
    {"active_profile", [](const fs::path& data) { return data / "active-profile.json"; }, kActiveProfileLimit,
     [](const fs::path&) { return error_or(read_active_profile()); }, path_first},
    {"profile_config", [](const fs::path& data) { return data / "profiles" / "default" / "config.json"; }, kConfigLimit,
     [](const fs::path&) { return error_or(load_config_text()); },
     [](const fs::path&, const std::string& reason) { return std::string(kUnreadableConfigError) + reason; }},
    {"older_top_level_config", [](const fs::path& data) { return data / "config.json"; }, kConfigLimit,
     [](const fs::path&) { return error_or(load_config_text()); }, named},
    {"config_for_the_preset_routes", [](const fs::path& data) { return data / "profiles" / "default" / "config.json"; },
     kConfigLimit, [](const fs::path& data) { return error_or(read_stored_config_text(data)); }, named},
    {"theme_file", [](const fs::path& data) { return data / "profiles" / "default" / "themes" / "bad.json"; },
     kThemeFileLimit, [](const fs::path&) { return listing(CustomItemKind::Theme); }, listing_expected},
    {"shader_file", [](const fs::path& data) { return data / "profiles" / "default" / "shaders" / "bad.json"; },
     kShaderFileLimit, [](const fs::path&) { return listing(CustomItemKind::Shader); }, listing_expected},
    {"connection_file", [](const fs::path& data) { return connection_file_path(data); }, kConnectionFileLimit,
     [](const fs::path& data) {
       auto info = read_connection_info(connection_file_path(data));
       return info ? std::string("read") : info.error();
     },
     named},
    // A helper in the way is replaced by the right file, whatever stood there.
    {"cli_helper_script", [](const fs::path& data) { return data / kCliScriptName; },
     FileReadLimit{cli_helper_script_text().size(), "a helper file"},
     [](const fs::path& data) {
       auto installed = install_cli_helper();
       if (!installed) return installed.error();
       struct stat info {};
       bool regular = ::lstat((data / kCliScriptName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
       return std::string(regular && *read_whole_file(data / kCliScriptName) == cli_helper_script_text()
                              ? "installed"
                              : "not installed");
     },
     [](const fs::path&, const std::string&) { return std::string("installed"); }},
    // Nothing reads a terminal's settings file in the data folder, but its reader is the same.
    {"terminal_settings_file", [](const fs::path& data) { return data / "settings.json"; }, kTerminalSettingsLimit,
     [](const fs::path& data) {
       return "profiles: " + std::to_string(read_terminal_settings_file(data / "settings.json").size());
     },
     [](const fs::path&, const std::string&) { return std::string("profiles: 0"); }},
    // The debug log is only appended to: no limit, but never into a pipe or a device.
    {"debug_log", [](const fs::path& data) { return debug_log_path(data); }, std::nullopt,
     [](const fs::path&) {
       std::FILE* out = std::tmpfile();
       std::FILE* err = std::tmpfile();
       write_debug_log({"warn", "app", "hello", std::nullopt}, {out, err});
       std::fflush(err);
       std::rewind(err);
       std::string text;
       char buffer[4096];
       for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, err)) > 0;) text.append(buffer, n);
       return text.substr(text.find('\n') + 1);  // after the echo of the entry
     },
     [](const fs::path& file, const std::string&) {
       return std::string(kDebugLogAppendFailure) + file.string() + " cannot be written: it is not a regular file\n";
     }},
};

std::string too_large_reason(const FileReadLimit& limit) {
  return "it holds " + std::to_string(limit.max_bytes + 1) + " bytes, more than the " +
         std::to_string(limit.max_bytes) + " " + std::string(limit.kind) + " may hold";
}

class DataFolderReader : public ::testing::TestWithParam<std::tuple<Reader, Standin>> {};

TEST_P(DataFolderReader, NeitherWaitsNorBalloonsAndNamesTheFile) {
  const Reader& reader = std::get<0>(GetParam());
  Standin standin = std::get<1>(GetParam());
  testing::TempHome home;
  auto data = home.data_dir();
  ASSERT_TRUE(read_active_profile().ok());  // the profile tree, with its themes and shaders folders
  for (const char* folder : {"themes", "shaders"}) {
    std::ofstream(data / "profiles" / "default" / folder / "good.json") << "good";
  }
  std::ofstream(connection_file_path(data)) << format_connection_info("http://127.0.0.1:1", "token", 1);
  auto file = reader.file(data);
  fs::create_directories(file.parent_path());
  fs::remove(file);
  std::string reason = "it is not a regular file";
  switch (standin) {
    case Standin::Pipe: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
    case Standin::LinkToDevZero: fs::create_symlink("/dev/zero", file); break;
    case Standin::OverLimit:
      std::ofstream(file) << "{";
      fs::resize_file(file, reader.limit->max_bytes + 1);
      reason = too_large_reason(*reader.limit);
      break;
  }
  EXPECT_EQ(run_guarded([&] { return reader.read(data); }), reader.expected(file, reason));
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Reader, Standin>>& info) {
  static const char* const standins[] = {"pipe", "link_to_dev_zero", "over_the_limit"};
  return std::string(std::get<0>(info.param).label) + "_" + standins[static_cast<int>(std::get<1>(info.param))];
}

// Every reader with every stand-in; a file without a limit has no "over the limit".
std::vector<std::tuple<Reader, Standin>> all_cases() {
  std::vector<std::tuple<Reader, Standin>> cases;
  for (const auto& reader : kReaders) {
    for (auto standin : {Standin::Pipe, Standin::LinkToDevZero, Standin::OverLimit}) {
      if (standin != Standin::OverLimit || reader.limit) cases.emplace_back(reader, standin);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, DataFolderReader, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
}  // namespace marrowlark
