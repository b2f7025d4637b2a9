#pragma once
// What an application window does with a navigation, as plain rules over URLs: its own pages stay
// in it; links the user followed go to the system's opener; anything else (dropped files, other
// schemes) goes nowhere. Knows nothing of GTK or WebKit, so the host tests reach it.
#include <string>
#include <string_view>

namespace marrowlark {

// Links the system's opener may be given.
inline bool is_openable_link(std::string_view uri) {
  return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
}

// A page of the application's own origin.
inline bool is_own_page(std::string_view uri, std::string_view origin) { return uri.starts_with(origin); }

enum class NavigationKind {
  Navigate,   // a document or frame is about to load `target`
  NewWindow,  // middle clicks, target=_blank and window.open
  Response,   // the response to a load is known
};

struct NavigationRequest {
  NavigationKind kind = NavigationKind::Navigate;
  std::string_view target;
  std::string_view origin;    // the application's own pages
  bool user_gesture = false;  // Navigate and NewWindow: the user clicked or dropped it
  bool main_resource = true;  // Response: the window's own document rather than a frame's
};

struct NavigationVerdict {
  bool allow = false;         // let the load go on; otherwise it is ignored
  bool open_outside = false;  // hand `target` to the system's opener
};

// `gesture_uri` is the window's memory between a navigation and its response: the outside link
// the user last followed in it.
inline NavigationVerdict decide_navigation(const NavigationRequest& request, std::string& gesture_uri) {
  const std::string_view target = request.target;
  const bool own = is_own_page(target, request.origin);
  switch (request.kind) {
    case NavigationKind::Response: {
      // A frame may show an outside page; the window itself never leaves the application's pages.
      if (!request.main_resource || own) return {.allow = true};
      // A link the user followed (clicked or dropped) opens in the browser instead.
      bool followed = !gesture_uri.empty() && gesture_uri == target && is_openable_link(target);
      gesture_uri.clear();
      return {.allow = false, .open_outside = followed};
    }
    case NavigationKind::NewWindow:
      // No new application window: the browser instead.
      return {.allow = false, .open_outside = request.user_gesture && is_openable_link(target)};
    case NavigationKind::Navigate: break;
  }
  if (own || target == "about:blank" || target == "about:srcdoc") return {.allow = true};
  if (target.starts_with("https://") || target.starts_with("http://")) {
    // May be a frame's page; the response decides once it is known whether it is the window's.
    gesture_uri = request.user_gesture ? std::string(target) : std::string();
    return {.allow = true};
  }
  return {.allow = false, .open_outside = request.user_gesture && target.starts_with("mailto:")};
}

}  // namespace marrowlark
