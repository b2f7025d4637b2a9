/*
 * Clamps a requested opacity, rounds it to one of 256 alpha steps and applies it to the main
 * window, refusing calls from any other window.
 */
#include "app/window_opacity.h"

#include <algorithm>
#include <cmath>

namespace marrowlark {

double clamp_window_opacity(double requested) {
  if (!std::isfinite(requested)) return kMaxWindowOpacity;
  return std::clamp(requested, kMinWindowOpacity, kMaxWindowOpacity);
}

std::uint8_t window_opacity_alpha(double requested) {
  // For 0.5: 0.5 × 255 = 127.5 rounds to 128, and the window gets 128/255 ≈ 0.502.
  double alpha = std::round(clamp_window_opacity(requested) * kOpacityAlphaSteps);
  return static_cast<std::uint8_t>(std::clamp(alpha, 0.0, static_cast<double>(kOpacityAlphaSteps)));
}

Result<ordered_json> set_main_window_opacity(CommandCall& call) {
  if (call.origin.window_label != "main") return make_error(std::string(kOpacityMainWindowOnly));
  double alpha = window_opacity_alpha(call.args.number("opacity"));
  // The window gets the stepped value, not the raw request.
  if (auto status = call.host.app->set_main_window_opacity(alpha / kOpacityAlphaSteps); !status) {
    return make_error(status.error());
  }
  return json(nullptr);
}

}  // namespace marrowlark
