#pragma once
// The command table and the lookup of a page's call by name; the dispatcher below runs the row.
#include <string_view>
#include <vector>

#include "dispatch/dispatcher.h"

namespace marrowlark {

const std::vector<CommandRow>& command_table();
const CommandRow* find_command(std::string_view name);

// Runs on the main thread. Main commands reply before returning; task commands reply later, on
// the main thread, through the shell's post_to_main.
void dispatch_command(HostState& host, const CallOrigin& origin, std::string_view name, const json& args,
                      CommandReply reply);

}  // namespace marrowlark
