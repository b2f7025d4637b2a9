#pragma once
// The colour the application's windows show before their page has drawn: the configured theme's
// background, so a window opens in its theme's colour instead of white.
#include <string>
#include <string_view>

namespace marrowlark {

// The default theme's background (the interface's default configuration has the same).
inline constexpr std::string_view kDefaultPageBackground = "#1e1e1e";

// `theme.app.shell.background` of a stored configuration's text when it is a short text, else
// kDefaultPageBackground (no configuration, another kind of value, text that is not JSON).
// Whether it is a colour at all is for the caller's colour parser; the interface checks the
// same value before it draws with it.
std::string page_background_of(std::string_view config_text);

// The active profile's configured background, read from its stored configuration.
std::string configured_page_background();

}  // namespace marrowlark
