/*
 * Draws uniform 32-bit values from libsodium, initialising it once on the first call.
 */
#include <sodium.h>

#include <cstdlib>
#include <cstdio>

#include "platform/random.h"

namespace marrowlark::platform {

std::uint32_t secure_random_u32() {
  // Static initialisation runs only once, even across threads; if initialisation fails, the
  // process aborts.
  static const bool ready = [] {
    if (sodium_init() < 0) {
      std::fputs("[marrowlark:error] the system random source is unavailable\n", stderr);
      std::abort();
    }
    return true;
  }();
  (void)ready;
  return randombytes_random();
}

}  // namespace marrowlark::platform
