#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/victory_locations.h"
#include "wargame/tasks/zones.h"

namespace hf4 {

PlannerState Planner;
uint8_t threatMapDirty = 1;

int16_t PlannerTurn() { return Planner.turn; }

std::vector<AdvancedTaskNote>& AdvancedTaskNotes() {
  static std::vector<AdvancedTaskNote> notes;
  return notes;
}
void NoteAdvancedTask(const TeamTask* task, int event) {
  if (!task) return;
  std::vector<AdvancedTaskNote>& notes = AdvancedTaskNotes();
  // A battle's worth of events is never needed: the oldest half goes.
  if (notes.size() >= 256) notes.erase(notes.begin(), notes.begin() + 128);
  notes.push_back({task->ownerId, task->kind, event});
}

void ResetGridAndAI() {
  // In the order the layers were built up; each later layer adds its own reset here.
  ResetTeamNumbering();
  Planner.turn = 0;
  Planner.callCount = 0;
  Planner.sideToggle = 0;
  Planner.sideStamp[0] = Planner.sideStamp[1] = 0;
  DestroyAllTeamControls();
  FreeGridCells();
  FreeBattleLocations();
  Planner.taskPassFlag = 0;
  FreeZoneCells();
  TheCommander().Reset();
}

// Stand-in: the task state machine waits for its own issue; the event is noted and the task left in its slot.
TeamTask* AdvanceTask(TeamTask* task, int event) {
  NoteAdvancedTask(task, event);
  return nullptr;
}
// Stand-in: the planner waits for its own issue; no movement chain is handed over.
TeamTask* TakeFlaggedMoveTask() { return nullptr; }
// Stand-in: the planner waits for its own issue; no chain is copied.
int TeamControl_CopyRoute(const TeamControl*, Waypoint*) { return 0; }
// Stand-in: the planner waits for its own issue; nothing is planned.
void PlannerTick(int) {}
// Stand-in: the movement issue chooses the pace; a re-paced step keeps its own stance and mode.
void ChooseMovePace(TeamControl* team, int, int& stance, int& moveMode) {
  if (team && team->moveTask && team->moveTask->kind == kTaskMoveStep) {
    stance = team->moveTask->stance;
    moveMode = team->moveTask->moveMode;
  }
}
// Stand-in: the planner's sighting pass is its seen and identified flags from SightingTest alone.
void UpdateSightings() {
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll) {
    if (!r->commandsTeam) continue;
    int identified = 0;
    const int seen = SightingTest(r, identified);
    r->state = (r->state & ~(7u << 7)) | static_cast<uint32_t>(seen & 7) << 7;
    r->sightFlags = (r->sightFlags & ~(kSightSeen | kSightIdentified)) | (seen ? kSightSeen : 0u) |
                    (identified ? kSightIdentified : 0u);
  }
}
// Stand-in: the planner's pruning of last-known-position groups waits for its own issue; nothing is pruned.
void PruneSightingGroups() {}

// Stand-in: the side commander waits for its own issue; the computer side never agrees to end.
bool AICommander::ConsiderBattleEnd() { return false; }

}  // namespace hf4
