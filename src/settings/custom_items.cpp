#include "settings/custom_items.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "platform/data_dir.h"
#include "settings/profiles.h"
#include "base/utf8.h"

namespace marrowlark {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kItemExtension = "json";
// The one version of the theme and shader file formats.
constexpr int kItemFileVersion = 1;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// An item file's text, or why it is none: the read refused it (its reason), the system failed
// to read it (the error's text), or its bytes are not UTF-8.
struct ItemFileRead {
  enum class Outcome { Text, Missing, Unusable, Failed } outcome;
  std::string text;  // Text: the content; otherwise why
};

ItemFileRead read_item_file(CustomItemKind kind, const fs::path& path) {
  using Outcome = ItemFileRead::Outcome;
  auto read = read_file_within(path, item_file_limit(kind));
  switch (read.outcome) {
    case FileRead::Outcome::Missing: return {Outcome::Missing, std::move(read.text)};
    case FileRead::Outcome::Refused: return {Outcome::Unusable, std::move(read.text)};
    case FileRead::Outcome::Failed: return {Outcome::Failed, std::move(read.text)};
    case FileRead::Outcome::Read: break;
  }
  if (!is_valid_utf8(read.text)) return {Outcome::Unusable, std::string(kItemNotTextReason)};
  return {Outcome::Text, std::move(read.text)};
}

bool is_nonempty_text(const nlohmann::json& value) {
  return value.is_string() && !value.get_ref<const std::string&>().empty();
}

bool is_record(const nlohmann::json& document, std::string_view key) {
  auto it = document.find(key);
  return it != document.end() && it->is_object();
}

// The metadata id of the text when it holds an item of the kind, else none.
std::optional<std::string> item_id(CustomItemKind kind, std::string_view text) {
  // The interface's parser refuses a leading byte order mark; the JSON reader here would skip it.
  if (text.starts_with(kUtf8ByteOrderMark)) return std::nullopt;
  auto document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object() || document.value("version", nlohmann::json()) != kItemFileVersion) return std::nullopt;
  if (!is_record(document, "metadata")) return std::nullopt;
  const auto& metadata = document["metadata"];
  if (!is_nonempty_text(metadata.value("id", nlohmann::json())) ||
      !is_nonempty_text(metadata.value("name", nlohmann::json())))
    return std::nullopt;
  bool holds = false;
  if (kind == CustomItemKind::Theme) {
    holds = is_record(document, "theme") && is_record(document, "effects");
  } else {
    holds = is_record(document, "shader") && metadata.value("defaultStrength", nlohmann::json()).is_number() &&
            is_nonempty_text(document["shader"].value("fragmentShaderSource", nlohmann::json()));
  }
  if (!holds) return std::nullopt;
  return metadata["id"].get<std::string>();
}

}  // namespace

bool holds_custom_item(CustomItemKind kind, std::string_view text) { return item_id(kind, text).has_value(); }

Result<fs::path> custom_items_dir(CustomItemKind kind) {
  auto name = read_active_profile();
  if (!name) return make_error(name.error());
  auto dir = profile_dir(*name);
  if (!dir) return dir;
  return *dir / (kind == CustomItemKind::Theme ? kThemesDirName : kShadersDirName);
}

bool is_item_file_name(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return equals_ascii_folded(file_name.substr(dot + 1), kItemExtension);
}

Result<CustomItemListing> list_custom_items(CustomItemKind kind) {
  auto dir = custom_items_dir(kind);
  if (!dir) return make_error(dir.error());
  if (auto status = ensure_folder(*dir); !status) return make_error(status.error());
  auto entries = read_folder_entries(*dir);
  if (!entries) return make_error(entries.error());
  std::vector<std::string> names;
  for (auto& entry : *entries) {
    // Links, folders and other special files are never listed.
    if (entry.type == fs::file_type::regular && is_item_file_name(entry.name)) names.push_back(std::move(entry.name));
  }
  std::sort(names.begin(), names.end());
  CustomItemListing listing;
  listing.texts.reserve(names.size());
  for (const auto& file_name : names) {
    auto path = *dir / file_name;
    auto read = read_item_file(kind, path);
    // One file that cannot be read hides no other: it is left out and named with the reason. A
    // file gone since the folder was read is simply no longer there.
    switch (read.outcome) {
      case ItemFileRead::Outcome::Text: listing.texts.push_back(std::move(read.text)); break;
      case ItemFileRead::Outcome::Missing: break;
      case ItemFileRead::Outcome::Unusable:
      case ItemFileRead::Outcome::Failed: listing.skipped.push_back({display_path(path), std::move(read.text)}); break;
    }
  }
  return listing;
}

Result<std::vector<std::string>> list_custom_item_ids(CustomItemKind kind) {
  auto listing = list_custom_items(kind);
  if (!listing) return make_error(listing.error());
  std::vector<std::string> ids;
  for (const auto& text : listing->texts) {
    if (auto id = item_id(kind, text)) ids.push_back(std::move(*id));
  }
  return ids;
}

Result<std::string> save_custom_item(CustomItemKind kind, std::string_view name, std::string_view content) {
  auto dir = custom_items_dir(kind);
  if (!dir) return make_error(dir.error());
  fs::path file = *dir / (sanitize_name(name) + "." + std::string(kItemExtension));
  if (auto status = ensure_parent_dir(file); !status) return make_error(status.error());
  // Only an item the list shows may be replaced: any other file of that name is the user's own.
  struct stat info {};
  if (::lstat(file.c_str(), &info) == 0) {
    auto kept = std::string(kItemNotReplacedError) + display_path(file) +
                (kind == CustomItemKind::Theme ? " is not a valid theme file." : " is not a valid shader file.");
    if (!S_ISREG(info.st_mode)) return make_error(kept);
    // A file too large for an item, or not text, holds none; one the system cannot read stops.
    auto existing = read_item_file(kind, file);
    if (existing.outcome == ItemFileRead::Outcome::Failed) return make_error(existing.text);
    if (existing.outcome == ItemFileRead::Outcome::Unusable) return make_error(kept);
    if (existing.outcome == ItemFileRead::Outcome::Text && !holds_custom_item(kind, existing.text)) {
      return make_error(kept);
    }
  } else if (errno != ENOENT) {
    return make_error(os_error_text(errno));
  }
  if (auto status = write_file_atomic(file, content); !status) return make_error(status.error());
  return display_path(file);
}

}  // namespace marrowlark
