#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <spdlog/spdlog.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "update/product_site.h"
#include "app/commands.h"
#include "dispatch/page_limits.h"

// GCC 12 pairs the runtime's aligned coroutine-frame allocation with its sized delete wrongly
// when inlining; the frame is freed by the matching function.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "platform/data_dir.h"
#include "platform/render_device.h"

namespace marrowlark {

namespace {
// Workers of the asynchronous runtime: task commands, the control server, outgoing requests.
constexpr int kRuntimeThreads = 2;
constexpr const char* kMessageChannel = "marrowlark";
// The script world that holds the message handler: only the relay injected into our own top frame
// runs there, so pages and frames of other origins never see the handler.
constexpr const char* kBridgeWorld = "marrowlark-host";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

WindowOptions options_from(const WindowDefinition& definition) {
  WindowOptions options;
  options.label = definition.label;
  options.url = definition.page;
  options.title = definition.title;
  options.width = definition.width;
  options.height = definition.height;
  options.min_width = definition.min_width;
  options.min_height = definition.min_height;
  return options;
}
}  // namespace

struct Shell::Window {
  Shell* shell = nullptr;
  std::string label;
  GtkWidget* widget = nullptr;
  WebKitWebView* view = nullptr;
  bool bridge = false;
  bool page_ready = false;  // the page has installed its first event listener
  bool animating = false;   // an animated effect draws in the page
  std::string gesture_uri;  // the outside link the user last followed in this window
  HeldPageEvents held_events;  // until page_ready
  PageOutbox outbox;           // once page_ready: what goes out, and the telemetry that waits
  bool outbox_timer = false;   // a pump is due when the waiting lossy events are
};

// A page's call that waits for its answer; the reply is answered on the main thread.
struct Shell::PendingCall {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* js = nullptr;

