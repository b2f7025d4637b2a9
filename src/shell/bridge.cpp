// The page bridge: the scripts injected into the application's own pages, and the route of each
// call they send — refused, a shell command, or a host command of the dispatcher.
#include "shell/bridge.h"

#include <spdlog/spdlog.h>

#include <string>

#include "app/assets.h"
#include "app/commands.h"
#include "dispatch/dispatcher.h"
#include "platform/memory.h"
#include "shell/navigation_policy.h"
#include "shell/shell_commands.h"
#include "shell/window.h"

namespace marrowlark {

namespace {

constexpr const char* kMessageChannel = "marrowlark";
// The script world that holds the message handler: only the relay injected into our own top frame
// runs there, so pages and frames of other origins never see the handler.
constexpr const char* kBridgeWorld = "marrowlark-host";
// The page's start-up work (its configuration, fonts, the site's feed) is done within seconds of
// its first command; what the host allocated for it and for its own start is free by then.
constexpr guint kStartupTrimDelaySeconds = 10;

using UserScript = std::unique_ptr<WebKitUserScript, FreeWith<webkit_user_script_unref>>;

const char* compositing_name(Compositing compositing) {
  switch (compositing) {
    case Compositing::Always: return "always";
    case Compositing::WhileAnimating: return "while-animating";
    case Compositing::Never: return "never";
  }
  return "never";
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<Shell::Window*>(data);
  auto call = std::make_unique<Shell::PendingCall>();
  call->reply.reset(webkit_script_message_reply_ref(reply));
  call->js.reset(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
  g_autofree char* text = jsc_value_to_string(value);
  window->shell->handle_message(*window, text != nullptr ? text : "", std::move(call));
  return TRUE;
}

// The dispatcher's reply for a page's call; the call lives as long as some copy of the reply does.
CommandReply reply_to(PendingCallPtr call) {
  return [call = std::shared_ptr<Shell::PendingCall>(std::move(call))](CommandAnswer answer) { call->answer(answer); };
}

}  // namespace

void Shell::PendingCall::answer(const Result<nlohmann::json>& result) {
  if (!reply) return;
  std::string text = bridge_answer_text(result);
  g_autoptr(JSCValue) value = jsc_value_new_string(js.get(), text.c_str());
  webkit_script_message_reply_return_value(reply.get(), value);
  reply.reset();
}

void install_bridge(WebKitUserContentManager* content, Shell::Window& window, const AppContext& context,
                    const ProductSite* site, Compositing compositing) {
  std::string label_script = "window.__MARROWLARK_WINDOW_LABEL__=" + nlohmann::json(window.label).dump() + ";";
  if (site != nullptr) label_script += "window.__MARROWLARK_SITE_HOST__=" + nlohmann::json(site->host).dump() + ";";
  label_script += std::string("window.__MARROWLARK_COMPOSITING__=\"") + compositing_name(compositing) + "\";";
  std::string origin_pattern = context.origin + "*";
  const char* allow[] = {origin_pattern.c_str(), nullptr};
  const std::pair<std::string, const char*> scripts[] = {
      {label_script, nullptr},
      {std::string(bridge_script()), nullptr},
      {std::string(bridge_relay_script()), kBridgeWorld},
  };
  for (const auto& [source, world] : scripts) {
    constexpr auto kFrames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    constexpr auto kWhen = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    UserScript script(world == nullptr
                          ? webkit_user_script_new(source.c_str(), kFrames, kWhen, allow, nullptr)
                          : webkit_user_script_new_for_world(source.c_str(), kFrames, kWhen, world, allow, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
  }
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageChannel).c_str(),
                   G_CALLBACK(on_script_message), &window);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageChannel, kBridgeWorld);
}

void Shell::handle_message(Window& window, const std::string& text, PendingCallPtr call) {
  const char* uri = webkit_web_view_get_uri(window.view);
  if (!window.bridge || uri == nullptr || !is_own_page(uri, context_.origin)) {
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
  CallOrigin origin{window.label};
  // Shell and plug-in commands carry a group prefix ("window:set_title"); the program's own do not.
  if (name.find(':') != std::string::npos) {
    if (!shell_command_allowed(context_, window.label, name)) {
      call->answer(make_error(name + " not allowed on window \"" + window.label + "\""));
      return;
    }
    // The plug-ins' commands (updater:…) are rows of the host's table, run as its other commands are.
    const ShellCommandRow* row = find_shell_command(name);
    if (const CommandRow* host_row = row == nullptr ? find_command(name) : nullptr) {
      run_command(*host_row, host_, origin, args, reply_to(std::move(call)));
      return;
    }
    run_shell_command(row, *this, window, name, args, std::move(call));
    return;
  }
  if (!setup_done_) {
    call->answer(make_error("the host is still starting"));
    return;
  }
  CommandReply reply = reply_to(std::move(call));
  dispatch_command(host_, origin, name, args, [this, reply = std::move(reply)](CommandAnswer answer) {
    reply(std::move(answer));
    if (!first_answer_logged_) {
      // The start-up benchmark watches for this line (MARROWLARK_LOG=info).
      first_answer_logged_ = true;
      spdlog::info("first host command answered");
      g_timeout_add_seconds(
          kStartupTrimDelaySeconds,
          [](gpointer) -> gboolean {
            platform::return_free_heap_memory();
            return G_SOURCE_REMOVE;
          },
          nullptr);
    }
  });
}

}  // namespace marrowlark
