// Team tasks: one goal or one step of a team on the coarse grid. A TeamControl
// holds two slots, `task` (the order the team pursues) and `moveTask` (what it
// carries out now: a chain of movement steps or one single task). Times in
// tasks are planner turns (battle time / 100), kept in 16 bits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "wargame/tasks/grid_pos.h"

namespace hf4 {

struct TeamControl;
struct CellRectangle;

// Kinds.
enum TaskKind : int32_t {
  kTaskNone = 0,
  kTaskMoveStep = 1,
  kTaskMoveOrder = 2,
  kTaskWait = 3,
  kTaskAttackTeam = 4,
  kTaskAttackPosition = 5,
  kTaskComputerPlan = 6,
  kTaskDefend = 9,
  kTaskHide = 11,
  kTaskFireOrder = 12,
  kTaskLastKind = 13,
};

// Bits of TeamTask::flags.
inline constexpr uint32_t kTaskLive = 1u << 0;
inline constexpr uint32_t kTaskAdvanceOnLocations = 1u << 2;
inline constexpr uint32_t kTaskFeatureCellsOnly = 1u << 3;
inline constexpr uint32_t kTaskHandOver = 1u << 11;
inline constexpr uint32_t kTaskFromMoveOrder = 1u << 12;
inline constexpr int kTaskVolleyShift = 13;  // 8 bits: fire events of a fire task
inline constexpr uint32_t kTaskUnseenGroup = 1u << 21;

inline constexpr int kMaxMoveSteps = 40;

// A list entry of cells: the candidate cells of a computer plan task and a
// TeamControl's blocked cells. Each entry owns the rest of the list.
struct CellEntry {
  GridPos position;
  uint8_t mark = 0;
  int16_t score = 0;
  int16_t moveCost = 0;
  int16_t baseScore = 0;
  int16_t supportScore = 0;
  int16_t moveScore = 0;
  int16_t total = 0;
  std::unique_ptr<CellEntry> next;

  CellEntry() = default;
  CellEntry(const CellEntry&) = delete;
  CellEntry& operator=(const CellEntry&) = delete;
  ~CellEntry();  // frees the rest of the list one entry after the other
};

struct TeamTask {
  int32_t kind = 0;
  int32_t arrivalKind = 0;
  std::unique_ptr<GridPos> target;
  std::unique_ptr<GridPos> waypoints;  // a waypoint move order's list, the target last
  uint32_t flags = 0;
  TeamControl* owner = nullptr;
  int16_t ownerId = 0;
  TeamControl* targetTeam = nullptr;
  int16_t targetTeamId = 0;
  std::unique_ptr<GridPos> aimPos;
  std::unique_ptr<GridPos> startPos;
  int16_t createdTurn = 0;
  uint8_t targetDirection = 254;
  int32_t stance = 3;
  int32_t moveMode = 3;
  uint8_t smoke = 0;
  uint8_t reportProgress = 0;
  int32_t automatic = 1;
  std::unique_ptr<CellEntry> candidates;
  CellEntry* candidateCursor = nullptr;  // into `candidates`
  uint8_t caution = 255;
  uint8_t facing = 255;
  TeamControl* linkedTeam = nullptr;
  int16_t stage = 0;
  int16_t timeLimit = 3000;
  int16_t routeMode = 2;
  // A computer plan's chosen cell: its base, support and move scores and total.
  std::array<int16_t, 4> planScores{};
  std::unique_ptr<TeamTask> next;  // the rest of a movement chain

  TeamTask() = default;
  TeamTask(const TeamTask&) = delete;
  TeamTask& operator=(const TeamTask&) = delete;
  ~TeamTask();  // frees the chain behind it one task after the other

