#pragma once
// A home folder of the fuzz target's own for the data folder and other files it writes: on a
// memory file system when there is one (the writers flush every file), removed at exit.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace marrowlark::fuzz {

inline const std::filesystem::path& fuzz_home() {
  static const std::filesystem::path home = [] {
    std::error_code ec;
    std::string base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/marrowlark-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    ::setenv("HOME", pattern.c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(fuzz_home(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return home;
}

}  // namespace marrowlark::fuzz
