// The side commander: one static record (constructed at program start, reset
// after every battle) that judges each side's situation, sets its posture,
// chooses a plan, leads five command groups per side and decides on
// withdrawal. Stamps and periods are planner turns in 16 bits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "wargame/tasks/grid_pos.h"

namespace hf4 {

struct TeamControl;
struct TeamTask;

inline constexpr int kPlanKinds = 18;
inline constexpr int kGroupsPerSide = 5;
inline constexpr int kGroupMembers = 4;

struct PlanPermissions {
  int8_t doctrineByte = static_cast<int8_t>(250);
  int8_t planTempo = static_cast<int8_t>(250);
  int8_t postureBias = static_cast<int8_t>(250);
  int8_t planBoldness = static_cast<int8_t>(250);
  std::array<uint8_t, kPlanKinds> permitted{};

  void Roll(int side);
};
int PlanKindCategory(int kind);
int ChoosePlanKind(const int8_t (&scores)[kPlanKinds]);

struct SideTally {
  int8_t side = -1;
  int16_t men = 0;
  int16_t teams = 0;
  int16_t ableTeams = 0;
  std::array<int16_t, 4> classGroupTeams{};
  int16_t commandTeams = 0;
  // 32-bit: fifteen teams of strength 3000 would overflow 16 bits and turn
  // a strong side's posture score around.
  int32_t strengthSum = 0;
  int32_t effectiveSum = 0;
  int32_t meanAmmo = 0;
  int32_t cohesion = 0;
  int16_t stamp = -2;

  void Reset() { *this = SideTally{}; }
  int32_t Refresh();
  void CopyFrom(const SideTally& other) { *this = other; }
};

// The side's loss since battle start in percent, the mean of its men's and
// its mean strength's losses; a side that started with no men or no
// strength has lost nothing.
int SideLossPercent(const SideTally& start, const SideTally& now);

struct VictoryPointTally {
  std::array<int32_t, 2> startPoints{};
  std::array<int32_t, 2> currentPoints{};
  std::array<int32_t, 2> change{};
  int32_t total = 0;
  int16_t stamp = -2;
  int16_t lastChangeTurn = -2;

  void Reset() { *this = VictoryPointTally{}; }
  void Refresh();
};

struct AIGroup {
  int8_t id = -1;
  int8_t memberCount = 0;
  std::array<TeamControl*, kGroupMembers> members{};
  std::array<int8_t, kGroupMembers> roles{-1, -1, -1, -1};
  std::array<uint8_t, 4> classPresent{};
  GridPos anchor;
  GridPos centre;
  int8_t order = -1;
  std::unique_ptr<GridPos> objective;
  uint8_t replan = 0;
  std::unique_ptr<GridPos> route;
  GridPos* routeStep = nullptr;  // into `route`
  int8_t state = -1;
  std::unique_ptr<GridPos> waypoint;
  uint8_t needsOrders = 0;
  int16_t stepStamp = -1;
  int16_t countdown = -1;
  std::array<uint8_t, kGroupMembers> memberDone{};
  uint8_t held = 0;

