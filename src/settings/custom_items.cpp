#include "settings/custom_items.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/atomic_file.h"
#include "base/unique_fd.h"
#include "platform/data_dir.h"
#include "settings/profiles.h"
#include "base/utf8.h"

namespace marrowlark {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kItemExtension = "json";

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

}  // namespace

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

Result<std::string> save_custom_item(CustomItemKind kind, std::string_view name, std::string_view content) {
  auto dir = custom_items_dir(kind);
  if (!dir) return make_error(dir.error());
  fs::path file = *dir / (sanitize_name(name) + "." + std::string(kItemExtension));
  if (auto status = ensure_parent_dir(file); !status) return make_error(status.error());
  if (auto status = write_file_atomic(file, content); !status) return make_error(status.error());
  return display_path(file);
}

}  // namespace marrowlark
