/*
 * Reports whether any byte of the text is a C0 control character or DEL.
 */
#include "assistant/text_util.h"

#include <cstdint>

namespace marrowlark {

// Each byte is read unsigned, so UTF-8 bytes of 0x80 and above never count.
bool has_control_character(std::string_view text) {
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

}  // namespace marrowlark
