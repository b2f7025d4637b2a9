// The shell's command table: windows, the page's own events, the program's identity, the
// clipboard and the system's opener.
#include "shell/shell_commands.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unordered_map>

#include "dispatch/command_args.h"
#include "dispatch/page_limits.h"
#include "platform/data_dir.h"
#include "shell/bridge.h"
#include "shell/navigation_policy.h"
#include "shell/window.h"

namespace marrowlark {

namespace {

using nlohmann::json;

Result<json> listen(ShellCall& call) {
  call.shell.page_listens(call.caller);
  return json(nullptr);
}

Result<json> unlisten(ShellCall&) { return json(nullptr); }

// Requires a non-empty "event" string. The payload is taken only when the arguments are an object
// with a "payload" key; otherwise a null JSON value is relayed. An empty `only` sends to every
// window.
Result<json> relay_event(ShellCall& call, const std::string& only) {
  std::string event = call.text("event");
  if (event.empty()) return make_error("event name is missing");
  json payload = call.args.is_object() && call.args.contains("payload") ? call.args["payload"] : json();
  call.shell.relay_page_event(call.caller, event, payload, only);
  return json(nullptr);
}

Result<json> emit(ShellCall& call) { return relay_event(call, std::string()); }
// A missing or non-string "target" reads as "", so emit_to then sends to every window, just like
// emit.
Result<json> emit_to(ShellCall& call) { return relay_event(call, call.text("target")); }

Result<json> app_name(ShellCall& call) { return json(call.shell.context().identity.product_name); }
Result<json> app_version(ShellCall& call) { return json(call.shell.context().identity.version); }
Result<json> app_identifier(ShellCall& call) { return json(call.shell.context().identity.identifier); }

// Answers with the running WebKit library's version as "major.minor.micro", built from its three
// version getters.
Result<json> shell_version(ShellCall&) {
  return json(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
              std::to_string(webkit_get_micro_version()));
}

// Asking again for the same URL gives back its earlier label. An empty URL or a label outside the
// web-page form answers with the error from assign.
Result<json> web_page_label(ShellCall& call) {
  auto label = call.shell.web_page_labels().assign(call.text("url"), call.text("label"));
  if (!label) return make_error(label.error());
  return json(*label);
}

// The labels come from a std::map, so they are listed in ascending order.
Result<json> get_all_windows(ShellCall& call) {
  json labels = json::array();
  for (const auto& [label, _] : call.shell.windows()) labels.push_back(label);
  return labels;
}

// Expects call.subject to be set, so it is only valid for rows that have a Subject.
GtkWindow* subject_window(ShellCall& call) { return GTK_WINDOW(call.subject->widget); }

Result<json> show(ShellCall& call) {
  gtk_widget_show_all(call.subject->widget);
  return json(nullptr);
}

Result<json> unminimize(ShellCall& call) {
  gtk_window_deiconify(subject_window(call));
  return json(nullptr);
}

Result<json> set_title(ShellCall& call) {
  gtk_window_set_title(subject_window(call), call.text("value").c_str());
  return json(nullptr);
}

// Destroying the widget fires the window's destroy handler, which drops its record and quits the
// loop when no window is left. The null answer still goes to the calling page.
Result<json> close(ShellCall& call) {
  gtk_widget_destroy(call.subject->widget);
  return json(nullptr);
}

// gtk_window_get_title returns null for a window with no title; the GNU ?: extension turns that
// into "".
Result<json> title(ShellCall& call) { return json(gtk_window_get_title(subject_window(call)) ?: ""); }

// Both window:inner_size and window:outer_size map to this handler, so they answer the same
// gtk_window_get_size values.
Result<json> size(ShellCall& call) {
  int width = 0, height = 0;
  gtk_window_get_size(subject_window(call), &width, &height);
  return json{{"width", width}, {"height", height}};
}

Result<json> is_visible(ShellCall& call) { return json(gtk_widget_get_visible(call.subject->widget) == TRUE); }
Result<json> is_maximized(ShellCall& call) { return json(gtk_window_is_maximized(subject_window(call)) == TRUE); }
Result<json> is_focused(ShellCall& call) { return json(gtk_window_is_active(subject_window(call)) == TRUE); }

// A window that has no GdkWindow yet (not realized) counts as not minimized.
Result<json> is_minimized(ShellCall& call) {
  GdkWindow* gdk = gtk_widget_get_window(call.subject->widget);
  return json(gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0);
}

// Dimensions go through window_dimension_from_page with the shown fallbacks. A flag counts only
// when it is a JSON boolean: "resizable": "no" keeps the fallback true. The label checks run after
// parsing.
Result<json> create_webview_window(ShellCall& call) {
  const json& args = call.args;
  WindowOptions options;
  options.label = call.text("label");
  options.url = call.text("url");
  options.title = call.text("title");
  options.parent = call.text("parent");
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
  // Labels key the shell's window map, so a second window with the same label would replace the
  // first one's record.
  if (call.shell.find_window(options.label) != nullptr) {
    return make_error("a window with the label \"" + options.label + "\" already exists");
  }
  // create_window prefixes a URL that has no "://" with the app origin, so this default opens the
  // app's index page.
  if (options.url.empty()) options.url = "index.html";
  // Under automation the driver reaches every window the interface opens, not only the first.
  bool automation = call.shell.options().automation;
  Shell::Window* created = call.shell.create_window(options, automation);
  // create_window does not show a window made for automation, so it is shown here. Otherwise
  // create_window has already shown it.
  if (automation) gtk_widget_show_all(created->widget);
  return json(nullptr);
}

Result<json> write_clipboard_text(ShellCall& call) {
  // Arguments that are not an object count as having no text. Non-string text is refused instead
  // of being converted.
  auto text = call.args.is_object() ? call.args.find("text") : call.args.end();
  if (text == call.args.end() || !text->is_string()) return make_error("the clipboard text is missing");
  const std::string& value = text->get_ref<const std::string&>();
  // The length is passed explicitly, so the text is not cut at an embedded NUL.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), value.data(), static_cast<gint>(value.size()));
  return json(nullptr);
}

// Answers with the system clipboard's text ("" when it holds none), asked without a nested loop:
// the answer comes once the clipboard's owner has sent its text.
void read_clipboard_text(ShellCall&, PendingCallPtr pending) {
  // The pending call is lent to GLib as the callback's data. The callback takes it back and
  // answers it, so the call lives until the clipboard's owner replies.
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        reclaim_from_glib<Shell::PendingCall>(data)->answer(json(text != nullptr ? text : ""));
      },
      lend_to_glib(std::move(pending)));
}

