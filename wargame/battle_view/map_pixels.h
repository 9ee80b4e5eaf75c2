// Map pixels of a map location: 40 pixels a tile, 10 a sub-cell (4 x 4
// sub-cells a tile), the centre of the sub-cell. Shared by the battle rules
// and the battle view.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_map.h"

namespace hf4 {

// The sub-cell byte is signed: its remainder and quotient by 4 round toward
// zero, so a negative sub-cell lies left of or above its tile's first one.
inline void MapLocationToPixels(int tile, int subCell, int& x, int& y) {
  const int columns = Map.columns > 0 ? Map.columns : 1;
  const int sub = static_cast<int8_t>(static_cast<uint8_t>(subCell));
  x = (tile % columns) * 40 + (sub % 4) * 10 + 5;
  y = (tile / columns) * 40 + (sub / 4) * 10 + 5;
}

}  // namespace hf4
