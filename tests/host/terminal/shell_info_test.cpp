/*
 * Tests shell discovery against fake machines built in a temporary folder, where fake programs are
 * executable shell scripts and environment variables are swapped for each test's life so that
 * discovery sees only fixture paths. The cases cover the dedup key and list, cleanup of the WSL
 * listing and the entries built from it, and row order on Windows and Unix. They also cover
 * Windows Terminal profiles read from settings and fragment files, the time and output bounds of
 * program runs, and the cache that runs discovery once and answers copies through the
 * get_shell_info command. Each case builds its own FakeMachine or TempHome, whose destructors
 * restore the environment.
 */
#include "terminal/shell_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "dispatch/dispatcher.h"
#include "dispatch/host_state.h"
#include "platform/process.h"
#include "test_support.h"

namespace marrowlark {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempHome;

// Missing parent folders are created first, so fixtures can name deep paths such as fragment
// subfolders in one call; the stream is binary, so a leading bom, NUL bytes or CRLF reach the file
// unchanged.
void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The shebang and mode 0755 make the file runnable as a program when found on PATH; an empty body
// gives a program that only exits with status 0.
void write_script(const fs::path& path, std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
  ::chmod(path.c_str(), 0755);
}

// Uses the literal's full array length minus the terminating null, so embedded NUL bytes are kept
// where a plain const char* constructor would stop at the first one; bytes("a\0b") has N = 4 and
// gives the three bytes a, NUL, b.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// Turns (label, command) pairs into the AvailableShell vector that discovery returns, so
// expectations read as brace lists.
std::vector<AvailableShell> shells(std::initializer_list<std::pair<const char*, std::string>> entries) {
  std::vector<AvailableShell> out;
  for (const auto& [label, command] : entries) out.push_back({label, command});
  return out;
}

// A machine of fixtures: PATH holds only `bin`, LOCALAPPDATA and ProgramData point into the
// temporary folder, and no CMDER_ROOT.
struct FakeMachine {
  // Declared first because the following members' initializers call home.path(), and members are
  // initialized in declaration order; it also points HOME at the temporary folder.
  TempHome home;
  fs::path bin = home.path() / "bin";
  fs::path local = home.path() / "local";
  fs::path program_data = home.path() / "programdata";
  // With PATH holding only `bin`, discovery can find only programs the test writes there, which is
  // why fake scripts must name system programs such as /bin/sleep in full.
  ScopedEnv path{"PATH", bin.c_str()};
  ScopedEnv local_env{"LOCALAPPDATA", local.c_str()};
  ScopedEnv data_env{"ProgramData", program_data.c_str()};

  // Creates `bin` at once, so PATH names an existing folder even before any script is written.
  FakeMachine() { fs::create_directories(bin); }
  // A fake wsl.exe running `body`.
  fs::path wsl(std::string_view body) {
    write_script(bin / "wsl.exe", body);
    return bin / "wsl.exe";
  }
};

TEST(ShellDiscovery, DedupKeyTrimsAndFoldsAsciiOnly) {
  struct Case {
    std::string_view line;
    std::string_view key;
  } cases[] = {
      {"  C:\\Windows\\System32\\CMD.EXE \t", "c:\\windows\\system32\\cmd.exe"},
      {"\xE2\x80\x83pwsh\xC2\xA0", "pwsh"},  // Unicode blanks around
      {"\xC3\x89"
       "CHO",
       "\xC3\x89"
       "cho"},           // É is no ASCII letter
      {"a  b", "a  b"},  // inner blanks count
  };
  // Streaming c.line names the failing input in the message.
  for (const auto& c : cases) EXPECT_EQ(shell_dedup_key(c.line), c.key) << c.line;

  ShellList list;
  // The expected list shows how the list is built: labels and commands are trimmed, an entry with
  // a blank label or blank command is dropped, and a command whose dedup key matches an earlier
  // one is dropped, so only the first Bash remains, with its trimmed values.
  add_unique_shell(list, " Bash ", " /bin/bash ");
  add_unique_shell(list, "Other label", "/BIN/BASH");
  add_unique_shell(list, "  ", "/bin/zsh");
  add_unique_shell(list, "Blank command", " \t");
  EXPECT_EQ(list.shells, shells({{"Bash", "/bin/bash"}}));
}

TEST(ShellDiscovery, WslListingsAreCleanedLineByLine) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<std::string> names;
  } cases[] = {
      {"bom, nuls, blanks", bytes("\xEF\xBB\xBFUbuntu\0\0\r\n\n  \nDebian \0\n"), {"Ubuntu", "Debian"}},
      {"utf-16 as wsl.exe writes it", bytes("U\0b\0\r\0\n\0A\0\n\0"), {"Ub", "A"}},
      {"invalid bytes", "Arch\xFFLinux\n", {"Arch\xEF\xBF\xBDLinux"}},
      {"empty", "", {}},
  };
  // Every case expects NUL bytes, line ends and surrounding blanks removed and blank lines
  // skipped; an invalid byte is replaced rather than dropped, so both halves of the name stay
  // joined.
  for (const auto& c : cases) EXPECT_EQ(parse_wsl_distributions(c.output), c.names) << c.name;
}

