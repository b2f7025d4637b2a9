#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <random>
#include <string>

#include "base/temporary_files.h"
#include "base/unique_fd.h"
#include "base/utf8.h"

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
    if (ec || !std::filesystem::is_symlink(status)) {
      // A link to a pipe or a device is not written through: the write replaces the link.
      bool special = !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
                     !std::filesystem::is_directory(status);
      return special ? path : target;  // later steps report errors
    }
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

std::string too_large_reason(std::uintmax_t size, const FileReadLimit& limit) {
  return "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(limit.max_bytes) + " " +
         std::string(limit.kind) + " may hold";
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

FileRead read_file_within(const std::filesystem::path& path, const FileReadLimit& limit) {
  using Outcome = FileRead::Outcome;
  // Not blocking: a pipe opens at once (and is then refused), and so does a device.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (limit.follow_links ? 0 : O_NOFOLLOW);
  UniqueFd fd(::open(path.c_str(), flags));
  if (!fd) {
    int code = errno;
    if (code == ENOENT) return {Outcome::Missing, os_error_text(code)};
    if (code == ELOOP) {
      return {Outcome::Refused, limit.follow_links ? os_error_text(code) : std::string("it is a symbolic link")};
    }
    // A socket cannot be opened at all.
    if (code == ENXIO) return {Outcome::Refused, "it is not a regular file"};
    return {Outcome::Failed, os_error_text(code)};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return {Outcome::Failed, os_error_text(errno)};
  if (S_ISDIR(info.st_mode)) return {Outcome::Refused, "it is a folder"};
  if (!S_ISREG(info.st_mode)) return {Outcome::Refused, "it is not a regular file"};
  auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size > limit.max_bytes) return {Outcome::Refused, too_large_reason(size, limit)};
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    // One byte past the limit is enough to know that the file grew past it.
    std::uintmax_t room = limit.max_bytes - out.size();
    std::size_t want = room < sizeof buffer ? static_cast<std::size_t>(room) + 1 : sizeof buffer;
    ssize_t n = ::read(fd.get(), buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {Outcome::Failed, os_error_text(errno)};
    }
    if (n == 0) return {Outcome::Read, std::move(out)};
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit.max_bytes) {
      return {Outcome::Refused, "it grew past the " + std::to_string(limit.max_bytes) + " bytes " +
                                    std::string(limit.kind) + " may hold"};
    }
  }
}

std::string refused_file_message(const std::filesystem::path& path) { return display_path(path) + " cannot be read: "; }

Result<std::string> read_file_text_within(const std::filesystem::path& path, const FileReadLimit& limit) {
  auto read = read_file_within(path, limit);
  switch (read.outcome) {
    case FileRead::Outcome::Read: return std::move(read.text);
    case FileRead::Outcome::Refused: return make_error(refused_file_message(path) + read.text);
    case FileRead::Outcome::Missing:
    case FileRead::Outcome::Failed: break;
  }
  return make_error(std::move(read.text));
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  return read_file_text_within(path, {std::numeric_limits<std::uintmax_t>::max(), "a file"});
}

}  // namespace marrowlark
