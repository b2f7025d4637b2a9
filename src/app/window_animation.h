#pragma once
// The page says when an animated effect starts and stops drawing in its window, so that a shell
// which composites in software composites that window only meanwhile.
#include "dispatch/dispatcher.h"

namespace marrowlark {

// Command handler: `animating` applies to the calling window only.
Result<ordered_json> set_window_animating(CommandCall& call);

}  // namespace marrowlark