  void answer(const Result<nlohmann::json>& result) {
    std::string text = bridge_answer_text(result);
    JSCValue* value = jsc_value_new_string(js, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
    delete this;
  }
};

namespace {

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<Shell::Window*>(data);
  auto* call = new Shell::PendingCall{webkit_script_message_reply_ref(reply),
                                      JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  char* text = jsc_value_to_string(value);
  std::string message = text != nullptr ? text : "";
  g_free(text);
  window->shell->handle_message(*window, message, call);
  return TRUE;
}

// A packed asset on its way from the blob to a page.
struct AssetJob {
  const PackedAsset* asset;
  const unsigned char* blob;
  std::optional<std::string> bytes;
};

// Answers the request with the decoded bytes, or "not found" without them.
void finish_scheme_request(WebKitURISchemeRequest* request, const PackedAsset* asset,
                           std::optional<std::string> bytes) {
  if (asset == nullptr || !bytes) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not available");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* owned = new std::string(std::move(*bytes));
  GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  std::string type(mime_type_for(asset->key));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<Shell*>(data)->serve_scheme_request(request);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* window = static_cast<Shell::Window*>(data);
    window->shell->page_committed(*window);
  }
}

// What an application window does with a navigation: its own pages stay in it; links go to the
// system's opener; anything else (dropped files, other schemes) goes nowhere.
bool is_openable_link(std::string_view uri) {
  return starts_with(uri, "https://") || starts_with(uri, "http://") || starts_with(uri, "mailto:");
}

void open_with_system(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    spdlog::warn("could not open {}: {}", uri, error != nullptr ? error->message : "unknown error");
    if (error != nullptr) g_error_free(error);
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* window = static_cast<Shell::Window*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A frame may show an outside page; the window itself never leaves the application's pages.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    std::string target = uri != nullptr ? uri : "";
    if (window->shell->is_own_page(target)) return FALSE;
    webkit_policy_decision_ignore(decision);
    // A link the user followed (clicked or dropped) opens in the browser instead.
    if (!window->gesture_uri.empty() && window->gesture_uri == target && is_openable_link(target)) {
      open_with_system(target.c_str());
    }
    window->gesture_uri.clear();
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri != nullptr ? uri : "";
  bool gesture = webkit_navigation_action_is_user_gesture(action) == TRUE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Middle clicks, target=_blank and window.open: no new application window, the browser instead.
    webkit_policy_decision_ignore(decision);
    if (gesture && is_openable_link(target)) open_with_system(target.c_str());
    return TRUE;
  }
  if (window->shell->is_own_page(target) || target == "about:blank" || target == "about:srcdoc") return FALSE;
  if (starts_with(target, "https://") || starts_with(target, "http://")) {
    // May be a frame's page; the response decides once it is known whether it is the window's.
    window->gesture_uri = gesture ? target : std::string();
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  if (gesture && starts_with(target, "mailto:")) open_with_system(target.c_str());
  return TRUE;
}

// "web-page-" and a base-36 hash: lower-case letters and digits only.
bool is_web_page_label(std::string_view label) {
  constexpr std::string_view kPrefix = "web-page-";
  if (!starts_with(label, kPrefix) || label.size() == kPrefix.size()) return false;
  for (char c : label.substr(kPrefix.size())) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Shell::Window*>(data);
  window->shell->window_destroyed(window->label);
}

// A test build reaches a local stand-in of the product site: through its proxy, trusting its
// server certificate for the site's two host names. Certificates are still checked: any other
// certificate for those names, or any name without a trusted chain, is refused as usual.
void apply_site_trust(WebKitWebContext* context, const ProductSite& site) {
  if (!site.proxy.empty()) {
    const char* direct[] = {"localhost", "127.0.0.1", "::1", nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(site.proxy.c_str(), direct);
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  if (!site.pinned_certificate_file.empty()) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(site.pinned_certificate_file.c_str(), &error);
    if (certificate == nullptr) {
      spdlog::error("cannot read the test site's certificate: {}", error != nullptr ? error->message : "unknown error");
      if (error != nullptr) g_error_free(error);
      return;
    }
    for (const std::string& host : {site.host, "www." + site.host}) {
      webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
    }
    g_object_unref(certificate);
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  static_cast<Shell*>(data)->download_started(download);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->create_automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "marrowlark");
  webkit_application_info_set_version(info, 0, 9, 3);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
  // A program started for a driver ends with the driver's session, even when the driver went
  // away without closing the windows.
  g_object_weak_ref(G_OBJECT(session), [](gpointer shell, GObject*) { static_cast<Shell*>(shell)->quit(); }, data);
}

}  // namespace

Shell::Shell(AppContext context, ShellOptions options)
    : context_(std::move(context)), options_(options) {}

Shell::~Shell() {
  work_.reset();
  runtime_.stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

int Shell::run() {
  work_.emplace(runtime_.get_executor());
  for (int i = 0; i < kRuntimeThreads; ++i) {
    workers_.emplace_back([this] { runtime_.run(); });
  }

  software_compositing_ = !platform::has_render_device();
  spdlog::debug("creating the web context{}", software_compositing_ ? " (no render device: compositing only while animating)" : "");
  web_context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(web_context_, std::string(kAppScheme).c_str(),
                                         on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
  if (host_.site) apply_site_trust(web_context_, *host_.site);
  g_signal_connect(web_context_, "download-started", G_CALLBACK(on_download_started), this);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  } else {
    for (const auto& definition : context_.windows) {
      create_window(options_from(definition), false);
    }
  }

  spdlog::debug("windows created, running the setup hook");
  if (setup_hook_) {
    if (auto status = setup_hook_(host_); !status) {
      std::fprintf(stderr, "Failed to setup app: %s\n", status.error().c_str());
      std::fflush(stderr);
      return 1;
    }
  }
  setup_done_ = true;
  spdlog::debug("setup done, entering the event loop");
  gtk_main();
  if (exit_hook_) exit_hook_(host_);
  return 0;
}

void Shell::quit() {
  if (quitting_) return;
  quitting_ = true;
  gtk_main_quit();
}

Shell::Window* Shell::create_window(const WindowOptions& options, bool for_automation) {
  auto window = std::make_unique<Window>();
  window->shell = this;
  window->label = options.label;
  window->bridge = window_has_bridge(context_, options.label);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (window->bridge) {
    // The bridge exists only for the application's own pages in its own windows.
    std::string label_script =
        "window.__MARROWLARK_WINDOW_LABEL__=" + nlohmann::json(options.label).dump() + ";";
    if (host_.site) label_script += "window.__MARROWLARK_SITE_HOST__=" + nlohmann::json(host_.site->host).dump() + ";";
    std::string origin_pattern = context_.origin + "*";
    const char* allow[] = {origin_pattern.c_str(), nullptr};
    const std::pair<std::string, const char*> scripts[] = {
        {label_script, nullptr},
        {std::string(bridge_script()), nullptr},
        {std::string(bridge_relay_script()), kBridgeWorld},
    };
    for (const auto& [source, world] : scripts) {
      constexpr auto kFrames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
      constexpr auto kWhen = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
      WebKitUserScript* script =
          world == nullptr ? webkit_user_script_new(source.c_str(), kFrames, kWhen, allow, nullptr)
                           : webkit_user_script_new_for_world(source.c_str(), kFrames, kWhen, world, allow, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageChannel).c_str(),
                     G_CALLBACK(on_script_message), window.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageChannel,
                                                                          kBridgeWorld);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                            "user-content-manager", content,
                                            "is-controlled-by-automation", for_automation ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, context_.developer_tools ? TRUE : FALSE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  // No page reaches the clipboard by script: the setting would open it to every frame of the page
  // as well. The interface's own copy and paste go through the host's clipboard commands.
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window.get());
  // The application's own windows keep their pages; web-page windows browse freely.
  if (window->bridge) g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), window.get());

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(widget), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(widget), options.width, options.height);
  gtk_window_set_resizable(GTK_WINDOW(widget), options.resizable ? TRUE : FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(widget), options.focus ? TRUE : FALSE);
  if (options.center) gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(widget), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(context_.window_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE,
                                             8, context_.window_icon_size, context_.window_icon_size,
                                             context_.window_icon_size * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(widget), icon);
  g_object_unref(icon);
  if (!options.parent.empty()) {
    if (Window* parent = find_window(options.parent)) {
      gtk_window_set_transient_for(GTK_WINDOW(widget), GTK_WINDOW(parent->widget));
    }
  }
  // The application menu bar sits above the page.
  GtkWidget* content_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(content_box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(widget), content_box);
  menu_bars_.attach(content_box);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_window_destroy), window.get());
  window->widget = widget;
  window->view = view;
  apply_compositing(*window);

  std::string url = options.url;
  if (url.find("://") == std::string::npos) url = context_.origin + url;
  if (!for_automation) gtk_widget_show_all(widget);
  webkit_web_view_load_uri(view, url.c_str());

  Window* raw = window.get();
  windows_[options.label] = std::move(window);
  return raw;
}

