#pragma once
// File names and file contents are bytes; the interface receives text.
#include <filesystem>
#include <string>
#include <string_view>

namespace marrowlark {

// The error a read answers when a file's bytes are not UTF-8 text.
inline constexpr std::string_view kInvalidUtf8Error = "stream did not contain valid UTF-8";

bool is_valid_utf8(std::string_view bytes);

// Replaces every invalid sequence by U+FFFD, so any name can be shown.
std::string lossy_utf8(std::string_view bytes);

inline std::string display_path(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace marrowlark
