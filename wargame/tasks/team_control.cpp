/*
 * Owns the control records through which commanded teams and groups of both sides are run, from
 * creation through orders to removal. The records form one list headed by g_all, and three
 * narrower chains are rebuilt from it whenever a record is added or taken out. A record holds an
 * order in its task slot and the current step in its move task slot; ending an order reports it,
 * releases the reserved route and then frees the task. Destroying a record first ends its tasks
 * and clears the references other records hold to it, and only then unlinks and frees it. Setters
 * check their input and mostly ignore values out of range, while getters return a neutral value
 * for a null record.
 */
#include "wargame/tasks/team_control.h"

#include <algorithm>
#include <cstdio>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/shell/dialogs.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/order_services.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"

namespace hf4 {
namespace {

// The all-records list, newest first. Records are made with new by
// CreateTeamControl and deleted only by DestroyTeamControl and
// DestroyAllTeamControls, which unlink them first.
TeamControl* g_all = nullptr;
// Starts again from 0 in DestroyAllTeamControls, so an id identifies a record only until that
// call.
int16_t g_nextId = 0;
// Advanced only for records that command a team. Destroying all records leaves it alone;
// ResetTeamNumbering is what starts the names from 1 again.
int g_nameCounter = 1;
// Team-commanding records destroyed so far, per side, whatever the reason. Group records are not
// counted.
int g_lost[2] = {0, 0};
// Set while every record is destroyed after a battle: nothing is reported then.
bool g_reportsSuppressed = false;

constexpr size_t kNameLength = 31;

// Per-class values: class group, cell load, default maximum strength (both),
// heavy class, default men count.
struct ClassValues {
  // Copied to classGroup. Values 1 to 3 mark the classes that SetPlayerOrder lets keep facing a
  // seen enemy.
  int8_t group;
  int16_t cellLoad;
  // A default only: SetClass replaces it, and the men count, when the record's team has a type.
  int16_t maxStrength;
  uint32_t heavy;
  int16_t men;
};
// Indexed by team class 0..20, which SetClass checks before reading. Class 11, for example, is {1,
// 4, 15, 1, 4}: group 1, cell load 4, strength 15, heavy, four men.
constexpr ClassValues kClassValues[21] = {
    {0, 1, 2, 0, 1},  {0, 3, 3, 0, 7},  {0, 2, 3, 0, 3},  {0, 3, 3, 0, 8},  {0, 1, 3, 0, 2},  {0, 1, 3, 0, 1},
    {0, 2, 6, 0, 3},  {0, 2, 3, 0, 3},  {2, 4, 5, 1, 3},  {2, 4, 5, 1, 3},  {2, 4, 5, 1, 3},  {1, 4, 15, 1, 4},
    {1, 4, 15, 1, 4}, {1, 4, 15, 1, 4}, {3, 2, 6, 1, 5},  {3, 2, 6, 1, 5},  {3, 2, 6, 1, 5},  {0, 1, 2, 0, 1},
    {2, 4, 5, 1, 3},  {1, 4, 15, 1, 4}, {2, 4, 5, 1, 3},
};
// Weapon roles in the order they are asked for, with the context each takes.
constexpr int kRoleQueries[8][2] = {{6, 255}, {7, 255}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 8}, {5, 1}};

// These ranges must agree with the table above: they are exactly the rows of groups 1 and 2, and
// FixedClass covers the rows of group 3.
bool GunOrVehicleClass(int c) { return (c >= 8 && c <= 13) || (c >= 18 && c <= 20); }
bool FixedClass(int c) { return c >= 14 && c <= 16; }

// Gun and vehicle classes count two thirds of a strength, rounded down: 15 becomes 10 and 5
// becomes 3. Current and maximum strength both pass through here, so that they stay comparable.
int Scaled(const TeamControl& r, int v) { return GunOrVehicleClass(r.teamClass) ? 2 * v / 3 : v; }

// The 96-bit field of sightFlags, roleWord2 and roleWord3.
uint32_t& RoleWord(TeamControl& r, int bit) { return bit < 32 ? r.sightFlags : bit < 64 ? r.roleWord2 : r.roleWord3; }
// Writes the low bits of value one at a time, choosing the word anew for each bit, so a field may
// start in any of the three words. Bits outside the field keep their value.
void SetRoleBits(TeamControl& r, int bit, int width, uint32_t value) {
  for (int i = 0; i < width; ++i) {
    const uint32_t mask = 1u << ((bit + i) % 32);
    uint32_t& word = RoleWord(r, bit + i);
    word = (value >> i) & 1u ? word | mask : word & ~mask;
  }
}

// The record's name: the text formatted with the name (and number) when it
// converts exactly those, else the name after the text; at most 31 characters.
std::string RecordName(uint32_t textId, const char* nameText, int number, bool numbered) {
  const char* format = ShellOps().resString(textId);
  const char* name = nameText ? nameText : "";
  char buffer[256];
  // The format comes from the text resources, so its conversions are checked before it reaches
  // snprintf. A text expecting other arguments would make snprintf read arguments that were not
  // passed.
  if (ConversionsAre(format, numbered ? "sd" : "s")) {
    if (numbered) std::snprintf(buffer, sizeof buffer, format, name, number);
    else std::snprintf(buffer, sizeof buffer, format, name);
  } else {
    std::snprintf(buffer, sizeof buffer, "%s %s", format, name);
  }
  std::string text(buffer);
  if (text.size() > kNameLength) text.resize(kNameLength);
  return text;
}

// Releases the record's reserved route.
void ReleaseRoute(TeamControl& r) {
  // Both indices go to -1 together, so the record does not go on following nodes it has handed
  // back.
  ThePathSearch().FreeChain(r.routeHead);
  r.routeHead = r.routeCurrent = -1;
}

void EndCurrentTask(TeamControl& r, int code) { TeamControl_EndOrder(&r, code); }

}  // namespace

