#pragma once
// The navigation policy of the application's own windows, applied to their web views: the rules
// are in navigation_policy.h; this connects them to WebKit's decisions and the system's opener.
#include "shell/shell.h"

namespace marrowlark {

// From now on `window`'s view keeps the application's pages and sends links the user followed to
// the system's opener.
void guard_navigation(Shell::Window& window);

}  // namespace marrowlark
