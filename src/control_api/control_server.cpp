#include "control_api/control_server.h"

#include <unistd.h>

namespace marrowlark {

void start_control_server(std::shared_ptr<ControlApiState> state, Listener listener) {
  // The routes are not served yet: the socket stays bound so the announced port stays ours.
  (void)state;
  (void)listener;
}

}  // namespace marrowlark
