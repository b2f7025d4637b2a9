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

// ASCII letters, digits and '-' stay; every other Unicode scalar becomes one '_'.
// A result that is empty or only '_' becomes "default".
std::string sanitize_name(std::string_view name);

}  // namespace marrowlark
