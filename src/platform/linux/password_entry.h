#pragma once
// The current user's entry in the password database, read with the reentrant call: the main
// thread and the shell discovery thread may look it up at the same time.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace marrowlark::platform {

struct PasswordEntry {
  std::string home;
  std::string shell;
};

// The entry; none when the database has no entry for the user; the system's error otherwise.
inline Result<std::optional<PasswordEntry>> current_password_entry() {
  // Used when the system gives no size hint; grown (up to the cap) while the entry does not fit.
  constexpr std::size_t kDefaultBufferBytes = 16384;
  constexpr std::size_t kMaxBufferBytes = 1 << 20;
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : kDefaultBufferBytes);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < kMaxBufferBytes) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0) return make_error(os_error_text(rc));
    if (found == nullptr) return std::optional<PasswordEntry>();
    return std::optional<PasswordEntry>(PasswordEntry{found->pw_dir != nullptr ? found->pw_dir : "",
                                                      found->pw_shell != nullptr ? found->pw_shell : ""});
  }
}

}  // namespace marrowlark::platform
