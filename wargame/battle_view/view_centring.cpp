// Centring the battle view on a map location or a team, and the point where
// a team is shown.
#include "wargame/battle_view/view_centring.h"

#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/display_rules.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"

namespace hf4 {

namespace {

// The view's left (or top) edge that centres `at` in `size` pixels, snapped
// to whole tiles and kept on the map.
int CentredEdge(int at, int size, int mapSize) {
  int edge = static_cast<int16_t>((at - size / 2) / 40 * 40);
  edge = std::max(edge, 0);
  if (edge + size > mapSize) edge = std::max(mapSize - size, 0);
  return edge;
}

}  // namespace

void CenterViewOnLocation(int column, int row, int subCell) {
  const int sub = static_cast<int8_t>(static_cast<uint8_t>(subCell));
  const int x = column * 40 + (sub % 4) * 10 + 5, y = row * 40 + (sub / 4) * 10 + 5;
  const BattleViewGeometry& g = GetViewGeometry();
  const int left = CentredEdge(x, g.visible.width(), g.mapWidth);
  const int top = CentredEdge(y, g.visible.height(), g.mapHeight);
  ScrollView(left - g.visible.left, top - g.visible.top);
}

void CenterViewOnTeam(const Team* team) {
  if (team == nullptr || team->position.tile < 0) return;
  const int columns = Map.columns > 0 ? Map.columns : 1;
  CenterViewOnLocation(team->position.tile % columns, team->position.tile / columns, team->position.subCell);
}

bool TeamViewPosition(const Team* team, int* x, int* y) {
  *x = *y = -1;
  if (team == nullptr || team->side < 0 || team->side > 1) return false;
  // Stand-in: vehicle-borne teams are placed by their soldiers until the vehicle display objects are built.
  long shownX = 0, shownY = 0, otherX = 0, otherY = 0;
  int shown = 0, others = 0;
  for (int16_t index : team->forceData.member) {
    const ViewObject* object = GetSoldierViewObject(index, team->side);
    if (object == nullptr || object->soldier == nullptr) continue;
    const Soldier& soldier = *object->soldier;
    const bool fit = soldier.healthState < 3 && (soldier.status < 6 || soldier.status > 8);
    if (fit && SoldierShown(&soldier, object)) {
      shownX += object->x;
      shownY += object->y;
      ++shown;
    } else if (!fit) {
      otherX += object->x;
      otherY += object->y;
      ++others;
    }
  }
  if (shown > 0) {
    *x = static_cast<int>(shownX / shown);
    *y = static_cast<int>(shownY / shown);
  } else if (others > 0) {
    *x = static_cast<int>(otherX / others);
    *y = static_cast<int>(otherY / others);
  }
  return *x >= 0;
}

}  // namespace hf4
