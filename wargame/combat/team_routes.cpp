// Fall-back points and team routes: where a team gives ground to, the point
// one block toward its home edge, its route through the coarse grid's path
// search, and whether it is on the last leg of that route.
#include "wargame/combat/team_routes.h"

#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/tasks/grid_pos.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4 {

namespace {

// Chooses where a team gives ground to and lays its way there. RetreatPoint steps one coarse cell,
// three tiles square, toward the side's home edge and lets FallBackPoint pick the best tile near
// it; PlanTeamRoute turns a target tile into the waypoints stored in the team. TeamOnFinalLeg
// later reads the route index and length that PlanTeamRoute reset. Tiles are numbered row by row,
// so column and row come from dividing by Map.columns, which has to be above zero.
const MapTile* TileAt(int tile) { return IsValidTile(tile) ? &MapTiles[static_cast<size_t>(tile)] : nullptr; }

// On a map 100 tiles wide, tile 725 lies in column 25 and row 7, which gives coarse column 8 and
// coarse row 2. A map without columns gives -1 instead of dividing by zero.
int CoarseColumn(int tile) { return Map.columns > 0 ? tile % Map.columns / 3 : -1; }
int CoarseRow(int tile) { return Map.columns > 0 ? tile / Map.columns / 3 : -1; }

// True when the enemy at `to` cannot see the tile clearly: no sight line, or
// one that is obscured before it arrives.
bool TileScreenedFrom(int tile, int threatTile) {
  int32_t obscuration = 0;
  int16_t firstTile = -1, endTile = -1;
  int8_t firstSub = -1, endSub = -1;
  const uint8_t sight = LineOfSight(tile, -1, 1, 0, 0, threatTile, -1, 1, 4, 0, obscuration, firstTile, firstSub,
                                    endTile, endSub, nullptr);
  return sight == 0 || firstTile != endTile || firstSub != endSub;
}

}  // namespace

// Scores the tiles in three rings around the start by distance from the threat plus cover, and
// returns the start tile itself when none does better.
int FallBackPoint(Team* team, int tile, uint8_t avoidMask) {
  if (!team || !IsValidTile(tile)) return tile;
  const Team& t = *team;
  const Team* threat = MostThreateningEnemyTeam(team, nullptr, 1);
  // With no known threat the distances are measured from the start tile, so the score favours
  // tiles farther back.
  const int reference = threat && IsValidTile(threat->position.tile) ? threat->position.tile : tile;
  const int startDistance = MapDistance(tile, 5, reference, 5, 0);
  // 0x83 holds directions 7, 0 and 1; turned to the home edge it leaves a three-direction wedge,
  // so edge direction 2 allows 1, 2 and 3.
  const uint8_t rear = RotateDirectionMask(0x83, SideEdgeDirection[static_cast<size_t>(t.side & 1)] & 7);
  const bool routing = t.executingOrder.code == 2 || t.executingOrder.code == 3;
  const bool borne = IsVehicleBorne(t);

  int best = tile;
  int bestValue = t.kind == 3 ? 0 : TileAt(tile)->protectionByClass[0];
  // The start tile counts with its cover alone. If it has cover 80 at distance 40, a tile with
  // cover 30 at distance 60 wins, since 90 beats 80 and it is no nearer the threat.
  int bestDistance = 0;
  const int column = tile % Map.columns, row = tile / Map.columns;
  for (int ring = 1; ring <= 3; ++ring) {
    const CellRing& cells = CellRingOffsets[static_cast<size_t>(ring)];
    for (int o = 0; o < cells.count; ++o) {
      const int c = column + cells.offsets[static_cast<size_t>(o)][0];
      const int r = row + cells.offsets[static_cast<size_t>(o)][1];
      if (c < 0 || c >= Map.columns || r < 0 || r >= Map.rows) continue;
      const int candidate = r * Map.columns + c;
      const int d = DirectionBetween(tile, 5, candidate, 5) & 7;
      if ((avoidMask & (1u << d)) || !(rear & (1u << d))) continue;
      const MapTile& mt = *TileAt(candidate);
      if (mt.effectLevel & 0x10) continue;
      // Men's cover means nothing to a vehicle, so a flat value leaves distance and screening to
      // decide.
      int value = borne ? 102 : mt.protectionByClass[0];
      int distance = MapDistance(candidate, 5, reference, 5, 0);
      // The raised distance and value pull a team off the map once an exit zone lies within the
      // rings.
      if (TeamInExitZone(team, candidate)) {
        distance *= 4;
        value = 2000;
      } else if (TileScreenedFrom(candidate, reference)) {
        value *= 2;
      }
      // The second case lets a routing team closer than 15 to a known threat take a tile beyond 15
      // whatever its score; a later tile that qualifies replaces an earlier one.
      if ((bestDistance + bestValue < distance + value && startDistance <= distance) ||
          (startDistance < 15 && distance > 15 && threat && routing)) {
        best = candidate;
        bestValue = value;
        bestDistance = distance;
      }
    }
  }
  return best;
}

