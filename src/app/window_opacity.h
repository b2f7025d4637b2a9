#pragma once
// Translucency of the main window, asked for by the interface's style provider in every window.
#include <cstdint>
#include <string_view>

#include "dispatch/dispatcher.h"

namespace marrowlark {

// Below a quarter the window is too faint to find again and set back.
inline constexpr double kMinWindowOpacity = 0.25;
inline constexpr double kMaxWindowOpacity = 1.0;
// Opacity steps of the window's alpha channel.
inline constexpr int kOpacityAlphaSteps = 255;
inline constexpr std::string_view kOpacityMainWindowOnly =
    "Window opacity can only be changed from the main Marrowlark window.";

// NaN and infinities become fully opaque; everything else is clamped to 0.25..1.0.
double clamp_window_opacity(double requested);
// The clamped value as an alpha of 0..255, rounded half away from zero (0.5 → 128).
std::uint8_t window_opacity_alpha(double requested);

// Command handler: refused unless the calling window is `main`.
Result<ordered_json> set_main_window_opacity(CommandCall& call);

}  // namespace marrowlark
