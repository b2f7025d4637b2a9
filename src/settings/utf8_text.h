#pragma once
// File names and file contents are bytes; the interface receives text.
#include <string_view>

#include "base/utf8.h"

namespace marrowlark {

// The error a read answers when a file's bytes are not UTF-8 text.
inline constexpr std::string_view kInvalidUtf8Error = "stream did not contain valid UTF-8";

}  // namespace marrowlark
