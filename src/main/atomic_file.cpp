/*
 * Replaces a file's contents by writing a uniquely named temporary file beside it, setting its
 * mode, syncing it and renaming it over the target, so a reader sees either the old file or the
 * new one. Every failure after the temporary file exists closes and unlinks it. Reading loops over
 * read() until end of file and retries on EINTR.
 */
#include "main/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace marrowlark {

namespace {
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    // A short write leaves the rest in `bytes`, and the loop writes again from where it stopped.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}
}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  std::string temp = path.string() + ".tmp-XXXXXX";
  // mkostemp rewrites the XXXXXX in `temp` in place, so afterwards `temp` names the file it
  // created.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return make_error(os_error_text(errno));
  auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return make_error(os_error_text(code));
  };
  if (::fchmod(fd, mode) != 0) return fail(errno);
  if (auto status = write_all(fd, bytes); !status) {
    ::close(fd);
    ::unlink(temp.c_str());
    return status;
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return make_error(os_error_text(errno));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // errno is saved first because the unlink below could overwrite it.
    int code = errno;
    ::unlink(temp.c_str());
    return make_error(os_error_text(code));
  }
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(os_error_text(errno));
  auto out = read_to_end(fd);
  ::close(fd);
  return out;
}

}  // namespace marrowlark
