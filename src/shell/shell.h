#pragma once
// The application shell: GTK windows with a WebKitGTK view each, the app:// scheme that serves the
// packed interface, the page bridge (commands in, events out) and the event loop. Its jobs live
// one a file: windows.cpp, app_scheme.cpp, navigation.cpp, bridge.cpp, shell_commands.cpp,
// event_queue.cpp; this class holds their state.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "dispatch/app_handle.h"
#include "dispatch/host_state.h"
#include "shell/menu.h"
#include "shell/owners.h"
#include "shell/web_page_labels.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace marrowlark {

struct ShellOptions {
  bool automation = false;  // let WebKitWebDriver drive the windows (tests)
};

// When a window's view composites its page. Without compositing, WebKit presents no WebGL
// drawing of the page until something else repaints it.
enum class Compositing { Always, WhileAnimating, Never };

struct WindowOptions {
  std::string label;
  std::string url;  // absolute, or relative to the app origin
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::string parent;
  bool resizable = true;
  bool focus = true;    // take the focus when first shown
  bool center = false;  // centred on the screen
};

class Shell final : public AppHandle {
 public:
  using SetupHook = std::function<Status(HostState&)>;
  using ExitHook = std::function<void(HostState&)>;

  Shell(AppContext context, ShellOptions options);
  ~Shell() override;

  void set_state(HostState state) { host_ = std::move(state); }
  HostState& host() { return host_; }
  void set_setup_hook(SetupHook hook) { setup_hook_ = std::move(hook); }
  void set_exit_hook(ExitHook hook) { exit_hook_ = std::move(hook); }

  // Creates the start-up windows, runs the setup hook and the loop. Returns the exit code.
  int run();
  // Ends the loop; while a start-up failure is shown, closes that dialog instead.
  void quit();

  // AppHandle
  void emit(const std::string& event, std::string payload_json, EventTarget target) override;
  void post_to_main(std::function<void()> work) override;
  boost::asio::io_context& runtime() override { return runtime_; }
  Status install_app_menu(const AppMenuBar& menu) override { return menu_bars_.install(menu); }
  Status set_main_window_opacity(double opacity) override;
  void set_window_animating(const std::string& label, bool animating) override;
  void request_exit() override { quit(); }

  // Internal, for the shell's own files (windows, bridge, commands, navigation, event queue).
  struct Window;
  struct PendingCall;
  const AppContext& context() const { return context_; }
  const ShellOptions& options() const { return options_; }
  const std::map<std::string, std::unique_ptr<Window>>& windows() const { return windows_; }
  WebPageLabels& web_page_labels() { return web_page_labels_; }
  void create_startup_windows();
  Window* create_window(const WindowOptions& options, bool for_automation);
  Window* find_window(const std::string& label);
  void handle_message(Window& window, const std::string& text, std::unique_ptr<PendingCall> call);
  void window_destroyed(const std::string& label);
  void page_committed(Window& window);
  WebKitWebView* create_automation_view();
  // Lets a download of the application's own page go on and cancels every other.
  void download_started(void* download);
  // The page of `window` has installed its first event listener: what was held goes out.
  void page_listens(Window& window);
  // An event one page sends to the others (`only`: one window's label; empty: every window).
  void relay_page_event(Window& sender, const std::string& event, const nlohmann::json& payload,
                        const std::string& only);
  // The page of window `label` has run delivery `serial`.
  void delivered(const std::string& label, std::uint64_t serial);

 private:
  void flush_events();
  // Sends the window's waiting events when nothing is in flight to its page.
  void pump(Window& window);
  void deliver(Window& window, const std::string& batch_json, std::uint64_t serial);
  void apply_compositing(Window& window);
  // Shows a start-up failure in a dialog of its own and returns once it is closed.
  void tell_fatal_error(const std::string& message);
  // For the application's own windows; web-page windows keep WebKit's default.
  Compositing compositing() const;

  AppContext context_;
  ShellOptions options_;
  HostState host_;
  SetupHook setup_hook_;
  ExitHook exit_hook_;
  ObjectRef<WebKitWebContext> web_context_;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  WebPageLabels web_page_labels_;
  MenuBars menu_bars_{[this](const std::string& id) { on_menu_event(*this, id); }};
  // No render device: WebKit would composite in software, on the page's own CPU.
  bool software_compositing_ = false;
  bool setup_done_ = false;
  bool quitting_ = false;
  bool first_answer_logged_ = false;
  GtkWidget* fatal_dialog_ = nullptr;  // the start-up failure's dialog while it is shown

  std::mutex event_lock_;                                            // guards the two fields below; taken by any thread
  std::vector<std::pair<EventTarget, std::string>> pending_events_;  // ["name",payload] texts
  bool flush_scheduled_ = false;

  std::mutex post_lock_;
  std::vector<std::function<void()>> posted_;
  bool post_scheduled_ = false;

  boost::asio::io_context runtime_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> workers_;
};

// A page's call that waits for its answer (bridge.h).
using PendingCallPtr = std::unique_ptr<Shell::PendingCall>;

}  // namespace marrowlark
