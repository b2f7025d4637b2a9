#pragma once
// What the system says about its shells: the platform's name, the user's login shell and the
// shells the system lists as valid login shells.
#include <string>
#include <vector>

namespace marrowlark::platform {

// The platform as the interface knows it: "windows", "linux" or "macos".
const char* platform_name();

// The full path of the user's login shell, or empty when none is known.
std::string login_shell_path();

// The paths of the system's list of login shells, in its order (empty where there is none).
std::vector<std::string> listed_system_shells();

}  // namespace marrowlark::platform
