/*
 * Builds and frees the coarse-grid tasks of a TeamControl and works on the lists of cells those
 * tasks carry. The New constructors go through NewTeamTask, and the StepFor functions read the
 * order in the `task` slot to build what the team does next. The result is an owning raw pointer
 * that the caller must place in a slot or give to FreeTeamTask. Movement steps share a counter in
 * their owner, so creation and freeing must stay paired. Cell lists are unique_ptr chains, taken
 * apart into a vector for sorting and edited in place otherwise. Facing, protection and caution
 * helpers supply the values a constructor isn't given.
 */
#include "wargame/tasks/team_tasks.h"

#include <algorithm>
#include <vector>

#include "wargame/battle_data/battle_records.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/order_services.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {

// The move assignment detaches the tail before the old entry is deleted, so that entry dies with a
// null `next` and its own loop ends at once.
CellEntry::~CellEntry() {
  // One entry after the other, so a long list never recurses.
  while (next) next = std::move(next->next);
}

TeamTask::~TeamTask() {
  while (next) next = std::move(next->next);
}

// Deleting a task by other means leaves moveStepCount too high, and NewTeamTask refuses new steps
// once it reaches kMaxMoveSteps. The owners must still exist here, and a slot must have released
// the task first or it would be freed twice.
void FreeTeamTask(TeamTask* task) {
  // The chain behind it first, one task after the other; each movement step
  // gives its owner's step count back.
  for (TeamTask* t = task; t; t = t->next.get())
    if (t->kind == kTaskMoveStep && t->owner && t->owner->moveStepCount > 0) --t->owner->moveStepCount;
  delete task;
}

namespace {

bool Facing(int f) { return f >= 0 && f <= 7; }
constexpr int kScoreLimit = 13999;

// The sort key of an entry: score, move cost or the base score, clamped.
int SortKey(CellEntry& e, int key) {
  // Key 0 is the score, 1 the move cost and 2 the base score; callers check the range beforehand.
  int16_t& field = key == 0 ? e.score : key == 1 ? e.moveCost : e.baseScore;
  const int v = std::clamp<int>(field, -kScoreLimit, kScoreLimit);
  // Only the score is changed for good: 15000 sorts as 13999 and stays 13999. The other two fields
  // are clamped for the comparison alone.
  if (key == 0) field = static_cast<int16_t>(v);
  return v;
}

// Sorts [first, last) of the entries in place, keeping equal keys in order.
void StableSortEntries(std::vector<std::unique_ptr<CellEntry>>& entries, size_t first, size_t last,
                       bool descending, int key) {
  std::vector<int> keys;
  for (size_t i = first; i < last; ++i) keys.push_back(SortKey(*entries[i], key));
  // Sorts indices relative to `first` and leaves the owning pointers where they are until the
  // order is known.
  std::vector<size_t> order(last - first);
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return descending ? keys[a] > keys[b] : keys[a] < keys[b];
  });
  // The move takes two passes because writing straight into `entries` would destroy entries that
  // haven't been moved out yet.
  std::vector<std::unique_ptr<CellEntry>> sorted;
  for (size_t i : order) sorted.push_back(std::move(entries[first + i]));
  for (size_t i = 0; i < sorted.size(); ++i) entries[first + i] = std::move(sorted[i]);
}

// Leaves `list` null and each entry with a null `next`, so the entries can change places without
// dragging their tails along.
std::vector<std::unique_ptr<CellEntry>> Unlink(std::unique_ptr<CellEntry>& list) {
  std::vector<std::unique_ptr<CellEntry>> entries;
  while (list) {
    std::unique_ptr<CellEntry> rest = std::move(list->next);
    entries.push_back(std::move(list));
    list = std::move(rest);
  }
  return entries;
}
// Works from the back so that each entry takes over the finished tail. Expects `list` to be empty,
// as Unlink leaves it; anything still in it would end up behind the last entry.
void Relink(std::unique_ptr<CellEntry>& list, std::vector<std::unique_ptr<CellEntry>>& entries) {
  for (size_t i = entries.size(); i-- > 0;) {
    entries[i]->next = std::move(list);
    list = std::move(entries[i]);
  }
}

