/*
 * Maps request ids to the cancel signals of running streams. Registering stamps each entry with a
 * fresh serial from next_serial and fires any signal it replaces under the same id. The returned
 * guard erases the entry on destruction only while the serial still matches;
 * cancel_assistant_stream erases and fires it. Both fire calls run after the mutex is released.
 */
#include "assistant/request_registry.h"

namespace marrowlark {

AssistantRequestGuard::AssistantRequestGuard(std::shared_ptr<AssistantRequestRegistry> registry, std::string request_id,
                                             std::uint64_t serial)
    : registry_(std::move(registry)), request_id_(std::move(request_id)), serial_(serial) {}

AssistantRequestGuard::~AssistantRequestGuard() {
  std::lock_guard lock(registry_->lock);
  auto found = registry_->cancel_senders.find(request_id_);
  // A later stream under the same id keeps its own entry, and so stays cancellable.
  if (found != registry_->cancel_senders.end() && found->second.serial == serial_) {
    registry_->cancel_senders.erase(found);
  }
}

std::unique_ptr<AssistantRequestGuard> register_assistant_stream(
    const std::shared_ptr<AssistantRequestRegistry>& registry, const std::string& request_id,
    std::function<void()> fire) {
  AssistantCancelSender replaced;
  std::uint64_t serial = 0;
  {
    std::lock_guard lock(registry->lock);
    serial = ++registry->next_serial;
    // operator[] creates the slot for a new id; for an existing id, the old sender is moved out so
    // it can be fired outside the lock.
    auto& slot = registry->cancel_senders[request_id];
    replaced = std::move(slot);
    slot = AssistantCancelSender{serial, std::move(fire)};
  }
  if (replaced.fire) replaced.fire();
  return std::make_unique<AssistantRequestGuard>(registry, request_id, serial);
}

bool cancel_assistant_stream(AssistantRequestRegistry& registry, const std::string& request_id) {
  AssistantCancelSender removed;
  {
    std::lock_guard lock(registry.lock);
    auto found = registry.cancel_senders.find(request_id);
    if (found == registry.cancel_senders.end()) return false;
    removed = std::move(found->second);
    registry.cancel_senders.erase(found);
  }
  if (removed.fire) removed.fire();
  return true;
}

}  // namespace marrowlark
