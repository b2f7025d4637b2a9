/*
 * Tests the terminal's command-line helpers. These cover searching PATH for a program, choosing
 * the default shell, quoting and splitting with doubled quotes, and turning a shell line into a
 * program, its arguments and an optional start folder. Each test makes empty files under a
 * temporary home and sets PATH with ScopedEnv for one scope only. Lookups therefore see just those
 * files, plus /usr/bin and /bin where a test adds them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "terminal/command_line.h"
#include "test_support.h"

namespace marrowlark {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// Makes the parent folders and an empty file. The file is not made executable, so these tests show
// that the lookup only checks that the entry exists.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "";
}

TEST(FindProgram, LooksInPathPiecesInOrderAndAddsNoExtension) {
  testing::TempHome home;
  fs::path a = home.path() / "a", b = home.path() / "b";
  touch(a / "tool");
  touch(b / "tool");
  touch(b / "pwsh.exe");
  fs::create_directories(b / "folder");
  // The "::" leaves an empty piece between a and b, and the search still reaches b.
  std::string path = a.string() + "::" + b.string();
  ScopedEnv env("PATH", path.c_str());

  // `tool` is in both folders, and a comes first in PATH, so a's copy wins.
  EXPECT_EQ(find_program("tool"), (a / "tool").string());
  EXPECT_EQ(find_program("pwsh.exe"), (b / "pwsh.exe").string());
  EXPECT_EQ(find_program("pwsh"), std::nullopt) << "no extension is added";
  EXPECT_EQ(find_program("folder"), (b / "folder").string()) << "a folder is an entry too";
  // A name that contains a folder is not searched on PATH. It is returned as it is when the file
  // exists, and nullopt when it does not.
  EXPECT_EQ(find_program((b / "tool").string()), (b / "tool").string());
  EXPECT_EQ(find_program((b / "missing").string()), std::nullopt);
  EXPECT_EQ(find_program(""), std::nullopt);
}

TEST(FindProgram, EmptyPieceMeansTheCurrentFolderAndNoPathFindsNothing) {
  testing::TempHome home;
  touch(home.path() / "here-only");
  auto saved = fs::current_path();
  fs::current_path(home.path());
  {
    ScopedEnv env("PATH", "/nonexistent:");
    // The empty piece after the trailing ':' searches the current folder. The result is the bare
    // name, not a path joined to the folder.
    EXPECT_EQ(find_program("here-only"), "here-only");
  }
  {
    ScopedEnv env("PATH", nullptr);
    // With PATH unset, nothing is found, even though the file is in the current folder.
    EXPECT_EQ(find_program("here-only"), std::nullopt);
  }
  fs::current_path(saved);
}

TEST(DefaultShell, IsTheLoginShellByBareNameWhenItIsFound) {
  testing::TempHome home;
  touch(home.path() / "bin" / "fish");
  std::string path = (home.path() / "bin").string() + ":/usr/bin:/bin";
  ScopedEnv env_path("PATH", path.c_str());
  {
    ScopedEnv shell("SHELL", "/opt/fish/bin/fish");
    // Only the base name of SHELL counts. `fish` is found in home/bin, so the bare name comes back
    // even though /opt/fish does not exist.
    EXPECT_EQ(default_shell(), "fish");
  }
  {
    ScopedEnv shell("SHELL", "/nowhere/zzz-shell");
    // The base name of SHELL is on no PATH folder, so the choice falls back to bash, which this
    // expects to find in /usr/bin or /bin.
    EXPECT_EQ(default_shell(), "bash");
  }
  {
    ScopedEnv empty_path("PATH", "/nonexistent");
    // With neither the login shell nor bash findable, sh is the last fallback, and it is returned
    // without a lookup.
    EXPECT_EQ(default_shell(), "sh");
  }
}

TEST(QuoteCommandArgument, QuotesAndDoublesInnerQuotes) {
  EXPECT_EQ(quote_command_argument("Ubuntu"), "\"Ubuntu\"");
  // Worked example: a "b" becomes "a ""b""", with each inner quote doubled and the whole value
  // wrapped in quotes.
  EXPECT_EQ(quote_command_argument("a \"b\""), "\"a \"\"b\"\"\"");
  EXPECT_EQ(quote_command_argument(""), "\"\"");
}

TEST(SplitCommandLine, SplitsAtBlanksOutsideQuotes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_command_line("  a  b\tc "), (V{"a", "b", "c"}));
  // Inside quotes, a doubled quote yields one literal quote, so "say ""hi""" becomes say "hi".
  EXPECT_EQ(split_command_line("prog \"x y\" \"say \"\"hi\"\"\""), (V{"prog", "x y", "say \"hi\""}));
  // Quotes do not split an argument: text before, inside and after the quotes joins into one
  // argument.
  EXPECT_EQ(split_command_line("a\"b c\"d"), (V{"ab cd"}));
  // An empty quoted pair gives one empty argument, while the blank-only line below gives none.
  EXPECT_EQ(split_command_line("\"\""), (V{""}));
  EXPECT_EQ(split_command_line("   "), V{});
}

// One row of the resolve table. A cwd of nullopt means the line must not set a start folder.
struct ResolveCase {
  const char* name;
  std::string line;
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> cwd;
};

TEST(ResolveShellCommand, MapsLinesToProgramsTable) {
  testing::TempHome home;
  // The paths copy the Program Files layout. Both the Git path and its upper-case twin must be
  // recognised as Git bash.
  fs::path root = home.path() / "Program Files";
  fs::path git_bash = root / "Git" / "bin" / "bash.exe";
  fs::path git_upper = root / "GIT" / "Bin" / "Bash.EXE";
  fs::path plain_bash = root / "Other" / "bash.exe";
  fs::path wsl = home.path() / "bin" / "wsl.exe";
  for (const auto& p : {git_bash, git_upper, plain_bash, wsl}) touch(p);
  // home/bin comes first so wsl.exe is found there. /usr/bin comes before /bin, so a bare `sh` is
  // expected to resolve to /usr/bin/sh.
  std::string path = (home.path() / "bin").string() + ":/usr/bin:/bin";
  ScopedEnv env("PATH", path.c_str());

  // A single word that names an existing path or a program on PATH runs directly. Git's bash,
  // matched regardless of letter case, gets --login -i. A single unknown word, or any other line
  // with more words, goes to /bin/sh -c with the line trimmed. Only an exact `wsl.exe -d <quoted>`
  // line and a `cd /d <quoted> && sh -c <quoted>` line are split, and the second gives both a
  // start folder and the program.
  std::vector<ResolveCase> cases = {
      {"git bash gets a login shell", git_bash.string(), git_bash.string(), {"--login", "-i"}, std::nullopt},
      {"letter case does not matter", git_upper.string(), git_upper.string(), {"--login", "-i"}, std::nullopt},
      {"other bash starts bare", plain_bash.string(), plain_bash.string(), {}, std::nullopt},
      {"quoted path starts directly", "  \"" + plain_bash.string() + "\" ", plain_bash.string(), {}, std::nullopt},
      {"bare name found on PATH", "sh", "/usr/bin/sh", {}, std::nullopt},
      {"unknown name goes to the interpreter", " pwsh ", "/bin/sh", {"-c", "pwsh"}, std::nullopt},
      {"line with arguments goes to the interpreter", "echo hi; ls", "/bin/sh", {"-c", "echo hi; ls"}, std::nullopt},
      {"distribution line is split",
       "wsl.exe -d \"Ubuntu \"\"24\"\"\"",
       wsl.string(),
       {"-d", "Ubuntu \"24\""},
       std::nullopt},
      {"distribution line with more is the interpreter's",
       "wsl.exe -d \"x\" y",
       "/bin/sh",
       {"-c", "wsl.exe -d \"x\" y"},
       std::nullopt},
      {"folder line is split",
       "cd /d \"/srv/a \"\"b\"\"\" && sh -c \"echo $(x)\"",
       "/usr/bin/sh",
       {"-c", "echo $(x)"},
       "/srv/a \"b\""},
  };
  for (const auto& c : cases) {
    auto command = resolve_shell_command(c.line);
    EXPECT_EQ(command.program, c.program) << c.name;
    EXPECT_EQ(command.args, c.args) << c.name;
    EXPECT_EQ(command.cwd, c.cwd) << c.name;
  }
}

}  // namespace
}  // namespace marrowlark
