#pragma once
// Text helpers of the assistant requests: control-character tests (Unicode trimming is in utf8.h).
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace marrowlark {

// True when `text` holds a C0 control character or DEL; such values could split a header line.
bool has_control_character(std::string_view text);

}  // namespace marrowlark
