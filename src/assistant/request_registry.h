#pragma once
// Streamed assistant requests that can still be cancelled, by request id.
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace marrowlark {

struct AssistantRequestRegistry {
  std::mutex lock;
  std::map<std::string, std::function<void()>> cancel_senders;
};

}  // namespace marrowlark
