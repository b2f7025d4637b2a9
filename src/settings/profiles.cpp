#include "settings/profiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "dispatch/command_args.h"
#include "platform/data_dir.h"
#include "base/utf8.h"

namespace marrowlark {

namespace fs = std::filesystem;

namespace {

// Created empty with every profile; the order is the order of creation.
constexpr std::string_view kProfileSubfolders[] = {"sessions", "terminals", kThemesDirName, kShadersDirName};

// Where a damaged configuration is kept before a save replaces it.
constexpr std::string_view kBrokenConfigSuffix = ".broken-";
Result<bool> path_exists(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  return make_error(os_error_text(errno));
}

Result<std::string> read_text_file(const fs::path& path, const FileReadLimit& limit) {
  auto bytes = read_file_text_within(path, limit);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return make_error(std::string(kInvalidUtf8Error));
  return bytes;
}

// What stands where config.json belongs: nothing (or a link to nothing), a text of a settings
// file's size, or something that cannot be one (a folder, a link loop, a device, a huge file).
struct StoredConfig {
  enum class Kind { Missing, Text, Unreadable } kind = Kind::Missing;
  std::string text;  // Text: the bytes; Unreadable: why
};

Result<StoredConfig> read_stored_config(const fs::path& path) {
  using Kind = StoredConfig::Kind;
  auto read = read_file_within(path, kConfigLimit);
  switch (read.outcome) {
    case FileRead::Outcome::Missing: return StoredConfig{};
    case FileRead::Outcome::Refused: return StoredConfig{Kind::Unreadable, std::move(read.text)};
    case FileRead::Outcome::Failed: return make_error(std::move(read.text));
    case FileRead::Outcome::Read: break;
  }
  return StoredConfig{Kind::Text, std::move(read.text)};
}

bool holds_json_object(std::string_view text) {
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  return parsed.is_object();
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

Status ensure_folder(const fs::path& folder) {
  // The parent of folder/"." is the folder itself.
  return ensure_parent_dir(folder / ".");
}

Result<std::vector<FolderEntry>> read_folder_entries(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return make_error(os_error_text(ec));
  std::vector<FolderEntry> entries;
  // An error moving on leaves the iterator at the end: what follows cannot be read.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    auto status = it->symlink_status(entry_ec);
    if (entry_ec) continue;
    entries.push_back({it->path().filename().native(), status.type()});
  }
  return entries;
}

Result<fs::path> profiles_dir() {
  auto data = resolve_data_dir();
  if (!data) return data;
  return *data / kProfilesDirName;
}

Result<fs::path> active_profile_path() {
  auto data = resolve_data_dir();
  if (!data) return data;
  return *data / kActiveProfileFileName;
}

Result<fs::path> profile_dir(std::string_view name) {
  auto root = profiles_dir();
  if (!root) return root;
  fs::path dir = *root / sanitize_name(name);
  for (auto sub : kProfileSubfolders) {
    if (auto status = ensure_folder(dir / sub); !status) return make_error(status.error());
  }
  return dir;
}

std::string format_active_profile(std::string_view name) {
  return "{\n  \"name\": " + json(std::string(name)).dump() + "\n}";
}

Result<std::string> parse_active_profile(std::string_view text) {
  int name_keys = 0;
  // Counts `name` among the top-level keys, which a plain parse would fold into one.
  json::parser_callback_t count_names = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && parsed == "name") ++name_keys;
    return true;
  };
  json parsed;
  try {
    parsed = json::parse(text, count_names);
  } catch (const json::exception& error) {
    // The parser quotes the bytes it stopped at, which may end inside a character.
    return make_error(lossy_utf8(error.what()));
  }
  if (!parsed.is_object()) {
    return make_error("invalid type: " + describe_json_value(parsed) + ", expected struct ActiveProfileMetadata");
  }
  if (name_keys > 1) return make_error("duplicate field `name`");
  auto it = parsed.find("name");
  if (it == parsed.end()) return make_error("missing field `name`");
  if (!it->is_string()) return make_error("invalid type: " + describe_json_value(*it) + ", expected a string");
  return it->get<std::string>();
}

Result<std::string> create_profile(std::string_view name) {
  std::string safe = sanitize_name(name);
  if (auto dir = profile_dir(safe); !dir) return make_error(dir.error());
  return safe;
}

Result<std::string> write_active_profile(std::string_view name) {
  std::string safe = sanitize_name(name);
  if (auto dir = profile_dir(safe); !dir) return make_error(dir.error());
  auto path = active_profile_path();
  if (!path) return make_error(path.error());
  if (auto status = ensure_parent_dir(*path); !status) return make_error(status.error());
  if (auto status = write_file_atomic(*path, format_active_profile(safe)); !status) {
    return make_error(status.error());
  }
  return safe;
}

