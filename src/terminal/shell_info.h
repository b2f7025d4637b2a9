#pragma once
// The shells found on this machine, discovered once at start-up.
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

namespace marrowlark {

struct ShellInfoCache {
  std::mutex lock;  // held by the discovery thread for the whole discovery
  std::optional<nlohmann::ordered_json> cached;
};

}  // namespace marrowlark