TEST(ShellDiscovery, WslEntriesFollowTheListing) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<AvailableShell> expected;
  } cases[] = {
      {"listing with a bom, nuls and blank lines", "printf '\\357\\273\\277Ubuntu\\000\\r\\n\\nMy \"Box\"\\n'",
       shells({{"WSL", ""},
               {"Ubuntu (WSL)", "wsl.exe -d \"Ubuntu\""},
               {"My \"Box\" (WSL)", "wsl.exe -d \"My \"\"Box\"\"\""}})},
      {"non-zero exit", "echo Ubuntu; exit 3", shells({{"WSL", ""}})},
      {"empty listing", "true", shells({{"WSL", ""}})},
  };
  // Each case gets a fresh FakeMachine because wsl.exe is rewritten per case, and the previous
  // machine's environment must already be restored.
  for (auto& c : cases) {
    FakeMachine machine;
    auto wsl = machine.wsl(c.script);
    // The plain WSL entry's command is the full path of the wsl.exe found on PATH, which depends
    // on the temporary folder, so it is filled in here rather than in the table.
    c.expected[0].command = wsl.string();
    // With no default shell and no listed shells, the only row is the WSL one, so every entry
    // comes from wsl.exe. Each distribution gets a "-d" command with its name quoted and inner
    // quotes doubled; a non-zero exit discards the printed listing but keeps WSL available.
    auto info = discover_shells(unix_shell_rows("", {}));
    EXPECT_EQ(info.availableShells, c.expected) << c.name;
    EXPECT_TRUE(info.wslAvailable) << c.name;
  }

  // Without any wsl.exe on PATH, nothing is offered, and WSL is reported as unavailable.
  FakeMachine without;
  auto info = discover_shells(unix_shell_rows("", {}));
  EXPECT_TRUE(info.availableShells.empty());
  EXPECT_FALSE(info.wslAvailable);
  EXPECT_EQ(info.platform, "linux");
}

TEST(ShellDiscovery, WindowsRowsKeepTheirOrder) {
  FakeMachine machine;
  for (const char* program : {"cmd.exe", "powershell.exe", "pwsh.exe", "nu.exe"})
    write_script(machine.bin / program, "");
  machine.wsl("true");
  // The folder name holds a space and a quote, to check that the command wraps the init script
  // path in quotes and doubles the inner quote, as the last expectation shows.
  fs::path cmder = machine.home.path() / "cmder \"x\"";
  write_file(cmder / "vendor" / "bin" / "vscode_init.cmd", "");

  // The expected labels follow the rows' order, not the order in which the fake programs were
  // written.
  auto info = discover_shells(windows_shell_rows(cmder.string()));
  std::vector<std::string> labels;
  for (const auto& shell : info.availableShells) labels.push_back(shell.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"PowerShell 7", "Windows PowerShell", "Command Prompt", "WSL", "Nushell",
                                              "Cmder"}));
  // A found program's command is its full path on PATH, not the bare file name.
  EXPECT_EQ(info.availableShells[0].command, (machine.bin / "pwsh.exe").string());
  EXPECT_EQ(info.availableShells.back().command,
            "cmd.exe /K \"" + cmder.parent_path().string() + "/cmder \"\"x\"\"/vendor/bin/vscode_init.cmd\"");
}