WebKitWebView* Shell::create_automation_view() {
  const auto& definition = context_.windows.front();
  if (Window* existing = find_window(definition.label)) return existing->view;
  Window* window = create_window(options_from(definition), true);
  gtk_widget_show_all(window->widget);
  return window->view;
}

Shell::Window* Shell::find_window(const std::string& label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

void Shell::window_destroyed(const std::string& label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  // The Window record is referenced by signal handlers of the dying view; free it later.
  Window* window = found->second.release();
  windows_.erase(found);
  g_idle_add([](gpointer data) -> gboolean {
    delete static_cast<Window*>(data);
    return G_SOURCE_REMOVE;
  }, window);
  if (windows_.empty()) quit();
}

void Shell::page_committed(Window& window) {
  spdlog::debug("page committed in window {}", window.label);
  // A new document has no listeners yet: hold events until it installs one. What was in flight
  // went to the old document.
  window.page_ready = false;
  window.outbox.reset_in_flight();
  // Nor does it animate yet.
  window.animating = false;
  apply_compositing(window);
}

bool Shell::is_own_page(std::string_view uri) const {
  return starts_with(uri, context_.origin);
}

void Shell::download_started(void* raw_download) {
  auto* download = static_cast<WebKitDownload*>(raw_download);
  WebKitWebView* view = webkit_download_get_web_view(download);
  const Window* window = nullptr;
  for (const auto& [_, candidate] : windows_) {
    if (candidate->view == view) window = candidate.get();
  }
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  if (download_allowed(window != nullptr && window->bridge, page != nullptr ? page : "", uri != nullptr ? uri : "",
                       context_.origin)) {
    return;
  }
  spdlog::warn("Download refused in window {}", window != nullptr ? window->label : "(unknown)");
  webkit_download_cancel(download);
}

void Shell::read_clipboard_text(PendingCall* call) {
  // Asked without a nested loop: the answer comes once the clipboard's owner has sent its text.
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        static_cast<PendingCall*>(data)->answer(nlohmann::json(text != nullptr ? text : ""));
      },
      call);
}