// Unlinks the candidates one by one. Each step takes over the node after next before the old node
// is deleted, so that node dies with an empty link; letting the owning pointers destroy each other
// would recurse once per candidate.
EngageCandidate::~EngageCandidate() {
  while (next) next = std::move(next->next);
}

TeamControl::TeamControl() = default;
TeamControl::~TeamControl() = default;

TeamControl* FirstTeamControl() { return g_all; }
// The chains are linked in the order of the full list, so the record found here is also the head
// of that side's nextInSideTeams chain.
TeamControl* TeamControl_FirstOfSide(int side) {
  TeamControl* r = g_all;
  while (r && !(r->commandsTeam && r->side == side)) r = r->nextAll;
  return r;
}

// Returns a record owned by the list, to be freed through DestroyTeamControl, or null for a bad
// side or commandsTeam value. The team is only pointed at, the position is copied, and the name
// may be null.
TeamControl* CreateTeamControl(const char* nameText, int side, const GridPos* position, Team* team,
                               int commandsTeam, int teamClass, int fixed) {
  if ((side != 0 && side != 1) || (commandsTeam != 0 && commandsTeam != 1)) return nullptr;
  auto r = std::make_unique<TeamControl>();
  if (commandsTeam) r->name = RecordName(32316, nameText, g_nameCounter++, true);
  else r->name = RecordName(32317, nameText, 0, false);
  // In a network game both sides count as human. Control mode 0 is what marks a computer-run
  // record elsewhere, as in CountComputerTeams.
  const bool human = side == CampaignOps().playerSide() || CampaignOps().networkGame();
  r->controlMode = human ? 2 : 0;
  r->playerSide = human ? 1 : 0;
  r->id = g_nextId++;
  r->commandsTeam = static_cast<uint32_t>(commandsTeam);
  r->side = static_cast<int8_t>(side);
  r->team = team;
  r->sightFlags = kSightEngageable | kSightFirstHold;
  // Orders of the first minutes fall on different turns for different teams.
  r->orderTime = static_cast<int16_t>(30 - ShellOps().randomNumber() % 30);
  if (team && !fixed && BattleDataOps().teamFirepowerLevel(team, 0, 0) != 0) r->sightFlags |= kSightFireSupport;
  r->state = 1u << 18 | kControlActive | 1u << 23;
  // Must come before the strengths are copied, because the class and the team's type set the
  // maxima.
  TeamControl_SetClass(r.get(), teamClass);
  r->strength = r->maxStrength;
  r->effectiveStrength = r->maxEffectiveStrength;
  r->cohesion = r->ammoLevel = 512;
  r->ableToAct = 1;
  // Comes after the class so that these values override what SetClass worked out. The mode and
  // player flag are written directly, since their setters refuse a record once kControlFixed is
  // set.
  if (fixed) {
    r->cohesion = 0;
    r->ableToAct = 0;
    r->menCount = 1;
    r->controlMode = 1;
    r->strength = r->effectiveStrength = 0;
    r->takeOverDelay = 30000;
    r->state |= kControlFixed;
    r->playerSide = 1;
  }
  r->position = std::make_unique<GridPos>();
  if (position) {
    *r->position = *position;
    r->projectedPos = *position;
  } else {
    // A record without a place is marked at once, so TeamControl_NextFlagged will find it.
    r->state |= kControlRemoval;
  }
  r->forceSlot = team ? team->index : -1;
  r->commanderGroup = 255;
  // From here the list owns the record; the unique_ptr covered it only while it was being filled.
  TeamControl* record = r.release();
  record->nextAll = g_all;
  g_all = record;
  RebuildTeamControlLists();
  RefreshWeaponRanges(record);
  return record;
}