// The same name serves both as the table row and in the error, so without developer tools this
// command answers exactly like an unknown one.
constexpr std::string_view kToggleDevtools = "webview:internal_toggle_devtools";

Result<json> toggle_devtools(ShellCall& call) {
  // Only builds with developer tools know the command.
  if (!call.shell.context().developer_tools) return make_error(unknown_command_error(kToggleDevtools));
  // Acts on the calling window's view; this row has no Subject.
  webkit_web_inspector_show(webkit_web_view_get_inspector(call.caller.view));
  return json(nullptr);
}

Result<json> open_url(ShellCall& call) {
  std::string url = call.text("url");
  // Links, and the data folder's own subfolders (the theme folder) for the file manager; never
  // files or programs.
  if (url.starts_with("file://")) {
    // The conversion fails, giving null, for a URI that is malformed or not a local file URI.
    g_autofree gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    if (path == nullptr) return make_error(std::string(kFolderNotOpenable));
    auto folder = openable_data_folder(path);
    if (!folder) return make_error(folder.error());
    g_autofree gchar* uri = g_filename_to_uri(folder->c_str(), nullptr, nullptr);
    if (uri == nullptr) return make_error(std::string(kFolderNotOpenable));
    url = uri;
  } else if (!is_openable_link(url)) {
    return make_error("only http, https and mailto links can be opened");
  }
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // A launch that fails without a GError still answers with a generic message.
    return make_error(error != nullptr ? error->message : "the link could not be opened");
  }
  return json(nullptr);
}

