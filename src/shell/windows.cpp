// The application's windows: a GTK window each, with the menu bar above a web view; their
// creation, lookup, end, and how their views composite.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <string_view>

#include "app/page_background.h"
#include "shell/bridge.h"
#include "shell/navigation.h"
#include "shell/owners.h"
#include "shell/window.h"

namespace marrowlark {

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* window = static_cast<Shell::Window*>(data);
    window->shell->page_committed(*window);
  }
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Shell::Window*>(data);
  window->shell->window_destroyed(window->label);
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

// The configured background as an opaque colour; the default theme's when it is not a colour.
GdkRGBA widget_background(const std::string& configured) {
  GdkRGBA colour{};
  if (!gdk_rgba_parse(&colour, configured.c_str())) {
    gdk_rgba_parse(&colour, std::string(kDefaultPageBackground).c_str());
  }
  colour.alpha = 1.0;
  return colour;
}

// Until the view has its first frame it draws nothing, and the window's own background shows;
// after it, the view's background shows wherever the page has not drawn yet.
void show_page_background(GtkWidget* window, WebKitWebView* view, const GdkRGBA& colour) {
  webkit_web_view_set_background_color(view, &colour);
  g_autofree char* css_colour = gdk_rgba_to_string(&colour);
  std::string css = std::string("window { background-color: ") + css_colour + "; }";
  ObjectRef<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->create_automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  using ApplicationInfo = std::unique_ptr<WebKitApplicationInfo, FreeWith<webkit_application_info_unref>>;
  ApplicationInfo info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), "marrowlark");
  webkit_application_info_set_version(info.get(), 0, 9, 3);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
  // A program started for a driver ends with the driver's session, even when the driver went
  // away without closing the windows.
  g_object_weak_ref(
      G_OBJECT(session), [](gpointer shell, GObject*) { static_cast<Shell*>(shell)->quit(); }, data);
}

}  // namespace

void accept_automation(WebKitWebContext* web_context, Shell& shell) {
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), &shell);
}

void Shell::create_startup_windows() {
  for (const auto& definition : context_.windows) create_window(options_from(definition), false);
}

Shell::Window* Shell::create_window(const WindowOptions& options, bool for_automation) {
  auto window = std::make_unique<Window>();
  window->shell = this;
  window->label = options.label;
  window->bridge = window_has_bridge(context_, options.label);

  ObjectRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The bridge exists only for the application's own pages in its own windows.
  if (window->bridge) install_bridge(content.get(), *window, context_, host_.site.get(), compositing());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                            "user-content-manager", content.get(), "is-controlled-by-automation",
                                            for_automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, context_.developer_tools ? TRUE : FALSE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  // No page reaches the clipboard by script: the setting would open it to every frame of the page
  // as well. The interface's own copy and paste go through the host's clipboard commands.
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window.get());
  window->view = view;
  // The application's own windows keep their pages; web-page windows browse freely.
  if (window->bridge) guard_navigation(*window);

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The application's own pages open in their theme's colour, not in the toolkit's light window
  // colour, which would show until the page has drawn its first frame.
  if (window->bridge) show_page_background(widget, view, widget_background(context_.page_background));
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
  g_autoptr(GdkPixbuf) icon =
      gdk_pixbuf_new_from_data(context_.window_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, context_.window_icon_size,
                               context_.window_icon_size, context_.window_icon_size * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(widget), icon);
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
  // The Window record is referenced by signal handlers of the dying view: the idle source holds
  // it and frees it once it has run.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
      lend_to_glib(std::move(found->second)), reclaim<Window>);
  windows_.erase(found);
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

Compositing Shell::compositing() const {
  // WebKit leaves compositing off for good when told so by its environment (any value but "0"),
  // or when it has no renderer that composites.
  for (const char* variable : {"WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && std::string_view(value) != "0") return Compositing::Never;
  }
  return software_compositing_ ? Compositing::WhileAnimating : Compositing::Always;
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

}  // namespace marrowlark
