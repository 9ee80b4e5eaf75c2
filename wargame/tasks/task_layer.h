// The task layer's passes: the task state machine, computer plans, order
// tasks, movement steps, engagement search, the combat layer's notifications,
// the threat map and periodic grid pass, the visibility builder, the planner
// and the grid-and-AI reset after a battle.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "wargame/battle_data/battle_records.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/grid_pos.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4 {

// Computer plan tasks.
TeamTask* RunComputerPlan(TeamControl* team);
TeamTask* PlanArrivalTask(TeamControl* team);
int ChooseFireSubPosition(TeamControl* team, TeamControl* enemy);
void RetargetFireTasks();
// The 7-bit threat that a unit of `side` faces in the cell, from vehicles'
// view when `heavy` is set; 0 for another side or off the grid.
int CellThreatOf(int side, const GridPos& position, int heavy);
// The cells a plan may use: the grid less crowded, blocked and (but for mine
// clearers) difficult cells; `withLocations` adds the team's cell and sets
// plan flags bits 2 and 3 in `locationFlags`, and may narrow the cells to
// those the known enemies see.
CellBitset BuildAllowedCells(TeamControl* team, uint32_t* locationFlags, int withLocations);
// The team's plan route request over the allowed cells, clear of the fire
// lanes of nearby friendly vehicles; no goal yet.
bool BuildPlanRouteRequest(TeamControl* team);
// Whom the team would face at the plan's target; the target's sub-position
// turns toward that team.
void RetargetPlan(TeamControl* team);
// Vehicles and guns may stand anywhere, others where they are protected or
// no known enemy threatens them.
bool CellIsUsable(const TeamControl* team, const GridPos& cell);
// The engagement balance for the changes in own and enemy pressure (each a
// pressure difference / 5); 0 for a caution outside 0..3.
int PlanBalance(int caution, int ownChange, int enemyChange);
// The route term of a way m cells long.
int PlanRouteTerm(int m, int caution);

// Order tasks from player orders; waypoints are (x, y) in fine map units.
struct FineMapPoint {
  int32_t x = 0;
  int32_t y = 0;
};
TeamTask* NewMoveOrderTask(TeamControl* team, int column, int row, int style, int subPosition, int pace,
                           int moveMode, int subCell);
TeamTask* NewWaypointMoveTask(TeamControl* team, int style, int pace, int moveMode, const FineMapPoint* waypoints,
                              int count);

// Movement steps along a route.
TeamTask* PlanMoveOrderSteps(TeamControl* team);
TeamTask* PlanMovementSteps(TeamControl* team);
void ChooseMovePace(TeamControl* team, int arrivalKind, int& stance, int& moveMode);
TeamTask* ReplanMove(TeamControl* team);
TeamTask* RequestSmokeCover(TeamControl* team, const GridPos& nextPosition, const GridPos& finalPosition);
void ClearFriendlyFireLane(const GridPos& position, int side);
// The direction from the position to the first known enemy that sees it and
// threatens the team there above 26; 255 when none.
int ThreatDirectionAt(const TeamControl* team, const GridPos& position, int battleTeamsOnly);

// Engagement targets, threats and support search.
// (7 x (larger - smaller) + 10 x smaller) / 7 over the column and row differences.
int WeightedCellDistance(const GridPos& a, const GridPos& b);
int CombineChances(int a, int b);
int TeamThreatAt(const TeamControl* team, int teamClass, const GridPos& from, const TeamControl* target,
                 int targetClass, const GridPos& at);
TeamControl* FindEngageTarget(TeamControl* team, int battleTeamsOnly, int seenOnly);
TeamControl* AssignEngagementTargets(TeamControl* team, int side, int mode, int battleTeamsOnly, int seenOnly,
                                     bool projected);
TeamTask* NewEngageTask(TeamControl* team, TeamControl* enemy);
bool TeamSeesTeam(const TeamControl* team, const TeamControl* enemy);
void AssessSides(int side, int32_t& enemyPressure, int32_t& ownPressure, int32_t& ownCount, int32_t& enemyCount);
// Whom the team would face in the cell, and each side's pressure there; the
// records' targets and the team's projection are left as they were.
TeamControl* AssessMoveTo(TeamControl* team, const GridPos& cell, int32_t& enemyPressure, int32_t& ownPressure,
                          int32_t& ownCount, int32_t& enemyCount);
