/*
 * Tests installing the CLI and MCP helper scripts into the data folder of a temporary home. The
 * checks cover each file's bytes, line endings and permission bits, and the help text composed
 * with this machine's paths. Reinstalling leaves unchanged files on the same inode and repairs
 * stale, deleted or wrongly-moded ones. Failures report the OS error, and at start-up they become
 * warnings while start-up still succeeds. The shell wrapper is checked by quoting cases and by
 * running it against a fake node under a hostile home folder name.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>

#include "control_api/helper_install.h"
#include "control_api/helper_texts.h"
#include "base/atomic_file.h"
#include "app/setup.h"
#include "platform/command_wrapper.h"
#include "platform/process.h"
#include "test_support.h"

namespace marrowlark {
namespace {

namespace fs = std::filesystem;

// A failed stat is recorded as a test failure but does not abort, and the caller then gets a
// zeroed struct.
struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// An unreadable file flags a failure and reads as an empty string.
std::string read(const fs::path& path) {
  auto text = read_whole_file(path);
  EXPECT_TRUE(text.ok()) << path;
  return text.ok() ? *text : "";
}

// Splits on '\n' only and always appends the piece after the last one: "a\nb" gives two lines and
// "a\n" gives "a" and "".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  lines.push_back(text.substr(at));
  return lines;
}

// Every line feed of the text follows a carriage return, and there is at least one.
bool crlf_throughout(std::string_view text) {
  // Rejects a lone LF or a lone CR anywhere, and text with no line breaks at all.
  size_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      if (i == 0 || text[i - 1] != '\r') return false;
      ++lines;
    } else if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
      return false;
    }
  }
  return lines > 0;
}

TEST(HelperInstall, AnEmptyDataFolderGetsEveryFileWithItsBytesAndModes) {
  testing::TempHome home;
  auto data = home.data_dir();
  auto paths = install_cli_helper();
  ASSERT_TRUE(paths.ok()) << paths.error();
  EXPECT_EQ(paths->commandPath, (data / "marrowlarkctl").string());
  EXPECT_EQ(paths->scriptPath, (data / "marrowlarkctl.mjs").string());
  EXPECT_EQ(paths->instructionsPath, (data / "marrowlarkctl-help.txt").string());

  auto script = read(data / "marrowlarkctl.mjs");
  EXPECT_EQ(script, cli_helper_script_text());
  EXPECT_TRUE(crlf_throughout(script));
  EXPECT_EQ(read(data / "marrowlarkctl.cmd"), "@echo off\r\nsetlocal\r\nnode \"%~dp0marrowlarkctl.mjs\" %*\r\n");
  EXPECT_EQ(kCliCommandFileText.size(), 55u);
  EXPECT_EQ(read(data / "marrowlarkctl"),
            "#!/bin/sh\nexec node '" + (data / "marrowlarkctl.mjs").string() + "' \"$@\"\n");
  // The POSIX wrapper is owner-executable; the other files and the data folder are owner-only.
  EXPECT_EQ(stat_of(data / "marrowlarkctl").st_mode & 0777, 0700u);
  for (const char* name : {"marrowlarkctl.mjs", "marrowlarkctl.cmd", "marrowlarkctl-help.txt"}) {
    EXPECT_EQ(stat_of(data / name).st_mode & 0777, 0600u) << name;
  }
  EXPECT_EQ(stat_of(data).st_mode & 0777, 0700u);

  auto mcp = install_mcp_helper();
  ASSERT_TRUE(mcp.ok()) << mcp.error();
  EXPECT_EQ(*mcp, (data / "control" / "marrowlark-mcp.mjs").string());
  auto mcp_text = read(data / "control" / "marrowlark-mcp.mjs");
  EXPECT_EQ(mcp_text, mcp_helper_script_text());
  EXPECT_TRUE(crlf_throughout(mcp_text));
  EXPECT_TRUE(mcp_text.starts_with("#!/usr/bin/env node\r\n"));
}

TEST(HelperInstall, TheHelpFileNamesThisMachinesPathsInTwentySixLines) {
  testing::TempHome home;
  ASSERT_TRUE(install_cli_helper().ok());
  auto data = home.data_dir().string();
  auto text = read(home.data_dir() / "marrowlarkctl-help.txt");
  // The help file equals composed help text that has no CR and no final newline, so split_lines
  // yields exactly its 26 lines.
  EXPECT_EQ(text, *compose_cli_helper_help());
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  auto lines = split_lines(text);
  ASSERT_EQ(lines.size(), 26u);
  // The help examples show the command path wrapped in double quotes.
  auto q = "\"" + data + "/marrowlarkctl\"";
  EXPECT_EQ(lines[0], "Marrowlark local control CLI");
  EXPECT_EQ(lines[5], q + " -h");
  EXPECT_EQ(lines[9], "2. Use the installed helper under ~/.marrowlark, not a repo-relative script path.");
  EXPECT_EQ(lines[16], q + " send --tab active --text \"docker ps\" --enter");
  EXPECT_EQ(lines[18], q + " run --tab active --text \"git status\"");
  EXPECT_EQ(lines[21], "- CLI command: " + data + "/marrowlarkctl");
  EXPECT_EQ(lines[22], "- CLI script: " + data + "/marrowlarkctl.mjs");
  EXPECT_EQ(lines[23], "- Help file: " + data + "/marrowlarkctl-help.txt");
  EXPECT_EQ(lines[24], "- Connection file: " + data + "/control-api.json");
  EXPECT_EQ(lines[25], "- Optional MCP helper: " + data + "/control/marrowlark-mcp.mjs");
  EXPECT_FALSE(fs::exists(home.data_dir() / "control")) << "composing the help creates nothing";
}

TEST(HelperInstall, UnchangedFilesAreNotRewrittenAndChangedOnesAreRepaired) {
  testing::TempHome home;
  auto data = home.data_dir();
  ASSERT_TRUE(install_cli_helper().ok());
  ASSERT_TRUE(install_mcp_helper().ok());
  const char* names[] = {"marrowlarkctl.mjs", "marrowlarkctl.cmd", "marrowlarkctl", "marrowlarkctl-help.txt",
                         "control/marrowlark-mcp.mjs"};
  // A replaced file gets a new inode, so an unchanged inode shows that a file was left alone.
  std::map<std::string, ino_t> inodes;
  for (const char* name : names) inodes[name] = stat_of(data / name).st_ino;

  // A stale script, a wrapper that lost its execute bit, a help file someone deleted.
  std::ofstream(data / "marrowlarkctl.mjs") << "stale";
  ::chmod((data / "marrowlarkctl").c_str(), 0600);
  fs::remove(data / "marrowlarkctl-help.txt");
  ASSERT_TRUE(install_cli_helper().ok());
  ASSERT_TRUE(install_mcp_helper().ok());

  EXPECT_EQ(read(data / "marrowlarkctl.mjs"), cli_helper_script_text());
  EXPECT_NE(stat_of(data / "marrowlarkctl.mjs").st_ino, inodes["marrowlarkctl.mjs"]) << "replaced whole";
  // The execute bit is restored in place; the wrapper keeps its inode, as the loop below checks.
  EXPECT_EQ(stat_of(data / "marrowlarkctl").st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(data / "marrowlarkctl-help.txt"));
  for (const char* name : {"marrowlarkctl.cmd", "marrowlarkctl", "control/marrowlark-mcp.mjs"}) {
    EXPECT_EQ(stat_of(data / name).st_ino, inodes[name]) << name << " was rewritten";
  }
  // No temporary file with ".tmp-" in its name may be left behind.
  for (const auto& entry : fs::directory_iterator(data)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "left " << entry.path();
  }
}

TEST(HelperInstall, FailuresNameTheSystemErrorAndKeepWhatWasWritten) {
  testing::TempHome home;
  auto data = home.data_dir();
  // A folder where the help file goes makes the CLI install fail after the script and .cmd are
  // written. A regular file named "control" makes the MCP install fail with EEXIST when the folder
  // is created.
  fs::create_directories(data / "marrowlarkctl-help.txt");
  fs::permissions(data, fs::perms::owner_all);  // as the program makes it: start-up has nothing to say about it
  std::ofstream(data / "control") << "a file where the folder belongs";

  auto paths = install_cli_helper();
  ASSERT_FALSE(paths.ok());
  // Errors read as the system message followed by "(os error N)".
  EXPECT_EQ(paths.error(), "Is a directory (os error 21)");
  EXPECT_EQ(read(data / "marrowlarkctl.mjs"), cli_helper_script_text());
  EXPECT_TRUE(fs::exists(data / "marrowlarkctl.cmd"));

  auto mcp = install_mcp_helper();
  ASSERT_FALSE(mcp.ok());
  EXPECT_EQ(mcp.error(), "File exists (os error 17)");

  // At start-up each failure is one warning line, and the program starts all the same.
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  ::testing::internal::CaptureStderr();
  // Both install failures become warning lines, yet setup succeeds and host.control is created.
  auto status = setup_control_api(host);
  auto warnings = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(host.control);
  EXPECT_EQ(warnings,
            "[marrowlark:warn:automation] Failed to install ~/.marrowlark/marrowlarkctl helper | Is a directory (os "
            "error 21)\n"
            "[marrowlark:warn:automation] Failed to install ~/.marrowlark/control/marrowlark-mcp.mjs helper | File "
            "exists (os error 17)\n");
  on_exit(host);
}

TEST(HelperInstall, StartUpInstallsBothHelpersQuietly) {
  testing::TempHome home;
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(setup_control_api(host).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fs::exists(home.data_dir() / "marrowlarkctl.mjs"));
  EXPECT_TRUE(fs::exists(home.data_dir() / "control" / "marrowlark-mcp.mjs"));
  on_exit(host);
}

// Paths with only spaces or single quotes are wrapped in double quotes. Any $, double quote or
// backtick switches to single quotes, where an embedded single quote is written as '\''.
TEST(CommandWrapper, QuotesAPathSoTheShellTakesItAsOneWord) {
  struct Case {
    const char* path;
    const char* quoted;
  } cases[] = {
      {"/home/ann/.marrowlark/marrowlarkctl", "\"/home/ann/.marrowlark/marrowlarkctl\""},
      {"/home/ann smith/.marrowlark/x", "\"/home/ann smith/.marrowlark/x\""},
      {"/home/o'neil/x", "\"/home/o'neil/x\""},
      {"/home/$USER/x", "'/home/$USER/x'"},
      {"/home/a\"b/x", "'/home/a\"b/x'"},
      {"/home/it's $5/x", "'/home/it'\\''s $5/x'"},
      {"/home/`id`/x", "'/home/`id`/x'"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::quote_command_path(c.path), c.quoted) << c.path;
}

TEST(CommandWrapper, RunsTheScriptBesideItWhateverTheFolderIsCalled) {
  testing::TempHome home;
  // A `node` that reports the arguments it was given, one per line.
  auto bin = home.path() / "bin";
  fs::create_directories(bin);
  // The fake node prints each argument on its own line, exposing exactly what the wrapper passed.
  std::ofstream(bin / "node") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n";
  fs::permissions(bin / "node", fs::perms::owner_all);
  testing::ScopedEnv path("PATH", (bin.string() + ":/usr/bin:/bin").c_str());

  // The home folder name holds a single quote, $, double quotes and backticks, all of which the
  // wrapper's exec line must pass through literally.
  auto odd_home = home.path() / "it's a $HOME \"dir\" `x`";
  fs::create_directories(odd_home);
  testing::ScopedEnv home_env("HOME", odd_home.c_str());
  auto paths = install_cli_helper();
  ASSERT_TRUE(paths.ok()) << paths.error();
  // The output must be the script path followed by the four arguments unchanged, including "a b"
  // as one word and a literal "$x".
  auto ran = platform::run_and_capture(paths->commandPath, {"send", "--text", "a b", "$x"}, std::chrono::seconds(10));
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(ran->exit_code, 0);
  EXPECT_EQ(ran->standard_output,
            (odd_home / ".marrowlark" / "marrowlarkctl.mjs").string() + "\nsend\n--text\na b\n$x\n");
}

}  // namespace
}  // namespace marrowlark
