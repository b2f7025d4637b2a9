#pragma once
// Environment variables the host sets for the toolkit's own helper processes (the web view's web
// processes inherit the host's environment), which the programs the user runs must not inherit.
#include <string_view>

namespace marrowlark::platform {

// Sets `name` to `value` unless the environment already has it (a value the user gave wins and is
// passed on as any other). A value set here is kept out of the shells the host starts. Call it
// first in main, before any thread starts: the environment is not safe to change while others
// read it.
void set_for_toolkit_processes(const char* name, const char* value);

// Whether `name` holds a value set by set_for_toolkit_processes.
bool is_toolkit_only_variable(std::string_view name);

}  // namespace marrowlark::platform