// Packs the team's weapon roles into the 96-bit field. Role n has its "present" flag at bit 8n+7
// and a 7-bit range just above it, so role 3 uses bit 31 and bits 32..38. Bits 0..6 of sightFlags
// lie below the first flag and keep their other meanings.
void RefreshWeaponRanges(TeamControl* r) {
  if (!r || !r->team) return;
  for (const auto& query : kRoleQueries) {
    const int role = query[0];
    int range = 0;
    if (!BattleDataOps().findTeamWeaponRole(r->team, role, range, query[1])) {
      // Only the flag is cleared and the old range bits stay, so a range means something only
      // while its flag is set.
      SetRoleBits(*r, 8 * role + 7, 1, 0);
      continue;
    }
    SetRoleBits(*r, 8 * role + 7, 1, 1);
    // Stored in steps of 24: a range of 240 becomes 10, and anything from 3048 up becomes 127.
    SetRoleBits(*r, 8 * role + 8, 7, static_cast<uint32_t>(std::clamp(range / 24, 0, 127)));
  }
}

// The copy is not entered in the list and its links are not copied, so DestroyTeamControl refuses
// it. It borrows the source's tasks, route search, blocked cells and candidates: it must not
// outlive them, and nothing that ends or replaces a task may be run on it.
TeamControl* CopyTeamControl(const TeamControl* record) {
  if (!record) return nullptr;
  auto* copy = new TeamControl;
  // Every field; the owning slots are shared with the source, so they are
  // released (never freed) by FreeTeamControlCopy.
  copy->name = record->name;
  copy->side = record->side;
  copy->teamClass = record->teamClass;
  copy->classGroup = record->classGroup;
  copy->commandsTeam = record->commandsTeam;
  copy->controlMode = record->controlMode;
  copy->playerSide = record->playerSide;
  copy->heavyClass = record->heavyClass;
  // The position is a copy of its own, so moving the copy leaves the source where it is.
  copy->position = std::make_unique<GridPos>(record->position ? *record->position : GridPos());
  copy->id = record->id;
  copy->facing = record->facing;
  copy->strength = record->strength;
  copy->effectiveStrength = record->effectiveStrength;
  copy->maxStrength = record->maxStrength;
  copy->maxEffectiveStrength = record->maxEffectiveStrength;
  copy->cohesion = record->cohesion;
  copy->ammoLevel = record->ammoLevel;
  copy->ableToAct = record->ableToAct;
  copy->menCount = record->menCount;
  copy->rejoinPending = record->rejoinPending;
  copy->cellLoad = record->cellLoad;
  copy->mobility = record->mobility;
  copy->takeOverDelay = record->takeOverDelay;
  copy->forceSlot = record->forceSlot;
  copy->commanderGroup = record->commanderGroup;
  copy->sightFlags = record->sightFlags;
  copy->roleWord2 = record->roleWord2;
  copy->roleWord3 = record->roleWord3;
  copy->team = record->team;
  copy->routeHead = record->routeHead;
  copy->routeCurrent = record->routeCurrent;
  copy->task.reset(record->task.get());
  copy->moveTask.reset(record->moveTask.get());
  copy->routeSearch.reset(record->routeSearch.get());
  copy->state = record->state;
  copy->attackerCount = record->attackerCount;
  copy->projectedPos = record->projectedPos;
  copy->projectedFacing = record->projectedFacing;
  copy->orderTime = record->orderTime;
  copy->lastAssessedTurn = record->lastAssessedTurn;
  copy->arrivalFacing = record->arrivalFacing;
  copy->blockedCells.reset(record->blockedCells.get());
  copy->engageTarget = record->engageTarget;
  copy->previousEngageTarget = record->previousEngageTarget;
  copy->candidates.reset(record->candidates.get());
  copy->moveStepCount = record->moveStepCount;
  return copy;
}

// The only right way to drop a copy. A plain delete would free the borrowed objects, and the
// source would free them a second time.
void FreeTeamControlCopy(TeamControl* copy) {
  if (!copy) return;
  // What the copy shares with its source stays with the source.
  (void)copy->task.release();
  (void)copy->moveTask.release();
  (void)copy->routeSearch.release();
  (void)copy->blockedCells.release();
  (void)copy->candidates.release();
  delete copy;
}