// Keeps the entries for which `keep` holds, in order.
template <typename Keep>
void FilterEntries(std::unique_ptr<CellEntry>& list, Keep keep) {
  // `link` points at the owning pointer, so the head is removed like any other entry. After a
  // removal it stays put, because it now holds the successor, which is still untested.
  std::unique_ptr<CellEntry>* link = &list;
  while (*link) {
    if (keep(**link)) link = &(*link)->next;
    else *link = std::move((*link)->next);
  }
}

GridPos OwnPosition(const TeamControl* team) { return team->position ? *team->position : GridPos(); }

// A task whose facing and target direction point from the team to the place.
void AimAt(TeamTask* task, const TeamControl* team, const GridPos& at) {
  // The direction is narrowed to 8 bits without a check. TeamTask_GetFacing turns a facing above 7
  // into 255, while TeamTask_GetTargetDirection returns the raw byte.
  const int d = OwnPosition(team).DirectionTo(at);
  task->facing = static_cast<uint8_t>(d);
  task->targetDirection = static_cast<uint8_t>(d);
}

// A team without a position counts as having protection 0, which is below the limit of 53 used in
// NewHoldTask and ShouldStayPut.
int ProtectionHere(const TeamControl* team) {
  return team->position ? PositionProtection(team->teamClass, *team->position, team->facing) : 0;
}

}  // namespace

// Adds at the front. The returned pointer is borrowed and lasts only as long as the list keeps the
// entry.
CellEntry* NewCellEntry(std::unique_ptr<CellEntry>& list, const GridPos& position) {
  auto entry = std::make_unique<CellEntry>();
  entry->position = position;
  entry->next = std::move(list);
  list = std::move(entry);
  return list.get();
}

// Both bounds are inclusive, and adding at the front reverses the order: columns 2 to 3 of row 4
// give (3,4), then (2,4). A rectangle whose last row or column lies before the first gives an
// empty list.
std::unique_ptr<CellEntry> NewCellWindowEntries(const CellRectangle& rectangle) {
  std::unique_ptr<CellEntry> list;
  for (int row = rectangle.firstRow; row <= rectangle.lastRow; ++row)
    for (int column = rectangle.firstColumn; column <= rectangle.lastColumn; ++column) {
      GridPos cell;
      cell.InitCell(column, row, -1, 5);
      NewCellEntry(list, cell);
    }
  return list;
}

// Pointers kept into the list, such as TeamTask::candidateCursor, dangle once their entry is
// freed; the same goes for the trimming functions below.
void FreeCellEntries(std::unique_ptr<CellEntry>& list) { list.reset(); }

void SortCellEntries(std::unique_ptr<CellEntry>& list, bool descending, int key) {
  if (key < 0 || key > 2) return;
  std::vector<std::unique_ptr<CellEntry>> entries = Unlink(list);
  StableSortEntries(entries, 0, entries.size(), descending, key);
  Relink(list, entries);
}

// Reorders only within runs of neighbours with equal scores, so the list must already be sorted by
// score. Scores 9, 9, 5 with move costs 4, 2, 7 and ascending key 1 become move costs 2, 4, 7; the
// 5 can't pass a 9.
void SortScoreTies(std::unique_ptr<CellEntry>& list, bool descending, int key) {
  if (key < 0 || key > 2) return;
  std::vector<std::unique_ptr<CellEntry>> entries = Unlink(list);
  for (size_t first = 0; first < entries.size();) {
    size_t last = first + 1;
    while (last < entries.size() && entries[last]->score == entries[first]->score) ++last;
    StableSortEntries(entries, first, last, descending, key);
    first = last;
  }
  Relink(list, entries);
}