void Shell::serve_scheme_request(void* raw_request) {
  auto* request = static_cast<WebKitURISchemeRequest*>(raw_request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const PackedAsset* asset = find_asset(context_.assets, path != nullptr ? path : "/");
  if (asset == nullptr) {
    finish_scheme_request(request, nullptr, std::nullopt);
    return;
  }
  // Decoding runs on GLib's worker threads: a large font would otherwise hold the main loop, and
  // with it every host command's answer, while the page starts.
  auto* job = new AssetJob{asset, context_.asset_blob, std::nullopt};
  GTask* task = g_task_new(request, nullptr, [](GObject* source, GAsyncResult* result, gpointer) {
    auto* done = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
    finish_scheme_request(WEBKIT_URI_SCHEME_REQUEST(source), done->asset, std::move(done->bytes));
  }, nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<AssetJob*>(data); });
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* work = static_cast<AssetJob*>(data);
    work->bytes = decode_asset(*work->asset, work->blob);
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

void Shell::handle_message(Window& window, const std::string& text, PendingCall* call) {
  const char* uri = webkit_web_view_get_uri(window.view);
  if (!window.bridge || uri == nullptr || !starts_with(uri, context_.origin)) {
    call->answer(make_error("host commands are not available to this page"));
    return;
  }
  auto message = parse_bridge_call(text);
  if (!message) {
    call->answer(make_error(message.error()));
    return;
  }
  const std::string& name = message->name;
  const nlohmann::json& args = message->args;
  // Shell and plug-in commands carry a group prefix ("window:set_title"); the program's own do not.
  if (name.find(':') != std::string::npos) {
    if (!shell_command_allowed(context_, window.label, name)) {
      call->answer(make_error(name + " not allowed on window \"" + window.label + "\""));
      return;
    }
    if (starts_with(name, "updater:")) {
      run_updater_command(name, call);
      return;
    }
    if (name == "clipboard:read_text") {
      read_clipboard_text(call);
      return;
    }
    call->answer(run_shell_command(window, name, args));
    return;
  }
  if (!setup_done_) {
    call->answer(make_error("the host is still starting"));
    return;
  }
  CallOrigin origin{window.label};
  dispatch_command(host_, origin, name, args, [this, call](CommandAnswer answer) {
    call->answer(answer);
    if (!first_answer_logged_) {
      // The start-up benchmark watches for this line (MARROWLARK_LOG=info).
      first_answer_logged_ = true;
      spdlog::info("first host command answered");
    }
  });
}

Result<nlohmann::json> Shell::run_shell_command(Window& window, const std::string& name,
                                                const nlohmann::json& args) {
  auto text_arg = [&](const char* key) -> std::string {
    auto it = args.is_object() ? args.find(key) : args.end();
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // Window commands act on the calling window. Only showing and unminimising may name another
  // one by `label`: that is how a window brings back one that is already open.
  auto target = [&]() -> Result<Window*> {
    std::string label = text_arg("label");
    if (label.empty() || label == window.label) return &window;
    if (name != "window:show" && name != "window:unminimize") {
      return make_error(name + " acts only on the calling window");
    }
    Window* named = find_window(label);
    if (named == nullptr) return make_error("window not found");
    return named;
  };
  if (name == "event:listen") {
    if (!window.page_ready) {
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
    return nlohmann::json(nullptr);
  }
  if (name == "event:unlisten") return nlohmann::json(nullptr);
  if (name == "event:emit" || name == "event:emit_to") {
    std::string event = text_arg("event");
    if (event.empty()) return make_error("event name is missing");
    nlohmann::json payload = args.is_object() && args.contains("payload") ? args["payload"] : nlohmann::json();
    // The sender's label is the one this shell knows, never one the page claims for itself.
    std::string item = "[" + nlohmann::json(event).dump() + "," +
                       payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "," +
                       nlohmann::json(window.label).dump() + "]";
    std::string only = name == "event:emit_to" ? text_arg("target") : std::string();
    for (auto& [label, other] : windows_) {
      if (!other->bridge || (!only.empty() && label != only)) continue;
      if (other->page_ready) {
        other->outbox.push(item, false);
        pump(*other);
      } else {
        other->held_events.hold(item);
      }
    }
    return nlohmann::json(nullptr);
  }
  if (name == "app:name") return nlohmann::json(context_.identity.product_name);
  if (name == "app:version") return nlohmann::json(context_.identity.version);
  if (name == "app:identifier") return nlohmann::json(context_.identity.identifier);
  if (name == "app:shell_version") {
    return nlohmann::json(std::to_string(webkit_get_major_version()) + "." +
                          std::to_string(webkit_get_minor_version()) + "." +
                          std::to_string(webkit_get_micro_version()));
  }
  if (name == "window:web_page_label") {
    // The page proposes the URL's hashed label; a URL seen before keeps its label, and another URL
    // whose hash is the same gets the next free suffix.
    std::string url = text_arg("url");
    std::string proposed = text_arg("label");
    if (url.empty()) return make_error("a web page needs a URL");
    if (!is_web_page_label(proposed)) return make_error("not a web-page window label");
    if (auto known = web_page_labels_.find(url); known != web_page_labels_.end()) return nlohmann::json(known->second);
    auto taken = [&](const std::string& label) {
      for (const auto& [_, assigned] : web_page_labels_) {
        if (assigned == label) return true;
      }
      return false;
    };
    std::string label = proposed;
    for (int suffix = 2; taken(label); ++suffix) label = proposed + "-" + std::to_string(suffix);
    web_page_labels_.emplace(url, label);
    return nlohmann::json(label);
  }
  if (name == "window:get_all_windows") {
    nlohmann::json labels = nlohmann::json::array();
    for (const auto& [label, _] : windows_) labels.push_back(label);
    return labels;
  }
  if (starts_with(name, "window:")) {
    auto found = target();
    if (!found) return make_error(found.error());
    Window* subject = *found;
    GtkWindow* gtk_window = GTK_WINDOW(subject->widget);
    if (name == "window:show") {
      gtk_widget_show_all(subject->widget);
      return nlohmann::json(nullptr);
    }
    if (name == "window:unminimize") {
      gtk_window_deiconify(gtk_window);
      return nlohmann::json(nullptr);
    }
    if (name == "window:set_title") {
      gtk_window_set_title(gtk_window, text_arg("value").c_str());
      return nlohmann::json(nullptr);
    }
    if (name == "window:close") {
      gtk_widget_destroy(subject->widget);
      return nlohmann::json(nullptr);
    }
    if (name == "window:title") return nlohmann::json(gtk_window_get_title(gtk_window) ?: "");
    if (name == "window:inner_size" || name == "window:outer_size") {
      int width = 0, height = 0;
      gtk_window_get_size(gtk_window, &width, &height);
      return nlohmann::json{{"width", width}, {"height", height}};
    }
    if (name == "window:is_visible") return nlohmann::json(gtk_widget_get_visible(subject->widget) == TRUE);
    if (name == "window:is_maximized") return nlohmann::json(gtk_window_is_maximized(gtk_window) == TRUE);
    if (name == "window:is_focused") return nlohmann::json(gtk_window_is_active(gtk_window) == TRUE);
    if (name == "window:is_minimized") {
      GdkWindow* gdk = gtk_widget_get_window(subject->widget);
      bool iconified = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
      return nlohmann::json(iconified);
    }
  }
  if (name == "webview:create_webview_window") {
    WindowOptions options;
    options.label = text_arg("label");
    options.url = text_arg("url");
    options.title = text_arg("title");
    options.parent = text_arg("parent");
    auto number = [&](const char* key, int fallback) {
      auto it = args.find(key);
      return it != args.end() ? window_dimension_from_page(*it, fallback) : fallback;
    };
    options.width = number("width", 800);
    options.height = number("height", 600);
    options.min_width = number("minWidth", 0);
    options.min_height = number("minHeight", 0);
    auto flag = [&](const char* key, bool fallback) {
      auto it = args.find(key);
      return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
    };
    options.resizable = flag("resizable", true);
    options.focus = flag("focus", true);
    options.center = flag("center", false);
    if (options.label.empty()) return make_error("a window needs a label");
    if (find_window(options.label) != nullptr) {
      return make_error("a window with the label \"" + options.label + "\" already exists");
    }
    if (options.url.empty()) options.url = "index.html";
    // Under automation the driver reaches every window the interface opens, not only the first.
    Window* created = create_window(options, options_.automation);
    if (options_.automation) gtk_widget_show_all(created->widget);
    return nlohmann::json(nullptr);
  }
  if (name == "clipboard:write_text") {
    auto text = args.is_object() ? args.find("text") : args.end();
    if (text == args.end() || !text->is_string()) return make_error("the clipboard text is missing");
    const std::string& value = text->get_ref<const std::string&>();
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), value.data(), static_cast<gint>(value.size()));
    return nlohmann::json(nullptr);
  }
  if (name == "webview:internal_toggle_devtools" && context_.developer_tools) {
    webkit_web_inspector_show(webkit_web_view_get_inspector(window.view));
    return nlohmann::json(nullptr);
  }
  if (name == "opener:open_url") {
    std::string url = text_arg("url");
    // Links, and the data folder's own subfolders (the theme folder) for the file manager;
    // never files or programs.
    if (starts_with(url, "file://")) {
      gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
      if (path == nullptr) return make_error(std::string(kFolderNotOpenable));
      auto folder = openable_data_folder(path);
      g_free(path);
      if (!folder) return make_error(folder.error());
      gchar* uri = g_filename_to_uri(folder->c_str(), nullptr, nullptr);
      if (uri == nullptr) return make_error(std::string(kFolderNotOpenable));
      url = uri;
      g_free(uri);
    } else if (!is_openable_link(url)) {
      return make_error("only http, https and mailto links can be opened");
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      std::string message = error != nullptr ? error->message : "the link could not be opened";
      if (error != nullptr) g_error_free(error);
      return make_error(message);
    }
    return nlohmann::json(nullptr);
  }
  return make_error(unknown_command_error(name));
}

namespace {

// The plug-in's work on the runtime; `finish` runs on the main thread with the answer.
template <class T>
boost::asio::awaitable<void> then_on_main(AppHandle& app, boost::asio::awaitable<T> work,
                                          std::function<void(T)> finish) {
  auto result = co_await std::move(work);
  app.post_to_main([finish = std::move(finish), result = std::move(result)]() mutable { finish(std::move(result)); });
}

}  // namespace

void Shell::run_updater_command(const std::string& name, PendingCall* call) {
  ProductSite site = host_.site ? *host_.site : release_product_site();
  if (name == "updater:check") {
    using Found = Result<std::optional<ReleaseInfo>>;
    std::function<void(Found)> finish = [this, call](Found found) {
      if (!found) return call->answer(make_error(found.error()));
      if (!found->has_value()) return call->answer(nlohmann::json(nullptr));
      const ReleaseInfo& release = **found;
      pending_release_ = release;
      call->answer(nlohmann::json{{"version", release.version},
                                  {"currentVersion", context_.identity.version},
                                  {"body", release.notes},
                                  {"date", release.date}});
    };
    boost::asio::co_spawn(runtime_, then_on_main<Found>(*this, check_for_release(std::move(site), context_.identity.version), std::move(finish)),
                          boost::asio::detached);
    return;
  }
  if (name == "updater:download_and_install" || name == "updater:download" || name == "updater:install") {
    if (!pending_release_) return call->answer(make_error("no update was found to install; check for one first"));
    if (installing_) return call->answer(make_error("an update is already being installed"));
    installing_ = true;
    std::function<void(Result<std::string>)> finish = [this, call](Result<std::string> package) {
      installing_ = false;
      if (!package) return call->answer(make_error(package.error()));
      // The verified package is dropped: its installer is a Windows program.
      call->answer(make_error(std::string(kInstallNotAvailable)));
    };
    boost::asio::co_spawn(runtime_,
                          then_on_main<Result<std::string>>(*this, download_verified_package(*pending_release_, std::move(site)),
                                                            std::move(finish)),
                          boost::asio::detached);
    return;
  }
  call->answer(make_error(unknown_command_error(name)));
}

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
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
      static_cast<Shell*>(data)->flush_events();
      return G_SOURCE_REMOVE;
    }, this, nullptr);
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

