#pragma once
// The host commands of the control API.
#include "dispatch/dispatcher.h"

namespace marrowlark {

// `payload` of sync_control_state: the interface's tab list.
Status check_control_sync_payload(const json& value);

// The interface's main window reports its tabs and the active tab after every change.
Result<ordered_json> sync_control_state(CommandCall& call);

// The main window's answer to a bridge request. Only the main window may answer: a call from any
// other window is refused and resolves nothing.
Result<ordered_json> resolve_control_window_request(CommandCall& call);

// The connection file as read now, with this instance's id and tab count.
Result<ordered_json> get_control_connection_info(CommandCall& call);

// Writes the command-line helper, its wrappers and help file; answers their paths.
Result<ordered_json> install_control_cli_helper(CommandCall& call);

// Writes the MCP helper; answers its path.
Result<ordered_json> install_control_mcp_helper(CommandCall& call);

}  // namespace marrowlark