// Steps over n entries and frees what follows. An n of zero or less empties the list, and a
// shorter list stays whole.
void TruncateCellEntries(std::unique_ptr<CellEntry>& list, int n) {
  std::unique_ptr<CellEntry>* link = &list;
  for (int i = 0; i < n && *link; ++i) link = &(*link)->next;
  link->reset();
}

void RemoveCellEntries(std::unique_ptr<CellEntry>& list, const GridPos& position) {
  FilterEntries(list, [&](const CellEntry& e) { return !e.position.SameCell(position); });
}

CellEntry* FindCellEntry(CellEntry* list, const GridPos& position) {
  for (CellEntry* e = list; e; e = e->next.get())
    if (e->position.SameCell(position)) return e;
  return nullptr;
}

int CountCellEntries(const CellEntry* list) {
  int n = 0;
  for (const CellEntry* e = list; e; e = e->next.get()) ++n;
  return n;
}

// Cuts at the first entry that fails, so it needs descending scores. With threshold 5, scores 9,
// 3, 7 leave only 9, whereas DropEntriesNotAbove tests each entry and leaves 9 and 7.
void KeepEntriesAbove(std::unique_ptr<CellEntry>& list, int, int threshold) {
  std::unique_ptr<CellEntry>* link = &list;
  while (*link && (*link)->score > threshold) link = &(*link)->next;
  link->reset();
}

void DropEntriesNotAbove(std::unique_ptr<CellEntry>& list, int threshold) {
  FilterEntries(list, [&](const CellEntry& e) { return e.score > threshold; });
}

TeamTask* NewTeamTask(TeamControl* owner, int kind) {
  if (!owner || kind < 0 || kind > 13) return nullptr;
  if (kind == kTaskMoveStep) {
    // Tested before anything is allocated or counted, so a refused step leaves the counter right.
    // Callers must handle the null.
    if (owner->moveStepCount >= kMaxMoveSteps) return nullptr;
    ++owner->moveStepCount;
  }
  auto* task = new TeamTask;
  task->kind = kind;
  task->owner = owner;
  task->ownerId = owner->id;
  // The three positions are separate copies and never null here, which lets the constructors write
  // through `target` and `aimPos` without a test.
  const GridPos here = OwnPosition(owner);
  task->target = std::make_unique<GridPos>(here);
  task->aimPos = std::make_unique<GridPos>(here);
  task->startPos = std::make_unique<GridPos>(here);
  task->createdTurn = PlannerTurn();
  task->flags = kTaskLive | kTaskHandOver;
  return task;
}

void TeamControl_EndMoveTask(TeamControl* team, int event) {
  if (!team || !team->moveTask) return;
  ClearTeamTaskLink(team);
  // AdvanceTask can install another task in the slot, so the slot is read afresh afterwards.
  // Whatever it holds by then is freed, and null does no harm.
  AdvanceTask(team->moveTask.get(), event);
  FreeTeamTask(team->moveTask.release());
}

// Callers pass 255 to have ChooseFacing decide; that can itself return 255 when it finds nothing
// to face.
TeamTask* NewDefendTask(TeamControl* team, int facing, int timeLimit) {
  TeamTask* task = NewTeamTask(team, kTaskDefend);
  if (!task) return nullptr;
  task->facing = static_cast<uint8_t>(Facing(facing) ? facing : ChooseFacing(team));
  task->timeLimit = static_cast<int16_t>(timeLimit);
  return task;
}

TeamTask* NewHideTask(TeamControl* team, int timeLimit, int facing) {
  TeamTask* task = NewTeamTask(team, kTaskHide);
  if (!task) return nullptr;
  // A limit of 0 keeps the TeamTask default of 3000 turns.
  if (timeLimit != 0) task->timeLimit = static_cast<int16_t>(timeLimit);
  task->facing = static_cast<uint8_t>(Facing(facing) ? facing : ChooseFacing(team));
  return task;
}

TeamTask* NewWaitTask(TeamControl* team, int timeLimit) {
  TeamTask* task = NewTeamTask(team, kTaskWait);
  if (!task) return nullptr;
  task->timeLimit = static_cast<int16_t>(timeLimit);
  task->facing = static_cast<uint8_t>(ChooseFacing(team));
  return task;
}

