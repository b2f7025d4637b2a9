#pragma once
// The application shell as the core sees it: events to the windows, work handed back to the main
// thread, and the asynchronous runtime. The GTK shell implements it; tests use a fake.
#include <functional>
#include <string>

#include "base/result.h"
#include "dispatch/app_menu_bar.h"

namespace boost::asio {
class io_context;
}

namespace marrowlark {

enum class EventTarget {
  AllWindows,  // pty output, exits, menu clicks, assistant streams
  MainWindow,  // control bridge requests
  // Usage telemetry, to the main window only; while its page is behind, the oldest waiting ones
  // are dropped, so a client that polls flat out cannot swamp the window.
  MainWindowLossy,
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Queues an event; `payload_json` is already JSON text. Callable from any thread.
  virtual void emit(const std::string& event, std::string payload_json, EventTarget target) = 0;
  // Runs `work` on the main thread during a later turn of the event loop. Callable from any thread.
  virtual void post_to_main(std::function<void()> work) = 0;
  // The runtime that runs task commands, the control server and outgoing requests.
  virtual boost::asio::io_context& runtime() = 0;
  // Main thread only. Shows `menu` as the application's menu in place of the one shown before.
  virtual Status install_app_menu(const AppMenuBar& menu) = 0;
  // Main thread only. Sets the main window's opacity, 0.25 (faint) to 1.0 (opaque).
  virtual Status set_main_window_opacity(double opacity) = 0;
  // Main thread only. Whether an animated effect draws in the window `label` (unknown labels are
  // ignored): a shell that composites in software composites that window only meanwhile.
  virtual void set_window_animating(const std::string& label, bool animating) = 0;
  // Main thread only. Ends the event loop through the normal exit path; the program exits with 0.
  virtual void request_exit() = 0;
};

}  // namespace marrowlark
