#pragma once
// The control server task on the asynchronous runtime.
#include <cstddef>
#include <memory>

#include "control_api/control_start.h"

namespace marrowlark {

// Requests carry small JSON documents; a larger body is refused from its header, unread.
inline constexpr std::size_t kMaxRequestBodyBytes = 2 * 1024 * 1024;

// Takes ownership of the listening socket and serves the control routes until the process ends,
// each connection in its own task. A socket the runtime cannot adopt is closed with a line on
// standard error; the program runs on without a control server.
void start_control_server(std::shared_ptr<ControlApiState> state, Listener listener);

}  // namespace marrowlark
