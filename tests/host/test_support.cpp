/*
 * Implements the test fixtures as scope guards: each constructor saves a process-wide setting (the
 * file-size soft limit and SIGXFSZ handler, HOME, or one environment variable) and sets it, and
 * its destructor puts the saved value back. Guards on the same setting restore correctly only when
 * destroyed in reverse order of creation, as scoped locals are. call_from_window and
 * wait_for_shell_discovery drive the dispatcher and the shell-info cache as a page and the
 * start-up setup would.
 */
#include "test_support.h"

#include "terminal/shell_info.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <random>

namespace marrowlark::testing {

// Only the soft limit changes, and the hard limit is kept. SIGXFSZ is ignored, so a write past the
// limit fails with an error instead of ending the process; the old handler is kept for the
// destructor.
FileSizeLimit::FileSizeLimit(std::uintmax_t bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  saved_current_ = limit.rlim_cur;
  previous_ = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The limit is read again, so only the soft value is put back, and the current hard limit stays.
FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(saved_current_);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous_);
}

TempHome::TempHome() {
  std::random_device seed;
  // The folder name comes from one random number, and create_directories does not fail if the
  // folder already exists.
  path_ = std::filesystem::temp_directory_path() / ("marrowlark-test-" + std::to_string(seed()));
  std::filesystem::create_directories(path_);
  // had_home_ records whether HOME was set at all, so the destructor can unset it rather than set
  // it to an empty string.
  if (const char* home = std::getenv("HOME")) {
    had_home_ = true;
    saved_home_ = home;
  }
  setenv("HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  if (had_home_) setenv("HOME", saved_home_.c_str(), 1);
  else unsetenv("HOME");
  std::error_code ec;
  // Owner permissions are restored first, so remove_all can enter folders that a test made
  // unreadable; errors go to `ec`, so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

void wait_for_shell_discovery(const HostState& host) {
  // The discovery holds the cache's lock until it is done; after it, the cache answers copies.
  if (host.shell_info) (void)load_shell_info(*host.shell_info);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // saved_ stays empty when the variable was unset, so the destructor unsets it instead of setting
  // an empty value.
  if (const char* old = std::getenv(name)) saved_ = old;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

CommandAnswer call_from_window(HostState& host, std::string label, std::string_view command, const json& args) {
  CallOrigin origin{std::move(label)};
  // Starts as an error, so a command that never calls back before dispatch_command returns gives
  // "no answer" rather than a default answer.
  CommandAnswer answer = make_error("no answer");
  dispatch_command(host, origin, command, args, [&](CommandAnswer a) { answer = std::move(a); });
  return answer;
}

}  // namespace marrowlark::testing
