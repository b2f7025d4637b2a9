#pragma once
// Where the host keeps its files, and how user-given names become file names.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/result.h"
#include "base/unique_fd.h"

namespace marrowlark {

inline constexpr std::string_view kDataDirName = ".marrowlark";
// Folders the host creates hold configuration with API keys and the control token: user-only.
inline constexpr mode_t kDataDirMode = 0700;

// The data folder (~/.marrowlark). Creates nothing; the first writer does.
Result<std::filesystem::path> resolve_data_dir();

// Creates the missing folders above `path` (user-only, since they may hold secrets).
Status ensure_parent_dir(const std::filesystem::path& path);

// The data folder, opened to write the host's secrets into (the connection file).
struct PrivateDataDir {
  UniqueFd folder;                       // the folder itself, reached through a link if it is one
  std::optional<mode_t> tightened_from;  // its permission bits before, when group or others had any
};

// Opens the data folder, creating it (user-only) when it is missing. A folder that another user
// owns, directly or at the end of a link, is refused: whoever owns it could read or swap what the
// host writes there. One of the user's own that group or others may enter is made user-only.
Result<PrivateDataDir> open_private_data_dir(const std::filesystem::path& data_dir);

inline constexpr std::string_view kFolderNotOpenable = "only folders inside the data folder can be opened";

// A folder that may be shown with the system's file manager: an existing folder inside the data
// folder once links are resolved, never a file and nothing outside. Answers its resolved path.
Result<std::filesystem::path> openable_data_folder(const std::filesystem::path& folder);

// ASCII letters, digits and '-' stay; every other Unicode scalar becomes one '_'.
// A result that is empty or only '_' becomes "default".
std::string sanitize_name(std::string_view name);

}  // namespace marrowlark