namespace {
// One delivery on its way to a page; the window is looked up again when the page has run it,
// since it may have closed meanwhile.
struct DeliveryTicket {
  Shell* shell;
  std::string label;
  std::uint64_t serial;
};
}  // namespace

void Shell::pump(Window& window) {
  auto now = PageOutbox::Clock::now();
  if (!window.outbox.ready(now)) {
    auto wait = window.outbox.lossy_wait(now);
    if (!wait || window.outbox_timer) return;
    window.outbox_timer = true;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(ms, 1)), [](gpointer data) -> gboolean {
      auto* ticket = static_cast<DeliveryTicket*>(data);
      if (Window* found = ticket->shell->find_window(ticket->label)) {
        found->outbox_timer = false;
        ticket->shell->pump(*found);
      }
      return G_SOURCE_REMOVE;
    }, new DeliveryTicket{this, window.label, 0}, [](gpointer data) { delete static_cast<DeliveryTicket*>(data); });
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
  std::string script = "window.__MARROWLARK_BRIDGE__&&window.__MARROWLARK_BRIDGE__.deliver(" + batch_json + ")";
  auto* ticket = new DeliveryTicket{this, window.label, serial};
  webkit_web_view_evaluate_javascript(
      window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DeliveryTicket> ticket(static_cast<DeliveryTicket*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value != nullptr) g_object_unref(value);
        if (error != nullptr) g_error_free(error);
        // Run or failed (a page that went away), the page is no longer busy with it.
        ticket->shell->delivered(ticket->label, ticket->serial);
      },
      ticket);
}

