#include "dispatch/page_limits.h"

#include <algorithm>
#include <cmath>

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

int window_dimension_from_page(const nlohmann::json& value, int fallback) {
  if (!value.is_number()) return fallback;
  double requested = value.get<double>();
  if (std::isnan(requested)) return fallback;
  return static_cast<int>(std::clamp(requested, 0.0, static_cast<double>(kMaxWindowDimension)));
}

bool download_allowed(bool bridge_window, std::string_view page_uri, std::string_view download_uri,
                      std::string_view origin) {
  constexpr std::string_view kBlob = "blob:";
  return bridge_window && !origin.empty() && page_uri.starts_with(origin) && download_uri.starts_with(kBlob) &&
         download_uri.substr(kBlob.size()).starts_with(origin);
}

}  // namespace marrowlark
