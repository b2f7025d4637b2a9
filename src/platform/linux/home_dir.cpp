#include <cstdlib>

#include "platform/home_dir.h"
#include "platform/linux/password_entry.h"

namespace marrowlark::platform {

Result<std::filesystem::path> home_folder() {
  // $HOME first, as every Unix program does; the password database only when it is unset.
  if (const char* home = std::getenv("HOME"); home != nullptr) {
    if (*home == '\0') return make_error("unknown path");
    return std::filesystem::path(home);
  }
  auto entry = current_password_entry();
  if (!entry) return make_error(entry.error());
  if (!*entry || (*entry)->home.empty()) return make_error("unknown path");
  return std::filesystem::path((*entry)->home);
}

}  // namespace marrowlark::platform
