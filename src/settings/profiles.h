#pragma once
// The profile tree under the data folder: profiles/<name>/{config.json, sessions, terminals,
// themes, shaders}, the active profile named in active-profile.json, and an older top-level
// config.json that new profiles start from.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/result.h"

namespace marrowlark {

inline constexpr std::string_view kProfilesDirName = "profiles";
inline constexpr std::string_view kActiveProfileFileName = "active-profile.json";
inline constexpr std::string_view kConfigFileName = "config.json";
inline constexpr std::string_view kDefaultProfileName = "default";
inline constexpr std::string_view kThemesDirName = "themes";
inline constexpr std::string_view kShadersDirName = "shaders";
// How a load names a config.json that cannot be a settings file (a folder, a link loop, a file
// far too large); the reason follows. A save moves such a thing aside first.
inline constexpr std::string_view kUnreadableConfigError = "config.json cannot be read as settings: ";

// A settings file holds a few kilobytes; a far larger one is no settings file, and reading it
// whole would hold all of it in memory and send all of it to the page. The bound leaves room for
// a preset as long as a terminal's whole input queue.
inline constexpr FileReadLimit kConfigLimit{32u << 20, "a settings file"};
// active-profile.json names one profile in a few dozen bytes.
inline constexpr FileReadLimit kActiveProfileLimit{1u << 20, "an active-profile file"};

// Creates a folder with every missing level above it (user-only, like every folder we make).
Status ensure_folder(const std::filesystem::path& folder);

struct FolderEntry {
  std::string name;                 // the file name as the system gives it
  std::filesystem::file_type type;  // as lstat sees it: a link is a link
};

// The entries of `folder`, in the system's order. Only a folder that cannot be opened is an
// error: an entry that cannot be read is skipped, and a listing that breaks off answers the
// entries read before it.
Result<std::vector<FolderEntry>> read_folder_entries(const std::filesystem::path& folder);

Result<std::filesystem::path> profiles_dir();
Result<std::filesystem::path> active_profile_path();

// The folder of a profile (the name is sanitised); creates sessions, terminals, themes and
// shaders under it, in this order, with every missing level.
Result<std::filesystem::path> profile_dir(std::string_view name);

// Makes the profile exist (its folder tree, as profile_dir does); answers the sanitised name.
Result<std::string> create_profile(std::string_view name);

// Makes the profile exist and names it in active-profile.json; answers the sanitised name.
Result<std::string> write_active_profile(std::string_view name);

// The active profile's sanitised name; a missing file is written as "default". A file that cannot
// be read or parsed answers its path, ": " and the reader's error.
Result<std::string> read_active_profile();

// The active profile's config.json, first copied from the older top-level file when the
// profile has none of its own.
Result<std::filesystem::path> config_file_path();

// Profile folder names in byte order, "default" always among them.
Result<std::vector<std::string>> list_profiles();

// active-profile.json: {"name": …} with a two-space indent and no final line feed.
std::string format_active_profile(std::string_view name);

// Lenient read: an object with exactly one text `name`; other keys are ignored.
Result<std::string> parse_active_profile(std::string_view text);

// The active profile's configuration text under `data_dir` as it stands, creating and writing
// nothing: for readers beside the interface (the control API's preset routes). The profile's own
// config.json, else the older top-level one; "" when neither exists.
Result<std::string> read_stored_config_text(const std::filesystem::path& data_dir);

// Answers the stored configuration text; "" when the profile has none.
Result<std::string> load_config_text();

// Replaces the configuration text (user-only). A stored text that is not a JSON object is
// first kept beside it as config.json.broken-<ms>, so a damaged file is never silently lost.
Status save_config_text(std::string_view text);

}  // namespace marrowlark
