/*
 * Tests the data-folder and file helpers. They cover name sanitizing and lossy UTF-8 repair,
 * finding the data folder under HOME, confining folders to be opened to the data folder, and
 * creating parent folders user-only. They also check atomic file writes around symbolic links,
 * pipes and sockets. Each filesystem test makes a TempHome, whose path is the HOME that
 * resolve_data_dir joins with ".marrowlark".
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <fstream>

#include "base/atomic_file.h"
#include "platform/data_dir.h"
#include "base/utf8.h"
#include "test_support.h"

namespace marrowlark {
namespace {

struct NameCase {
  const char* input;
  const char* expected;
};

class SanitizeName : public ::testing::TestWithParam<NameCase> {};

// Each Unicode scalar that is not kept becomes one underscore, so a two-byte letter turns into a
// single "_". A result made only of underscores, such as "___", "..." or a two-scalar non-Latin
// name, becomes "default", while "_x_" and "-" stay as they are.
TEST_P(SanitizeName, KeepsOnlySafeCharactersOnePerScalar) {
  EXPECT_EQ(sanitize_name(GetParam().input), GetParam().expected) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(Table, SanitizeName,
                         ::testing::Values(NameCase{"", "default"}, NameCase{"___", "default"},
                                           NameCase{"...", "default"}, NameCase{"Work Stuff", "Work_Stuff"},
                                           NameCase{"a.b/c", "a_b_c"}, NameCase{"-", "-"}, NameCase{"_x_", "_x_"},
                                           NameCase{"Th\xC3\xA8me", "Th_me"},
                                           NameCase{"\xE4\xB8\xAD\xE6\x96\x87", "default"},
                                           NameCase{"\xF0\x9F\x98\x80x", "_x"}, NameCase{"Dev", "Dev"},
                                           NameCase{"..\\..\\etc", "______etc"},
                                           // A stray continuation byte is one character too.
                                           NameCase{"a\x80z", "a_z"}));

// An invalid byte that no sequence could start with is replaced on its own, so C0 AF gives two
// replacements and a surrogate's three bytes give three. A sequence cut off at the end of the text
// gives only one.
TEST(Utf8Lossy, ReplacesEachInvalidSequenceWithOneReplacementCharacter) {
  constexpr const char* r = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain/ascii", "plain/ascii"},
      {"Th\xC3\xA8me \xF0\x9F\x98\x80", "Th\xC3\xA8me \xF0\x9F\x98\x80"},
      {"caf\xE9", std::string("caf") + r},
      {"a\x80\x80z", std::string("a") + r + r + "z"},
      {"\xE2\x82", r},                                   // a cut sequence is one character
      {"\xC0\xAF", std::string(r) + r},                  // overlong '/'
      {"\xED\xA0\x80", std::string(r) + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", std::string(r) + r + r + r},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.input), c.expected) << c.input;
}

// Calling it twice gives the same path and creates nothing, so resolving is free of side effects
// on disk.
TEST(DataDir, IsTheHomeFolderJoinedWithTheProductFolderAndCreatesNothing) {
  testing::TempHome home;
  auto first = resolve_data_dir();
  auto second = resolve_data_dir();
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, home.path() / ".marrowlark");
  EXPECT_EQ(*first, *second);
  EXPECT_FALSE(std::filesystem::exists(*first));
}

// An empty HOME counts as no home folder and yields this exact error.
TEST(DataDir, WithoutAHomeFolderTheErrorNamesTheCause) {
  testing::TempHome home;
  setenv("HOME", "", 1);
  auto dir = resolve_data_dir();
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "Unable to determine home directory: unknown path");
}

// Builds a themes folder holding one file, a link inside it that points out to "elsewhere", and a
// link outside that points into it. Confinement is judged on the fully resolved path, which is why
// answers are compared with fs::canonical.
TEST(OpenableDataFolder, OnlyExistingFoldersInsideTheDataFolderOnceLinksAreResolved) {
  testing::TempHome home;
  namespace fs = std::filesystem;
  auto themes = home.data_dir() / "profiles" / "default" / "themes";
  fs::create_directories(themes);
  fs::create_directories(home.path() / "elsewhere");
  std::ofstream(themes / "basic2.json") << "{}";
  fs::create_directory_symlink(home.path() / "elsewhere", themes / "out");
  fs::create_directory_symlink(themes, home.path() / "into-themes");

  struct Case {
    fs::path folder;
    bool allowed;
    fs::path answer = {};
  };
  // Accepted inputs resolve to the canonical folder inside the data folder, the data folder itself
  // included. Files, links that resolve outside, ".." paths that climb out, missing folders and
  // "/" all get the one refusal text.
  const Case cases[] = {
      {themes, true, themes},
      {themes / ".." / "themes", true, themes},
      {home.path() / "into-themes", true, themes},  // a link from outside that resolves inside
      {home.data_dir(), true, home.data_dir()},     // the status bar's "Open ~/.marrowlark Folder"
      {themes / "basic2.json", false},              // a file would be run by its handler
      {themes / "out", false},                      // a link inside that resolves outside
      {themes / ".." / ".." / ".." / ".." / "elsewhere", false},
      {themes / "missing", false},
      {"/", false},
  };
  for (const auto& c : cases) {
    auto answer = openable_data_folder(c.folder);
    EXPECT_EQ(answer.ok(), c.allowed) << c.folder;
    if (answer.ok()) {
      EXPECT_EQ(*answer, fs::canonical(c.answer));
    } else {
      EXPECT_EQ(answer.error(), "only folders inside the data folder can be opened");
    }
  }
}

// The top folder created is checked for mode 0700. A second call on existing folders, and a call
// whose parent is the root, both succeed.
TEST(EnsureParentDir, CreatesMissingLevelsUserOnly) {
  testing::TempHome home;
  auto file = home.data_dir() / "profiles" / "default" / "config.json";
  ASSERT_TRUE(ensure_parent_dir(file).ok());
  struct stat info {};
  ASSERT_EQ(::stat(home.data_dir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_directory(file.parent_path()));
  // Existing folders are fine, and a root needs nothing.
  EXPECT_TRUE(ensure_parent_dir(file).ok());
  EXPECT_TRUE(ensure_parent_dir("/").ok());
}

// Code 20 comes from the path passing through a regular file. Its system text is returned as-is.
TEST(EnsureParentDir, AFileInTheWayFailsWithTheSystemText) {
  testing::TempHome home;
  std::ofstream(home.path() / "blocker") << "x";
  auto status = ensure_parent_dir(home.path() / "blocker" / "sub" / "file.json");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Not a directory (os error 20)");
}

// Starting from longer old content shows the file is replaced whole, with no old tail left. The
// single folder entry shows no temporary file stays behind.
TEST(AtomicWrite, ReplacesTheWholeFileUserOnlyAndLeavesNoTemporaryFile) {
  testing::TempHome home;
  auto path = home.path() / "config.json";
  std::ofstream(path) << "old content that is longer";
  ASSERT_TRUE(write_file_atomic(path, "{}").ok());
  EXPECT_EQ(*read_whole_file(path), "{}");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// config.json links to "hop", which holds a relative link into dotfiles. The write lands in the
// last target and every link stays a link. A dangling link gets its target created. Two links
// naming each other fail with code 40's text.
TEST(AtomicWrite, WritesThroughASymbolicLinkAndKeepsTheLink) {
  testing::TempHome home;
  namespace fs = std::filesystem;
  fs::create_directories(home.path() / "dotfiles");
  std::ofstream(home.path() / "dotfiles" / "config.json") << "old";
  fs::create_symlink("dotfiles/config.json", home.path() / "hop");
  fs::create_symlink(home.path() / "hop", home.path() / "config.json");
  fs::create_symlink("dotfiles/not-yet.json", home.path() / "dangling.json");

  ASSERT_TRUE(write_file_atomic(home.path() / "config.json", "{}").ok());
  ASSERT_TRUE(write_file_atomic(home.path() / "dangling.json", "[]").ok());
  EXPECT_TRUE(fs::is_symlink(home.path() / "config.json"));
  EXPECT_TRUE(fs::is_symlink(home.path() / "hop"));
  EXPECT_TRUE(fs::is_symlink(home.path() / "dangling.json"));
  EXPECT_EQ(*read_whole_file(home.path() / "dotfiles" / "config.json"), "{}");
  EXPECT_EQ(*read_whole_file(home.path() / "dotfiles" / "not-yet.json"), "[]");

  fs::create_symlink("loop-b", home.path() / "loop-a");
  fs::create_symlink("loop-a", home.path() / "loop-b");
  EXPECT_EQ(write_file_atomic(home.path() / "loop-a", "x").error(), "Too many levels of symbolic links (os error 40)");
}

// A link to a pipe, a socket or a device is replaced by the file: the thing it names is neither written
// into nor replaced.
TEST(AtomicWrite, ReplacesALinkToAPipeOrADeviceAndLeavesWhatItNames) {
  // After each write the name itself is a regular file, since symlink_status does not follow the
  // link. The pipe and the socket are still what they were.
  testing::TempHome home;
  namespace fs = std::filesystem;
  ASSERT_EQ(::mkfifo((home.path() / "pipe").c_str(), 0600), 0);
  fs::create_symlink(home.path() / "pipe", home.path() / "to-pipe.json");
  // A socket stands for a device: a test must never risk a real one.
  UniqueFd socket_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Zero-initialized, so the copied path stays NUL-terminated once its length is checked against
  // sun_path.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = (home.path() / "socket").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink(socket_path, home.path() / "to-socket.json");
  for (const char* name : {"to-pipe.json", "to-socket.json"}) {
    SCOPED_TRACE(name);
    auto path = home.path() / name;
    ASSERT_TRUE(write_file_atomic(path, "{}").ok());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(*read_whole_file(path), "{}");
  }
  EXPECT_TRUE(fs::is_fifo(home.path() / "pipe"));
  EXPECT_TRUE(fs::is_socket(socket_path));
}

// Unlike write_file_atomic, the folder-descriptor form replaces a link at the name even when the
// link is dangling. The victim keeps its text and "not-there" is never created. The three entries
// afterward are exactly the three written names.
TEST(AtomicWriteInAFolder, ReplacesALinkAtTheNameAndNeverWritesThroughIt) {
  testing::TempHome home;
  namespace fs = std::filesystem;
  auto folder_path = home.path() / "folder";
  fs::create_directories(folder_path);
  std::ofstream(home.path() / "victim") << "keep me";
  fs::create_symlink(home.path() / "victim", folder_path / "linked.json");
  fs::create_symlink(home.path() / "not-there", folder_path / "dangling.json");
  UniqueFd folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);

  for (const char* name : {"linked.json", "dangling.json", "fresh.json"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(write_file_atomic_at(folder.get(), name, "{}").ok());
    auto path = folder_path / name;
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(*read_whole_file(path), "{}");
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(*read_whole_file(home.path() / "victim"), "keep me");
  EXPECT_FALSE(fs::exists(home.path() / "not-there"));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_path)) ++entries;
  EXPECT_EQ(entries, 3) << "no temporary file stays behind";
}

// The missing folder is not created. The write fails with code 2's system text.
TEST(AtomicWrite, AMissingFolderIsAnError) {
  testing::TempHome home;
  auto status = write_file_atomic(home.path() / "missing" / "x.json", "{}");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace marrowlark
