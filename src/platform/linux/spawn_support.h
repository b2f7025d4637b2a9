#pragma once
// What the Linux facilities that start programs share: the argument vector and spawn attributes
// that give the child default signal handling whatever the host has set up for itself.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace marrowlark::platform {

// `program` followed by `args`, as posix_spawn takes them; the strings live as long as this.
class SpawnArgv {
 public:
  SpawnArgv(const std::string& program, const std::vector<std::string>& args) : text_{program} {
    text_.insert(text_.end(), args.begin(), args.end());
    for (auto& arg : text_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

// Spawn attributes with every signal at its default and none blocked, plus `extra_flags`.
class CleanSignalSpawnAttributes {
 public:
  explicit CleanSignalSpawnAttributes(short extra_flags = 0) {
    posix_spawnattr_init(&attr_);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extra_flags));
  }
  ~CleanSignalSpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  CleanSignalSpawnAttributes(const CleanSignalSpawnAttributes&) = delete;
  CleanSignalSpawnAttributes& operator=(const CleanSignalSpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace marrowlark::platform
