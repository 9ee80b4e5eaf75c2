// Packing 32-bit pixels into 24-bit ones for a 24-bit display surface.
#pragma once

#include <cstdint>

namespace ks2 {

// Packs `count` pixels (blue, green, red, unused byte in memory order) into
// three bytes each (blue, green, red), eight pixels a round: 32 bytes read,
// 24 written. `count` is a multiple of 8.
void mmx_Pack32To24(const uint8_t* source, uint8_t* destination, int count);

}  // namespace ks2