// Returns -1 for a null team, and the present tile when the step would leave the coarse grid.
int RetreatPoint(Team* team) {
  if (!team) return -1;
  const int p = team->position.tile;
  if (!IsValidTile(p)) return p;
  const auto& step = DirectionOffsets[static_cast<size_t>(SideEdgeDirection[static_cast<size_t>(team->side & 1)] & 7)];
  const int column = CoarseColumn(p) + step[0], row = CoarseRow(p) + step[1];
  if (column < 0 || row < 0 || column >= Map.columns / 3 || row >= Map.rows / 3) return p;
  const int order = team->currentOrder.code;
  // A routing team already in good cover looks around its own tile instead of giving up a whole
  // block.
  if ((order == 3 || order == 2) && TileAt(p)->coverByClass[0] >= 150)
    return FallBackPoint(team, p, team->spottedEnemyDirs);
  return FallBackPoint(team, CellIndex(column, row, -1), team->spottedEnemyDirs);
}

void PlanTeamRoute(Team* team, int targetTile) {
  if (!team || Map.columns <= 0) return;
  Team& t = *team;
  const int lastColumn = Map.columns - 1;
  const int targetColumn = targetTile >= 0 ? targetTile % Map.columns : -1;
  int finalSubCell = t.position.subCell;
  int mode = 2;
  // A target on an outer column changes the search mode by side: on the first column side 0 uses
  // mode 0 and side 1 mode 3, on the last column the reverse. The final sub-cell chosen here is
  // used only when no path is found.
  if (targetColumn == 0) {
    finalSubCell = 4;
    mode = (t.side & 1) == 0 ? 0 : 3;
  } else if (targetColumn == lastColumn) {
    finalSubCell = 7;
    mode = (t.side & 1) == 1 ? 0 : 3;
  }
  GridPos start, goal;
  start.SetTileIndex(t.position.tile, 5);
  goal.SetTileIndex(targetTile, 5);
  const TeamType* type = TeamTypeOf(t.side & 1, t.forceData.teamType);
  const int category = t.kind == 3 || !type ? 1 : type->category;
  std::unique_ptr<GridPos> list = Battle().planner.findRoute(team, start, goal, t.side & 1, category, mode);

  std::fill(t.route.begin(), t.route.end(), Waypoint{});
  t.routeIndex = 0;
  t.route[0] = Waypoint{t.position.tile, t.position.subCell, 0};
  // Without a path the team gets a direct route of two points, its own position and the target.
  if (!list) {
    t.routeLength = 1;
    t.route[1] = Waypoint{static_cast<int16_t>(targetTile), static_cast<uint8_t>(finalSubCell), 0};
  } else {
    // The length counts legs, not points: five nodes give 4. Nodes beyond kRouteWaypoints are
    // dropped.
    t.routeLength = 0;
    const GridPos* node = list.get();
    for (int i = 0; i < kRouteWaypoints && node; ++i, node = node->next) {
      // A sub-cell above 15 names no point in the tile, so the team's own sub-cell is used.
      const uint8_t sub = node->subCell <= 15 ? node->subCell : t.position.subCell;
      t.route[static_cast<size_t>(i)] = Waypoint{node->tileIndex, sub, 0};
      if (i > 0) ++t.routeLength;
    }
  }
  // Men head for waypoint 1, as waypoint 0 is where the route starts; a route of a single node
  // leaves them at 0.
  uint8_t cursor = 0;
  while (Soldier* s = NextTeamSoldier(t, cursor)) s->waypoint = static_cast<int16_t>(std::min<int>(t.routeLength, 1));
}

bool TeamOnFinalLeg(const Team* team) {
  if (!team) return false;
  // With a length of 4 the last leg begins at index 3.
  if (team->routeIndex < team->routeLength - 1) return false;
  const TeamTask* task = team->control ? TeamControl_GetTask(team->control) : nullptr;
  const int kind = task ? TeamTask_GetKind(task) : -1;
  // For these two task kinds the destination must also lie in the task's target cell; otherwise it
  // is just a stop on the way and the leg is not the final one.
  if ((kind == 2 || kind == 6) && task->target && IsValidTile(team->destination.tile)) {
    const int tile = team->destination.tile;
    if (task->target->column != CoarseColumn(tile) || task->target->row != CoarseRow(tile)) return false;
  }
  return true;
}

}  // namespace hf4