  // The reset values; members lose their group link.
  void Reset();
  // Appends a member (false when the group is full) and links it to the group.
  bool AddMember(TeamControl* teamControl);
  // Takes the member out; the classes present are counted again, also when
  // it was no member.
  bool RemoveMember(TeamControl* teamControl);
  // Per class group 0..3, whether an able member of it remains.
  void RecountClasses();
  int IndexOfMember(const TeamControl* teamControl) const;
  void AssignRoles();
  void Step(int tempo);
  bool Advance();
  bool PlanRoute();
  void SetWaypoint(const GridPos* position);
  void ClearWaypoint();
  void ClearObjective();
  void FreeRoute();
  bool SetObjective(int order, const GridPos& position);
  void UpdateCentre();
};

// The working sectors of a side's first plan: lateral band, depth band and
// target side (0, 1, or 255 the unheld cells) for groups 0..4 and, in entry
// 5, the plan's main target sector; 255 unset. A band outside 0..2 counts
// as 1 wherever a sector is used.
struct GroupSectors {
  static constexpr int kMain = 5;
  std::array<uint8_t, 6> lateral{255, 255, 255, 255, 255, 255};
  std::array<uint8_t, 6> depth{255, 255, 255, 255, 255, 255};
  std::array<uint8_t, 6> side{255, 255, 255, 255, 255, 255};
};

struct AICommander {
  int8_t aiSide = -1;
  int8_t otherSide = -1;
  int8_t leadingSide = -1;
  std::array<int8_t, 2> basePosture{-1, -1};
  std::array<int8_t, 2> posture{-1, -1};
  std::array<int8_t, 2> startPosture{-1, -1};
  std::array<int8_t, 2> lowestPosture{-1, -1};
  int8_t newBattleFlag = 0;
  std::array<int8_t, 2> planKind{-1, -1};
  int8_t planChanged = 0;
  int8_t operationFlag = 1;
  int8_t mapIndex = -1;
  std::array<int8_t, 2> battleRole{-1, -1};
  std::array<PlanPermissions, 2> permissions;
  std::array<int32_t, 2> battleGroupIndex{-1, -1};
  VictoryPointTally victoryPoints;
  std::array<SideTally, 2> startTally;
  std::array<SideTally, 2> currentTally;
  std::array<int8_t, 2> advanceDirection{-1, -1};
  std::array<GridPos, 3> zoneCentre;
  int8_t phase = -1;
  int8_t previousPhase = -1;
  std::array<AIGroup, 2 * kGroupsPerSide> groups;
  std::array<int8_t, 2> reservesReleased{};
  int16_t replanPeriod = 1000;
  std::array<int8_t, 2> ordersSevenCount{};
  std::array<int8_t, 2> mainGroupCount{};
  std::array<int8_t, 2> heldGroupCount{};
  int8_t airAvailable = 0;
  int8_t airReady = 0;
  int16_t airStamp = -10;
  int8_t artilleryAvailable = 0;
  int8_t artilleryReady = 0;
  int16_t artilleryStamp = -10;

  AICommander();
  ~AICommander();
  AICommander(const AICommander&) = delete;
  AICommander& operator=(const AICommander&) = delete;

  void Reset();
  void ResetGroups();
  void StartBattle();
  void Tick();
  bool SetAdvanceDirection(int side, int direction);
  void TryAirStrike();
  void TryBarrage();
  int UpdatePosture(int side, bool atStart);
  bool IsOutmatched(int side) const;
  void ChooseFirstPlan(int side, int other, int posture);
  void ReviewPlan(int side, int other, int posture);
  void FormGroups();
  bool RemoveFromGroup(TeamControl* teamControl);
  int RoleOfTeam(const TeamControl* teamControl) const;
  void DistributeGroups(int side);
  void ApplyPlanToGroups(int side);
  bool ShouldReleaseReserves(int side);
  void ReleaseReserves(int side);
  void FlagGroupsForReplan();
  void UpdatePhase();
  bool ConsiderBattleEnd();
  bool TryWithdraw();
  void ChooseGroupSectors(int side, int other);
  void ChooseMainSector(int side, int other, GroupSectors& sectors);
  void ChooseGroupSectorsByPlan(int side, int other, GroupSectors& sectors);
  void PlaceGroupAnchors(int side, GroupSectors& sectors);
  void PlaceGroupObjectives(int side, int other, GroupSectors& sectors);
  int PlanSituationScore(int side, int other, int kind);
  bool StepGroups(int side);
  bool RenewGroupOrder(int side, int group);
  int NextGroupOrder(int side, int group);
  std::unique_ptr<GridPos> FindGroupCell(int side, int group, int order);
  int CheckGroupProgress();
  bool HasGroupObjective(const TeamControl* teamControl) const;
  TeamTask* GroupTask(TeamControl* teamControl);

 private:
  bool WantsBattleEnd() const;
};

// The class group a group's cells are judged for: 1, 2 or 3 when it has an
// able member of that class group (in that order of preference), else 0.
int GroupClassGroup(const AIGroup& group);
// The position of the cell (-1 the centre, 0..7 a sub-position) with the
// lowest move cost plus exposure for the class group, impassable positions
// skipped, the first on ties; -2 when every position is impassable.
int CheapestCellPosition(int column, int row, int classGroup);

// Base postures by (side, own battle group class, enemy class).
extern const int8_t kDoctrinePosture[2][6][6];

// The one side commander of the program.
AICommander& TheCommander();

int AICommander_GetSide();
void AICommander_NoteAirSupport(int side);
void AICommander_NoteArtilleryReady(int side);

}  // namespace hf4
