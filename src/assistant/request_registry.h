#pragma once
// Streamed assistant requests that can still be cancelled, by request id.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace marrowlark {

// The sending end of one stream's one-shot cancel signal.
struct AssistantCancelSender {
  std::uint64_t serial = 0;    // which registration this is, so a guard removes only its own
  std::function<void()> fire;  // thread-safe; firing twice is harmless
};

struct AssistantRequestRegistry {
  std::mutex lock;  // held for one map operation at a time, never across a wait
  std::map<std::string, AssistantCancelSender> cancel_senders;
  std::uint64_t next_serial = 0;
};

// Held by a running stream; on destruction removes the stream's entry without firing it.
class AssistantRequestGuard {
 public:
  AssistantRequestGuard(std::shared_ptr<AssistantRequestRegistry> registry, std::string request_id,
                        std::uint64_t serial);
  ~AssistantRequestGuard();
  AssistantRequestGuard(const AssistantRequestGuard&) = delete;
  AssistantRequestGuard& operator=(const AssistantRequestGuard&) = delete;

 private:
  std::shared_ptr<AssistantRequestRegistry> registry_;
  std::string request_id_;
  std::uint64_t serial_;
};

// Enters `fire` under `request_id`; an entry already there is replaced and its signal fired.
std::unique_ptr<AssistantRequestGuard> register_assistant_stream(
    const std::shared_ptr<AssistantRequestRegistry>& registry, const std::string& request_id,
    std::function<void()> fire);

// Removes the entry under `request_id` and fires it; false when there was none.
bool cancel_assistant_stream(AssistantRequestRegistry& registry, const std::string& request_id);

}  // namespace marrowlark