  uint8_t VolleyCount() const { return static_cast<uint8_t>(flags >> kTaskVolleyShift); }
  // The count is 8 bits wide: a ninth bit never reaches the flag above it.
  void SetVolleyCount(uint8_t count) {
    flags = (flags & ~(0xFFu << kTaskVolleyShift)) | static_cast<uint32_t>(count) << kTaskVolleyShift;
  }
};

// Cell entry lists.
CellEntry* NewCellEntry(std::unique_ptr<CellEntry>& list, const GridPos& position);
std::unique_ptr<CellEntry> NewCellWindowEntries(const CellRectangle& rectangle);
void FreeCellEntries(std::unique_ptr<CellEntry>& list);
void SortCellEntries(std::unique_ptr<CellEntry>& list, bool descending, int key);
void TruncateCellEntries(std::unique_ptr<CellEntry>& list, int n);
void RemoveCellEntries(std::unique_ptr<CellEntry>& list, const GridPos& position);
CellEntry* FindCellEntry(CellEntry* list, const GridPos& position);
int CountCellEntries(const CellEntry* list);
void KeepEntriesAbove(std::unique_ptr<CellEntry>& list, int unused, int threshold);
void DropEntriesNotAbove(std::unique_ptr<CellEntry>& list, int threshold);
void SortScoreTies(std::unique_ptr<CellEntry>& list, bool descending, int key);

// Allocation and the task constructors.
TeamTask* NewTeamTask(TeamControl* owner, int kind);
// Frees a task that no slot holds, with the chain behind it.
void FreeTeamTask(TeamTask* task);
void TeamControl_EndMoveTask(TeamControl* team, int event);
TeamTask* NewDefendTask(TeamControl* team, int facing, int timeLimit);
TeamTask* NewHideTask(TeamControl* team, int timeLimit, int facing);
TeamTask* NewWaitTask(TeamControl* team, int timeLimit);
TeamTask* NewAttackTeamTask(TeamControl* team, TeamControl* enemy);
TeamTask* NewAttackPositionTask(TeamControl* team, const GridPos& position, int smoke);
TeamTask* NewMovementStep(TeamControl* team, const GridPos& position, int direction, int stance, int moveMode,
                          int reportProgress);
TeamTask* NewApproachTask(TeamControl* team, TeamControl* group);
TeamTask* NewHoldTask(TeamControl* team);
TeamTask* NewComputerPlanTask(TeamControl* team);
TeamTask* NewTargetOrderTask(TeamControl* team, int column, int row, int subPosition, TeamControl* targetTeam,
                             int subCell);
TeamTask* NewSmokeOrderTask(TeamControl* team, int column, int row, int subPosition, int subCell);
bool ShouldStayPut(const TeamControl* team);
TeamTask* StepForWaitOrder(TeamControl* team);
TeamTask* StepForAttackTeamOrder(TeamControl* team);
TeamTask* StepForAttackPositionOrder(TeamControl* team);
TeamTask* StepForDefendOrder(TeamControl* team);
TeamTask* StepForHideOrder(TeamControl* team);
TeamTask* StepForFireOrder(TeamControl* team);
// Facing 0..7 for a team from the bearings of known enemies, or the side's
// default facing; 255 none. (The soldier layer's ChooseFacing takes a Team.)
int ChooseFacing(const TeamControl* team);
int PlanCaution(const TeamControl* team);
bool TeamCanLaySmoke(const TeamControl* team);
bool PlannerLatePhase();

// Accessors; a null task gives the neutral value.
TeamControl* TeamTask_GetOwner(const TeamTask* task);
TeamControl* TeamTask_GetTargetTeam(const TeamTask* task);
int TeamTask_GetKind(const TeamTask* task);
int TeamTask_GetTargetSubPosition(const TeamTask* task);
bool TeamTask_IsValid(const TeamTask* task);
int TeamTask_GetTargetDirection(const TeamTask* task);
int TeamTask_IsAutomatic(const TeamTask* task);
int TeamTask_GetStance(const TeamTask* task);
int TeamTask_GetMoveMode(const TeamTask* task);
bool TeamTask_IsFromMoveOrder(const TeamTask* task);
int TeamTask_IsSmoke(const TeamTask* task);
int TeamTask_GetFacing(const TeamTask* task);

// The task state machine: the task now in the owner's `moveTask` slot when
// the call installed one, else null.
TeamTask* AdvanceTask(TeamTask* task, int event);
// Set while a team is being removed: the removal ends the team's tasks with
// event 21 through AdvanceTask, and those nested calls do nothing.
extern int16_t teamRemovalGuard;

}  // namespace hf4
