#pragma once
// The program's identity, shared by the window title, the menu and outgoing requests.
#include <string_view>

namespace marrowlark {

inline constexpr std::string_view kProductDisplayName = "Marrowlark";
inline constexpr std::string_view kProductVersion = "0.9.3";

}  // namespace marrowlark
