/*
 * Passes the page's animating flag, for its own window only, to the app and answers null.
 */
#include "app/window_animation.h"

namespace marrowlark {

Result<ordered_json> set_window_animating(CommandCall& call) {
  call.host.app->set_window_animating(call.origin.window_label, call.args.boolean("animating"));
  return json(nullptr);
}

}  // namespace marrowlark
