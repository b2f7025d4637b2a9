#include <gtest/gtest.h>

#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <fstream>
#include <regex>

#include "control_api/control_start.h"
#include "control_api/control_state.h"
#include "base/atomic_file.h"
#include "app/setup.h"
#include "test_support.h"

namespace marrowlark {
namespace {

struct Started {
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  ~Started() { testing::wait_for_shell_discovery(host); }
};

TEST(Setup, WritesAUserOnlyConnectionFileNamingTheBoundPort) {
  testing::TempHome home;
  Started s;
  ASSERT_TRUE(setup_control_api(s.host).ok());
  ASSERT_TRUE(s.host.control);
  auto path = home.data_dir() / "control-api.json";
  auto text = read_whole_file(path);
  ASSERT_TRUE(text.ok());
  std::smatch m;
  std::regex shape(
      "\\{\n  \"baseUrl\": \"http://127\\.0\\.0\\.1:([0-9]+)\",\n  \"authToken\": \"([A-Za-z0-9]{48})\",\n"
      "  \"updatedAtMs\": [0-9]{13}\n\\}");
  ASSERT_TRUE(std::regex_match(*text, m, shape)) << *text;
  EXPECT_EQ(m[2].str(), s.host.control->auth_token);
  EXPECT_EQ("http://127.0.0.1:" + m[1].str(), s.host.control->base_url);
  EXPECT_EQ(s.host.control->instance_id.size(), 8u);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(home.data_dir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Each error that ends start-up over the data folder names the path it is about.
TEST(Setup, FailsWithTheStepsErrorText) {
  struct Case {
    const char* name;
    std::function<void(const testing::TempHome&)> arrange;
    std::function<std::string(const testing::TempHome&)> expected;
  } cases[] = {
      {"no home folder", [](const testing::TempHome&) { setenv("HOME", "", 1); },
       [](const testing::TempHome&) { return "Unable to determine home directory: unknown path"; }},
      {"data folder is a file", [](const testing::TempHome& h) { std::ofstream(h.data_dir()) << "not a folder"; },
       [](const testing::TempHome& h) { return h.data_dir().string() + ": File exists (os error 17)"; }},
      // A parent the data folder cannot be made in, also for root (who writes into read-only
      // folders): the home folder is a plain file.
      {"home folder is a file",
       [](const testing::TempHome& h) {
         std::ofstream(h.path() / "plain-file") << "not a folder";
         setenv("HOME", (h.path() / "plain-file").c_str(), 1);
       },
       [](const testing::TempHome& h) {
         return (h.path() / "plain-file" / ".marrowlark").string() + ": Not a directory (os error 20)";
       }},
      {"a folder stands where the connection file goes",
       [](const testing::TempHome& h) { std::filesystem::create_directories(h.data_dir() / "control-api.json"); },
       [](const testing::TempHome& h) {
         return (h.data_dir() / "control-api.json").string() + ": Is a directory (os error 21)";
       }},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    c.arrange(home);
    Started s;
    auto status = setup_control_api(s.host);
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.error(), c.expected(home)) << c.name;
    EXPECT_FALSE(s.host.control) << c.name;
  }
}

TEST(Setup, AConnectionFileThatCannotBeWrittenEndsStartUp) {
  testing::TempHome home;
  Started s;
  Status status;
  {
    // Every byte written fails, as on a full disk; the data folder is still made.
    testing::FileSizeLimit full(0);
    status = setup_control_api(s.host);
  }
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), (home.data_dir() / "control-api.json").string() + ": File too large (os error 27)");
  EXPECT_FALSE(s.host.control);
  EXPECT_TRUE(std::filesystem::is_empty(home.data_dir())) << "neither the file nor its temporary copy stays";
}

mode_t permissions(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string debug_log_text(const std::filesystem::path& data_dir) {
  auto text = read_whole_file(data_dir / "logs" / "debug.log");
  return text ? *text : std::string();
}

TEST(Setup, TheDataFolderIsMadeUserOnlyAtEveryStart) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool linked;  // the data folder is a link to a folder elsewhere
    mode_t before;
    bool told;
  } cases[] = {
      {"open to everyone", false, 0777, true},
      {"readable by the group", false, 0740, true},
      {"only others may enter", false, 0701, true},
      {"already private", false, 0700, false},
      {"a link to a folder of the user's, open to others", true, 0755, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    fs::path folder = c.linked ? home.path() / "elsewhere" : home.data_dir();
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.before), 0);
    if (c.linked) fs::create_symlink(folder, home.data_dir());
    {
      Started s;
      ASSERT_TRUE(setup_control_api(s.host).ok());
      on_exit(s.host);
    }
    EXPECT_EQ(permissions(folder), 0700u);
    std::string log = debug_log_text(folder);
    auto told = log.find("The data folder was open to other users; it is now private to this user");
    EXPECT_EQ(told != std::string::npos, c.told) << log;
    if (c.told) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.before));
      EXPECT_NE(log.find(std::string("\"previousMode\":\"") + mode + "\""), std::string::npos) << log;
    }
    if (c.linked) {
      EXPECT_TRUE(fs::is_symlink(home.data_dir())) << "the link stays";
    }
  }
}

