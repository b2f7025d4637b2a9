#pragma once
// The user's home folder, as the platform knows it.
#include <filesystem>

#include "base/result.h"

namespace marrowlark::platform {

// The home folder, or the cause why it cannot be found ("unknown path" when none is set).
Result<std::filesystem::path> home_folder();

}  // namespace marrowlark::platform