TEST(ShellDiscovery, UnixRowsOfferEachListedShellOnce) {
  TempHome home;
  auto usr_bin = home.path() / "usr" / "bin";
  for (const char* program : {"bash", "fish", "sh", "mystery"}) write_script(usr_bin / program, "");
  // `bin` links to usr/bin, so each fake program is reachable by two paths that name the same
  // file.
  fs::create_directory_symlink(usr_bin, home.path() / "bin");
  auto bin = (home.path() / "bin").string();
  ScopedEnv path("PATH", usr_bin.c_str());

  // The expected rows show the default shell first with the path given, then the listed shells in
  // listing order, each real program once. usr/bin/bash is the same file as bin/bash and is
  // skipped. zsh does not exist, the second fish repeats the default, an unknown name gets a
  // capitalized label, and a WSL row ends the list.
  auto rows = unix_shell_rows(usr_bin.string() + "/fish", {bin + "/sh", bin + "/bash", usr_bin.string() + "/bash",
                                                           bin + "/zsh", usr_bin.string() + "/fish", bin + "/mystery"});
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& row : rows) got.emplace_back(row.label, row.program);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"Fish", usr_bin.string() + "/fish"},
                                                                   {"POSIX Shell", bin + "/sh"},
                                                                   {"Bash", bin + "/bash"},
                                                                   {"Mystery", bin + "/mystery"},
                                                                   {"WSL", "wsl.exe"}}));
}

