// The shell's life: the runtime's worker threads, the web context every view shares, the
// start-up windows, the setup hook and the GTK loop.
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <spdlog/spdlog.h>

#include <cstdio>

#include "app/update/product_site.h"
#include "platform/render_device.h"
#include "shell/app_scheme.h"
#include "shell/window.h"

namespace marrowlark {

namespace {
// Workers of the asynchronous runtime: task commands, the control server, outgoing requests.
constexpr int kRuntimeThreads = 2;
// The title of the dialog that tells of a failed start-up.
constexpr const char* kFatalDialogTitle = "Marrowlark cannot start";

// A test build reaches a local stand-in of the product site: through its proxy, trusting its
// server certificate for the site's two host names. Certificates are still checked: any other
// certificate for those names, or any name without a trusted chain, is refused as usual.
void apply_site_trust(WebKitWebContext* context, const ProductSite& site) {
  if (!site.proxy.empty()) {
    using ProxySettings = std::unique_ptr<WebKitNetworkProxySettings, FreeWith<webkit_network_proxy_settings_free>>;
    const char* direct[] = {"localhost", "127.0.0.1", "::1", nullptr};
    ProxySettings proxy(webkit_network_proxy_settings_new(site.proxy.c_str(), direct));
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy.get());
  }
  if (!site.pinned_certificate_file.empty()) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GTlsCertificate) certificate =
        g_tls_certificate_new_from_file(site.pinned_certificate_file.c_str(), &error);
    if (certificate == nullptr) {
      spdlog::error("cannot read the test site's certificate: {}", error != nullptr ? error->message : "unknown error");
      return;
    }
    for (const std::string& host : {site.host, "www." + site.host}) {
      webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
    }
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  static_cast<Shell*>(data)->download_started(download);
}

}  // namespace

Shell::Shell(AppContext context, ShellOptions options) : context_(std::move(context)), options_(options) {}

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
  spdlog::debug("creating the web context{}",
                software_compositing_ ? " (no render device: compositing only while animating)" : "");
  web_context_.reset(webkit_web_context_new());
  register_app_scheme(web_context_.get(), context_);
  if (host_.site) apply_site_trust(web_context_.get(), *host_.site);
  g_signal_connect(web_context_.get(), "download-started", G_CALLBACK(on_download_started), this);
  if (options_.automation) {
    accept_automation(web_context_.get(), *this);
  } else {
    create_startup_windows();
  }

  spdlog::debug("windows created, running the setup hook");
  if (setup_hook_) {
    if (auto status = setup_hook_(host_); !status) {
      std::string message = "Failed to setup app: " + status.error();
      std::fprintf(stderr, "%s\n", message.c_str());
      std::fflush(stderr);
      // Started from a desktop nobody reads standard error: the window would just vanish. A run
      // driven by automation (tests, CI) has no one to close a dialog, so it ends at once.
      if (!options_.automation) tell_fatal_error(message);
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
  if (fatal_dialog_ != nullptr) {
    gtk_dialog_response(GTK_DIALOG(fatal_dialog_), GTK_RESPONSE_CLOSE);
    return;
  }
  if (quitting_) return;
  quitting_ = true;
  gtk_main_quit();
}

void Shell::tell_fatal_error(const std::string& message) {
  // The windows would only show a page that cannot start; the dialog stands alone.
  for (const auto& [label, window] : windows_) gtk_widget_hide(window->widget);
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", kFatalDialogTitle);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), kFatalDialogTitle);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // The message names a path the user may want to copy.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  g_autoptr(GList) labels = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* item = labels; item != nullptr; item = item->next) {
    if (GTK_IS_LABEL(item->data)) gtk_label_set_selectable(GTK_LABEL(item->data), TRUE);
  }
  // A signal (SIGTERM, a hang-up) closes it through quit().
  fatal_dialog_ = dialog;
  gtk_dialog_run(GTK_DIALOG(dialog));
  fatal_dialog_ = nullptr;
  gtk_widget_destroy(dialog);
}

}  // namespace marrowlark
