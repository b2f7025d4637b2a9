#pragma once
// Bounds on what a page can make the shell hold or build: the events held for it until it
// listens, and the size of a window it opens.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace marrowlark {

// A page that never listens must not make the host hold its events for ever: at most this many
// events are held for it...
inline constexpr std::size_t kMaxHeldPageEvents = 100000;
// ...and at most this many bytes of their JSON text: room for the paused output of a dozen busy
// terminals (each pauses at 1 MiB in flight) while a window loads.
inline constexpr std::size_t kMaxHeldPageEventBytes = 32 << 20;

// Events held for a page until it installs its first listener: a new document has none, and an
// event delivered before then would be lost.
class HeldPageEvents {
 public:
  // Holds one event's JSON text; drops it, and counts it, when either bound would be passed.
  void hold(std::string item);
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  std::size_t bytes() const { return bytes_; }
  // Events dropped since the last take_batch().
  std::size_t dropped() const { return dropped_; }
  // The held events as one JSON array text, in the order held; nothing is held afterwards.
  std::string take_batch();

 private:
  std::vector<std::string> items_;
  std::size_t bytes_ = 0;
  std::size_t dropped_ = 0;
};

// The largest window side in pixels the windowing system takes (X11 sizes are 16-bit signed).
inline constexpr int kMaxWindowDimension = 32767;

// A window size a page asked for: a JSON number, truncated to whole pixels within
// 0..kMaxWindowDimension (clamped before the conversion, which 1e300 would overflow); anything
// that is not a number is `fallback`.
int window_dimension_from_page(const nlohmann::json& value, int fallback);

// True for the only downloads the shell lets go on: those the application's own page (shown in a
// window with the bridge, from `origin`) starts for a file it made itself, a blob URL of `origin`.
// Links, responses that ask to be saved, and anything a frame or another page starts are refused.
bool download_allowed(bool bridge_window, std::string_view page_uri, std::string_view download_uri,
                      std::string_view origin);

}  // namespace marrowlark