// Must run after each change to the full list. One pass remembers the last record seen for each
// chain and hangs the next match on it. With team A, group G and team B of one side in that order,
// nextInSide runs A, G, B and nextInSideTeams runs A, B.
void RebuildTeamControlLists() {
  TeamControl* lastTeam = nullptr;
  TeamControl* lastSide[2] = {nullptr, nullptr};
  TeamControl* lastSideTeam[2] = {nullptr, nullptr};
  for (TeamControl* r = g_all; r; r = r->nextAll) {
    r->nextTeam = r->nextInSide = r->nextInSideTeams = nullptr;
    if (r->commandsTeam) {
      if (lastTeam) lastTeam->nextTeam = r;
      lastTeam = r;
    }
    // A record of any other side stays in the full list and, if it commands a team, in the
    // nextTeam chain.
    if (r->side != 0 && r->side != 1) continue;
    if (lastSide[r->side]) lastSide[r->side]->nextInSide = r;
    lastSide[r->side] = r;
    if (r->commandsTeam) {
      if (lastSideTeam[r->side]) lastSideTeam[r->side]->nextInSideTeams = r;
      lastSideTeam[r->side] = r;
    }
  }
}

// Does the bookkeeping for an ending order but does not free the task; TeamControl_EndOrder does
// that.
void FinishTeamTask(TeamTask* task, int code) {
  if (!task || !task->owner) return;
  if (!g_reportsSuppressed) ReportTaskOutcome(task, code);
  TeamControl& owner = *task->owner;
  // An order that was not automatic restarts the count from the current planner turn and lifts the
  // taken-over mark. Automatic tasks leave both alone.
  if (!task->automatic) {
    owner.orderTime = PlannerTurn();
    owner.state &= ~kControlTakenOver;
  }
  ReleaseRoute(owner);
}

// Ends only what is in the task slot. The move task has its own end routine, so callers that want
// the team fully idle call both.
void TeamControl_EndOrder(TeamControl* record, int code) {
  if (!record || !record->task) return;
  FinishTeamTask(record->task.get(), code);
  // The report may have replaced the order; whatever holds the slot now goes.
  if (record->task) FreeTeamTask(record->task.release());
}

// Also used when a record merely changes class: it survives then, but the others still lose their
// references to it.
void EndTeamControlTasks(TeamControl* record, int reason) {
  if (!record) return;
  TeamControl_EndMoveTask(record, reason);
  EndCurrentTask(*record, reason);
  // The reason seen by other records differs from the record's own. Reason 12 gives them 20 for
  // both codes, 21 gives 22 for both, and any other, such as the 6 of a class change, gives 22 for
  // a fire order and 2 for the move task.
  const int fireOrderCode = reason == 12 ? 20 : 22;
  const int chainEvent = reason == 12 ? 20 : reason == 21 ? 22 : 2;
  for (TeamControl* r = g_all; r; r = r->nextAll) {
    if (r->task && r->task->targetTeam == record) r->task->targetTeam = nullptr;
    // Nothing keeps pointing at a record that is about to be freed.
    if (r->engageTarget == record) r->engageTarget = nullptr;
    if (r->previousEngageTarget == record) r->previousEngageTarget = nullptr;
    for (EngageCandidate* c = r->candidates.get(); c; c = c->next.get())
      if (c->enemy == record) c->enemy = nullptr;
    TeamTask* move = r->moveTask.get();
    if (!move || (move->targetTeam != record && move->linkedTeam != record)) continue;
    // Worked out before the pointers are cleared, because the test needs targetTeam. The pointers
    // are then cleared before any task is ended, so the end routines no longer meet the departing
    // record through them.
    const bool attacked = move->targetTeam == record && move->kind == kTaskAttackTeam;
    if (move->targetTeam == record) move->targetTeam = nullptr;
    if (move->linkedTeam == record) move->linkedTeam = nullptr;
    if (attacked && r->task && r->task->kind == kTaskFireOrder) EndCurrentTask(*r, fireOrderCode);
    TeamControl_EndMoveTask(r, chainEvent);
  }
}

