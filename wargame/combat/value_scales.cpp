/*
 * Keeps battle values on the 0..511 scale by moving them proportionally, so repeated changes
 * shrink near the ends. Threat and fire directions are filed on the megatile under the side
 * opposite to the one passed in, and control is read from both sides' flags there.
 */
#include "wargame/combat/value_scales.h"

#include <algorithm>
#include <cstdint>

#include "wargame/battle_data/battle_map.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"

namespace hf4 {

int32_t ScaleByAttribute(int32_t a, int32_t attribute, int32_t weight) {
  if (weight == 0) return a;
  // Taken wide: a value or weight from outside the 0..511 scale must not overflow.
  const int64_t k = (int64_t{weight} * 512) / 128 + attribute - 512;
  // 128 stands for no change: weight 64 with attribute 256 gives k = 0, f = 128 and a change of 0.
  const int64_t f = (k * 128) / 512 + 128;
  const int64_t change = (a * f) / 128 - a;
  return MoraleAdd(a, static_cast<int32_t>(std::clamp<int64_t>(change, INT32_MIN, INT32_MAX)));
}

void AddMegatileThreat(int tile, int16_t value, int16_t count, uint8_t direction, uint8_t divisor, int side) {
  int32_t g = 0;
  // Each round adds less than the one before: value 100 with divisor 0 gives 100, then 180.
  for (int i = 0; i < count; ++i) g = MoraleAdd(g, value / (divisor + 1));
  const int o = COM_OtherSide(side);
  const int m = MegatileOfTile(tile);
  if (o < 0 || m < 0 || m >= static_cast<int>(Megatiles.size())) return;
  Megatile& block = Megatiles[m];
  const int32_t v = MoraleAdd(block.threat[o], g);
  // The hook receives the new value while the old one is still stored.
  MegatileThreatChanged(m, v);
  block.threat[o] = static_cast<int16_t>(v);
  block.refreshed[o] = 1;
  if (direction <= 7) block.fireDirections[o] |= static_cast<uint8_t>(1u << direction);
}

int COM_SideControlsMegatile(int column, int row, int side) {
  const int other = COM_OtherSide(side);
  const int perRow = Map.columns / 3;
  if (other < 0 || column < 0 || row < 0 || column >= perRow || row >= Map.rows / 3) return 0;
  const int m = row * perRow + column;
  if (m >= static_cast<int>(Megatiles.size())) return 0;
  const Megatile& block = Megatiles[m];
  return block.controlFlag[side] == 1 && block.controlFlag[other] == 0 ? 1 : 0;
}

}  // namespace hf4
