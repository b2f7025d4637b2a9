#pragma once
// The system's cryptographically secure random source.
#include <cstdint>

namespace marrowlark::platform {

// A uniformly distributed 32-bit value from the system CSPRNG.
std::uint32_t secure_random_u32();

}  // namespace marrowlark::platform
