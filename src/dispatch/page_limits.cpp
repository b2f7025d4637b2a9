#include "dispatch/page_limits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace marrowlark {

void HeldPageEvents::hold(std::string item) {
  if (items_.size() >= kMaxHeldPageEvents || item.size() > kMaxHeldPageEventBytes - bytes_) {
    ++dropped_;
    return;
  }
  bytes_ += item.size();
  items_.push_back(std::move(item));
}

std::string HeldPageEvents::take_batch() {
  std::string batch;
  batch.reserve(bytes_ + items_.size() + 2);
  batch += '[';
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) batch += ',';
    batch += items_[i];
  }
  batch += ']';
  items_.clear();
  bytes_ = 0;
  dropped_ = 0;
  return batch;
}

void PageOutbox::push(std::string item, bool lossy) {
  bytes_ += item.size();
  if (!lossy) {
    items_.push_back(std::move(item));
    return;
  }
  lossy_.push_back(std::move(item));
  if (lossy_.size() > kMaxWaitingLossyEvents) {
    bytes_ -= lossy_.front().size();
    lossy_.pop_front();
    ++dropped_;
  }
}

std::string PageOutbox::take_batch(std::uint64_t& serial) {
  std::string batch;
  batch.reserve(bytes_ + items_.size() + lossy_.size() + 2);
  batch += '[';
  bool first = true;
  auto add = [&](const std::string& item) {
    if (!first) batch += ',';
    batch += item;
    first = false;
  };
  for (const auto& item : items_) add(item);
  for (const auto& item : lossy_) add(item);
  batch += ']';
  items_.clear();
  lossy_.clear();
  bytes_ = 0;
  serial = begin_delivery();
  return batch;
}

std::uint64_t PageOutbox::begin_delivery() {
  static std::atomic<std::uint64_t> last_serial{0};
  in_flight_ = ++last_serial;
  return in_flight_;
}

void PageOutbox::delivered(std::uint64_t serial) {
  if (serial == in_flight_) in_flight_ = 0;
}

std::size_t PageOutbox::take_dropped() {
  return std::exchange(dropped_, 0);
}

int window_dimension_from_page(const nlohmann::json& value, int fallback) {
  if (!value.is_number()) return fallback;
  double requested = value.get<double>();
  if (std::isnan(requested)) return fallback;
  return static_cast<int>(std::clamp(requested, 0.0, static_cast<double>(kMaxWindowDimension)));
}

}  // namespace marrowlark
