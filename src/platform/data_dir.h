#pragma once
// Where the host keeps its files, and how user-given names become file names.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace marrowlark {

inline constexpr std::string_view kDataDirName = ".marrowlark";

// The data folder (~/.marrowlark). Creates nothing; the first writer does.
Result<std::filesystem::path> resolve_data_dir();

// Creates the missing folders above `path` (user-only, since they may hold secrets).
Status ensure_parent_dir(const std::filesystem::path& path);

inline constexpr std::string_view kFolderNotOpenable = "only folders inside the data folder can be opened";

// A folder that may be shown with the system's file manager: an existing folder inside the data
// folder once links are resolved, never a file and nothing outside. Answers its resolved path.
Result<std::filesystem::path> openable_data_folder(const std::filesystem::path& folder);

// ASCII letters, digits and '-' stay; every other Unicode scalar becomes one '_'.
// A result that is empty or only '_' becomes "default".
std::string sanitize_name(std::string_view name);

}  // namespace marrowlark
