#include "platform/data_dir.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/utf8.h"
#include "platform/home_dir.h"

namespace marrowlark {

Result<std::filesystem::path> resolve_data_dir() {
  auto home = platform::home_folder();
  if (!home) return make_error("Unable to determine home directory: " + home.error());
  return *home / kDataDirName;
}

namespace {
// Folders the host creates hold configuration with API keys and the control token.
constexpr mode_t kPrivateFolderMode = 0700;

Status create_folder_chain(const std::filesystem::path& folder) {
  // Like create_dir_all: try the folder itself, create its parent only when that is missing.
  if (::mkdir(folder.c_str(), kPrivateFolderMode) == 0) return {};
  int error = errno;
  std::error_code ec;
  if (error == EEXIST && std::filesystem::is_directory(folder, ec)) return {};
  if (error == ENOENT) {
    auto parent = folder.parent_path();
    if (parent.empty() || parent == folder) return make_error(os_error_text(error));
    if (auto status = create_folder_chain(parent); !status) return status;
    if (::mkdir(folder.c_str(), kPrivateFolderMode) == 0) return {};
    error = errno;
    if (error == EEXIST && std::filesystem::is_directory(folder, ec)) return {};
  }
  return make_error(os_error_text(error));
}
}  // namespace

Status ensure_parent_dir(const std::filesystem::path& path) {
  auto parent = path.parent_path();
  if (parent.empty() || parent == path) return {};
  return create_folder_chain(parent);
}

std::string sanitize_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    auto byte = static_cast<unsigned char>(name[i]);
    size_t length = 1;
    if (byte >= 0xF0) length = 4;
    else if (byte >= 0xE0) length = 3;
    else if (byte >= 0xC0) length = 2;
    bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                (byte >= '0' && byte <= '9') || byte == '-';
    out.push_back(keep ? static_cast<char>(byte) : '_');
    // One '_' per scalar: skip the continuation bytes of a multi-byte character.
    size_t next = i + 1;
    while (next < name.size() && next < i + length &&
           (static_cast<unsigned char>(name[next]) & 0xC0) == 0x80) {
      ++next;
    }
    i = next;
  }
  if (out.find_first_not_of('_') == std::string::npos) return "default";
  return out;
}

std::string path_display_text(const std::filesystem::path& path) { return display_path(path); }

}  // namespace marrowlark
