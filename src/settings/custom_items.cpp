#include "settings/custom_items.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/unique_fd.h"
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

// Opens without following a link, so a link swapped in after the listing is not read through.
Result<std::string> read_item_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return make_error(os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return make_error(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return make_error(os_error_text(EINVAL));
  auto out = read_to_end(fd.get());
  if (!out) return out;
  if (!is_valid_utf8(*out)) return make_error(std::string(kInvalidUtf8Error));
  return out;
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

Result<std::vector<std::string>> list_custom_items(CustomItemKind kind) {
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
  std::vector<std::string> texts;
  texts.reserve(names.size());
  for (const auto& file_name : names) {
    auto text = read_item_file(*dir / file_name);
    if (!text) return make_error(text.error());
    texts.push_back(std::move(*text));
  }
  return texts;
}

Result<std::vector<std::string>> list_custom_item_ids(CustomItemKind kind) {
  auto texts = list_custom_items(kind);
  if (!texts) return make_error(texts.error());
  std::vector<std::string> ids;
  for (const auto& text : *texts) {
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
    auto existing = read_item_file(file);
    if (!existing) return make_error(existing.error());
    if (!holds_custom_item(kind, *existing)) return make_error(kept);
  } else if (errno != ENOENT) {
    return make_error(os_error_text(errno));
  }
  if (auto status = write_file_atomic(file, content); !status) return make_error(status.error());
  return display_path(file);
}

}  // namespace marrowlark
