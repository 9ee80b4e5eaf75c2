#include "shooter/system/pack24.h"

#include <cstring>

namespace ks2 {

void mmx_Pack32To24(const uint8_t* source, uint8_t* destination, int count) {
  // Eight pixels a round as the display's rows are laid out (multiples of
  // 16 bytes); words are assembled in registers and stored 8 bytes at a time.
  for (int round = 0; round < count / 8; ++round) {
    uint32_t p[8];
    std::memcpy(p, source, 32);
    for (uint32_t& v : p) v &= 0x00FFFFFF;
    const uint64_t a = uint64_t{p[0]} | uint64_t{p[1]} << 24 | uint64_t{p[2]} << 48;
    const uint64_t b = uint64_t{p[2]} >> 16 | uint64_t{p[3]} << 8 | uint64_t{p[4]} << 32 | uint64_t{p[5]} << 56;
    const uint64_t c = uint64_t{p[5]} >> 8 | uint64_t{p[6]} << 16 | uint64_t{p[7]} << 40;
    std::memcpy(destination, &a, 8);
    std::memcpy(destination + 8, &b, 8);
    std::memcpy(destination + 16, &c, 8);
    source += 32;
    destination += 24;
  }
}

}  // namespace ks2
