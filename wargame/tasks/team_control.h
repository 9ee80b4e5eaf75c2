// Team control records: the command state the task layer and the computer
// opponent keep for one team on the coarse grid. Every roster team gets one at
// battle start; the planner also makes records that command no team (planner
// groups). All records live on one list, newest first; five derived lists are
// rebuilt from it after every insertion and removal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wargame/tasks/grid_pos.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4 {

struct Team;
struct RouteRequest;

// Bits of TeamControl::state.
inline constexpr uint32_t kControlPlanned = 1u << 10;
inline constexpr uint32_t kControlRemoval = 1u << 11;
inline constexpr uint32_t kControlPlanLeader = 1u << 13;
inline constexpr uint32_t kControlTakenOver = 1u << 14;
inline constexpr uint32_t kControlActive = 1u << 19;
// Set at creation; battle-start placement clears it on a gun whose ground a
// scout's watch takes over.
inline constexpr uint32_t kControlGunWatch = 1u << 23;
inline constexpr uint32_t kControlGroupChanged = 1u << 24;
// A team the side keeps back while no enemy is seen: the members of each
// side's command group 0, and the planner's own choice where no commander
// leads the side.
inline constexpr uint32_t kControlKeptBack = 1u << 25;
inline constexpr uint32_t kControlFixed = 1u << 26;
// Bits of TeamControl::sightFlags.
inline constexpr uint32_t kSightSeen = 1u << 0;
inline constexpr uint32_t kSightIdentified = 1u << 1;
inline constexpr uint32_t kSightEngageable = 1u << 2;
inline constexpr uint32_t kSightObjectiveGroup = 1u << 4;
// Firepower at a distance; smoke orders and fire tasks refresh it from whether
// the team can lay smoke.
inline constexpr uint32_t kSightFireSupport = 1u << 5;
inline constexpr uint32_t kSightFirstHold = 1u << 6;

// One enemy weighed while engagement targets are assigned.
struct EngageCandidate {
  TeamControl* enemy = nullptr;
  int32_t score = 0;
  std::unique_ptr<EngageCandidate> next;
  ~EngageCandidate();
};

struct TeamControl {
  std::string name;
  int8_t side = 0;
  uint8_t teamClass = 255;
  int8_t classGroup = 0;
  uint32_t commandsTeam = 0;
  int32_t controlMode = 0;
  int32_t playerSide = 0;
  uint32_t heavyClass = 0;
  std::unique_ptr<GridPos> position;
  TeamControl* nextAll = nullptr;
  TeamControl* nextInSide = nullptr;
  TeamControl* nextInSideTeams = nullptr;
  TeamControl* nextTeam = nullptr;
  int16_t id = 0;
  uint8_t facing = 254;
  int16_t strength = 0;
  int16_t effectiveStrength = 0;
  int16_t maxStrength = 0;
  int16_t maxEffectiveStrength = 0;
  int32_t cohesion = 0;
  int32_t ammoLevel = 0;
  uint8_t ableToAct = 0;
  int16_t menCount = 0;
  int16_t rejoinPending = 0;
  int16_t cellLoad = 0;
  int16_t mobility = 140;
  int16_t takeOverDelay = 30;
  int32_t forceSlot = -1;
  uint8_t commanderGroup = 255;
  uint32_t sightFlags = 0;
  uint32_t roleWord2 = 0;
  uint32_t roleWord3 = 0;
  Team* team = nullptr;
  int16_t routeHead = -1;
  int16_t routeCurrent = -1;
  std::unique_ptr<TeamTask> task;
  std::unique_ptr<TeamTask> moveTask;
  std::unique_ptr<RouteRequest> routeSearch;
  uint32_t state = 0;
  int16_t attackerCount = 0;
  GridPos projectedPos;
  int16_t projectedFacing = 0;
  int16_t orderTime = 0;
  int16_t lastAssessedTurn = -1;
  uint8_t arrivalFacing = 255;
  std::unique_ptr<CellEntry> blockedCells;
  TeamControl* engageTarget = nullptr;
  TeamControl* previousEngageTarget = nullptr;
  std::unique_ptr<EngageCandidate> candidates;
  int16_t moveStepCount = 0;

  TeamControl();
  TeamControl(const TeamControl&) = delete;
  TeamControl& operator=(const TeamControl&) = delete;
  ~TeamControl();
};

// Creation, copy and destruction.
TeamControl* CreateTeamControl(const char* nameText, int side, const GridPos* position, Team* team,
                               int commandsTeam, int teamClass, int fixed);
