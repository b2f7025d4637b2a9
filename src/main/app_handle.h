#pragma once
// The application shell as the core sees it: events to the windows, work handed back to the main
// thread, and the asynchronous runtime. The GTK shell implements it; tests use a fake.
#include <functional>
#include <string>

namespace boost::asio {
class io_context;
}

namespace marrowlark {

enum class EventTarget {
  AllWindows,  // pty output, exits, menu clicks, assistant streams
  MainWindow,  // control bridge requests and telemetry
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
};

}  // namespace marrowlark
