#pragma once
// The control server task on the asynchronous runtime.
#include <memory>

#include "control_api/control_start.h"

namespace marrowlark {

// Takes ownership of the listening socket and serves the control routes until the process ends.
void start_control_server(std::shared_ptr<ControlApiState> state, Listener listener);

}  // namespace marrowlark