// Sets a file's (or a link's own) modification time `minutes` into the past.
void age(const std::filesystem::path& path, int minutes) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= minutes * 60;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(Setup, RemovesTheTemporaryFilesThatInterruptedSavesLeftBehind) {
  namespace fs = std::filesystem;
  testing::TempHome home;
  fs::path data = home.data_dir();
  fs::path outside = home.path() / "elsewhere";
  fs::create_directories(outside);
  fs::create_directories(data / "profiles" / "work" / "sessions");
  fs::create_directory_symlink(outside, data / "profiles" / "linked");
  struct Case {
    fs::path path;
    int minutes_old;
    bool removed;
  } cases[] = {
      {data / "active-profile.json.tmp-Ab3dE9", 11, true},
      {data / "control-api.json.tmp-zz09QQ", 11, true},
      {data / "control" / "marrowlark-mcp.mjs.tmp-abcdef", 60, true},
      {data / "profiles" / "default" / "config.json.tmp-Qw12Er", 11, true},
      {data / "profiles" / "work" / "config.json.broken-1700000000000.tmp-AAAAAA", 11, true},
      {data / "profiles" / "work" / "themes" / "Neon.json.tmp-aaaaaa", 11, true},
      {data / "profiles" / "work" / "shaders" / "crt.json.tmp-bbbbbb", 11, true},
      // A save another instance is making right now.
      {data / "profiles" / "default" / "config.json.tmp-young1", 0, false},
      {data / "profiles" / "default" / "config.json.tmp-9young", 9, false},
      // Names our writer never makes.
      {data / "profiles" / "default" / "config.json.tmp-abc", 11, false},
      {data / "profiles" / "default" / "config.json.tmp-abc_de", 11, false},
      {data / "profiles" / "default" / "config.json.tmp-abcdefg", 11, false},
      {data / ".tmp-abcdef", 11, false},
      {data / "notes.txt", 11, false},
      // Folders it never writes into, and one reached only through a link.
      {data / "profiles" / "work" / "sessions" / "s.json.tmp-abcdef", 11, false},
      {outside / "config.json.tmp-abcdef", 11, false},
  };
  for (const auto& c : cases) {
    fs::create_directories(c.path.parent_path());
    std::ofstream(c.path) << "part of a save";
    age(c.path, c.minutes_old);
  }
  // Only regular files go: a folder or a link of such a name stays, and so does the link's target.
  fs::create_directory(data / "config.json.tmp-folder");
  age(data / "config.json.tmp-folder", 11);
  std::ofstream(outside / "target") << "keep";
  fs::create_symlink(outside / "target", data / "config.json.tmp-link12");
  age(data / "config.json.tmp-link12", 11);

  Started s;
  ASSERT_TRUE(setup_control_api(s.host).ok());
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(fs::symlink_status(c.path)), c.removed) << c.path;
  EXPECT_TRUE(fs::is_directory(data / "config.json.tmp-folder"));
  EXPECT_TRUE(fs::is_symlink(data / "config.json.tmp-link12"));
  EXPECT_EQ(*read_whole_file(outside / "target"), "keep");
  on_exit(s.host);
}