// Returns the record that stood before the destroyed one, or null if it was the first or was
// refused. This fits the "after" argument of the Next functions: with A, B, C, destroying B
// returns A, whose successor is now C, and destroying A returns null, which means start from the
// head.
TeamControl* DestroyTeamControl(TeamControl* record, int reason) {
  if (!record) return nullptr;
  // Compares addresses only, so a copy, or a pointer no longer in the list, is turned away before
  // anything is read through it.
  bool listed = false;
  for (const TeamControl* r = g_all; r && !listed; r = r->nextAll) listed = r == record;
  if (!listed) return nullptr;
  // The record's own tasks end with the reason; a team-gone event must not
  // start its removal again from inside the state machine.
  const int16_t guard = teamRemovalGuard;
  teamRemovalGuard = 1;
  EndTeamControlTasks(record, reason);
  // Puts back the earlier value rather than 0, so a removal nested inside another leaves the outer
  // guard in force.
  teamRemovalGuard = guard;
  TheCommander().RemoveFromGroup(record);
  record->position.reset();
  ReleaseRoute(*record);
  FreeTeamRouteRequest(record);
  record->blockedCells.reset();
  record->candidates.reset();
  // The team no longer points at a record that is freed.
  if (record->team && record->team->control == record) record->team->control = nullptr;
  threatMapDirty = 1;
  if (record->commandsTeam && (record->side == 0 || record->side == 1)) ++g_lost[record->side];
  // The predecessor is looked up only after the calls above have run, just before it is needed for
  // unlinking.
  TeamControl* previous = nullptr;
  for (TeamControl* r = g_all; r; previous = r, r = r->nextAll) {
    if (r != record) continue;
    (previous ? previous->nextAll : g_all) = r->nextAll;
    break;
  }
  delete record;
  // Until this runs, the narrower chains may still lead to the freed record, so nothing may walk
  // them between the delete and here.
  RebuildTeamControlLists();
  return previous;
}
TeamControl* TeamControl_Dissolve(TeamControl* record) { return DestroyTeamControl(record, 12); }
TeamControl* TeamControl_Remove(TeamControl* record) { return DestroyTeamControl(record, 21); }

void DestroyAllTeamControls() {
  const bool suppressed = g_reportsSuppressed;
  g_reportsSuppressed = true;
  while (g_all) {
    // Without a team, DestroyTeamControl skips its write to the team's control pointer.
    g_all->team = nullptr;
    DestroyTeamControl(g_all, 12);
  }
  g_reportsSuppressed = suppressed;
  // The loop itself raised these counts, so they are cleared after it.
  g_lost[0] = g_lost[1] = 0;
  g_nextId = 0;
}

void ResetTeamNumbering() { g_nameCounter = 1; }

// Marks first and dissolves afterwards, restarting from the head each time, because dissolving
// changes the list being walked. It uses the removal flag for this and so wipes earlier marks on
// every record. An objective group without a position counts as away.
void DissolveGroupsAwayFrom(const GridPos& cell) {
  SetRemovalFlagOnAll(false);
  for (TeamControl* r = g_all; r; r = r->nextAll)
    if ((r->sightFlags & kSightObjectiveGroup) && !(r->position && r->position->SameCell(cell)))
      r->state |= kControlRemoval;
  while (TeamControl* r = TeamControl_NextFlagged(nullptr)) TeamControl_Dissolve(r);
}

int CountTeamControls() {
  int n = 0;
  for (const TeamControl* r = g_all; r; r = r->nextAll) ++n;
  return n;
}

int TeamControl_LostCount(int side) { return side == 0 || side == 1 ? g_lost[side] : 0; }

TeamControl* FindTeamControlById(int id) {
  for (TeamControl* r = g_all; r; r = r->nextAll)
    if (r->id == id) return r;
  return nullptr;
}

// Pass null to start and the last result to go on. A record without a commanded team is a group
// here.
TeamControl* TeamControl_NextGroupOfSide(const TeamControl* after, int side) {
  if (side != 0 && side != 1) return nullptr;
  for (TeamControl* r = after ? after->nextAll : g_all; r; r = r->nextAll)
    if (!r->commandsTeam && r->side == side) return r;
  return nullptr;
}

// The text belongs to the record and is valid only as long as the record is.
const char* TeamControl_GetName(const TeamControl* r) {
  return r ? r->name.c_str() : ShellOps().resString(32315);
}
// 255 stands for "no cell" in the column, row and sub-position getters, whereas the tile index
// uses -1.
int TeamControl_GetCellColumn(const TeamControl* r) { return r && r->position ? r->position->column : 255; }
int TeamControl_GetCellRow(const TeamControl* r) { return r && r->position ? r->position->row : 255; }
int TeamControl_GetSubPosition(const TeamControl* r) { return r && r->position ? r->position->subPosition : 255; }
int TeamControl_GetTileIndex(const TeamControl* r) {
  if (!r || !r->position) return -1;
  // A known tile, or a position without a cell, is returned as stored. Otherwise the tile is
  // worked out from the cell and is not written back.
  if (r->position->tileIndex >= 0 || !r->position->HasCell()) return r->position->tileIndex;
  return BattleDataOps().cellIndex(r->position->column, r->position->row, r->position->subPosition);
}
int TeamControl_GetSide(const TeamControl* r) { return r ? r->side : 255; }
Team* TeamControl_GetTeam(const TeamControl* r) { return r ? r->team : nullptr; }
TeamTask* TeamControl_GetTask(const TeamControl* r) { return r ? r->task.get() : nullptr; }
TeamTask* TeamControl_GetMoveTask(const TeamControl* r) { return r ? r->moveTask.get() : nullptr; }