int32_t PressureOf(int side);
bool FriendInLineOfFire(const TeamControl* team, const GridPos& position);
TeamControl* FindThreateningEnemy(const TeamControl* team);
TeamControl* FindThreatToCell(int side, const GridPos& position);
int ThreatenedLocations(const TeamControl* team);
bool CanHitVisibleVehicle(const TeamControl* team);
bool CanHitVisibleArmourThreat(const TeamControl* team);
int SightingTest(TeamControl* team, int& identified);
bool TeamUnderAttack(const TeamControl* team);
bool EnemyFiresNear(const TeamControl* enemy, const TeamControl* team, const GridPos& position);
TeamControl* KnownEnemyInCell(int side, const GridPos& cell);
bool SideHasKnownTeams(int side);
int CountSeenTeams(int side);
int CountBattleTeams(int side);
bool IsArmourThreatClass(int teamClass);
bool TeamMayRetarget(const TeamControl* team);
bool TaskIsKind(const TeamTask* task, int kind);
bool UsesVehicleRouteFlag(const TeamControl* team);

// Notifications from the combat layer and battle start.
void TeamHit(TeamControl* team);
void TeamFiredAtTeam(TeamControl* shooter, TeamControl* target);
void TeamFiredAtTile(TeamControl* team, int tileIndex);
void TeamControl_MoveTo(TeamControl* team, int tileIndex, int subCell);
void SetCellTileFlagMark(int column, int row, bool on);
void EndWaitsAndPlans();
void StartBattleAI();
void MarkFriendlyCellLoads(TeamControl* team);
int LoadInCell(int side, const GridPos& cell, const TeamControl* exclude);

// Threat map and the periodic grid pass (every 100 battle ticks).
extern uint8_t threatMapDirty;
int BuildThreatMap();
void UpdateGridAndCommander();
void DecayFireAlerts(const GridPos& cell, int side);

// The visibility builder: viewer and target heaviness a, b pick bitset 2 x a + b.
bool GenerateVisibilityFile(std::string_view losPath);
bool FindVisibilityTestTeams(Team* (&teams)[4]);
void ComputeCellVisibility(const GridPos& viewer, CellBitset& bitset, int a, int b, Team* viewerTeam,
                           Team* targetTeam, Team* featureTargetTeam);
bool TestCellPair(CellBitset& bitset, const GridPos& viewer, const GridPos& other, int a, int b, Team* viewerTeam,
                  Team* targetTeam);
bool IsShadowedCell(const GridPos& viewer, const GridPos& other);
bool TestTeamsSeeAcross(const GridPos& viewer, const GridPos& other, Team* viewerTeam, Team* targetTeam);
bool SeenAtLighterPairing(const GridPos& viewer, const GridPos& other, int a, int b);
void SetVisibilityBits(const GridPos& viewer, const GridPos& other, bool set, int a, int b);

// The planner.
void PlannerTick(int maxTeams);
void ReviewTeamTasks();
TeamControl* PickTeamToPlan();
TeamTask* PlanNextTask(TeamControl* record);
TeamControl* NextKind6Candidate(const TeamControl* after, int side);
TeamTask* TakeFlaggedMoveTask();
// Copies the movement chain into route entries from entry 1 on (at most 39 steps).
int TeamControl_CopyRoute(const TeamControl* record, Waypoint* entries);
void UpdateSightings();
void PruneSightingGroups();
// The planner turn: battle time / 100, 16 bits.
int16_t PlannerTurn();

// Planner state reset by ResetGridAndAI before each battle.
struct PlannerState {
  int16_t turn = 0;
  int32_t callCount = 0;
  uint8_t sideToggle = 0;
  uint8_t endWindowNear = 0;  // end time at most 1200 away
  uint8_t endWindowLate = 0;  // end time at most 3000 away
  int16_t sideStamp[2]{};
  uint8_t taskPassFlag = 0;
  // Counter ticks of the last call, their total, the number of calls, the mean.
  int32_t lastTicks = 0;
  int32_t totalTicks = 0;
  int32_t calls = 0;
  int32_t meanTicks = 0;
  // Counter value at the last checkpoint, and the work ticks accumulated
  // since the call began (time spent in yields left out).
  uint64_t checkpoint = 0;
  uint64_t accumulatedTicks = 0;
};
extern PlannerState Planner;

// The latest events handed to the task state machine (owner id, task kind,
// event), oldest first: what the combat layer, the notifications and the
// planner told the teams' tasks.
struct AdvancedTaskNote {
  int16_t ownerId;
  int32_t kind;
  int event;
  bool operator==(const AdvancedTaskNote&) const = default;
};
std::vector<AdvancedTaskNote>& AdvancedTaskNotes();

// Resets the grid and the computer opponent after a battle.
void ResetGridAndAI();

}  // namespace hf4
