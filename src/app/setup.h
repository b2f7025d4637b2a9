#pragma once
// The setup hook the shell runs once the main window exists, and the exit handler.
#include "dispatch/host_state.h"
#include "base/result.h"

namespace marrowlark {

// Brings up the host's services in order; an error ends the program with
// "Failed to setup app: " + the error.
Status setup_control_api(HostState& host);

// Runs once after the event loop has ended.
void on_exit(HostState& host);

inline constexpr const char* kSetupFailurePrefix = "Failed to setup app: ";

}  // namespace marrowlark