void TeamControl_SetFacing(TeamControl* r, int facing) {
  if (r && ((facing >= 0 && facing <= 7) || facing == 254 || facing == 255)) r->facing = static_cast<uint8_t>(facing);
}
int TeamControl_GetStrength(const TeamControl* r) { return r ? r->strength : 0; }
int TeamControl_GetEffectiveStrength(const TeamControl* r) { return r ? r->effectiveStrength : 0; }
int TeamControl_GetMaxStrength(const TeamControl* r) { return r ? r->maxStrength : 0; }
int TeamControl_GetMaxEffectiveStrength(const TeamControl* r) { return r ? r->maxEffectiveStrength : 0; }

// Takes unscaled figures and applies both or neither. For a gun team whose maximum of 15 was
// scaled to 10, a strength of 12 becomes 8 and is accepted, while 17 becomes 11 and the whole call
// is ignored.
void TeamControl_SetStrength(TeamControl* r, int strength, int effective) {
  if (!r) return;
  const int s = Scaled(*r, strength), e = Scaled(*r, effective);
  if (s < 0 || e < 0 || s > r->maxStrength || e > r->maxEffectiveStrength) return;
  r->strength = static_cast<int16_t>(s);
  r->effectiveStrength = static_cast<int16_t>(e);
}

// Scales by the current class, so the class must be set first. The current strength is not
// touched; CreateTeamControl copies the maximum into it itself.
void TeamControl_SetMaxStrength(TeamControl* r, int strength, int effective) {
  if (!r || strength < 0 || strength > 3000 || effective < 0 || effective > 3000) return;
  r->maxStrength = static_cast<int16_t>(Scaled(*r, strength));
  r->maxEffectiveStrength = static_cast<int16_t>(Scaled(*r, effective));
}

void TeamControl_SetRejoinPending(TeamControl* r, int pending) {
  if (!r || (pending != 0 && pending != 1)) return;
  // State bit 16 is dropped only when the value really changes; setting the same value again keeps
  // it.
  if (r->rejoinPending != pending) r->state &= ~(1u << 16);
  r->rejoinPending = static_cast<int16_t>(pending);
}

void TeamControl_SetMobility(TeamControl* r, int mobility) {
  if (r && mobility >= 0) r->mobility = static_cast<int16_t>(std::min(mobility, 32767));
}

int TeamControl_GetCohesion(const TeamControl* r) { return r ? r->cohesion : 0; }

void TeamControl_SetCohesion(TeamControl* r, int cohesion) {
  if (!r || cohesion < 0 || cohesion > 512) return;
  r->cohesion = cohesion;
  // Recomputed on each accepted call, so it overrides an earlier TeamControl_SetAbleToAct. 128 is
  // still too low and 129 is enough, but a record with kControlGroupChanged stays unable at any
  // cohesion.
  r->ableToAct = cohesion > 128 && !(r->state & kControlGroupChanged) ? 1 : 0;
}

int TeamControl_GetAmmoLevel(const TeamControl* r) { return r ? r->ammoLevel : 0; }
void TeamControl_SetAmmoLevel(TeamControl* r, int level) {
  if (r && level >= 0 && level <= 512) r->ammoLevel = level;
}
int TeamControl_GetMenCount(const TeamControl* r) { return r ? r->menCount : 0; }
void TeamControl_SetMenCount(TeamControl* r, int men) {
  if (r) r->menCount = static_cast<int16_t>(std::clamp(men, 0, 10));
}

