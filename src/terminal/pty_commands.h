#pragma once
// The host commands of terminal sessions (rows of the command table).
#include "main/dispatcher.h"

namespace marrowlark {

Result<json> create_pty_id(CommandCall& call);
Result<json> spawn_pty(CommandCall& call);
Result<json> spawn_pty_with_shell(CommandCall& call);
Result<json> write_to_pty(CommandCall& call);
Result<json> resize_pty(CommandCall& call);
Result<json> close_pty(CommandCall& call);
// The interface has written `bytes` UTF-16 code units of the session's output into its widget.
Result<json> ack_pty_output(CommandCall& call);

}  // namespace marrowlark
