#pragma once
// The temporary files the atomic writer makes beside its target, and the removal of those that a
// save cut short (a crash, a kill) left behind.
#include <chrono>
#include <cstddef>
#include <string_view>

namespace marrowlark {

// A temporary file is named for its target: the target's name, ".tmp-", then six ASCII letters
// or digits.
inline constexpr std::string_view kTemporaryNameInfix = ".tmp-";
inline constexpr std::size_t kTemporaryNameSuffixLength = 6;

bool is_temporary_file_name(std::string_view name);

// How long ago a temporary file must have been written to count as left behind. A save holds its
// file for moments; even one stalled in a flush on a congested disk is done long before this. A
// younger file may be a save that another instance is making right now, and is left alone.
inline constexpr std::chrono::seconds kStaleTemporaryAge = std::chrono::minutes(10);

// Removes, in the open folder `folder_fd`, every regular file of this user that has a temporary
// file's name and was last written more than `older_than` ago. Links, folders, other users' files
// and every other name stay. Answers how many were removed; entries that cannot be read or
// removed are skipped.
int remove_stale_temporary_files(int folder_fd, std::chrono::seconds older_than = kStaleTemporaryAge);

}  // namespace marrowlark