// Resolves the window a window command acts on.
Result<Shell::Window*> subject_of(ShellCall& call, const std::string& name, Subject subject) {
  // An empty label, or the caller's own label, always selects the caller, even for Caller rows.
  // Any other label is looked up only for CallerOrNamed rows.
  std::string label = call.text("label");
  if (label.empty() || label == call.caller.label) return &call.caller;
  if (subject != Subject::CallerOrNamed) return make_error(name + " acts only on the calling window");
  Shell::Window* named = call.shell.find_window(label);
  if (named == nullptr) return make_error("window not found");
  return named;
}

}  // namespace

std::string ShellCall::text(const char* key) const {
  auto it = args.is_object() ? args.find(key) : args.end();
  // Present but non-string values, such as {"label": 5}, read as "".
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const std::vector<ShellCommandRow>& shell_command_table() {
  using enum Subject;
  // A function-local static is built once, so row addresses stay fixed; find_shell_command's index
  // points into it.
  static const std::vector<ShellCommandRow> table = {
      {.name = "event:listen", .now = listen},
      {.name = "event:unlisten", .now = unlisten},
      {.name = "event:emit", .now = emit},
      {.name = "event:emit_to", .now = emit_to},
      {.name = "app:name", .now = app_name},
      {.name = "app:version", .now = app_version},
      {.name = "app:identifier", .now = app_identifier},
      {.name = "app:shell_version", .now = shell_version},
      {.name = "window:web_page_label", .now = web_page_label},
      {.name = "window:get_all_windows", .now = get_all_windows},
      {.name = "window:show", .subject = CallerOrNamed, .now = show},
      {.name = "window:unminimize", .subject = CallerOrNamed, .now = unminimize},
      {.name = "window:set_title", .subject = Caller, .now = set_title},
      {.name = "window:close", .subject = Caller, .now = close},
      {.name = "window:title", .subject = Caller, .now = title},
      {.name = "window:inner_size", .subject = Caller, .now = size},
      {.name = "window:outer_size", .subject = Caller, .now = size},
      {.name = "window:is_visible", .subject = Caller, .now = is_visible},
      {.name = "window:is_maximized", .subject = Caller, .now = is_maximized},
      {.name = "window:is_focused", .subject = Caller, .now = is_focused},
      {.name = "window:is_minimized", .subject = Caller, .now = is_minimized},
      {.name = "webview:create_webview_window", .now = create_webview_window},
      {.name = kToggleDevtools, .now = toggle_devtools},
      {.name = "clipboard:write_text", .now = write_clipboard_text},
      {.name = "clipboard:read_text", .later = read_clipboard_text},
      {.name = "opener:open_url", .now = open_url},
  };
  return table;
}

const ShellCommandRow* find_shell_command(std::string_view name) {
  // The index is built on first use. Its string_view keys refer to the names in the static table,
  // which outlives it.
  static const auto index = [] {
    std::unordered_map<std::string_view, const ShellCommandRow*> map;
    for (const auto& row : shell_command_table()) map.emplace(row.name, &row);
    return map;
  }();
  auto found = index.find(name);
  return found == index.end() ? nullptr : found->second;
}

void run_shell_command(const ShellCommandRow* row, Shell& shell, Shell::Window& caller, const std::string& name,
                       const nlohmann::json& args, PendingCallPtr pending) {
  // The subject starts as null and is filled in below only when the command is a window command.
  ShellCall call{shell, caller, nullptr, args};
  // A window command the shell lacks still answers as one: the calling window comes first.
  Subject subject = row != nullptr ? row->subject : name.starts_with("window:") ? Subject::Caller : Subject::None;
  if (subject != Subject::None) {
    auto found = subject_of(call, name, subject);
    if (!found) return pending->answer(make_error(found.error()));
    call.subject = *found;
  }
  // The check on the subject comes first, so an unknown window command with a bad label reports
  // the label error.
  if (row == nullptr) return pending->answer(make_error(unknown_command_error(name)));
  // A `later` row takes ownership of the pending call and must answer it itself. A `now` row's
  // result, error or value, is answered here.
  if (row->later != nullptr) return row->later(call, std::move(pending));
  pending->answer(row->now(call));
}

}  // namespace marrowlark
