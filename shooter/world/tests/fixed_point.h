// The world's 16.16 fixed-point one, as the world checks write positions,
// speeds and angles.
#pragma once

#include <cstdint>

namespace ks2 {
inline constexpr int32_t kOne = 0x10000;
}  // namespace ks2
