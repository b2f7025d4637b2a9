/*
 * Exercises the profile, config file and custom theme and shader commands end to end. Each test
 * builds a Host, which owns a temporary home and a fake app and sends named commands through
 * dispatch_command, then inspects the files the commands left under the data folder. Commands
 * resolve the active profile from active-profile.json, so tests that plant files inside a profile
 * first call get_active_profile or set_active_profile to create the profile tree. Parameterised
 * tables cover name sanitising, lenient reading of the stored profile, damaged and unreadable
 * config files, and item files that a save must not replace. Helpers read files back as text or as
 * permission bits for exact comparisons.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "base/atomic_file.h"
#include "dispatch/dispatcher.h"
#include "settings/custom_items.h"
#include "settings/profiles.h"
#include "base/utf8.h"
#include "test_support.h"

namespace marrowlark {
namespace {

namespace fs = std::filesystem;

// Runs commands through the real command table, as the page would.
struct Host {
  // Declared first, so it is built before state and destroyed after it: the home folder outlives
  // every command the host runs.
  testing::TempHome home;
  testing::FakeApp app;
  // Takes app's address, which works because app is declared above and already exists.
  HostState state = make_host_state(&app);
  CallOrigin origin{"main"};

  // The answer arrives through the callback, and every test expects it before dispatch_command
  // returns; a missing answer fails the test and becomes a "no answer" error instead of an empty
  // optional.
  CommandAnswer call(std::string_view name, json args = json::object()) {
    std::optional<CommandAnswer> answer;
    dispatch_command(state, origin, name, args, [&](CommandAnswer a) { answer = std::move(a); });
    EXPECT_TRUE(answer.has_value()) << name;
    return answer ? std::move(*answer) : CommandAnswer(make_error("no answer"));
  }
  // Fails the test on an error answer and then returns null json, so the following comparison
  // fails visibly instead of touching an absent value.
  json ok(std::string_view name, json args = json::object()) {
    auto answer = call(name, std::move(args));
    EXPECT_TRUE(answer.ok()) << name << ": " << answer.error();
    return answer.ok() ? json(answer.value()) : json();
  }
  fs::path data() const { return home.data_dir(); }
  // Profile folders sit under data()/profiles and the name is used as given, so tests pass names
  // that are already sanitised.
  fs::path profile(const std::string& name) const { return data() / "profiles" / name; }
};

// Creates missing parent folders first, so a file can be planted before any command has built the
// profile tree.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Turns a read failure into visible text, so a comparison against expected content fails and shows
// the reason instead of throwing.
std::string file_text(const fs::path& path) {
  auto bytes = read_whole_file(path);
  return bytes ? *bytes : "<unreadable: " + bytes.error() + ">";
}

// Keeps only the permission bits, so 0600 compares the same for any file type; a failed stat
// yields 0, which never matches an expected mode.
unsigned file_mode(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

TEST(ProfileTree, AFreshMachineGetsTheDefaultProfileAndItsFolders) {
  Host host;
  EXPECT_EQ(host.ok("get_active_profile"), "default");
  // The file is written pretty-printed with a two-space indent and no trailing newline, and is
  // readable by the user only.
  EXPECT_EQ(file_text(host.data() / "active-profile.json"), "{\n  \"name\": \"default\"\n}");
  EXPECT_EQ(file_mode(host.data() / "active-profile.json"), 0600u);
  // Every new profile gets these four subfolders; the failed-write test counts on exactly four
  // when it tallies a profile's entries.
  for (const char* sub : {"sessions", "terminals", "themes", "shaders"}) {
    EXPECT_TRUE(fs::is_directory(host.profile("default") / sub)) << sub;
  }
  // The data folder itself is user-only too.
  EXPECT_EQ(file_mode(host.data()), 0700u);
}

struct SetCase {
  const char* given;
  const char* answered;
};

class SetActiveProfile : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetActiveProfile, StoresTheSanitisedNameAndCreatesTheProfile) {
  Host host;
  // Set answers the sanitised name, not the given one, and that same name is what lands in the
  // file, names the folder and comes back from get.
  EXPECT_EQ(host.ok("set_active_profile", {{"name", GetParam().given}}), GetParam().answered);
  EXPECT_EQ(file_text(host.data() / "active-profile.json"),
            std::string("{\n  \"name\": \"") + GetParam().answered + "\"\n}");
  EXPECT_TRUE(fs::is_directory(host.profile(GetParam().answered) / "shaders"));
  EXPECT_EQ(host.ok("get_active_profile"), GetParam().answered);
}

// Space, dot and slash each become one underscore, so ../../etc keeps its length as ______etc (six
// underscores for six characters) and stays inside profiles; both the empty name and ___ fall back
// to default.
INSTANTIATE_TEST_SUITE_P(Table, SetActiveProfile,
                         ::testing::Values(SetCase{"", "default"}, SetCase{"___", "default"},
                                           SetCase{"Work Stuff", "Work_Stuff"}, SetCase{"../../etc", "______etc"},
                                           SetCase{"Dev", "Dev"}));

struct StoredCase {
  const char* label;
  const char* file;      // active-profile.json as found on disk
  const char* expected;  // the profile name, or the start of the error text
  bool ok;
};

class StoredActiveProfile : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredActiveProfile, IsReadLenientlyAndNeverRewritten) {
  const auto& c = GetParam();
  Host host;
  // Planted before any command runs, so the first read meets this file instead of creating the
  // default one.
  write_file(host.data() / "active-profile.json", c.file);
  auto answer = host.call("get_active_profile");
  // ASSERT stops the row here, so the branches below can rely on the answer kind matching ok.
  ASSERT_EQ(answer.ok(), c.ok) << (answer.ok() ? answer.value().dump() : answer.error());
  if (c.ok) {
    EXPECT_EQ(answer.value(), c.expected);
    // Even a read of the stored name creates that profile's folders.
    EXPECT_TRUE(fs::is_directory(host.profile(c.expected) / "themes"));
  } else {
    // The reader's text follows the file's path: it says which file to fix.
    std::string named = (host.data() / "active-profile.json").string() + ": " + c.expected;
    // rfind at position 0 is a prefix test: several expected texts are only the start of a longer
    // parser message.
    EXPECT_EQ(answer.error().rfind(named, 0), 0u) << answer.error();
    // The message may quote bytes from a broken file, yet it must still be valid UTF-8.
    EXPECT_TRUE(is_valid_utf8(answer.error())) << answer.error();
    // Every command that resolves the active profile fails the same way.
    EXPECT_EQ(host.call("load_config").error(), answer.error());
    EXPECT_EQ(host.call("list_custom_themes").error(), answer.error());
  }
  // Whatever the outcome, the file stays byte-for-byte unchanged: reading never normalises or
  // repairs it.
  EXPECT_EQ(file_text(host.data() / "active-profile.json"), c.file);
}

// A name inside a nested object is not mistaken for the top-level one, a repeated name key is
// refused instead of picking one, and an unsafe stored name reads as its sanitised form (Team A
// reads as Team_A).
INSTANTIATE_TEST_SUITE_P(
    Table, StoredActiveProfile,
    ::testing::Values(
        StoredCase{"pretty", "{\n  \"name\": \"work\"\n}", "work", true},
        StoredCase{"unsafe name", R"({"name": "Team A"})", "Team_A", true},
        StoredCase{"extra key", R"({"theme": 3, "name": "x"})", "x", true},
        StoredCase{"nested name is not a second one", R"({"meta": {"name": "z"}, "name": "a"})", "a", true},
        StoredCase{"trailing white space", "{\"name\": \"a\"}\n\n  ", "a", true},
        StoredCase{"empty object", "{}", "missing field `name`", false},
        StoredCase{"repeated name", R"({"name": "a", "name": "b"})", "duplicate field `name`", false},
        StoredCase{"name not text", R"({"name": 7})", "invalid type: integer `7`, expected a string", false},
        StoredCase{"not an object", R"(["a"])", "invalid type: ", false},
        StoredCase{"trailing text", R"({"name": "a"} x)", "[json.exception.parse_error", false},
        StoredCase{"not JSON", "name=a", "[json.exception.parse_error", false},
        // The parser's message quotes "n\xC3" of the "é" it stopped in.
        StoredCase{"stopped inside a character", "{\"name\": n\u00e9}",
                   "[json.exception.parse_error.101] parse error at line 1, column 11: syntax error while parsing "
                   "value - invalid literal; last read: '\"name\": n\xEF\xBF\xBD'",
                   false},
        StoredCase{"not UTF-8", "{\"name\": \"a\xFF\"}", "stream did not contain valid UTF-8", false}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so spaces and hyphens in the
      // labels become underscores.
      std::string name = info.param.label;
      for (char& c : name)
        if (c == ' ' || c == '-') c = '_';
      return name;
    });

TEST(ProfileTree, SetActiveProfileRepairsAMalformedFileAndListingNeverReadsIt) {
  Host host;
  // {} lacks name, so get_active_profile would fail on it; listing and creating still succeed, and
  // set_active_profile overwrites the file without reading it first.
  write_file(host.data() / "active-profile.json", "{}");
  EXPECT_TRUE(host.call("list_profiles").ok());
  EXPECT_EQ(host.ok("create_profile", {{"name", "other"}}), "other");
  EXPECT_EQ(host.ok("set_active_profile", {{"name", "other"}}), "other");
  EXPECT_EQ(host.ok("get_active_profile"), "other");
}

TEST(ProfileTree, ListingShowsOnlyRealFoldersInByteOrder) {
  Host host;
  // The expected order follows byte comparison: '-' (0x2D) < 'A' (0x41) < 'b' (0x62) < 'd', so -x,
  // A, b, default.
  for (const char* name : {"b", "A", "-x", "default"}) fs::create_directories(host.profile(name));
  // A plain file under profiles is not listed.
  write_file(host.data() / "profiles" / "notes.txt", "x");
  // A planted link to a folder elsewhere is not a profile.
  fs::create_directories(host.home.path() / "elsewhere");
  fs::create_directory_symlink(host.home.path() / "elsewhere", host.data() / "profiles" / "linked");
  EXPECT_EQ(host.ok("list_profiles"), json::parse(R"(["-x", "A", "b", "default"])"));
}

TEST(ProfileTree, ListingCreatesTheDefaultProfileAndShowsUnsafeFolderNamesAsTheyAre) {
  Host host;
  fs::create_directories(host.profile("My Profile"));
  // A folder name holding an invalid byte is listed with U+FFFD in its place, and a name with a
  // space is listed unsanitised.
  fs::create_directories(host.profile("bad\xFFname"));
  EXPECT_EQ(host.ok("list_profiles"), json::parse(R"(["My Profile", "bad\ufffdname", "default"])"));
  // Listing also creates the default profile with its subfolders, even when other profiles exist.
  EXPECT_TRUE(fs::is_directory(host.profile("default") / "terminals"));
}

TEST(ProfileTree, CreatingAnExistingProfileLeavesItAndTheActiveProfileAlone) {
  Host host;
  write_file(host.profile("work") / "config.json", "{\"kept\": true}");
  // Creating an existing profile succeeds and leaves its files alone.
  EXPECT_EQ(host.ok("create_profile", {{"name", "work"}}), "work");
  EXPECT_EQ(host.ok("create_profile", {{"name", "New One"}}), "New_One");
  EXPECT_EQ(file_text(host.profile("work") / "config.json"), "{\"kept\": true}");
  EXPECT_TRUE(fs::is_directory(host.profile("New_One") / "sessions"));
  // create_profile never switches the active profile.
  EXPECT_EQ(host.ok("get_active_profile"), "default");
}

TEST(ConfigFile, WithoutAnyConfigLoadingAnswersEmptyAndCreatesNone) {
  Host host;
  // With no file at all, load answers an empty string, not an error, and writes nothing.
  EXPECT_EQ(host.ok("load_config"), "");
  EXPECT_FALSE(fs::exists(host.profile("default") / "config.json"));
  // The display path names the file even while it does not exist.
  EXPECT_EQ(host.ok("get_config_path_display"), (host.profile("default") / "config.json").string());
}

TEST(ConfigFile, ANewProfileStartsFromAUserOnlyCopyOfTheOlderTopLevelFile) {
  Host host;
  write_file(host.data() / "config.json", "{\"legacy\": 1}");
  ::chmod((host.data() / "config.json").c_str(), 0644);
  // Only a profile with no config.json of its own starts from the top-level one; the copy is
  // user-only, while the source keeps its 0644 mode and its text.
  EXPECT_EQ(host.ok("set_active_profile", {{"name", "fresh"}}), "fresh");
  EXPECT_EQ(host.ok("load_config"), "{\"legacy\": 1}");
  EXPECT_EQ(file_text(host.profile("fresh") / "config.json"), "{\"legacy\": 1}");
  EXPECT_EQ(file_mode(host.profile("fresh") / "config.json"), 0600u);
  EXPECT_EQ(file_text(host.data() / "config.json"), "{\"legacy\": 1}");
  EXPECT_EQ(file_mode(host.data() / "config.json"), 0644u);
  // A profile with its own file keeps it.
  host.ok("save_config", {{"config", "{\"own\": 2}"}});
  // Once saved, the profile's own file wins over the top-level one.
  EXPECT_EQ(host.ok("load_config"), "{\"own\": 2}");
}

TEST(ConfigFile, SaveStoresAnyTextUserOnlyAndLoadAnswersItUnchanged) {
  Host host;
  // Content is stored as given, without parsing, and save answers null.
  EXPECT_EQ(host.ok("save_config", {{"config", "not json at all"}}), nullptr);
  EXPECT_EQ(host.ok("load_config"), "not json at all");
  EXPECT_EQ(file_mode(host.profile("default") / "config.json"), 0600u);
  // Existing files of any mode are read and replaced by a user-only one.
  ::chmod((host.profile("default") / "config.json").c_str(), 0644);
  host.ok("save_config", {{"config", "{\n  \"a\": 1\n}"}});
  EXPECT_EQ(file_mode(host.profile("default") / "config.json"), 0600u);
  // A call with no config argument fails with this exact message.
  EXPECT_EQ(host.call("save_config").error(),
            "invalid args `config` for command `save_config`: command save_config missing required key config");
}

// Finds set-aside copies by their name prefix alone, so every copy counts whatever follows
// broken-.
std::vector<fs::path> broken_copies(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("config.json.broken-", 0) == 0) found.push_back(entry.path());
  }
  return found;
}

struct DamageCase {
  const char* label;
  const char* stored;
  bool kept;
};

class DamagedConfig : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedConfig, IsKeptAsideBeforeASaveReplacesIt) {
  Host host;
  auto folder = host.profile("default");
  write_file(folder / "config.json", GetParam().stored);
  // A save over a damaged file must still succeed; the old bytes go to a copy first.
  ASSERT_TRUE(host.call("save_config", {{"config", "{}"}}).ok());
  EXPECT_EQ(file_text(folder / "config.json"), "{}");
  auto copies = broken_copies(folder);
  // Exactly one copy when the stored text was damaged, none for a good object or an empty file.
  ASSERT_EQ(copies.size(), GetParam().kept ? 1u : 0u);
  if (GetParam().kept) {
    EXPECT_EQ(file_text(copies[0]), GetParam().stored);
    EXPECT_EQ(file_mode(copies[0]), 0600u);
  }
}

// Anything that is not a JSON object is kept aside, valid JSON such as null or a list included,
// and so is text that is not UTF-8; an empty file is replaced without a copy.
INSTANTIATE_TEST_SUITE_P(Table, DamagedConfig,
                         ::testing::Values(DamageCase{"not_json", "{\"theme\": {", true},
                                           DamageCase{"null", "null", true}, DamageCase{"a_list", "[1, 2]", true},
                                           DamageCase{"not_utf8", "{\"a\": \"\xFF\"}", true},
                                           DamageCase{"an_object", "{\"theme\": {}}", false},
                                           DamageCase{"empty", "", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// Things that can stand where config.json belongs and are no settings file at all.
struct UnreadableCase {
  const char* label;
  // Builds the odd object at the config.json path.
  void (*make)(const fs::path& config);
  const char* reason;
  // Checks that the set-aside entry is still the same kind of thing, with its contents, after the
  // save moved it.
  bool (*still_there)(const fs::path& kept);
};

class UnreadableConfig : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableConfig, LoadsAsAClearErrorAndASaveMovesItAsideWhole) {
  const auto& c = GetParam();
  Host host;
  auto folder = host.profile("default");
  // Creates the profile tree first, so make has a folder to build in.
  host.ok("get_active_profile");
  c.make(folder / "config.json");
  auto loaded = host.call("load_config");
  ASSERT_FALSE(loaded.ok());
  // The error is a fixed prefix followed by a reason specific to what was found.
  EXPECT_EQ(loaded.error(), std::string(kUnreadableConfigError) + c.reason);
  ASSERT_TRUE(host.call("save_config", {{"config", "{}"}}).ok());
  EXPECT_EQ(host.ok("load_config"), "{}");
  auto kept = broken_copies(folder);
  ASSERT_EQ(kept.size(), 1u);
  // Moved whole, not copied or followed: a folder keeps its file, a link stays a link, a pipe
  // stays a pipe.
  EXPECT_TRUE(c.still_there(kept[0]));
}

// 2 << 30 is 2147483648, the byte count the 2 GB row's reason quotes; the 33554432 limit in that
// reason is 32 MiB.
constexpr std::uintmax_t kTwoGigabytes = 2ull << 30;

// The link loop is a link named config.json that points at its own name, so opening it fails with
// ELOOP, error 40 on Linux.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableConfig,
    ::testing::Values(
        UnreadableCase{"a_folder", [](const fs::path& config) { write_file(config / "notes.txt", "mine"); },
                       "it is a folder", [](const fs::path& kept) { return file_text(kept / "notes.txt") == "mine"; }},
        UnreadableCase{"a_link_loop", [](const fs::path& config) { fs::create_symlink(config.filename(), config); },
                       "Too many levels of symbolic links (os error 40)",
                       [](const fs::path& kept) { return fs::is_symlink(fs::symlink_status(kept)); }},
        UnreadableCase{"a_2_GB_file",
                       [](const fs::path& config) {
                         // The file starts like JSON, so only its size can cause the refusal.
                         write_file(config, "{");
                         fs::resize_file(config, kTwoGigabytes);
                       },
                       "it holds 2147483648 bytes, more than the 33554432 a settings file may hold",
                       [](const fs::path& kept) { return fs::file_size(kept) == kTwoGigabytes; }},
        UnreadableCase{"a_pipe", [](const fs::path& config) { ::mkfifo(config.c_str(), 0600); },
                       "it is not a regular file", [](const fs::path& kept) { return fs::is_fifo(kept); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ConfigFile, ALinkToNothingLoadsAsNoFileAndASaveCreatesItsTarget) {
  Host host;
  auto folder = host.profile("default");
  host.ok("get_active_profile");
  // A dangling relative link: load treats it as no file and answers empty.
  fs::create_symlink("elsewhere.json", folder / "config.json");
  EXPECT_EQ(host.ok("load_config"), "");
  host.ok("save_config", {{"config", "{}"}});
  // Save writes through the link, so the link stays and its target is created beside it.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "config.json")));
  EXPECT_EQ(file_text(folder / "elsewhere.json"), "{}");
}

TEST(ConfigFile, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
  Host host;
  host.ok("save_config", {{"config", "{\"old\": true}"}});
  CommandAnswer answer = json(nullptr);
  {
    // The limit object holds file size to 16 bytes inside this block, so the 4098-byte save (4096
    // spaces plus {}) fails while the later load runs without it.
    testing::FileSizeLimit limit(16);
    answer = host.call("save_config", {{"config", std::string(4096, ' ') + "{}"}});
  }
  ASSERT_FALSE(answer.ok());
  // Error 27 is EFBIG on Linux.
  EXPECT_EQ(answer.error(), "File too large (os error 27)");
  EXPECT_EQ(host.ok("load_config"), "{\"old\": true}");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(host.profile("default"))) ++entries;
  // Five entries means the failed write left no temporary file behind.
  EXPECT_EQ(entries, 5) << "config.json and the four folders only";
}

TEST(ConfigFile, WithoutAHomeFolderEveryCommandNamesTheCause) {
  Host host;
  // An empty HOME leaves no home folder to resolve; every command that needs a path fails with the
  // same message.
  setenv("HOME", "", 1);
  for (const char* name : {"get_active_profile", "load_config", "list_profiles", "get_custom_shaders_path_display"}) {
    EXPECT_EQ(host.call(name).error(), "Unable to determine home directory: unknown path") << name;
  }
}

// The theme and shader commands are one operation over two folders.
struct ItemCommands {
  // Folder under the profile; the next three are the command names for listing, saving and showing
  // that folder, so each CustomItems test runs once per kind.
  const char* folder;
  const char* list;
  const char* save;
  const char* path;
  CustomItemKind kind;
};

// The smallest files the interface lists as a theme and as a shader.
constexpr const char* kThemeText =
    R"({"version": 1, "metadata": {"id": "neon-dusk", "name": "Neon"}, "theme": {}, "effects": {}})";
// Each text also serves, in the other kind's test, as a file the save must refuse to replace.
constexpr const char* kShaderText =
    R"({"version": 1, "metadata": {"id": "neon-dusk", "name": "Neon", "defaultStrength": 50}, "shader": {"fragmentShaderSource": "x"}})";

std::string item_text(CustomItemKind kind) { return kind == CustomItemKind::Theme ? kThemeText : kShaderText; }

class CustomItems : public ::testing::TestWithParam<ItemCommands> {};

TEST_P(CustomItems, SaveWritesTheSanitisedIdAndReplacesItOnTheNextSave) {
  const auto& c = GetParam();
  Host host;
  auto folder = host.profile("default") / c.folder;
  // The first save of a valid item creates the file and answers its full path.
  EXPECT_EQ(host.ok(c.save, {{"name", "neon-dusk"}, {"content", item_text(c.kind)}}),
            (folder / "neon-dusk.json").string());
  // The second save replaces it even though the new content is no item: only the file being
  // replaced has to hold one.
  EXPECT_EQ(host.ok(c.save, {{"name", "neon-dusk"}, {"content", "{\"v\": 2}"}}), (folder / "neon-dusk.json").string());
  EXPECT_EQ(file_text(folder / "neon-dusk.json"), "{\"v\": 2}");
  EXPECT_EQ(file_mode(folder / "neon-dusk.json"), 0600u);
  // Dots in the name become underscores, so my.theme is written as my_theme.json.
  EXPECT_EQ(host.ok(c.save, {{"name", "my.theme"}, {"content", "{\"id\": \"my.theme\"}"}}),
            (folder / "my_theme.json").string());
  // ../../evil maps to six underscores followed by evil, keeping the file inside the folder.
  EXPECT_EQ(host.ok(c.save, {{"name", "../../evil"}, {"content", "x"}}), (folder / "______evil.json").string());
  EXPECT_EQ(host.ok(c.path), folder.string());
}

TEST_P(CustomItems, SaveNeverReplacesAFileThatIsNotAnItemOfTheKind) {
  const auto& c = GetParam();
  Host host;
  auto folder = host.profile("default") / c.folder;
  auto other = item_text(c.kind == CustomItemKind::Theme ? CustomItemKind::Shader : CustomItemKind::Theme);
  // Four existing files that are not items of this kind: plain notes, JSON without an item's
  // shape, an item of the other kind, and bytes that are not UTF-8.
  for (const std::string& kept :
       {std::string("my notes, not JSON"), std::string("{\"v\": 1}"), other, std::string("not text \xC3\x28")}) {
    write_file(folder / "neon-dusk.json", kept);
    auto answer = host.call(c.save, {{"name", "neon-dusk"}, {"content", item_text(c.kind)}});
    ASSERT_FALSE(answer.ok()) << kept;
    EXPECT_EQ(answer.error(),
              std::string(kItemNotReplacedError) + (folder / "neon-dusk.json").string() +
                  (c.kind == CustomItemKind::Theme ? " is not a valid theme file." : " is not a valid shader file."));
    // A refused save leaves the file byte-identical.
    EXPECT_EQ(file_text(folder / "neon-dusk.json"), kept);
  }
  // A link or a folder of that name is refused too; what the link names stays untouched.
  write_file(host.home.path() / "elsewhere.json", item_text(c.kind));
  fs::create_symlink(host.home.path() / "elsewhere.json", folder / "link.json");
  fs::create_directories(folder / "dir.json");
  for (const char* name : {"link", "dir"}) {
    // Refused even though the link's target holds a valid item of this kind.
    EXPECT_TRUE(host.call(c.save, {{"name", name}, {"content", "new"}}).error().starts_with(kItemNotReplacedError))
        << name;
  }
  EXPECT_TRUE(fs::is_symlink(folder / "link.json"));
  EXPECT_EQ(file_text(host.home.path() / "elsewhere.json"), item_text(c.kind));
}

TEST_P(CustomItems, ListingReadsOnlyPlainJsonFilesInByteOrder) {
  const auto& c = GetParam();
  Host host;
  auto folder = host.profile("default") / c.folder;
  write_file(folder / "b.json", "B");
  // Extension matching ignores case, so A.JSON is listed; .json alone, .txt, .json.bak, folders
  // and links are not.
  write_file(folder / "A.JSON", "A");
  write_file(folder / "c.txt", "C");
  write_file(folder / ".json", "hidden");
  write_file(folder / "e.json.bak", "E");
  fs::create_directories(folder / "d.json");
  // A planted link to a file outside the folder is never followed.
  write_file(host.home.path() / "secret.json", "SECRET");
  fs::create_symlink(host.home.path() / "secret.json", folder / "link.json");
  // Texts come back as stored, in byte order of file names (A.JSON before b.json); the link is
  // neither read nor reported as skipped.
  EXPECT_EQ(host.ok(c.list), json::parse(R"({"texts": ["A", "B"], "skipped": []})"));
}

TEST_P(CustomItems, ListingRecreatesADeletedFolder) {
  const auto& c = GetParam();
  Host host;
  auto folder = host.profile("default") / c.folder;
  host.ok("get_active_profile");
  // The folder is deleted after the profile exists; listing must recreate it instead of failing.
  fs::remove_all(folder);
  EXPECT_EQ(host.ok(c.list), json::parse(R"({"texts": [], "skipped": []})"));
  EXPECT_TRUE(fs::is_directory(folder));
}

// A file that cannot be taken (not text, or far too large for an item) hides none of the others:
// it is left out and named with the reason, in the listing's order.
TEST_P(CustomItems, ListingSkipsAndNamesAFileThatCannotBeTakenAndListsTheOthers) {
  const auto& c = GetParam();
  Host host;
  auto folder = host.profile("default") / c.folder;
  host.ok("get_active_profile");
  write_file(folder / "a.json", "fine");
  write_file(folder / "b.json", "\xC3\x28");
  write_file(folder / "c.json", "{");
  // One byte over the kind's limit: with the 1048576 quoted below, the file holds 1048577 bytes.
  fs::resize_file(folder / "c.json", item_file_limit(c.kind).max_bytes + 1);
  write_file(folder / "d.json", "also fine");
  std::string kind = c.kind == CustomItemKind::Theme ? "theme" : "shader";
  // Skipped entries keep file order and carry full paths, and the good files on either side are
  // still listed.
  EXPECT_EQ(host.ok(c.list),
            json({{"texts", {"fine", "also fine"}},
                  {"skipped",
                   {{{"path", (folder / "b.json").string()}, {"reason", "it is not UTF-8 text"}},
                    {{"path", (folder / "c.json").string()},
                     {"reason", "it holds 1048577 bytes, more than the 1048576 a " + kind + " file may hold"}}}}}));
}

TEST_P(CustomItems, FollowTheActiveProfile) {
  const auto& c = GetParam();
  Host host;
  host.ok(c.save, {{"name", "one"}, {"content", "1"}});
  // Switching profiles points list, save and path at the new profile's folder, so the item saved
  // under default is no longer seen.
  host.ok("set_active_profile", {{"name", "work"}});
  EXPECT_EQ(host.ok(c.list)["texts"], json::array());
  EXPECT_EQ(host.ok(c.save, {{"name", "two"}, {"content", "2"}}),
            (host.profile("work") / c.folder / "two.json").string());
  EXPECT_EQ(host.ok(c.list)["texts"], json::parse(R"(["2"])"));
  EXPECT_EQ(host.ok(c.path), (host.profile("work") / c.folder).string());
}

// The ids the seeding of the built-in themes needs, without the texts: only files the interface
// would read as themes count, in the listing's order; a file that is not text is left out.
TEST(CustomThemeIds, AreTheIdsOfTheFilesThatHoldAThemeInListingOrder) {
  Host host;
  auto folder = host.profile("default") / "themes";
  write_file(folder / "b.json", kThemeText);
  write_file(folder / "a.json",
             R"({"version": 1, "metadata": {"id": "arctic", "name": "A"}, "theme": {}, "effects": {}})");
  write_file(folder / "c.json", kShaderText);
  write_file(folder / "d.json", "my notes, not JSON");
  write_file(folder / "e.json",
             R"({"version": 2, "metadata": {"id": "later", "name": "L"}, "theme": {}, "effects": {}})");
  // Only a.json and b.json hold themes; the shader, the notes and the version 2 file are left out,
  // and ids follow file-name order, so arctic precedes neon-dusk.
  EXPECT_EQ(host.ok("list_custom_theme_ids"), json::parse(R"(["arctic", "neon-dusk"])"));
  write_file(folder / "f.json", "\xC3\x28");
  // A file that is not UTF-8 changes nothing and causes no error.
  EXPECT_EQ(host.ok("list_custom_theme_ids"), json::parse(R"(["arctic", "neon-dusk"])"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CustomItems,
                         ::testing::Values(ItemCommands{"themes", "list_custom_themes", "save_custom_theme",
                                                        "get_custom_themes_path_display", CustomItemKind::Theme},
                                           ItemCommands{"shaders", "list_custom_shaders", "save_custom_shader",
                                                        "get_custom_shaders_path_display", CustomItemKind::Shader}),
                         [](const auto& info) { return std::string(info.param.folder); });

// The cases where a near-item must still count as the user's own file, not as one to replace. The
// interface's tests read the same table, so the two checks cannot drift apart.
TEST(ItemText, PassesTheInterfacesOwnCheck) {
  // The table lives in the source tree, found through MARROWLARK_SOURCE_DIR, so these tests and
  // the interface's tests read the same rows.
  std::ifstream file(MARROWLARK_SOURCE_DIR "/tests/cases/custom_items.json");
  ASSERT_TRUE(file) << "tests/cases/custom_items.json";
  const auto table = json::parse(file);
  // An empty table would pass without checking anything, so it is refused.
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& row : table.at("cases")) {
    const auto kind = row.at("kind") == "theme" ? CustomItemKind::Theme : CustomItemKind::Shader;
    const auto text = row.at("text").get<std::string>();
    EXPECT_EQ(holds_custom_item(kind, text), row.at("item").get<bool>()) << row.at("kind") << ": " << row.at("label");
  }
}

struct FileNameCase {
  const char* name;
  bool listed;
};

class ItemFileName : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(ItemFileName, HasTheJsonExtensionInAnyCase) {
  EXPECT_EQ(is_item_file_name(GetParam().name), GetParam().listed) << GetParam().name;
}

// A name counts only with a non-empty stem before a .json ending in any case: .x.json has the stem
// .x, while .json alone has none.
INSTANTIATE_TEST_SUITE_P(Table, ItemFileName,
                         ::testing::Values(FileNameCase{"a.json", true}, FileNameCase{"A.JSON", true},
                                           FileNameCase{"a.Json", true}, FileNameCase{".x.json", true},
                                           FileNameCase{"a.b.json", true}, FileNameCase{".json", false},
                                           FileNameCase{"json", false}, FileNameCase{"a.json.bak", false},
                                           FileNameCase{"a.", false}, FileNameCase{"a.jsonx", false}));

}  // namespace
}  // namespace marrowlark