void TeamControl_SetClass(TeamControl* r, int teamClass) {
  if (!r || teamClass < 0 || teamClass > 20) return;
  // Runs while the old class is still in place; any orders of others aimed at this record end as
  // well.
  EndTeamControlTasks(r, 6);
  // A gun or vehicle team that becomes another kind of team (a crew without
  // its gun) never acts as a team again.
  const int old = r->teamClass;
  // Going from class 11 to class 4 sets the mark, while 11 to 8 stays within the gun and vehicle
  // classes and does not.
  if ((GunOrVehicleClass(old) && !GunOrVehicleClass(teamClass)) || (FixedClass(old) && !FixedClass(teamClass))) {
    r->state |= kControlGroupChanged;
    r->ableToAct = 0;
  }
  r->teamClass = static_cast<uint8_t>(teamClass);
  r->sightFlags |= kSightEngageable;
  const ClassValues& v = kClassValues[teamClass];
  r->classGroup = v.group;
  r->cellLoad = v.cellLoad;
  r->maxStrength = r->maxEffectiveStrength = v.maxStrength;
  r->heavyClass = v.heavy;
  r->menCount = v.men;
  if (FixedClass(teamClass)) r->mobility = 0;
  // Classes 7 and 20 are the exceptions to the flag set above, which had to be set first in case
  // the old class was one of them.
  if (teamClass == 7 || teamClass == 20) r->sightFlags &= ~kSightEngageable;
  if (!r->team) return;
  if (const TeamType* type = BattleDataOps().teamType(r->team)) {
    // The type's figure replaces the table's and is scaled by the class just stored: a weight of
    // 15 gives 10 for class 11.
    TeamControl_SetMaxStrength(r, type->threatWeight, type->threatWeight);
    TeamControl_SetMenCount(r, type->fullMen);
  }
  // The rating of 0..5 gives a delay of 30..105, so a rating of 3 gives 75. A fixed record keeps
  // the long delay it was created with.
  if (!(r->state & kControlFixed))
    r->takeOverDelay = static_cast<int16_t>(15 * BattleDataOps().attributeRating(r->team->menExperience) + 30);
}

void TeamControl_SetControlMode(TeamControl* r, int mode) {
  if (r && mode >= 0 && mode <= 2 && !(r->state & kControlFixed)) r->controlMode = mode;
}

void TeamControl_SetPlayerSideFlag(TeamControl* r, int flag) {
  if (r && flag >= 0 && flag <= 2 && !(r->state & kControlFixed)) r->playerSide = flag;
}

// Two commanded teams are answered from the spotting rows. If either side of the question is a
// group, the answer comes from cell-to-cell sight, which needs both positions.
bool TeamSeesTeam(const TeamControl* viewer, const TeamControl* target) {
  if (!viewer || !target) return false;
  if (viewer->commandsTeam && target->commandsTeam && viewer->team && target->team)
    return CombatOps().teamSeesTeam(viewer->side, viewer->team->index, target->team->index);
  if (!viewer->position || !target->position) return false;
  // The last argument is 0..3: 2 for a heavy viewer plus 1 for a heavy target, so a heavy viewer
  // looking at a light target passes 2.
  return CellSeesCell(*viewer->position, *target->position,
                      static_cast<int>(2 * (viewer->heavyClass != 0) + (target->heavyClass != 0)));
}

// Takes ownership of the task only when its kind is accepted; otherwise it returns with nothing
// changed and the caller still holds the task.
void TeamControl_SetPlayerOrder(TeamControl* r, TeamTask* task) {
  if (!r || !task) return;
  const int k = task->kind;
  if (!((k >= 2 && k <= 6) || k == 9 || (k >= 11 && k <= 13))) return;
  FreeTeamRouteRequest(r);
  // The old order and its step end before the new task goes into the slot, so the end routines
  // report and release the old one.
  EndCurrentTask(*r, 2);
  TeamControl_EndMoveTask(r, 2);
  task->automatic = 0;
  r->task.reset(task);
  r->orderTime = PlannerTurn();
  r->state &= ~kControlTakenOver;
  if (k != kTaskMoveOrder) ReleaseRoute(*r);
  r->arrivalFacing = 255;
  if (k != kTaskMoveOrder || !task->target || !r->position) return;
  // A move of at most one cell also turns the team towards its target, unless an enemy holds its
  // attention. In every other case arrivalFacing stays 255.
  if (r->position->CellDistance(*task->target) <= 1) {
    // A gun or vehicle team that has a seen enemy in sight keeps facing it.
    bool facesEnemy = false;
    if (r->classGroup >= 1 && r->classGroup <= 3)
      for (const TeamControl* e = g_all; e && !facesEnemy; e = e->nextAll)
        facesEnemy = e->commandsTeam && e->side != r->side && (e->sightFlags & kSightSeen) && TeamSeesTeam(r, e);
    if (!facesEnemy) r->arrivalFacing = static_cast<uint8_t>(r->position->DirectionTo(*task->target));
  }
  if (!r->team) return;
  int x = 0, y = 0;
  BattleDataOps().teamPixelPosition(r->team, x, y);
  if (task->moveMode == 0 && BattleDataOps().teamMeanFatigue(r->team) > 340)
    ShellOps().playBattleVoiceAt(58, r->side, x, y);
  if (BattleDataOps().teamInExitZone(r->team, task->target->tileIndex))
    ShellOps().playBattleVoiceAt(48, r->side, x, y);
}

void TeamControl_SetActive(TeamControl* r, bool on) {
  if (!r) return;
  if (on) {
    r->state |= kControlActive;
    return;
  }
  r->state &= ~kControlActive;
  // Switching a record off ends only a computer plan; any other order stays in its slot.
  if (r->task && r->task->kind == kTaskComputerPlan) {
    r->state &= ~kControlPlanLeader;
    EndCurrentTask(*r, 2);
  }
}

