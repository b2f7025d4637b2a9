#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "base/temporary_files.h"
#include "base/unique_fd.h"

namespace marrowlark {

namespace {

// Links followed before a chain is taken for a loop, as the system itself does.
constexpr int kMaxLinkHops = 40;

// The file a write lands in: `path` itself, or the end of its chain of symbolic links (which
// need not exist yet), so that a linked file stays a link and its target gets the content.
Result<std::filesystem::path> write_target(const std::filesystem::path& path) {
  std::filesystem::path target = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code ec;
    auto status = std::filesystem::symlink_status(target, ec);
    if (ec || !std::filesystem::is_symlink(status)) return target;  // later steps report errors
    auto next = std::filesystem::read_symlink(target, ec);
    if (ec) return make_error(os_error_text(ec));
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return make_error(os_error_text(ELOOP));
}

// Makes a rename in `folder` durable. Folders that cannot be synced (EINVAL) need nothing.
Status sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return make_error(os_error_text(errno));
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return make_error(os_error_text(errno));
  return {};
}

// A temporary file's name, unlinked on the way out unless the file was renamed into place.
struct TemporaryName {
  const std::string& path;
  bool renamed = false;
  ~TemporaryName() {
    if (!renamed) ::unlink(path.c_str());
  }
};

// The same for a name inside an open folder.
struct TemporaryNameAt {
  int folder_fd;
  const std::string& name;
  bool renamed = false;
  ~TemporaryNameAt() {
    if (!renamed) ::unlinkat(folder_fd, name.c_str(), 0);
  }
};

// Names tried for a temporary file before giving up: each is random, so a clash is someone's doing.
constexpr int kTemporaryNameTries = 100;
constexpr std::string_view kTemporaryNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string temporary_name(const std::string& name) {
  thread_local std::mt19937 draw{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kTemporaryNameAlphabet.size() - 1);
  std::string out = name + std::string(kTemporaryNameInfix);
  for (std::size_t i = 0; i < kTemporaryNameSuffixLength; ++i) out += kTemporaryNameAlphabet[pick(draw)];
  return out;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}
}  // namespace

Status write_file_atomic(const std::filesystem::path& link_or_file, std::string_view bytes, mode_t mode) {
  auto target = write_target(link_or_file);
  if (!target) return make_error(target.error());
  const std::filesystem::path& path = *target;
  std::string temp = path.string() + std::string(kTemporaryNameInfix) + std::string(kTemporaryNameSuffixLength, 'X');
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return make_error(os_error_text(errno));
  // Every return before the rename takes the temporary file away (after closing it).
  TemporaryName temporary{temp};
  if (::fchmod(fd.get(), mode) != 0) return make_error(os_error_text(errno));
  if (auto status = write_all(fd.get(), bytes); !status) return status;
  if (::fsync(fd.get()) != 0) return make_error(os_error_text(errno));
  if (fd.close() != 0) return make_error(os_error_text(errno));
  if (::rename(temp.c_str(), path.c_str()) != 0) return make_error(os_error_text(errno));
  temporary.renamed = true;
  return sync_folder(path.parent_path());
}

Status write_file_atomic_at(int folder_fd, const std::string& name, std::string_view bytes, mode_t mode) {
  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < kTemporaryNameTries && !fd; ++attempt) {
    temp = temporary_name(name);
    // O_EXCL with O_NOFOLLOW: a link planted at the temporary name is never opened through.
    fd.reset(::openat(folder_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd && errno != EEXIST) return make_error(os_error_text(errno));
  }
  if (!fd) return make_error(os_error_text(EEXIST));
  TemporaryNameAt temporary{folder_fd, temp};
  if (::fchmod(fd.get(), mode) != 0) return make_error(os_error_text(errno));
  if (auto status = write_all(fd.get(), bytes); !status) return status;
  if (::fsync(fd.get()) != 0) return make_error(os_error_text(errno));
  if (fd.close() != 0) return make_error(os_error_text(errno));
  // A rename replaces whatever entry stands at `name`, a link included, and never follows it.
  if (::renameat(folder_fd, temp.c_str(), folder_fd, name.c_str()) != 0) return make_error(os_error_text(errno));
  temporary.renamed = true;
  if (::fsync(folder_fd) != 0 && errno != EINVAL) return make_error(os_error_text(errno));
  return {};
}

Result<std::string> read_to_end(int fd) {
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) return out;
    out.append(buffer, static_cast<size_t>(n));
  }
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return make_error(os_error_text(errno));
  return read_to_end(fd.get());
}

}  // namespace marrowlark
