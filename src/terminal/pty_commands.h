#pragma once
// The host commands of terminal sessions (rows of the command table).
#include "dispatch/dispatcher.h"

namespace marrowlark {

Result<ordered_json> create_pty_id(CommandCall& call);
Result<ordered_json> spawn_pty(CommandCall& call);
Result<ordered_json> spawn_pty_with_shell(CommandCall& call);
Result<ordered_json> write_to_pty(CommandCall& call);
Result<ordered_json> resize_pty(CommandCall& call);
Result<ordered_json> close_pty(CommandCall& call);
// The shells this machine offers, discovered once per run (waits for a discovery under way).
Result<ordered_json> get_shell_info(CommandCall& call);
// Who reads the session's input now ("shell", "other" or "unknown") and whether `program`, when
// given, names a program the host's lookup finds: what the interface needs before it types
// text nobody reviewed.
Result<ordered_json> get_pty_foreground(CommandCall& call);
// The interface has written `bytes` UTF-16 code units of the session's output into its widget.
Result<ordered_json> ack_pty_output(CommandCall& call);

}  // namespace marrowlark
