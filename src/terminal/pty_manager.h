#pragma once
// The pseudo-terminal sessions of this process, by id.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace marrowlark {

struct PtySession;

struct PtyManager {
  std::mutex lock;  // guards both fields
  std::map<std::uint32_t, std::shared_ptr<PtySession>> pty_sessions;
  std::uint32_t next_id = 0;
};

}  // namespace marrowlark
