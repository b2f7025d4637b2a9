#pragma once
// Bounds on what the shell holds or builds for a page: the events held for it until it listens,
// the events on their way to it while it is behind, and the size of a window it opens.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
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

// While a page is behind, at most this many lossy events (usage telemetry) wait for it; older
// ones are dropped. The page's usage queue keeps no more than this many either.
inline constexpr std::size_t kMaxWaitingLossyEvents = 400;
// Lossy events go out at most this often: a client that polls flat out costs the page at most
// kMaxWaitingLossyEvents events a second, however fast the page keeps up.
inline constexpr std::chrono::milliseconds kLossyEventInterval{1000};

// Events on their way to one page that listens. Lossy events go out only once the page has run
// every delivery sent to it, and at most once per kLossyEventInterval; while they wait they are
// bounded (the oldest go first), so a page that falls behind is never sent more of them than it
// can take. The others go out at once and are never dropped (pty output has its own window).
class PageOutbox {
 public:
  using Clock = std::chrono::steady_clock;
  PageOutbox();
  void push(std::string item, bool lossy);
  // Something is due: take_batch() now.
  bool ready(Clock::time_point now) const { return !items_.empty() || (in_flight_ == 0 && lossy_due(now)); }
  // Lossy events wait, nothing is in flight, and their interval has not passed: how long it lasts.
  std::optional<Clock::duration> lossy_wait(Clock::time_point now) const;
  bool empty() const { return items_.empty() && lossy_.empty(); }
  bool in_flight() const { return in_flight_ != 0; }
  // The due events as one JSON array text (the others in order, then the lossy ones in order
  // when they are due), counted in flight; answers the delivery's tag for delivered().
  std::string take_batch(Clock::time_point now, std::uint64_t& serial);
  // Counts a batch made elsewhere (the events held until the page listened) in flight.
  std::uint64_t begin_delivery();
  // The page has run a delivery tagged `serial`; a stale tag (from before reset_in_flight(), or
  // of a closed window's outbox) changes nothing: tags are unique in the process.
  void delivered(std::uint64_t serial);
  // A new document: nothing is in flight to it any more. Waiting events stay.
  void reset_in_flight();
  // Lossy events dropped since the last call, and the count reset.
  std::size_t take_dropped();

 private:
  std::vector<std::string> items_;
  std::deque<std::string> lossy_;
  std::size_t bytes_ = 0;
  std::size_t dropped_ = 0;
  bool lossy_due(Clock::time_point now) const {
    return !lossy_.empty() && (!lossy_sent_ || now - last_lossy_ >= kLossyEventInterval);
  }

  std::size_t in_flight_ = 0;  // deliveries sent and not yet run
  std::uint64_t epoch_ = 0;    // the tag of this document's deliveries
  bool lossy_sent_ = false;
  Clock::time_point last_lossy_{};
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
