#pragma once
// One application window: its GTK window, its web view and what its page is owed.
#include <string>

#include "dispatch/page_limits.h"
#include "shell/shell.h"

namespace marrowlark {

struct Shell::Window {
  Shell* shell = nullptr;
  std::string label;
  GtkWidget* widget = nullptr;    // owned by GTK: a toplevel lives until it is destroyed
  WebKitWebView* view = nullptr;  // owned by the widget
  bool bridge = false;
  bool page_ready = false;     // the page has installed its first event listener
  bool animating = false;      // an animated effect draws in the page
  std::string gesture_uri;     // the outside link the user last followed in this window
  HeldPageEvents held_events;  // until page_ready
  PageOutbox outbox;           // once page_ready: what goes out, and the telemetry that waits
  bool outbox_timer = false;   // a pump is due when the waiting lossy events are
};

}  // namespace marrowlark

namespace marrowlark {

// Lets WebKitWebDriver drive `shell`'s windows: a session's first view is the start-up window.
void accept_automation(WebKitWebContext* web_context, Shell& shell);

}  // namespace marrowlark
