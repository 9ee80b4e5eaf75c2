// The 0..511 value arithmetic (proportional add, attribute scaling), the
// megatile threat and fire directions, and megatile control.
#pragma once

#include <cstdint>

namespace hf4 {

int32_t MoraleAdd(int32_t a, int32_t b);
int32_t ScaleByAttribute(int32_t a, int32_t attribute, int32_t weight);
void AddMegatileThreat(int tile, int16_t value, int16_t count, uint8_t direction, uint8_t divisor,
                       int side);
int COM_SideControlsMegatile(int column, int row, int side);

}  // namespace hf4
