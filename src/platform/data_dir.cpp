#include "platform/data_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/utf8.h"
#include "platform/home_dir.h"

namespace marrowlark {

Result<std::filesystem::path> resolve_data_dir() {
  auto home = platform::home_folder();
  if (!home) return make_error("Unable to determine home directory: " + home.error());
  return *home / kDataDirName;
}

Result<std::filesystem::path> openable_data_folder(const std::filesystem::path& folder) {
  const std::string refused(kFolderNotOpenable);
  auto data_dir = resolve_data_dir();
  if (!data_dir) return make_error(data_dir.error());
  std::error_code ec;
  auto base = std::filesystem::canonical(*data_dir, ec);
  if (ec) return make_error(refused);
  auto target = std::filesystem::canonical(folder, ec);
  if (ec || !std::filesystem::is_directory(target, ec)) return make_error(refused);
  auto inside = target.lexically_relative(base);
  // The data folder itself or a folder below it; showing a folder hands the page nothing back.
  if (inside.empty() || *inside.begin() == "..") return make_error(refused);
  return target;
}

namespace {

// Like create_dir_all: try the folder itself, create its parent only when that is missing. On a
// failure `failed_at` (when given) names the folder that could not be made.
Status create_folder_chain(const std::filesystem::path& folder, std::filesystem::path* failed_at = nullptr) {
  if (::mkdir(folder.c_str(), kDataDirMode) == 0) return {};
  int error = errno;
  std::error_code ec;
  if (error == EEXIST && std::filesystem::is_directory(folder, ec)) return {};
  if (error == ENOENT) {
    auto parent = folder.parent_path();
    if (parent.empty() || parent == folder) {
      if (failed_at != nullptr) *failed_at = folder;
      return make_error(os_error_text(error));
    }
    if (auto status = create_folder_chain(parent, failed_at); !status) return status;
    if (::mkdir(folder.c_str(), kDataDirMode) == 0) return {};
    error = errno;
    if (error == EEXIST && std::filesystem::is_directory(folder, ec)) return {};
  }
  if (failed_at != nullptr) *failed_at = folder;
  return make_error(os_error_text(error));
}
}  // namespace

Status ensure_parent_dir(const std::filesystem::path& path) {
  auto parent = path.parent_path();
  if (parent.empty() || parent == path) return {};
  return create_folder_chain(parent);
}

Result<PrivateDataDir> open_private_data_dir(const std::filesystem::path& data_dir) {
  // These errors end start-up: each names the folder it is about, since the system's text alone
  // ("File exists") does not say where to look.
  auto failed = [](const std::filesystem::path& at, int code) {
    return make_error(display_path(at) + ": " + os_error_text(code));
  };
  std::filesystem::path failed_at = data_dir;
  if (auto status = create_folder_chain(data_dir, &failed_at); !status) {
    return make_error(display_path(failed_at) + ": " + status.error());
  }
  // Everything below is judged on the open folder, so nothing can be swapped in between.
  PrivateDataDir out{UniqueFd(::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), std::nullopt};
  if (!out.folder) return failed(data_dir, errno);
  struct stat info {};
  if (::fstat(out.folder.get(), &info) != 0) return failed(data_dir, errno);
  if (info.st_uid != ::geteuid()) {
    std::error_code ec;
    bool linked = std::filesystem::is_symlink(std::filesystem::symlink_status(data_dir, ec));
    return make_error("The data folder " + data_dir.string() + (linked ? " is a link to a folder that" : "") +
                      " belongs to another user (uid " + std::to_string(info.st_uid) +
                      "); Marrowlark writes its connection file only into a folder of its own user");
  }
  mode_t permissions = info.st_mode & 07777;
  if ((permissions & (S_IRWXG | S_IRWXO)) != 0) {
    if (::fchmod(out.folder.get(), kDataDirMode) != 0) return failed(data_dir, errno);
    out.tightened_from = permissions;
  }
  return out;
}

std::string sanitize_name(std::string_view name) {
  // Each invalid sequence is one U+FFFD there, so one '_' here, like any other character.
  std::string text = lossy_utf8(name);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its character has its '_'
    bool keep =
        (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-';
    out.push_back(keep ? c : '_');
  }
  if (out.find_first_not_of('_') == std::string::npos) return "default";
  return out;
}

}  // namespace marrowlark
