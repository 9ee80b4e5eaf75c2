// The 0..511 value arithmetic (proportional add, attribute scaling), the
// megatile threat and fire directions, and megatile control.
#pragma once

#include <cstdint>

namespace hf4 {

// a moved |b| / 512 of the way toward 512 (b > 0) or 0, held to 0..511;
// inline, as the cover loops add several terms for every direction of every point.
inline int32_t MoraleAdd(int32_t a, int32_t b) {
  int64_t r;
  if (b > 0) {
    r = a + (((int64_t{512} - a) * b) >> 9);
  } else {
    r = a - ((static_cast<int64_t>(a) * -static_cast<int64_t>(b)) >> 9);
  }
  if (r >= 512) return 511;
  if (r <= 0) return 0;
  return static_cast<int32_t>(r);
}
int32_t ScaleByAttribute(int32_t a, int32_t attribute, int32_t weight);
void AddMegatileThreat(int tile, int16_t value, int16_t count, uint8_t direction, uint8_t divisor,
                       int side);
int COM_SideControlsMegatile(int column, int row, int side);

}  // namespace hf4
