// Tasks made from a player's orders: move orders (to a cell or along
// waypoints) and fire and smoke orders. Orders come from the battle screen
// and, rebuilt by the network host, from the peer, so every position is
// checked before it becomes a task.
#include <algorithm>
#include <memory>

#include "wargame/battle_data/battle_map.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"

namespace hf4 {
namespace {

constexpr int kMaxWaypoints = 20;

bool OrderCodesValid(int style, int pace, int moveMode) {
  return (style == -2 || (style >= 0 && style <= 4)) && pace >= 0 && pace <= 3 && moveMode >= 0 && moveMode <= 3;
}

// A target the route search and the combat layer can use as a cell and a tile.
bool TargetValid(int column, int row, int subPosition, int subCell) {
  // Sub-position -1 is accepted alongside 0..7, while the sub-cell must be one of 16. The callers
  // test this before NewTeamTask, so a rejected order never creates a task.
  return column >= 0 && column < GridColumns && row >= 0 && row < GridRows && subPosition >= -1 &&
         subPosition <= 7 && subCell >= 0 && subCell <= 15;
}

// Route mode by class group and move mode; infantry that sneaks hides on arrival.
void SetMoveOrderMode(TeamTask* task, const TeamControl* team, int moveMode) {
  // Move modes 0, 1, 2, 3 give route modes 0, 1, 2, 1 for class groups 1 and 2, and 1, 3, 4, 3 for
  // the others.
  const bool heavy = team->classGroup == 1 || team->classGroup == 2;
  task->moveMode = moveMode;
  task->stance = 3;
  if (moveMode == 0) task->routeMode = heavy ? 0 : 1;
  else if (moveMode == 2) task->routeMode = heavy ? 2 : 4;
  else task->routeMode = heavy ? 1 : 3;
  if (team->classGroup == 0 && moveMode == 2) task->arrivalKind = kTaskHide;
  task->flags |= kTaskFromMoveOrder;
}

// The % operator keeps the sign of a negative value: -3 % 4 is -3, and adding 4 before the second
// % gives 1.
int NonNegativeMod4(int v) { return ((v % 4) + 4) % 4; }

void AimFromTeam(TeamTask* task, const TeamControl* team) {
  // A team without a position aims from a default GridPos. The task's target must be filled in
  // before this is called, since the direction is taken from it.
  const GridPos here = team->position ? *team->position : GridPos();
  const int d = here.DirectionTo(*task->target);
  task->facing = static_cast<uint8_t>(d);
  task->targetDirection = static_cast<uint8_t>(d);
}

}  // namespace

TeamTask* NewMoveOrderTask(TeamControl* team, int column, int row, int style, int subPosition, int pace,
                           int moveMode, int subCell) {
  if (!team || !OrderCodesValid(style, pace, moveMode) || !TargetValid(column, row, subPosition, subCell))
    return nullptr;
  TeamTask* task = NewTeamTask(team, kTaskMoveOrder);
  if (!task) return nullptr;
  task->target->InitCell(column, row, subPosition, subCell);
  *task->aimPos = *task->target;
  SetMoveOrderMode(task, team, moveMode);
  return task;
}

TeamTask* NewWaypointMoveTask(TeamControl* team, int style, int pace, int moveMode, const FineMapPoint* waypoints,
                              int count) {
  if (!team || !OrderCodesValid(style, pace, moveMode) || !waypoints || count < 1 || count > kMaxWaypoints)
    return nullptr;
  const MapHeader& map = BattleDataOps().map();
  // std::clamp needs an upper bound no lower than its lower one, so a map without columns or rows
  // is turned down first.
  if (map.columns <= 0 || map.rows <= 0) return nullptr;
  auto head = std::make_unique<GridPos>();
  GridPos* tail = nullptr;
  for (int i = 0; i < count; ++i) {
    const FineMapPoint& p = waypoints[i];
    GridPos* point = tail ? new GridPos : head.get();
    // Tiles are 40 units wide and sub-cells 10. The point (95, 130) falls in column 2, row 3,
    // sub-cell 4 * 1 + 1 = 5. A point off the map is pulled to the edge tile, but its sub-cell
    // still comes from the raw coordinates.
    point->InitTile(std::clamp(p.x / 40, 0, map.columns - 1), std::clamp(p.y / 40, 0, map.rows - 1),
                    4 * NonNegativeMod4(p.y / 10) + NonNegativeMod4(p.x / 10));
    if (tail) tail->next = point;
    tail = point;
  }
  TeamTask* task = NewTeamTask(team, kTaskMoveOrder);
  if (!task) return nullptr;
  *task->target = *tail;
  *task->aimPos = *tail;
  // The task takes over the list from its first point; its target and aim were copied from the
  // last one.
  task->waypoints = std::move(head);
  SetMoveOrderMode(task, team, moveMode);
  return task;
}

TeamTask* NewTargetOrderTask(TeamControl* team, int column, int row, int subPosition, TeamControl* targetTeam,
                             int subCell) {
  if (!team || !TargetValid(column, row, subPosition, subCell)) return nullptr;
  TeamTask* task = NewTeamTask(team, kTaskFireOrder);
  if (!task) return nullptr;
  task->target->InitCell(column, row, subPosition, subCell);
  *task->aimPos = *task->target;
  task->targetTeam = targetTeam;
  // A null target team is allowed and leaves a fire order at the position alone.
  if (targetTeam) task->targetTeamId = targetTeam->id;
  AimFromTeam(task, team);
  return task;
}

TeamTask* NewSmokeOrderTask(TeamControl* team, int column, int row, int subPosition, int subCell) {
  if (!team || !TargetValid(column, row, subPosition, subCell)) return nullptr;
  TeamTask* task = NewTeamTask(team, kTaskFireOrder);
  if (!task) return nullptr;
  // Refreshed only once the task exists, so a refused order leaves the team's flag as it was.
  team->sightFlags = TeamCanLaySmoke(team) ? team->sightFlags | kSightFireSupport : team->sightFlags & ~kSightFireSupport;
  // Smoke orders share the task kind of fire orders, and this field sets them apart.
  task->smoke = 1;
  task->target->SetCell(column, row, subPosition, subCell);
  task->timeLimit = static_cast<int16_t>(team->playerSide == 1 ? 20 : 3);
  AimFromTeam(task, team);
  if (team->controlMode == 1) task->automatic = 0;
  return task;
}

}  // namespace hf4