TeamControl* CopyTeamControl(const TeamControl* record);
void FreeTeamControlCopy(TeamControl* copy);
TeamControl* DestroyTeamControl(TeamControl* record, int reason);
TeamControl* TeamControl_Dissolve(TeamControl* record);
TeamControl* TeamControl_Remove(TeamControl* record);
void EndTeamControlTasks(TeamControl* record, int reason);
void FinishTeamTask(TeamTask* task, int code);
// Ends the record's order: reported with the code, freed, the slot cleared.
void TeamControl_EndOrder(TeamControl* record, int code);
void DestroyAllTeamControls();
void DissolveGroupsAwayFrom(const GridPos& cell);
// Battle teams are numbered in their names from 1 again.
void ResetTeamNumbering();
// Asks the team for a weapon of each role and keeps presence and range (/ 24)
// in the 96-bit field of sightFlags, roleWord2 and roleWord3.
void RefreshWeaponRanges(TeamControl* record);

// Lists and look-ups.
TeamControl* FirstTeamControl();
// The first of the side's battle teams; the rest follow by nextInSideTeams.
TeamControl* TeamControl_FirstOfSide(int side);
void RebuildTeamControlLists();
int CountTeamControls();
int CountComputerTeams();
int TeamControl_LostCount(int side);
TeamControl* FindTeamControlById(int id);
TeamControl* FindTeamControlBySlot(int slot, int side);
TeamControl* TeamControl_NextGroup(const TeamControl* after);
TeamControl* TeamControl_NextGroupOfSide(const TeamControl* after, int side);
TeamControl* TeamControl_NextFlagged(const TeamControl* after);
void SetRemovalFlagOnAll(bool on);

// Accessors: a null record gives the neutral value; setters ignore values out of range.
const char* TeamControl_GetName(const TeamControl* record);
int TeamControl_GetCellColumn(const TeamControl* record);
int TeamControl_GetCellRow(const TeamControl* record);
int TeamControl_GetSubPosition(const TeamControl* record);
int TeamControl_GetTileIndex(const TeamControl* record);
int TeamControl_GetSide(const TeamControl* record);
Team* TeamControl_GetTeam(const TeamControl* record);
TeamTask* TeamControl_GetTask(const TeamControl* record);
TeamTask* TeamControl_GetMoveTask(const TeamControl* record);
void TeamControl_SetControlMode(TeamControl* record, int mode);
void TeamControl_SetPlayerSideFlag(TeamControl* record, int flag);
void TeamControl_SetFacing(TeamControl* record, int facing);
int TeamControl_GetStrength(const TeamControl* record);
int TeamControl_GetEffectiveStrength(const TeamControl* record);
int TeamControl_GetMaxStrength(const TeamControl* record);
int TeamControl_GetMaxEffectiveStrength(const TeamControl* record);
void TeamControl_SetStrength(TeamControl* record, int strength, int effective);
void TeamControl_SetMaxStrength(TeamControl* record, int strength, int effective);
void TeamControl_SetRejoinPending(TeamControl* record, int pending);
void TeamControl_SetMobility(TeamControl* record, int mobility);
int TeamControl_GetRouteHead(const TeamControl* record);
int TeamControl_GetCohesion(const TeamControl* record);
void TeamControl_SetCohesion(TeamControl* record, int cohesion);
int TeamControl_GetAmmoLevel(const TeamControl* record);
void TeamControl_SetAmmoLevel(TeamControl* record, int level);
int TeamControl_IsAbleToAct(const TeamControl* record);
void TeamControl_SetAbleToAct(TeamControl* record, int able);
int TeamControl_GetMenCount(const TeamControl* record);
void TeamControl_SetMenCount(TeamControl* record, int men);
int TeamControl_GetCommanderGroup(const TeamControl* record);
void TeamControl_SetCommanderGroup(TeamControl* record, int group);
void TeamControl_ClearCommanderGroup(TeamControl* record);
int TeamControl_GetForceSlot(const TeamControl* record);
void TeamControl_SetPlannedFlag(TeamControl* record, bool on);
void TeamControl_SetActive(TeamControl* record, bool on);
void TeamControl_Reveal(TeamControl* record);

void TeamControl_SetPlayerOrder(TeamControl* record, TeamTask* task);
void TeamControl_SetClass(TeamControl* record, int teamClass);
void TeamControl_StepToTask(TeamControl* record, const TeamTask* moveTask);
bool TeamControl_WithinDirectionalReach(const TeamControl* record, const GridPos& ownPos, const GridPos& otherPos);

}  // namespace hf4
