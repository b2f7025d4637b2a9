#pragma once
// Writes a whole file so that readers see the old content or the new one, never half of it:
// a user-only temporary file in the same folder, flushed, then renamed over the target, and the
// folder flushed so the rename survives a crash. A path that is a symbolic link is written
// through: the link stays, the file it names is replaced (or created).
#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "base/result.h"

namespace marrowlark {

inline constexpr mode_t kPrivateFileMode = 0600;

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode = kPrivateFileMode);

// The same inside an open folder, for files that must land exactly there: no link is followed at
// `name` (a link standing there is replaced by the file, its target left alone), and the
// temporary file is created only where nothing stood, never through a link.
Status write_file_atomic_at(int folder_fd, const std::string& name, std::string_view bytes,
                            mode_t mode = kPrivateFileMode);

// Reads an open descriptor to its end (it stays open); errors are the system's text.
Result<std::string> read_to_end(int fd);

// Reads a whole file; errors are the system's text.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace marrowlark
