/*
 * Tells the atomic writer's leftover temporary files apart from other names, and removes the stale
 * ones from an open folder. The folder is listed through a duplicate descriptor. Each name that
 * matches is then checked with fstatat, without following links, for being a regular file owned by
 * this user and older than the limit.
 */
#include "base/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

namespace marrowlark {

namespace {

// Only ASCII letters and digits count, whatever the locale.
bool is_ascii_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The names in the folder, read through a copy of its descriptor (the listing closes its own).
std::vector<std::string> entry_names(int folder_fd) {
  // A failed dup or fdopendir gives an empty list, so the caller removes nothing.
  std::vector<std::string> names;
  int copy = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return names;
  }
  ::rewinddir(listing);
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

}  // namespace

bool is_temporary_file_name(std::string_view name) {
  // For "a.json.tmp-Ab12Cd" the tail is 5 + 6 = 11 bytes, and the name must be longer than that.
  std::size_t tail = kTemporaryNameInfix.size() + kTemporaryNameSuffixLength;
  if (name.size() <= tail) return false;  // a temporary file always has a target's name first
  std::string_view end = name.substr(name.size() - tail);
  if (end.substr(0, kTemporaryNameInfix.size()) != kTemporaryNameInfix) return false;
  for (char c : end.substr(kTemporaryNameInfix.size())) {
    if (!is_ascii_alphanumeric(c)) return false;
  }
  return true;
}

int remove_stale_temporary_files(int folder_fd, std::chrono::seconds older_than) {
  std::time_t now = std::time(nullptr);
  int removed = 0;
  for (const std::string& name : entry_names(folder_fd)) {
    if (!is_temporary_file_name(name)) continue;
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW checks the entry itself, so a link with a temporary name is never judged
    // by its target.
    if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // An age of exactly `older_than` seconds is still kept; a file dated in the future gives a
    // negative age and is kept too.
    if (now - info.st_mtim.tv_sec <= older_than.count()) continue;
    if (::unlinkat(folder_fd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace marrowlark