Status Shell::set_main_window_opacity(double opacity) {
  Window* main = find_window("main");
  if (main == nullptr) return make_error("the main window is not open");
  // Without a compositor the window manager ignores it; the call still succeeds.
  gtk_widget_set_opacity(main->widget, opacity);
  return {};
}

void Shell::set_window_animating(const std::string& label, bool animating) {
  Window* window = find_window(label);
  if (window == nullptr || window->animating == animating) return;
  window->animating = animating;
  apply_compositing(*window);
}

// Composited in software, every changed frame of the page is drawn again by the CPU (llvmpipe) and
// its layers cost memory. So the application's own windows draw without compositing while nothing
// animates, and with it while an animated effect runs: without compositing a WebGL pass would be
// read back into the painted page on every frame. Web-page windows show any site and keep
// WebKit's default, and so does every window on a machine with a render device.
void Shell::apply_compositing(Window& window) {
  if (!software_compositing_ || !window.bridge) return;
  WebKitHardwareAccelerationPolicy policy =
      window.animating ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  WebKitSettings* settings = webkit_web_view_get_settings(window.view);
  if (webkit_settings_get_hardware_acceleration_policy(settings) == policy) return;
  spdlog::debug("window {}: compositing {}", window.label, window.animating ? "on" : "off");
  webkit_settings_set_hardware_acceleration_policy(settings, policy);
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
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
    auto* shell = static_cast<Shell*>(data);
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(shell->post_lock_);
      work.swap(shell->posted_);
      shell->post_scheduled_ = false;
    }
    for (auto& item : work) item();
    return G_SOURCE_REMOVE;
  }, this, nullptr);
}

}  // namespace marrowlark