// Puts the record on the cell the step led to and moves routeCurrent to the next node. routeHead
// stays, so the whole chain can still be released later.
void TeamControl_StepToTask(TeamControl* r, const TeamTask* moveTask) {
  if (!r || !moveTask || !moveTask->target) return;
  if (!r->position) r->position = std::make_unique<GridPos>();
  r->position->Assign(moveTask->target.get());
  const std::vector<PathNode>& nodes = ThePathSearch().nodes;
  const int current = r->routeCurrent;
  // The index may be out of date, so it is followed only if it lies in the node table and its node
  // is in use.
  if (current >= 0 && current < static_cast<int>(nodes.size()) && nodes[static_cast<size_t>(current)].inUse)
    r->routeCurrent = nodes[static_cast<size_t>(current)].next;
  else
    r->routeCurrent = -1;
}

// Only computer-run records are limited; for the others the answer is true.
bool TeamControl_WithinDirectionalReach(const TeamControl* r, const GridPos& ownPos, const GridPos& otherPos) {
  if (!r) return false;
  if (r->controlMode != 0) return true;
  const int dx = std::abs(ownPos.tileX - otherPos.tileX), dy = std::abs(ownPos.tileY - otherPos.tileY);
  const int lo = std::min(dx, dy), hi = std::max(dx, dy);
  // Distance in tiles with a diagonal step counted as 10/7 of a straight one: offsets of 10 and 3
  // give (49 + 30) / 7 = 11. It is compared with the reach from the other position towards this
  // one.
  const int d = (7 * (hi - lo) + 10 * lo) / 7;
  return GridCell_GetReach(otherPos, otherPos.DirectionTo(ownPos)) >= d;
}

int TeamControl_IsAbleToAct(const TeamControl* r) { return r ? r->ableToAct : 0; }
void TeamControl_SetAbleToAct(TeamControl* r, int able) {
  if (r) r->ableToAct = static_cast<uint8_t>(able);
}
int TeamControl_GetCommanderGroup(const TeamControl* r) { return r ? r->commanderGroup : 0; }
void TeamControl_SetCommanderGroup(TeamControl* r, int group) {
  // Groups are 0..4. The "no group" value 255 is refused here and can be set only through
  // TeamControl_ClearCommanderGroup.
  if (r && group >= 0 && group <= 4) r->commanderGroup = static_cast<uint8_t>(group);
}
void TeamControl_ClearCommanderGroup(TeamControl* r) {
  if (r) r->commanderGroup = 255;
}
int TeamControl_GetForceSlot(const TeamControl* r) { return r ? r->forceSlot : -1; }
int TeamControl_GetRouteHead(const TeamControl* r) { return r ? r->routeHead : -1; }
void TeamControl_SetPlannedFlag(TeamControl* r, bool on) {
  if (r) r->state = on ? r->state | kControlPlanned : r->state & ~kControlPlanned;
}
void TeamControl_Reveal(TeamControl* r) {
  // Records run by the computer are left as they are.
  if (r && r->controlMode != 0) r->sightFlags |= kSightSeen | kSightIdentified;
}

int CountComputerTeams() {
  int n = 0;
  for (const TeamControl* r = g_all; r; r = r->nextAll)
    if (r->commandsTeam && r->controlMode == 0) ++n;
  return n;
}

TeamControl* FindTeamControlBySlot(int slot, int side) {
  // Records without a team carry slot -1, which this check keeps from ever matching.
  if (slot < 0 || slot > 14 || (side != 0 && side != 1)) return nullptr;
  for (TeamControl* r = g_all; r; r = r->nextAll)
    if (r->forceSlot == slot && r->side == side) return r;
  return nullptr;
}

TeamControl* TeamControl_NextGroup(const TeamControl* after) {
  for (TeamControl* r = after ? after->nextAll : g_all; r; r = r->nextAll)
    if (!r->commandsTeam) return r;
  return nullptr;
}

// Restart from null after dissolving the result, as DissolveGroupsAwayFrom does, because the
// record passed in must still be alive.
TeamControl* TeamControl_NextFlagged(const TeamControl* after) {
  for (TeamControl* r = after ? after->nextAll : g_all; r; r = r->nextAll)
    if (r->state & kControlRemoval) return r;
  return nullptr;
}

void SetRemovalFlagOnAll(bool on) {
  for (TeamControl* r = g_all; r; r = r->nextAll)
    r->state = on ? r->state | kControlRemoval : r->state & ~kControlRemoval;
}

}  // namespace hf4
