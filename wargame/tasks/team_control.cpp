#include "wargame/tasks/team_control.h"

#include <algorithm>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_neighbours.h"

namespace hf4 {
namespace {

// The all-records list, newest first. Records are made with new by
// CreateTeamControl and deleted only by DestroyTeamControl and
// DestroyAllTeamControls, which unlink them first.
TeamControl* g_all = nullptr;
int16_t g_nextId = 0;
int g_lost[2] = {0, 0};

bool ScaledClass(int teamClass) { return (teamClass >= 8 && teamClass <= 13) || (teamClass >= 18 && teamClass <= 20); }
int Scaled(const TeamControl& r, int v) { return ScaledClass(r.teamClass) ? 2 * v / 3 : v; }

}  // namespace

EngageCandidate::~EngageCandidate() {
  while (next) next = std::move(next->next);
}

TeamControl::TeamControl() = default;
TeamControl::~TeamControl() = default;

TeamControl* FirstTeamControl() { return g_all; }

// Stand-in: team control records are made by their own issue; no team gets one yet.
TeamControl* CreateTeamControl(const char*, int, const GridPos*, Team*, int, int, int) { return nullptr; }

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
    if (r->side != 0 && r->side != 1) continue;
    if (lastSide[r->side]) lastSide[r->side]->nextInSide = r;
    lastSide[r->side] = r;
    if (r->commandsTeam) {
      if (lastSideTeam[r->side]) lastSideTeam[r->side]->nextInSideTeams = r;
      lastSideTeam[r->side] = r;
    }
  }
}

void DestroyAllTeamControls() {
  while (g_all) {
    TeamControl* record = g_all;
    g_all = record->nextAll;
    record->team = nullptr;
    TheCommander().RemoveFromGroup(record);
    delete record;
  }
  RebuildTeamControlLists();
  g_lost[0] = g_lost[1] = 0;
  g_nextId = 0;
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

TeamControl* TeamControl_NextGroupOfSide(const TeamControl* after, int side) {
  if (side != 0 && side != 1) return nullptr;
  for (TeamControl* r = after ? after->nextAll : g_all; r; r = r->nextAll)
    if (!r->commandsTeam && r->side == side) return r;
  return nullptr;
}

const char* TeamControl_GetName(const TeamControl* r) {
  return r ? r->name.c_str() : ShellOps().resString(32315);
}
int TeamControl_GetCellColumn(const TeamControl* r) { return r && r->position ? r->position->column : 255; }
int TeamControl_GetCellRow(const TeamControl* r) { return r && r->position ? r->position->row : 255; }
int TeamControl_GetSubPosition(const TeamControl* r) { return r && r->position ? r->position->subPosition : 255; }
int TeamControl_GetTileIndex(const TeamControl* r) {
  if (!r || !r->position) return -1;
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

void TeamControl_SetStrength(TeamControl* r, int strength, int effective) {
  if (!r) return;
  const int s = Scaled(*r, strength), e = Scaled(*r, effective);
  if (s < 0 || e < 0 || s > r->maxStrength || e > r->maxEffectiveStrength) return;
  r->strength = static_cast<int16_t>(s);
  r->effectiveStrength = static_cast<int16_t>(e);
}

void TeamControl_SetMaxStrength(TeamControl* r, int strength, int effective) {
  if (!r || strength < 0 || strength > 3000 || effective < 0 || effective > 3000) return;
  r->maxStrength = static_cast<int16_t>(Scaled(*r, strength));
  r->maxEffectiveStrength = static_cast<int16_t>(Scaled(*r, effective));
}

void TeamControl_SetRejoinPending(TeamControl* r, int pending) {
  if (!r || (pending != 0 && pending != 1)) return;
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

// Stand-in: a record's class values are set by the team control issue; only the class is stored.
void TeamControl_SetClass(TeamControl* r, int teamClass) {
  if (r && teamClass >= 0 && teamClass <= 20) {
    r->teamClass = static_cast<uint8_t>(teamClass);
    r->classGroup = static_cast<int8_t>(ClassGroupOfClass(teamClass));
  }
}

// Stand-in: records are destroyed with their tasks by the team control issue; the record is unlinked and freed.
TeamControl* DestroyTeamControl(TeamControl* record, int) {
  if (!record) return nullptr;
  TeamControl* previous = nullptr;
  for (TeamControl* r = g_all; r; previous = r, r = r->nextAll) {
    if (r != record) continue;
    (previous ? previous->nextAll : g_all) = r->nextAll;
    if (r->commandsTeam && (r->side == 0 || r->side == 1)) ++g_lost[r->side];
    TheCommander().RemoveFromGroup(r);
    delete r;
    RebuildTeamControlLists();
    return previous;
  }
  return nullptr;
}
TeamControl* TeamControl_Dissolve(TeamControl* record) { return DestroyTeamControl(record, 12); }
TeamControl* TeamControl_Remove(TeamControl* record) { return DestroyTeamControl(record, 21); }

void TeamControl_SetControlMode(TeamControl* r, int mode) {
  if (r && mode >= 0 && mode <= 2 && !(r->state & kControlFixed)) r->controlMode = mode;
}

void TeamControl_SetPlayerSideFlag(TeamControl* r, int flag) {
  if (r && flag >= 0 && flag <= 2 && !(r->state & kControlFixed)) r->playerSide = flag;
}

// Stand-in: player orders are planned by the team control issue; a task of an
// order kind is installed as the team's order (the old one freed), nothing else.
void TeamControl_SetPlayerOrder(TeamControl* r, TeamTask* task) {
  if (!r || !task) return;
  const int k = task->kind;
  if (!((k >= 2 && k <= 6) || k == 9 || (k >= 11 && k <= 13))) return;
  task->automatic = 0;
  r->task.reset(task);
}

int TeamControl_IsAbleToAct(const TeamControl* r) { return r ? r->ableToAct : 0; }
void TeamControl_SetAbleToAct(TeamControl* r, int able) {
  if (r) r->ableToAct = static_cast<uint8_t>(able);
}
int TeamControl_GetCommanderGroup(const TeamControl* r) { return r ? r->commanderGroup : 0; }
void TeamControl_SetCommanderGroup(TeamControl* r, int group) {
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
  if (r && r->controlMode != 0) r->sightFlags |= kSightSeen | kSightIdentified;
}

int CountComputerTeams() {
  int n = 0;
  for (const TeamControl* r = g_all; r; r = r->nextAll)
    if (r->commandsTeam && r->controlMode == 0) ++n;
  return n;
}

TeamControl* FindTeamControlBySlot(int slot, int side) {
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
