#pragma once
// The window labels of web pages: "web-page-" and a base-36 hash of the URL, which the page
// proposes. Knows nothing of GTK, so the host tests reach it.
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace marrowlark {

// "web-page-" and lower-case letters and digits only.
inline bool is_web_page_label(std::string_view label) {
  constexpr std::string_view kPrefix = "web-page-";
  if (!label.starts_with(kPrefix) || label.size() == kPrefix.size()) return false;
  for (char c : label.substr(kPrefix.size())) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The label each web page's window got, by URL, for the program's whole run: every window and
// every page load asks here, so two URLs never share a window.
class WebPageLabels {
 public:
  // A URL seen before keeps its label; another URL whose hash is the same gets the next free
  // suffix ("-2", "-3"…).
  Result<std::string> assign(const std::string& url, const std::string& proposed) {
    if (url.empty()) return make_error("a web page needs a URL");
    if (!is_web_page_label(proposed)) return make_error("not a web-page window label");
    if (auto known = by_url_.find(url); known != by_url_.end()) return known->second;
    std::string label = proposed;
    for (int suffix = 2; taken(label); ++suffix) label = proposed + "-" + std::to_string(suffix);
    by_url_.emplace(url, label);
    return label;
  }

 private:
  bool taken(const std::string& label) const {
    for (const auto& [_, assigned] : by_url_) {
      if (assigned == label) return true;
    }
    return false;
  }

  std::map<std::string, std::string> by_url_;
};

}  // namespace marrowlark
