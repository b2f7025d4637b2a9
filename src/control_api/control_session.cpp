#include "control_api/control_session.h"

#include "control_api/control_state.h"

namespace marrowlark {

// The session's entries and their output tails are kept by the control server's module; until
// it is in place these keep nothing.
void register_session_tab(ControlApiState&, std::uint32_t, std::string_view) {}
void append_session_output(ControlApiState&, std::uint32_t, std::string_view) {}
void record_tab_input(ControlApiState&, std::uint32_t, std::string_view) {}
void remove_control_tab(ControlApiState&, std::uint32_t) {}

}  // namespace marrowlark
