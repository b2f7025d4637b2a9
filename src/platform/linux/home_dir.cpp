#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/home_dir.h"

namespace marrowlark::platform {

Result<std::filesystem::path> home_folder() {
  // $HOME first, as every Unix program does; the password database only when it is unset.
  if (const char* home = std::getenv("HOME"); home != nullptr) {
    if (*home == '\0') return make_error("unknown path");
    return std::filesystem::path(home);
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (rc != 0) return make_error(os_error_text(rc));
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return make_error("unknown path");
  }
  return std::filesystem::path(found->pw_dir);
}

}  // namespace marrowlark::platform
