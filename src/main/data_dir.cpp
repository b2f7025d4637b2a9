#include "main/data_dir.h"

#include <sys/stat.h>

#include <cerrno>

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

std::string utf8_lossy(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Continuation bytes needed, and the allowed range of the first one (no overlongs, no
    // surrogates, nothing above U+10FFFF).
    size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) need = 1;
    else if (lead == 0xE0) need = 2, low = 0xA0;
    else if (lead == 0xED) need = 2, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) need = 2;
    else if (lead == 0xF0) need = 3, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) need = 3;
    else if (lead == 0xF4) need = 3, high = 0x8F;
    size_t next = i + 1;
    size_t got = 0;
    while (got < need && next < bytes.size()) {
      auto byte = static_cast<unsigned char>(bytes[next]);
      if (byte < (got == 0 ? low : 0x80) || byte > (got == 0 ? high : 0xBF)) break;
      ++got;
      ++next;
    }
    if (need > 0 && got == need) {
      out.append(bytes.substr(i, need + 1));
    } else {
      out.append(kReplacement);  // one replacement for the longest valid start of a sequence
    }
    i = next;
  }
  return out;
}

std::string path_display_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace marrowlark
