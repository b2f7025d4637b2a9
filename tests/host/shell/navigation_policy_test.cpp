/*
 * Checks decide_navigation, which judges each navigation, new-window request and response against
 * the app origin and updates a remembered URL passed by reference. A link followed with a user
 * gesture is remembered on its navigation; when its main-resource response arrives, that response
 * is refused for the window, opened outside instead, and the memory is cleared. Pages of the app's
 * own origin and blank pages always stay in the window, while schemes such as file and data go
 * nowhere.
 */
#include "shell/navigation_policy.h"

#include <gtest/gtest.h>

namespace marrowlark {
namespace {

constexpr std::string_view kOrigin = "app://localhost/";

TEST(NavigationPolicy, OwnPagesStayFollowedLinksGoOutsideTheRestGoesNowhere) {
  using enum NavigationKind;
  // The rows expect a gestured navigation to an outside page to be allowed and remembered, and one
  // without a gesture to clear the memory; a main-resource Response matching the memory is
  // refused, opened outside and clears it, while a mismatch or an empty memory only refuses.
  struct Case {
    NavigationKind kind;
    const char* target;
    bool gesture;
    bool main_resource;
    const char* remembered_before;
    bool allow;
    bool open_outside;
    const char* remembered_after;
  } cases[] = {
      {Navigate, "app://localhost/index.html?settingsTab=x", true, true, "https://a.test/", true, false,
       "https://a.test/"},
      {Navigate, "about:blank", false, true, "", true, false, ""},
      {Navigate, "about:srcdoc", false, true, "", true, false, ""},
      // Outside pages may load in a frame; the response decides for the window itself.
      {Navigate, "https://a.test/", true, true, "", true, false, "https://a.test/"},
      {Navigate, "http://a.test/", false, true, "https://a.test/", true, false, ""},
      {Navigate, "mailto:someone@a.test", true, true, "", false, true, ""},
      {Navigate, "mailto:someone@a.test", false, true, "", false, false, ""},
      {Navigate, "file:///etc/passwd", true, true, "", false, false, ""},
      {Navigate, "data:text/html,<p>x</p>", true, true, "", false, false, ""},
      {Navigate, "app://localhostx/index.html", true, true, "", false, false, ""},
      {NewWindow, "https://a.test/", true, true, "", false, true, ""},
      {NewWindow, "https://a.test/", false, true, "", false, false, ""},
      {NewWindow, "app://localhost/index.html", true, true, "", false, false, ""},
      {NewWindow, "file:///tmp/x", true, true, "", false, false, ""},
      {Response, "https://a.test/", false, false, "https://a.test/", true, false, "https://a.test/"},
      {Response, "app://localhost/index.html", false, true, "https://a.test/", true, false, "https://a.test/"},
      {Response, "https://a.test/", false, true, "https://a.test/", false, true, ""},
      {Response, "https://a.test/", false, true, "https://b.test/", false, false, ""},
      {Response, "https://a.test/", false, true, "", false, false, ""},
  };
  for (const auto& c : cases) {
    // Each row starts from its own remembered value, so rows never influence one another.
    std::string remembered = c.remembered_before;
    NavigationRequest request{.kind = c.kind,
                              .target = c.target,
                              .origin = kOrigin,
                              .user_gesture = c.gesture,
                              .main_resource = c.main_resource};
    NavigationVerdict verdict = decide_navigation(request, remembered);
    EXPECT_EQ(verdict.allow, c.allow) << c.target << " kind " << static_cast<int>(c.kind);
    EXPECT_EQ(verdict.open_outside, c.open_outside) << c.target << " kind " << static_cast<int>(c.kind);
    EXPECT_EQ(remembered, c.remembered_after) << c.target << " kind " << static_cast<int>(c.kind);
  }
}

TEST(NavigationPolicy, AClickedLinkOpensOutsideOnceItsResponseShowsItIsTheWindowsOwn) {
  std::string remembered;
  NavigationRequest click{
      .kind = NavigationKind::Navigate, .target = "https://a.test/", .origin = kOrigin, .user_gesture = true};
  EXPECT_TRUE(decide_navigation(click, remembered).allow);
  NavigationRequest response{.kind = NavigationKind::Response, .target = "https://a.test/", .origin = kOrigin};
  // The click was remembered, so its response is turned away from the window and handed outside.
  NavigationVerdict verdict = decide_navigation(response, remembered);
  EXPECT_FALSE(verdict.allow);
  EXPECT_TRUE(verdict.open_outside);
  // A second response (a redirect back, a script's load) is not the user's.
  EXPECT_FALSE(decide_navigation(response, remembered).open_outside);
}

}  // namespace
}  // namespace marrowlark
