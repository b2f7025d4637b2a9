/*
 * Bounds what is queued for a page. HeldPageEvents caps a queue by count and by bytes and counts
 * what it refuses. PageOutbox keeps ordinary events and lossy ones apart: the lossy deque drops
 * its oldest entry past kMaxWaitingLossyEvents, and lossy events go out only when no batch is in
 * flight and their interval is due. Batches join items that are already JSON text into one array.
 * An in-flight count tagged with an epoch ignores acknowledgements from before reset_in_flight.
 */
#include "dispatch/page_limits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace marrowlark {

void HeldPageEvents::hold(std::string item) {
  // Written as a subtraction so `bytes_ + item.size()` cannot wrap; `bytes_` never exceeds the
  // limit, because only admitted items add to it.
  if (items_.size() >= kMaxHeldPageEvents || item.size() > kMaxHeldPageEventBytes - bytes_) {
    ++dropped_;
    return;
  }
  bytes_ += item.size();
  items_.push_back(std::move(item));
}

std::string HeldPageEvents::take_batch() {
  std::string batch;
  // Two extra bytes for the brackets, plus room for the commas.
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
  // `bytes_` counts both queues.
  bytes_ += item.size();
  if (!lossy) {
    items_.push_back(std::move(item));
    return;
  }
  lossy_.push_back(std::move(item));
  // Past the cap, the oldest waiting lossy event goes and is counted as dropped.
  if (lossy_.size() > kMaxWaitingLossyEvents) {
    bytes_ -= lossy_.front().size();
    lossy_.pop_front();
    ++dropped_;
  }
}

namespace {
// One counter for the whole process, so each outbox and each reset gets an epoch unequal to every
// earlier one.
std::uint64_t next_epoch() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}
}  // namespace

PageOutbox::PageOutbox() : epoch_(next_epoch()) {}

void PageOutbox::reset_in_flight() {
  in_flight_ = 0;
  epoch_ = next_epoch();
}

std::optional<PageOutbox::Clock::duration> PageOutbox::lossy_wait(Clock::time_point now) const {
  // None while a batch is in flight, when nothing lossy waits, or when it is already due;
  // otherwise the time left until the interval since the last lossy send ends.
  if (in_flight_ != 0 || lossy_.empty() || lossy_due(now)) return std::nullopt;
  return last_lossy_ + kLossyEventInterval - now;
}

std::string PageOutbox::take_batch(Clock::time_point now, std::uint64_t& serial) {
  // Ordinary items always go; lossy ones only when nothing is in flight and their turn is due.
  bool with_lossy = in_flight_ == 0 && lossy_due(now);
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
  items_.clear();
  if (with_lossy) {
    for (const auto& item : lossy_) add(item);
    lossy_.clear();
    lossy_sent_ = true;
    last_lossy_ = now;
  }
  batch += ']';
  bytes_ = 0;
  // Recounted from the lossy items still waiting.
  for (const auto& item : lossy_) bytes_ += item.size();
  serial = begin_delivery();
  return batch;
}

std::uint64_t PageOutbox::begin_delivery() {
  ++in_flight_;
  return epoch_;
}

void PageOutbox::delivered(std::uint64_t serial) {
  // A serial from before the last reset is ignored, and the count never goes below zero.
  if (serial == epoch_ && in_flight_ > 0) --in_flight_;
}

std::size_t PageOutbox::take_dropped() { return std::exchange(dropped_, 0); }

int window_dimension_from_page(const nlohmann::json& value, int fallback) {
  if (!value.is_number()) return fallback;
  double requested = value.get<double>();
  if (std::isnan(requested)) return fallback;
  // NaN is refused first because clamping it stays NaN and converting NaN to int is undefined. For
  // example, -5 gives 0, 800.7 gives 800, and anything too large gives kMaxWindowDimension.
  return static_cast<int>(std::clamp(requested, 0.0, static_cast<double>(kMaxWindowDimension)));
}

bool download_allowed(bool bridge_window, std::string_view page_uri, std::string_view download_uri,
                      std::string_view origin) {
  // An empty origin is refused because every string starts with it. Otherwise the page must be
  // under the origin, and the download must be a blob: URL whose rest starts with that origin.
  constexpr std::string_view kBlob = "blob:";
  return bridge_window && !origin.empty() && page_uri.starts_with(origin) && download_uri.starts_with(kBlob) &&
         download_uri.substr(kBlob.size()).starts_with(origin);
}

}  // namespace marrowlark