// No enemy gives a one-turn defence, and a record that commands no team is approached as a group.
// Only a real team gets an attack task, aimed at where it stands now; the position is a copy and
// doesn't follow the enemy.
TeamTask* NewAttackTeamTask(TeamControl* team, TeamControl* enemy) {
  if (!team) return nullptr;
  if (!enemy) return NewDefendTask(team, 255, 1);
  if (!enemy->commandsTeam) return NewApproachTask(team, enemy);
  TeamTask* task = NewTeamTask(team, kTaskAttackTeam);
  if (!task) return nullptr;
  const GridPos there = OwnPosition(enemy);
  task->targetTeam = enemy;
  task->targetTeamId = enemy->id;
  *task->target = there;
  *task->aimPos = there;
  task->timeLimit = 6;
  AimAt(task, team, there);
  return task;
}

TeamTask* NewAttackPositionTask(TeamControl* team, const GridPos& position, int smoke) {
  TeamTask* task = NewTeamTask(team, kTaskAttackPosition);
  if (!task) return nullptr;
  *task->target = position;
  *task->aimPos = position;
  task->smoke = static_cast<uint8_t>(smoke);
  task->timeLimit = 6;
  AimAt(task, team, position);
  return task;
}

TeamTask* NewMovementStep(TeamControl* team, const GridPos& position, int direction, int stance, int moveMode,
                          int reportProgress) {
  // Rejected before NewTeamTask, which would already have counted the step against the owner.
  if (stance < 0 || stance > 3 || moveMode < 0 || moveMode > 3) return nullptr;
  TeamTask* task = NewTeamTask(team, kTaskMoveStep);
  if (!task) return nullptr;
  *task->target = position;
  task->targetDirection = static_cast<uint8_t>(direction);
  task->stance = stance;
  task->moveMode = moveMode;
  task->reportProgress = static_cast<uint8_t>(reportProgress);
  task->timeLimit = 8;
  return task;
}

TeamTask* NewApproachTask(TeamControl* team, TeamControl* group) {
  if (!team || !group) return nullptr;
  const GridPos here = OwnPosition(team), there = OwnPosition(group);
  const int d = here.DirectionTo(there);
  GridPos position;
  position.InitCell(here.column, here.row, Facing(d) ? d : -1);
  // Close to the group the team fires at the edge of the group's cell that
  // faces it; farther away it first steps toward the group.
  if (position.WithinCells(there, 1)) {
    const int e = there.DirectionTo(here);
    position.InitCell(there.column, there.row, Facing(e) ? e : -1);
    TeamTask* task = NewAttackPositionTask(team, position, 0);
    if (task && (group->sightFlags & kSightObjectiveGroup)) task->flags |= kTaskUnseenGroup;
    return task;
  }
  // The target is still the team's own cell, on the side toward the group, so this step alone
  // doesn't leave the cell.
  return NewMovementStep(team, position, d, 3, 3, 0);
}

// The first-hold bit grants 5 turns once and is cleared by the call itself, whether or not the
// task gets used. Otherwise class group 0 gets 1 turn on poor ground and 5 on good, except classes
// 17 to 19, which get 3 like the other groups. The group also decides between hiding (0) and
// defending.
TeamTask* NewHoldTask(TeamControl* team) {
  if (!team) return nullptr;
  int limit;
  if (team->sightFlags & kSightFirstHold) {
    limit = 5;
    team->sightFlags &= ~kSightFirstHold;
  } else if (team->classGroup == 0 && (team->teamClass < 17 || team->teamClass > 19)) {
    limit = ProtectionHere(team) < 53 ? 1 : 5;
  } else {
    limit = 3;
  }
  return team->classGroup != 0 ? NewDefendTask(team, 255, limit) : NewHideTask(team, limit, 255);
}

