// What a window's web view may load and download, decided by the rules of navigation_policy.h and
// download_allowed.
#include "shell/navigation.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <spdlog/spdlog.h>

#include "dispatch/page_limits.h"
#include "shell/navigation_policy.h"
#include "shell/owners.h"
#include "shell/window.h"

namespace marrowlark {

namespace {

// Hands the URI to the desktop's default handler for its scheme. A failure is only logged, because
// the load has already been refused either way.
void open_with_system(const std::string& uri) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    spdlog::warn("could not open {}: {}", uri, error != nullptr ? error->message : "unknown error");
  }
}

// Returns TRUE after ignoring the decision and FALSE to let WebKit go on. Response decisions give
// the main-frame flag, while navigation and new-window decisions give the user-gesture flag. The
// window's gesture_uri carries a followed link from its Navigate decision to its Response.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* window = static_cast<Shell::Window*>(data);
  NavigationRequest request;
  request.origin = window->shell->context().origin;
  WebKitURIRequest* target = nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    request.kind = NavigationKind::Response;
    request.main_resource = webkit_response_policy_decision_is_main_frame_main_resource(response) == TRUE;
    target = webkit_response_policy_decision_get_request(response);
  } else {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    request.kind =
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::NewWindow : NavigationKind::Navigate;
    request.user_gesture = webkit_navigation_action_is_user_gesture(action) == TRUE;
    target = webkit_navigation_action_get_request(action);
  }
  const char* uri = webkit_uri_request_get_uri(target);
  // A request without a URI becomes empty text. `text` must outlive decide_navigation and
  // open_with_system, since request.target is only a view into it.
  std::string text = uri != nullptr ? uri : "";
  request.target = text;
  NavigationVerdict verdict = decide_navigation(request, window->gesture_uri);
  // Allowed: WebKit's own handling goes on.
  if (verdict.allow) return FALSE;
  // The decision is ignored before any outside opening, so the window keeps its current page
  // whether or not the system opener succeeds.
  webkit_policy_decision_ignore(decision);
  if (verdict.open_outside) open_with_system(text);
  return TRUE;
}

}  // namespace

void guard_navigation(Shell::Window& window) {
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
}

// Finds the owning window by comparing views across all windows. A download from a view not among
// them counts as having no bridge. Whatever download_allowed refuses is cancelled and logged with
// the window's label.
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

}  // namespace marrowlark
