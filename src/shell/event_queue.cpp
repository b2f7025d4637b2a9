// The main-thread queues: events on their way to the pages (gathered from any thread, sent in one
// script evaluation per window and loop turn, one delivery in flight per page) and work posted to
// the main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

#include "shell/owners.h"
#include "shell/page_call.h"
#include "shell/window.h"

namespace marrowlark {

namespace {

// One delivery on its way to a page; the window is looked up again when the page has run it,
// since it may have closed meanwhile.
struct DeliveryTicket {
  Shell* shell;
  std::string label;
  std::uint64_t serial;
};

}  // namespace

void Shell::emit(const std::string& event, std::string payload_json, EventTarget target) {
  std::string item;
  item.reserve(event.size() + payload_json.size() + 8);
  item += '[';
  item += nlohmann::json(event).dump();
  item += ',';
  item += payload_json;
  item += ']';
  bool schedule = false;
  {
    std::lock_guard lock(event_lock_);
    pending_events_.emplace_back(target, std::move(item));
    schedule = !flush_scheduled_;
    flush_scheduled_ = true;
  }
  if (schedule) {
    // All events queued before the next loop turn go out in one script evaluation per window.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          static_cast<Shell*>(data)->flush_events();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
}

void Shell::flush_events() {
  std::vector<std::pair<EventTarget, std::string>> events;
  {
    std::lock_guard lock(event_lock_);
    events.swap(pending_events_);
    flush_scheduled_ = false;
  }
  for (auto& [label, window] : windows_) {
    if (!window->bridge) continue;
    bool is_main = label == "main";
    for (auto& [target, item] : events) {
      if (target != EventTarget::AllWindows && !is_main) continue;
      if (!window->page_ready) {
        window->held_events.hold(item);
      } else {
        window->outbox.push(item, target == EventTarget::MainWindowLossy);
      }
    }
    pump(*window);
  }
}

void Shell::page_listens(Window& window) {
  if (window.page_ready) return;
  window.page_ready = true;
  bool any = !window.held_events.empty();
  std::size_t dropped = window.held_events.dropped();
  std::string batch = window.held_events.take_batch();
  if (dropped > 0) spdlog::warn("window {}: {} events were dropped before its page listened", window.label, dropped);
  if (any) {
    deliver(window, batch, window.outbox.begin_delivery());
  } else {
    pump(window);
  }
}

void Shell::relay_page_event(Window& sender, const std::string& event, const nlohmann::json& payload,
                             const std::string& only) {
  // The sender's label is the one this shell knows, never one the page claims for itself.
  std::string item = "[" + nlohmann::json(event).dump() + "," +
                     payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "," +
                     nlohmann::json(sender.label).dump() + "]";
  for (auto& [label, other] : windows_) {
    if (!other->bridge || (!only.empty() && label != only)) continue;
    if (other->page_ready) {
      other->outbox.push(item, false);
      pump(*other);
    } else {
      other->held_events.hold(item);
    }
  }
}

void Shell::pump(Window& window) {
  auto now = PageOutbox::Clock::now();
  if (!window.outbox.ready(now)) {
    auto wait = window.outbox.lossy_wait(now);
    if (!wait || window.outbox_timer) return;
    window.outbox_timer = true;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(ms, 1)),
        [](gpointer data) -> gboolean {
          auto* ticket = static_cast<DeliveryTicket*>(data);
          if (Window* found = ticket->shell->find_window(ticket->label)) {
            found->outbox_timer = false;
            ticket->shell->pump(*found);
          }
          return G_SOURCE_REMOVE;
        },
        lend_to_glib(std::make_unique<DeliveryTicket>(DeliveryTicket{this, window.label, 0})), reclaim<DeliveryTicket>);
    return;
  }
  if (std::size_t dropped = window.outbox.take_dropped(); dropped > 0) {
    spdlog::debug("window {}: {} telemetry events dropped while the page was behind", window.label, dropped);
  }
  std::uint64_t serial = 0;
  std::string batch = window.outbox.take_batch(now, serial);
  deliver(window, batch, serial);
}

void Shell::delivered(const std::string& label, std::uint64_t serial) {
  Window* window = find_window(label);
  if (window == nullptr) return;
  window->outbox.delivered(serial);
  pump(*window);
}

void Shell::deliver(Window& window, const std::string& batch_json, std::uint64_t serial) {
  // The batch goes as a string argument of one unchanging function, not spliced into a script of
  // its own: the engine keeps each script it evaluates, with its literals, in its code cache, so a
  // flood of output would leave up to tens of megabytes of old batches behind in the page.
  static constexpr char kDeliver[] =
      "const bridge = window.__MARROWLARK_BRIDGE__; if (bridge) bridge.deliver(JSON.parse(batch));";
  // WebKit copies the arguments in the call and keeps no reference to them: ours ends after it.
  call_with_string_argument("batch", batch_json, [&](GVariant* arguments) {
    webkit_web_view_call_async_javascript_function(
        window.view, kDeliver, -1, arguments, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto ticket = reclaim_from_glib<DeliveryTicket>(data);
          g_autoptr(GError) error = nullptr;
          g_autoptr(JSCValue) value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          // Run or failed (a page that went away), the page is no longer busy with it.
          ticket->shell->delivered(ticket->label, ticket->serial);
        },
        lend_to_glib(std::make_unique<DeliveryTicket>(DeliveryTicket{this, window.label, serial})));
  });
}

void Shell::post_to_main(std::function<void()> work) {
  bool schedule = false;
  {
    std::lock_guard lock(post_lock_);
    posted_.push_back(std::move(work));
    schedule = !post_scheduled_;
    post_scheduled_ = true;
  }
  if (!schedule) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* shell = static_cast<Shell*>(data);
        std::vector<std::function<void()>> work;
        {
          std::lock_guard lock(shell->post_lock_);
          work.swap(shell->posted_);
          shell->post_scheduled_ = false;
        }
        for (auto& item : work) item();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

}  // namespace marrowlark
