#pragma once
// Writes a whole file so that readers see the old content or the new one, never half of it:
// a user-only temporary file in the same folder, flushed, then renamed over the target, and the
// folder flushed so the rename survives a crash. A path that is a symbolic link is written
// through: the link stays, the file it names is replaced (or created). A link to something that
// is no regular file or folder (a pipe, a device) is not followed: the link itself is replaced.
#include <cstdint>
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

// How much of a file a reader takes, and how the refusal of a larger file names its kind.
struct FileReadLimit {
  std::uintmax_t max_bytes;
  std::string_view kind;  // "a settings file": "... more than the <max> a settings file may hold"
  bool follow_links = true;
};

// What a bounded read found: the bytes, no file at all, a file refused as no file of its kind
// (a folder, a pipe, a device, a link loop, a file over the limit), or a failure of the system.
struct FileRead {
  enum class Outcome { Read, Missing, Refused, Failed } outcome = Outcome::Read;
  // Read: the file's bytes. Refused: why, as "it is not a regular file". Missing and Failed: the
  // system's error text.
  std::string text;
  bool ok() const { return outcome == Outcome::Read; }
};

// Reads a whole file the way every reader of the data folder does: opened without blocking and
// without becoming a controlling terminal, so a pipe or a device in the file's place never holds
// up the caller; taken only when it is a regular file, and only up to the limit (a file that grows
// while it is read is refused as well).
FileRead read_file_within(const std::filesystem::path& path, const FileReadLimit& limit);

// The same as a result: the bytes, or the system's text for Missing and Failed, and for Refused
// "<path> cannot be read: " and the reason, so that the message names the file.
Result<std::string> read_file_text_within(const std::filesystem::path& path, const FileReadLimit& limit);

// The start of the message of a refused read, before the reason.
std::string refused_file_message(const std::filesystem::path& path);

// Reads a whole file with no size limit (for tests and tools; the program's own readers give
// their limit); errors are the system's text.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace marrowlark