TeamTask* NewComputerPlanTask(TeamControl* team) {
  TeamTask* task = NewTeamTask(team, kTaskComputerPlan);
  if (!task) return nullptr;
  const int c = team->teamClass;
  // Classes up to 7 and class 17 plan for 25 turns; the rest, including the unset class 255, for
  // 15.
  task->timeLimit = static_cast<int16_t>(c <= 7 || c == 17 ? 25 : 15);
  task->routeMode = static_cast<int16_t>(team->classGroup == 1 || team->classGroup == 2 ? 0 : 4);
  task->caution = static_cast<uint8_t>(PlanCaution(team));
  return task;
}

bool ShouldStayPut(const TeamControl* team) {
  return team && team->classGroup == 0 && team->teamClass != 7 && team->controlMode == 0 && ProtectionHere(team) < 53;
}

TeamTask* StepForWaitOrder(TeamControl* team) {
  TeamControl_SetPlannedFlag(team, true);
  return NewWaitTask(team, 1);
}

// Without a target team the order is finished with code 6, freed and its slot emptied, so callers
// must not use an earlier pointer to it after a null result.
TeamTask* StepForAttackTeamOrder(TeamControl* team) {
  if (!team || !team->task) return nullptr;
  TeamControl_SetPlannedFlag(team, true);
  if (team->task->targetTeam) return NewAttackTeamTask(team, team->task->targetTeam);
  FinishTeamTask(team->task.get(), 6);
  FreeTeamTask(team->task.release());
  return nullptr;
}

TeamTask* StepForAttackPositionOrder(TeamControl* team) {
  if (!team || !team->task || !team->task->target) return nullptr;
  TeamControl_SetPlannedFlag(team, true);
  return NewAttackPositionTask(team, *team->task->target, team->task->smoke);
}

// Unlike the other StepFor functions, this one leaves the planned flag as it is.
TeamTask* StepForDefendOrder(TeamControl* team) {
  if (!team || !team->task) return nullptr;
  TeamTask* task = NewDefendTask(team, team->task->facing, 1000);
  if (task) task->automatic = team->task->automatic;
  return task;
}

TeamTask* StepForHideOrder(TeamControl* team) {
  if (!team || !team->task) return nullptr;
  TeamControl_SetPlannedFlag(team, true);
  // The order's facing comes first, then the team's present one; if neither is 0 to 7, NewHideTask
  // chooses.
  TeamTask* task = NewHideTask(team, 0, Facing(team->task->facing) ? team->task->facing : team->facing);
  if (task) task->automatic = team->task->automatic;
  return task;
}

TeamTask* StepForFireOrder(TeamControl* team) {
  if (!team || !team->task) return nullptr;
  TeamControl_SetPlannedFlag(team, true);
  const TeamTask& order = *team->task;
  TeamTask* task = order.targetTeam ? NewAttackTeamTask(team, order.targetTeam)
                   : order.target   ? NewAttackPositionTask(team, *order.target, order.smoke)
                                    : nullptr;
  if (task) {
    task->automatic = 0;
    // Replaces the short limit set by the constructors, 6 turns for an attack or 8 for a step
    // toward a distant group. The value must fit in 16 signed bits.
    task->timeLimit = 16000;
  }
  return task;
}