TEST(Setup, TheConnectionFileReplacesALinkAtItsNameInsteadOfWritingThroughIt) {
  testing::TempHome home;
  std::filesystem::create_directories(home.data_dir());
  std::ofstream(home.path() / "victim") << "keep me";
  auto path = home.data_dir() / "control-api.json";
  std::filesystem::create_symlink(home.path() / "victim", path);
  Started s;
  ASSERT_TRUE(setup_control_api(s.host).ok());
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_NE(read_whole_file(path)->find(s.host.control->auth_token), std::string::npos);
  EXPECT_EQ(*read_whole_file(home.path() / "victim"), "keep me");
}

TEST(Setup, ADataFolderOfAnotherUserEndsStartUpWithoutAWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user can only be made by root";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user named nobody";
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool linked;
  } cases[] = {{"the folder itself", false}, {"a link to it", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    fs::path folder = c.linked ? home.path() / "theirs" : home.data_dir();
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    if (c.linked) fs::create_symlink(folder, home.data_dir());

    Started s;
    auto status = setup_control_api(s.host);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "The data folder " + home.data_dir().string() +
                                  (c.linked ? " is a link to a folder that" : "") + " belongs to another user (uid " +
                                  std::to_string(nobody->pw_uid) +
                                  "); Marrowlark writes its connection file only into a folder of its own user");
    EXPECT_FALSE(s.host.control);
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing is written into it";
    EXPECT_EQ(permissions(folder), 0777u) << "another user's folder is left as it is";
  }
}

TEST(Setup, EndsByInstallingTheEnglishMenu) {
  testing::TempHome home;
  Started s;
  ASSERT_TRUE(setup_control_api(s.host).ok());
  ASSERT_EQ(s.app.installed_menus.size(), 1u);
  EXPECT_EQ(s.app.installed_menus[0].menus[0].label, "File");
  EXPECT_EQ(s.app.installed_menus[0].menus[5].items.back().label, "About Marrowlark");
}

TEST(Setup, AFailedMenuEndsStartUpAndTakesTheConnectionFileAlong) {
  testing::TempHome home;
  Started s;
  s.app.menu_fail_with = "menu bar could not be created";
  auto status = setup_control_api(s.host);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "menu bar could not be created");
  EXPECT_FALSE(s.host.control);
  EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "control-api.json"));
}

TEST(Exit, DeletesTheConnectionFileOnlyWhileItIsThisInstances) {
  testing::TempHome home;
  Started first;
  Started second;
  ASSERT_TRUE(setup_control_api(first.host).ok());
  ASSERT_TRUE(setup_control_api(second.host).ok());
  auto path = home.data_dir() / "control-api.json";
  EXPECT_NE(first.host.control->auth_token, second.host.control->auth_token);

  on_exit(first.host);  // the file names the second instance: it stays
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_NE(read_whole_file(path)->find(second.host.control->auth_token), std::string::npos);

  on_exit(second.host);
  EXPECT_FALSE(std::filesystem::exists(path));
  on_exit(second.host);  // already gone: nothing happens

  Started never_started;  // setup failed before the state existed
  on_exit(never_started.host);
}

TEST(RandomText, UsesOnlyTheAlphabetAndReachesEveryCharacter) {
  std::string seen;
  for (int i = 0; i < 200; ++i) seen += generate_random_token();
  EXPECT_EQ(generate_random_token().size(), 48u);
  EXPECT_EQ(seen.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
  for (char c : std::string("AZaz09")) EXPECT_NE(seen.find(c), std::string::npos) << c;
}

}  // namespace
}  // namespace marrowlark
