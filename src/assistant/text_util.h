#pragma once
// Text helpers of the assistant requests: Unicode trimming, control-character tests.
#include <string>
#include <string_view>

#include "main/utf8.h"

namespace marrowlark {

// `text` without leading and trailing Unicode white space (the White_Space property).
std::string_view trim_unicode_whitespace(std::string_view text);

// True when `text` holds a C0 control character or DEL; such values could split a header line.
bool has_control_character(std::string_view text);

}  // namespace marrowlark