// Builds an arc of bearings around the enemies and faces its middle. Teams count only once seen,
// records without a team count regardless, and an enemy in the same cell is skipped. A set arrival
// facing overrides this when the control mode isn't 0.
int ChooseFacing(const TeamControl* team) {
  if (!team) return 255;
  if (team->controlMode != 0 && team->arrivalFacing != 255) return team->arrivalFacing;
  const GridPos here = OwnPosition(team);
  int16_t from = 0, to = 359;
  bool opened = false;
  for (const TeamControl* r = FirstTeamControl(); r; r = r->nextAll) {
    if (r->side == team->side || (r->commandsTeam && !(r->sightFlags & kSightSeen)) || !r->position) continue;
    if (r->position->SameCell(here)) continue;
    const int b = here.BearingTo(*r->position);
    if (b < 0) continue;
    // The first enemy opens the arc 15 degrees to each side: bearing 90 gives 75 to 105.
    if (!opened) {
      from = AddDegrees(b, -15);
      to = AddDegrees(b, 15);
      opened = true;
      continue;
    }
    // The arc grows at its nearer end, but never to half the compass.
    int16_t wideFrom = from, wideTo = to;
    // Widening is tried on copies, so an enemy that would stretch the arc to 180 degrees or more
    // is dropped without a trace and later ones are still tried. The result can therefore depend
    // on list order.
    if (WidenArc(b, wideFrom, wideTo) < 180) {
      from = wideFrom;
      to = wideTo;
    }
  }
  // Half the clockwise span is added to the start so that arcs across north work: 350 to 20 spans
  // 30 and gives 5, where a plain average would give 185.
  if (from != 0 || to != 359) return DegreesToDirection(AddDegrees(from, DegreesClockwise(from, to) / 2));
  // The side indexes advanceDirection, so other values must leave before the look-up.
  if (team->side != 0 && team->side != 1) return 255;
  return static_cast<uint8_t>(TheCommander().advanceDirection[static_cast<size_t>(team->side)]);
}

int PlanCaution(const TeamControl* team) {
  if (!team) return 3;
  const int r = ShellOps().randomNumber() % 128;
  const int k = BattleDataOps().attributeRating(team->cohesion);
  int v;
  if (team->playerSide == 1) {
    // Each rating point shifts the roll by 26: rating 3 with roll 50 gives 76, hence level 1.
    v = r + 26 * (k - 2);
  } else {
    const int side = team->side == 1 ? 1 : 0;
    const int p = std::clamp<int>(TheCommander().posture[static_cast<size_t>(side)], 0, 4);
    // Each posture step takes off 39: roll 50, rating 3 and posture 2 give 50 + 21 - 78 + 64 = 57,
    // hence level 2.
    v = r + 7 * k - 39 * p + 64;
  }
  // A higher value means a lower level: above 110 is 0, 72 to 110 is 1, 27 to 71 is 2 and anything
  // below is 3.
  return v > 110 ? 0 : v >= 72 ? 1 : v >= 27 ? 2 : 3;
}

bool TeamCanLaySmoke(const TeamControl* team) {
  if (!team || !team->team || (team->state & kControlFixed)) return false;
  return BattleDataOps().teamCanFireSmoke(team->team, -1);
}

bool PlannerLatePhase() { return Planner.endWindowLate != 0; }

TeamControl* TeamTask_GetOwner(const TeamTask* task) { return task ? task->owner : nullptr; }
TeamControl* TeamTask_GetTargetTeam(const TeamTask* task) { return task ? task->targetTeam : nullptr; }
int TeamTask_GetKind(const TeamTask* task) { return task ? task->kind : 0; }
int TeamTask_GetTargetSubPosition(const TeamTask* task) {
  return task && task->target ? task->target->subPosition : 255;
}
bool TeamTask_IsValid(const TeamTask* task) { return task && (task->flags & kTaskLive); }
int TeamTask_GetTargetDirection(const TeamTask* task) { return task ? task->targetDirection : 255; }
// For a null task this and the next two return the defaults of a fresh TeamTask: automatic 1,
// stance 3 and move mode 3.
int TeamTask_IsAutomatic(const TeamTask* task) { return task ? task->automatic : 1; }
int TeamTask_GetStance(const TeamTask* task) { return task ? task->stance : 3; }
int TeamTask_GetMoveMode(const TeamTask* task) { return task ? task->moveMode : 3; }
bool TeamTask_IsFromMoveOrder(const TeamTask* task) { return task && (task->flags & kTaskFromMoveOrder); }
int TeamTask_IsSmoke(const TeamTask* task) { return task ? task->smoke : 0; }
int TeamTask_GetFacing(const TeamTask* task) { return task && task->facing <= 7 ? task->facing : 255; }

}  // namespace hf4
