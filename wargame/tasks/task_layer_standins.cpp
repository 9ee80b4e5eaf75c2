#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/victory_locations.h"
#include "wargame/tasks/zones.h"

namespace hf4 {

PlannerState Planner;
uint8_t threatMapDirty = 1;

int16_t PlannerTurn() { return Planner.turn; }

void ResetGridAndAI() {
  // In the order the layers were built up; each later layer adds its own reset here.
  ResetTeamNumbering();
  Planner.turn = 0;
  Planner.callCount = 0;
  Planner.sideToggle = 0;
  Planner.sideStamp[0] = Planner.sideStamp[1] = 0;
  Planner.endWindowNear = Planner.endWindowLate = 0;
  DestroyAllTeamControls();
  FreeGridCells();
  FreeBattleLocations();
  Planner.taskPassFlag = 0;
  FreeZoneCells();
  TheCommander().Reset();
  // A new battle searches its routes on a fresh node pool, so its routes
  // never depend on the nodes an earlier battle left behind.
  ThePathSearch() = PathSearch();
}

}  // namespace hf4
