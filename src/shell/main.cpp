// Marrowlark's entry: configures logging, creates the state objects, builds the application
// context on a big-stack thread, then hands everything to the shell and runs the event loop.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "app/make_host_state.h"
#include "app/update/product_site.h"
#include "app/setup.h"
#include "app/update/updater.h"
#include "platform/environment.h"
#include "platform/memory.h"
#include "shell/shell.h"

namespace {

// The script engine sizes its heap's growth from the machine's memory: on a large machine a flood of
// terminal output lets the page's heap swell by hundreds of megabytes between collections, and the
// memory stays with the web process long after. Sizing it as for a 2 GiB machine keeps the flood's
// peak and what remains after it low at no cost in throughput, and still leaves room for many tabs'
// scrollback before the collector turns aggressive. Below a quarter of that size the heap may still
// double between full collections: output that eden collections promoted while it was in flight
// (the chunks, the text store's pieces) stays until the next full one, which an idle page never
// reaches. Growing by 1.6 times at most keeps that to under two thirds of what is live; below 1.5
// the room left for young objects after a full collection is under a third of the heap, and the
// engine then makes every other collection a full one (a flood cost twice the collector's time).
// The web processes inherit the settings, the tabs' shells do not; one given in the environment wins.
struct ScriptHeapSetting {
  const char* variable;
  const char* value;
};
constexpr ScriptHeapSetting kScriptHeapSettings[] = {
    {"JSC_forceRAMSize", "2147483648"},
    {"JSC_smallHeapGrowthFactor", "1.6"},
};

// The context is one deep construction of nested values; give it room.
constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// Platform components (GLib, GTK, WebKit) log through spdlog, filtered by MARROWLARK_LOG
// ("info", "debug", "warn"…); MARROWLARK_LOG_STYLE=plain drops colours. Without a filter only
// errors are shown.
void configure_platform_logger() {
  const char* style = std::getenv("MARROWLARK_LOG_STYLE");
  bool plain = style != nullptr && std::string_view(style) == "plain";
  auto logger = plain ? spdlog::stderr_logger_mt("platform") : spdlog::stderr_color_mt("platform");
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::err);
  if (const char* filter = std::getenv("MARROWLARK_LOG")) spdlog::cfg::helpers::load_levels(filter);
  g_log_set_default_handler(
      [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
        auto spd = spdlog::level::debug;
        if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) spd = spdlog::level::err;
        else if (level & G_LOG_LEVEL_WARNING) spd = spdlog::level::warn;
        else if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) spd = spdlog::level::info;
        spdlog::log(spd, "{}: {}", domain != nullptr ? domain : "glib", message);
      },
      nullptr);
}

// The product's web site. The test build (marrowlark-site-test) reaches a local stand-in of it:
// its host is the build setting MARROWLARK_TEST_SITE_HOST, and its environment names the proxy
// to it and the certificates to trust for it. The release build has none of this.
marrowlark::ProductSite product_site() {
  marrowlark::ProductSite site = marrowlark::release_product_site();
#ifdef MARROWLARK_TEST_SITE_HOST
  site.host = MARROWLARK_TEST_SITE_HOST;
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  site.proxy = env("MARROWLARK_TEST_SITE_PROXY");
  site.extra_ca_file = env("MARROWLARK_TEST_SITE_CA");
  site.pinned_certificate_file = env("MARROWLARK_TEST_SITE_CERT");
  if (std::string key = env("MARROWLARK_TEST_UPDATE_PUBKEY"); !key.empty()) site.update_public_key = key;
#endif
  return site;
}

struct ContextJob {
  const marrowlark::ProductSite* site = nullptr;
  std::optional<marrowlark::Result<marrowlark::AppContext>> result;
};

marrowlark::Result<marrowlark::AppContext> build_context_on_big_stack(const marrowlark::ProductSite& site) {
  ContextJob job;
  job.site = &site;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        pthread_setname_np(pthread_self(), "app-context");
        auto* job = static_cast<ContextJob*>(data);
        job->result.emplace(marrowlark::generate_app_context(*job->site));
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) return marrowlark::make_error("cannot start the context thread: " + marrowlark::os_error_text(rc));
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace

int main(int argc, char** argv) {
  // First, before GTK or anything else starts threads: the environment is not safe to change while
  // others read it, and the allocator's arenas are set before any thread takes one.
  marrowlark::platform::limit_heap_arenas();
  for (const auto& setting : kScriptHeapSettings)
    marrowlark::platform::set_for_toolkit_processes(setting.variable, setting.value);
  // The only flag is for tests: it lets WebKitWebDriver drive the windows.
  marrowlark::ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  std::signal(SIGPIPE, SIG_IGN);
  configure_platform_logger();
  spdlog::debug("starting");

  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs(
        "Marrowlark needs a graphical display, and none could be opened. Start it from a "
        "desktop session (DISPLAY or WAYLAND_DISPLAY set), or under Xvfb: xvfb-run marrowlark\n",
        stderr);
    return 1;
  }

  spdlog::debug("display opened");

  // The state objects exist before the shell; it holds them for the program's lifetime.
  marrowlark::HostState host = marrowlark::make_host_state(nullptr);
  host.site = std::make_shared<const marrowlark::ProductSite>(product_site());
  host.updates = std::make_shared<marrowlark::UpdateState>();

  auto context = build_context_on_big_stack(*host.site);
  if (!context) {
    std::fprintf(stderr, "Failed to build the application context: %s\n", context.error().c_str());
    return 1;
  }

  spdlog::debug("application context built");
  marrowlark::Shell shell(std::move(*context), options);
  host.app = &shell;
  shell.set_state(std::move(host));
  shell.set_setup_hook([](marrowlark::HostState& state) { return marrowlark::setup_control_api(state); });
  shell.set_exit_hook([](marrowlark::HostState& state) { marrowlark::on_exit(state); });

  // SIGTERM, SIGINT and SIGHUP (the session or the launching terminal went away) end the loop the
  // same way the menu's quit does, so the connection file goes with the program.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal_number,
        [](gpointer data) -> gboolean {
          static_cast<marrowlark::Shell*>(data)->quit();
          return G_SOURCE_CONTINUE;
        },
        &shell);
  }

  int code = shell.run();
  // Reader threads and runtime tasks simply end with the process; no destructor may race them.
  std::fflush(nullptr);
  std::_Exit(code);
}