Result<std::string> read_active_profile() {
  auto path = active_profile_path();
  if (!path) return make_error(path.error());
  if (auto status = ensure_parent_dir(*path); !status) return make_error(status.error());
  auto exists = path_exists(*path);
  if (!exists) return make_error(exists.error());
  if (!*exists) return write_active_profile(kDefaultProfileName);
  // Every command that needs the active profile answers this until a good file is written: it
  // names the file once, since the reader's text alone reads as if it were about the settings.
  auto damaged = [&](std::string why) {
    if (std::string own = refused_file_message(*path); why.starts_with(own)) why.erase(0, own.size());
    return make_error(display_path(*path) + ": " + why);
  };
  auto text = read_text_file(*path, kActiveProfileLimit);
  if (!text) return damaged(text.error());
  auto stored = parse_active_profile(*text);
  if (!stored) return damaged(stored.error());
  // A hand-edited name is used in its safe form; the file itself is left as it is.
  std::string safe = sanitize_name(*stored);
  if (auto dir = profile_dir(safe); !dir) return make_error(dir.error());
  return safe;
}

Result<fs::path> config_file_path() {
  auto name = read_active_profile();
  if (!name) return make_error(name.error());
  auto dir = profile_dir(*name);
  if (!dir) return dir;
  fs::path path = *dir / kConfigFileName;
  auto data = resolve_data_dir();
  if (!data) return data;
  fs::path older = *data / kConfigFileName;
  auto have = path_exists(path);
  if (!have) return make_error(have.error());
  if (!*have) {
    auto have_older = path_exists(older);
    if (!have_older) return make_error(have_older.error());
    if (*have_older) {
      // The older file stays where it is; the profile gets a user-only copy of its bytes.
      auto bytes = read_file_text_within(older, kConfigLimit);
      if (!bytes) return make_error(bytes.error());
      if (auto status = write_file_atomic(path, *bytes); !status) return make_error(status.error());
    }
  }
  return path;
}

Result<std::vector<std::string>> list_profiles() {
  if (auto dir = profile_dir(kDefaultProfileName); !dir) return make_error(dir.error());
  auto root = profiles_dir();
  if (!root) return make_error(root.error());
  auto entries = read_folder_entries(*root);
  if (!entries) return make_error(entries.error());
  std::vector<std::string> names;
  for (const auto& entry : *entries) {
    // A link to a folder is not a profile.
    if (entry.type == fs::file_type::directory) names.push_back(lossy_utf8(entry.name));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (std::find(names.begin(), names.end(), kDefaultProfileName) == names.end()) {
    names.insert(names.begin(), std::string(kDefaultProfileName));
  }
  return names;
}

Result<std::string> read_stored_config_text(const fs::path& data_dir) {
  std::string profile(kDefaultProfileName);
  fs::path active = data_dir / kActiveProfileFileName;
  auto have_active = path_exists(active);
  if (!have_active) return make_error(have_active.error());
  if (*have_active) {
    auto text = read_text_file(active, kActiveProfileLimit);
    if (!text) return make_error(text.error());
    auto stored = parse_active_profile(*text);
    if (!stored) return make_error(stored.error());
    profile = sanitize_name(*stored);
  }
  for (const fs::path& path : {data_dir / kProfilesDirName / profile / kConfigFileName, data_dir / kConfigFileName}) {
    auto exists = path_exists(path);
    if (!exists) return make_error(exists.error());
    if (*exists) return read_text_file(path, kConfigLimit);
  }
  return std::string();
}

Result<std::string> load_config_text() {
  auto path = config_file_path();
  if (!path) return make_error(path.error());
  auto stored = read_stored_config(*path);
  if (!stored) return make_error(stored.error());
  switch (stored->kind) {
    case StoredConfig::Kind::Missing: return std::string();
    case StoredConfig::Kind::Unreadable: return make_error(std::string(kUnreadableConfigError) + stored->text);
    case StoredConfig::Kind::Text: break;
  }
  if (!is_valid_utf8(stored->text)) return make_error(std::string(kInvalidUtf8Error));
  return std::move(stored->text);
}

Status save_config_text(std::string_view text) {
  auto path = config_file_path();
  if (!path) return make_error(path.error());
  if (auto status = ensure_parent_dir(*path); !status) return status;
  auto stored = read_stored_config(*path);
  if (!stored) return make_error(stored.error());
  fs::path kept = *path;
  kept += std::string(kBrokenConfigSuffix) + std::to_string(now_ms());
  if (stored->kind == StoredConfig::Kind::Unreadable) {
    // Moved aside whole, as it is: nothing is copied, so a huge file costs no space or time.
    if (::rename(path->c_str(), kept.c_str()) != 0) return make_error(os_error_text(errno));
  } else if (stored->kind == StoredConfig::Kind::Text) {
    const std::string& current = stored->text;
    bool damaged = !is_blank(current) && (!is_valid_utf8(current) || !holds_json_object(current));
    // Copied, so that a config.json that is a link stays one.
    if (damaged) {
      if (auto status = write_file_atomic(kept, current); !status) return status;
    }
  }
  return write_file_atomic(*path, text);
}

}  // namespace marrowlark
