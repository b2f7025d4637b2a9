/*
 * Sets environment variables meant only for the toolkit's processes and remembers which names it
 * set, so later code can tell them apart from the user's own variables.
 */
#include "platform/environment.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace marrowlark::platform {

namespace {
// Written only before any thread starts, read afterwards.
std::vector<std::string>& toolkit_only_names() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

void set_for_toolkit_processes(const char* name, const char* value) {
  // An already-set variable keeps its value and is not recorded, so it still counts as the user's.
  if (std::getenv(name) != nullptr) return;
  if (::setenv(name, value, 0) == 0) toolkit_only_names().emplace_back(name);
}

bool is_toolkit_only_variable(std::string_view name) {
  const auto& names = toolkit_only_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace marrowlark::platform