TEST(ShellDiscovery, WindowsTerminalProfilesFromSettingsAndFragments) {
  FakeMachine machine;
  write_script(machine.bin / "wsl.exe", "true");
  const auto packages = machine.local / "Packages";
  const auto stable = packages / "Microsoft.WindowsTerminal_8wekyb3d8bbwe" / "LocalState" / "settings.json";
  const auto preview = packages / "Microsoft.WindowsTerminalPreview_8wekyb3d8bbwe" / "LocalState" / "settings.json";
  const auto unpackaged = machine.local / "Microsoft" / "Windows Terminal" / "settings.json";
  const auto local_fragments = machine.local / "Microsoft" / "Windows Terminal" / "Fragments";
  const auto shared_fragments = machine.program_data / "Microsoft" / "Windows Terminal" / "Fragments";

  // The file opens with a bom and keeps profiles under profiles.list. The expected result shows
  // names and commands trimmed, and startingDirectory turned into a "cd /d" prefix with quotes
  // doubled. hidden true (a boolean) drops a profile but the string "true" does not. Profiles
  // without a command, with a blank name or with a non-string command are dropped, as is the
  // non-object entry. A command matching the found wsl.exe path is dropped, while a bare "wsl.exe"
  // is kept.
  write_file(stable,
             "\xEF\xBB\xBF{\"profiles\": {\"list\": ["
             "{\"name\": \" Dev \", \"commandline\": \" pwsh.exe \", \"startingDirectory\": \"C:\\\\My \\\"src\\\"\"},"
             "{\"name\": \"Hidden\", \"commandline\": \"cmd.exe\", \"hidden\": true},"
             "{\"name\": \"Text hidden\", \"commandline\": \"cmd.exe\", \"hidden\": \"true\"},"
             "{\"name\": \"No command\"},"
             "{\"name\": \"  \", \"commandline\": \"x.exe\"},"
             "{\"name\": \"Number\", \"commandline\": 7},"
             "{\"name\": \"Same as WSL\", \"commandline\": \" " +
                 (machine.bin / "WSL.EXE").string() +
                 " \"},"
                 "{\"name\": \"WSL by name\", \"commandline\": \"wsl.exe\"},"
                 "\"not an object\"]}}");
  // Neither this file's profile nor those of the next file appear in the expected result.
  write_file(preview, "{\"profiles\": [ // a comment\n {\"name\": \"Commented\", \"commandline\": \"c.exe\"}]}");
  write_file(unpackaged,
             "{\"profiles\": [{\"name\": \"Array\", \"commandline\": \"a.exe\"}, {\"name\": \"Trailing\", "
             "\"commandline\": \"t.exe\"},]}");
  // Of the local fragments, only this file one folder below Fragments is read, its upper-case
  // extension included; the .txt file, the file at the top and the one two folders down give
  // nothing.
  write_file(local_fragments / "ext" / "one.JSON",
             "{\"profiles\": [{\"name\": \"Fragment\", \"commandline\": \"f.exe\"}]}");
  write_file(local_fragments / "ext" / "notes.txt",
             "{\"profiles\": [{\"name\": \"Text\", \"commandline\": \"n.exe\"}]}");
  write_file(local_fragments / "top.json", "{\"profiles\": [{\"name\": \"Top\", \"commandline\": \"top.exe\"}]}");
  write_file(local_fragments / "ext" / "deeper" / "d.json",
             "{\"profiles\": [{\"name\": \"Deep\", \"commandline\": \"d.exe\"}]}");
  write_file(shared_fragments / "vendor" / "v.json",
             "{\"profiles\": {\"list\": [{\"name\": \"Vendor\", \"commandline\": \"v.exe\"}]}}");
  // A fragment whose top level is an array adds nothing, and it does not stop the other files from
  // being read.
  write_file(shared_fragments / "vendor" / "bad.json", "[1, 2]");

  // Expected order: the WSL entry, then the settings profiles, then local fragments, then shared
  // fragments.
  auto info = discover_shells(unix_shell_rows("", {}));
  EXPECT_EQ(info.availableShells, shells({{"WSL", (machine.bin / "wsl.exe").string()},
                                          {"Dev", "cd /d \"C:\\My \"\"src\"\"\" && pwsh.exe"},
                                          {"Text hidden", "cmd.exe"},
                                          {"WSL by name", "wsl.exe"},
                                          {"Fragment", "f.exe"},
                                          {"Vendor", "v.exe"}}));
}

TEST(ShellDiscovery, ProgramRunsAreBoundedInTime) {
  // The expectations show only standard output is captured, with no newline added, and that a
  // non-zero exit still counts as a successful run reporting its code.
  auto ok =
      platform::run_and_capture("/bin/sh", {"-c", "printf 'a\\nb'; echo err >&2; exit 4"}, std::chrono::seconds(5));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->standard_output, "a\nb");
  EXPECT_EQ(ok->exit_code, 4);

  // Closing the output does not end the wait; the program's end does.
  auto hung = platform::run_and_capture("/bin/sh", {"-c", "exec >&-; sleep 5"}, std::chrono::milliseconds(200));
  EXPECT_FALSE(hung.ok());
  auto silent = platform::run_and_capture("/bin/sh", {"-c", "sleep 5"}, std::chrono::milliseconds(200));
  EXPECT_FALSE(silent.ok());
  // A program that cannot be started is an error, not a run with a failure code.
  EXPECT_FALSE(platform::run_and_capture("/nonexistent/wsl.exe", {}, std::chrono::seconds(1)).ok());
}

// Ended, or a zombie waiting for whoever adopted it.
bool process_ended(const std::string& pid) {
  // An empty read means the process entry is gone; otherwise the state letter follows the last
  // ')', found with rfind because the command name in parentheses can itself hold ')'.
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  return text.empty() || (close != std::string::npos && text.compare(close, 4, ") Z ") == 0);
}

