#pragma once
// Making the long-lived state objects: the root knows every room whose objects it creates.
#include "dispatch/host_state.h"

namespace marrowlark {

// Creates the three objects the main routine makes before the shell starts, empty, in this order.
HostState make_host_state(AppHandle* app);

}  // namespace marrowlark
