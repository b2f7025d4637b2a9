#pragma once
// Shared fixtures: a temporary home folder, the environment, a file-size limit, calls as a page
// makes them; and the fake application shell.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/make_host_state.h"
#include "base/result.h"
#include "fake_app.h"

namespace marrowlark::testing {

// A fresh folder that HOME points at for the life of the object.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path data_dir() const { return path_ / ".marrowlark"; }

 private:
  std::filesystem::path path_;
  std::string saved_home_;
  bool had_home_ = false;
};

// Sets (or, with null, removes) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Lowers the file-size limit for the life of the object, so every write past `bytes` fails as on
// a full disk (EFBIG; the signal that would end the process is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uintmax_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uintmax_t saved_current_ = 0;
  void (*previous_)(int) = nullptr;
};

// Calls a main-thread command as the page of window `label` would and answers its answer.
CommandAnswer call_from_window(HostState& host, std::string label, std::string_view command, const json& args);

// Waits until the start-up shell discovery that setup started for `host` is over: it reads the
// environment, so a test must not change the environment (setenv, TempHome) while it runs.
void wait_for_shell_discovery(const HostState& host);

}  // namespace marrowlark::testing