TEST(ShellDiscovery, ProgramRunsAreBoundedInOutputAndTakeWhatTheyStartedWithThem) {
  // One byte past kMaxCapturedOutputBytes must fail, while exactly that many must succeed, which
  // pins the bound as inclusive.
  auto flood = platform::run_and_capture(
      "/bin/sh", {"-c", "head -c " + std::to_string(platform::kMaxCapturedOutputBytes + 1) + " /dev/zero"},
      std::chrono::seconds(20));
  ASSERT_FALSE(flood.ok()) << "kept " << flood->standard_output.size() << " bytes";
  EXPECT_EQ(flood.error(), "the program wrote more output than the host reads");
  auto at_bound = platform::run_and_capture(
      "/bin/sh", {"-c", "head -c " + std::to_string(platform::kMaxCapturedOutputBytes) + " /dev/zero"},
      std::chrono::seconds(20));
  ASSERT_TRUE(at_bound.ok()) << at_bound.error();
  EXPECT_EQ(at_bound->standard_output.size(), platform::kMaxCapturedOutputBytes);

  // A background child keeps the output open; ending the run must end it too.
  TempHome home;
  fs::path pid_file = home.path() / "pid";
  // The background sleep inherits the output and keeps it open, and writes its pid to a file
  // before the foreground sleep, so the test can check afterwards that the timeout also ended it.
  auto hung = platform::run_and_capture("/bin/sh",
                                        {"-c", "/bin/sleep 60 & echo $! > '" + pid_file.string() + "'; /bin/sleep 60"},
                                        std::chrono::milliseconds(300));
  ASSERT_FALSE(hung.ok());
  std::string pid;
  std::ifstream(pid_file) >> pid;
  ASSERT_FALSE(pid.empty());
  bool ended = false;
  // Up to 2000 polls of 10 ms, about 20 seconds, for the child to end or become a zombie.
  for (int waited = 0; waited < 2000 && !ended; ++waited) {
    ended = process_ended(pid);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended) << "the background child " << pid << " outlived the run";
}

TEST(ShellInfoCache, DiscoversOnceAndAnswersTheCachedCopy) {
  FakeMachine machine;
  auto runs = machine.home.path() / "runs";
  auto started = machine.home.path() / "started";
  // A slow wsl.exe that counts its runs and says when it has started.
  // PATH holds only the fixture folder, so the script names the programs it needs in full.
  machine.wsl("echo run >> '" + runs.string() + "'; : > '" + started.string() + "'; /bin/sleep 1; echo Ubuntu");

  auto cache = std::make_shared<ShellInfoCache>();
  // The warmup starts discovery without waiting; the loop below waits until the script has written
  // its marker, so the command is sent while discovery is still running.
  ASSERT_TRUE(start_shell_info_warmup(cache).ok());
  for (int waited = 0; !fs::exists(started); ++waited) {
    ASSERT_LT(waited, 2000) << "the fake wsl.exe never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // Asked during the discovery: waits for it and answers what it found, through the command.
  HostState host;
  host.shell_info = cache;
  std::optional<CommandAnswer> answer;
  // The test reads `answer` right after the call, so the reply must arrive before dispatch_command
  // returns, after waiting for the running discovery.
  dispatch_command(host, CallOrigin{}, "get_shell_info", json::object(),
                   [&](CommandAnswer reply) { answer = std::move(reply); });
  ASSERT_TRUE(answer && answer->ok());
  auto first = load_shell_info(*cache);
  ASSERT_TRUE(first.ok());
  // The command's reply is the cached info's JSON, and the expected key order below is fixed.
  EXPECT_EQ((*answer)->dump(), to_json(*first).dump());
  EXPECT_EQ(first->availableShells.back().label, "Ubuntu (WSL)");
  std::vector<std::string> keys;
  for (const auto& [key, value] : (*answer)->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"defaultShell", "availableShells", "wslAvailable", "platform"}));

  // A shell installed afterwards is not seen, and the discovery ran once.
  write_script(machine.bin / "pwsh", "");
  auto second = load_shell_info(*cache);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
  // The fake wsl.exe appends one line per run, so one line means one discovery.
  std::ifstream count(runs);
  std::string line;
  int lines = 0;
  while (std::getline(count, line)) ++lines;
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace marrowlark
