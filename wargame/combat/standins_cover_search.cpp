// Stand-in: cover search; the first free point of the centre tile and its neighbours that the side holds.
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/combat/cover_search.h"
#include "wargame/combat/value_scales.h"

namespace hf4 {

// Writes tile and subCell just before returning 1, so on 0 the caller's values stay as they were.
// With neither a soldier nor a vehicle no point passes, and the answer is 0.
int32_t CoverSearch(Team* team, Soldier* soldier, Vehicle* vehicle, int16_t& tile, int8_t& subCell, int centreTile,
                    int, int, int, int, const Team*, int, int placement, int) {
  if (!team || !IsValidTile(centreTile) || Map.columns <= 0) return 0;
  const int cc = centreTile % Map.columns, cr = centreTile / Map.columns;
  // Ring 0 is the centre tile itself, so it is tried first; the neighbours follow in a fixed
  // order, without weighing their cover.
  for (int ring = 0; ring < 9; ++ring) {
    static constexpr int kDx[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1}, kDy[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
    const int c = cc + kDx[ring], r = cr + kDy[ring];
    if (c < 0 || r < 0 || c >= Map.columns || r >= Map.rows) continue;
    // Dividing by 3 turns tile columns and rows into megatiles: tile column 7, row 4 asks about
    // megatile 2, 1.
    if (placement && !COM_SideControlsMegatile(c / 3, r / 3, team->side & 1)) continue;
    const int t = r * Map.columns + c;
    for (int k = 0; k < 16; ++k) {
      bool free = false;
      if (soldier) {
        free = SubCellOccupancy(t, k, -1, 255, 0) == 0;
      } else if (vehicle) {
        uint8_t blocked = 0;
        int16_t cost = 0;
        free = VehicleCanStandAt(vehicle, t, k, team->facing & 7, blocked, cost);
      }
      if (!free) continue;
      tile = static_cast<int16_t>(t);
      subCell = static_cast<int8_t>(k);
      return 1;
    }
  }
  return 0;
}

}  // namespace hf4
