/*
 * Checks how team tasks are made, counted and freed, how they get their facing, time limit and
 * caution, and how lists of cell entries are sorted and cut. Typically a test builds a small fake
 * battle, puts team records on tiles, changes flags on them or on the shared commander, and then
 * reads the fields of the task that a constructor returns. The caller owns that task. Movement
 * steps are also counted on the record they were made for, so the tests hand them back through
 * FreeTeamTask or TeamControl_EndMoveTask.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace team_tasks_checks {
namespace {

// A 30 x 30 map (10 x 10 cells); records are made on tiles.
struct Battle : FakeBattleScope {
  Battle() {
    battle.SetMap(30, 30);
    battle.AddTeams(4);
  }
  // With battleTeam false the record has no team behind it, which is how the tests make a planner
  // group. Records that do have one share the first team of their side, so two such records on one
  // side point to the same Team.
  TeamControl* Record(int side, int teamClass, int x, int y, bool battleTeam = true) {
    return RecordOnTile(side, battleTeam ? battle.TeamOf(side, 0) : nullptr, teamClass, x, y);
  }
};

TEST(TeamTaskAllocationTest, FortyMovementStepsAtMost) {
  Battle b;
  TeamControl* r = b.Record(0, 1, 4, 4);
  std::vector<std::unique_ptr<TeamTask>> steps;
  // Fills the record up to its limit, so that the next request for a step, through either
  // constructor, must return null and leave the count at 40.
  for (int i = 0; i < kMaxMoveSteps; ++i) steps.emplace_back(NewTeamTask(r, kTaskMoveStep));
  EXPECT_EQ(r->moveStepCount, 40);
  EXPECT_EQ(NewTeamTask(r, kTaskMoveStep), nullptr);
  EXPECT_EQ(NewMovementStep(r, *r->position, 2, 0, 0, 0), nullptr);
  EXPECT_EQ(r->moveStepCount, 40);
  // release() gives up ownership first, so the unique_ptr cannot free the step a second time.
  // Freeing takes the owner's count down to 39, which leaves room for exactly one new step.
  FreeTeamTask(steps.back().release());
  steps.pop_back();
  EXPECT_EQ(r->moveStepCount, 39);
  steps.emplace_back(NewTeamTask(r, kTaskMoveStep));
  ASSERT_NE(steps.back(), nullptr);
  EXPECT_EQ(r->moveStepCount, 40);
  // Other kinds are not counted; kinds out of range and a missing owner give none.
  std::unique_ptr<TeamTask> wait(NewTeamTask(r, kTaskWait));
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->flags, kTaskLive | kTaskHandOver);
  EXPECT_EQ(wait->ownerId, r->id);
  EXPECT_TRUE(wait->startPos->SameCell(*r->position));
  EXPECT_EQ(NewTeamTask(r, 14), nullptr);
  EXPECT_EQ(NewTeamTask(r, -1), nullptr);
  EXPECT_EQ(NewTeamTask(nullptr, kTaskWait), nullptr);
  EXPECT_EQ(NewMovementStep(r, *r->position, 2, 4, 0, 0), nullptr);
  for (auto& step : steps) FreeTeamTask(step.release());
  EXPECT_EQ(r->moveStepCount, 0);
}

TEST(TeamTaskAllocationTest, EndingTheMoveTaskAdvancesAndFreesIt) {
  Battle b;
  TeamControl* r = b.Record(0, 1, 4, 4);
  r->moveTask.reset(NewMovementStep(r, *r->position, 2, 0, 0, 1));
  // The second step hangs on the first through next, so ending the move task has to free both
  // before the count can reach 0.
  r->moveTask->next.reset(NewMovementStep(r, *r->position, 2, 0, 0, 0));
  r->team->currentTask = r->moveTask.get();
  // The notes are compared as a whole list below, so entries left by earlier calls have to go
  // first.
  AdvancedTaskNotes().clear();
  TeamControl_EndMoveTask(r, 10);
  EXPECT_EQ(r->moveTask, nullptr);
  EXPECT_EQ(r->moveStepCount, 0);
  EXPECT_EQ(r->team->currentTask, nullptr);
  // One note is expected for the chain of two steps: ending the move task reports once, with the
  // code it was given, and not once per step.
  const std::vector<AdvancedTaskNote> notes = {{r->id, kTaskMoveStep, 10}};
  EXPECT_EQ(AdvancedTaskNotes(), notes);
  TeamControl_EndMoveTask(r, 10);  // nothing left to end
  EXPECT_EQ(AdvancedTaskNotes().size(), 1u);
}

TEST(TeamTaskFacingTest, TheArcOfSeenEnemiesGivesTheFacing) {
  Battle b;
  TeamControl* team = b.Record(0, 1, 16, 16);  // cell (5, 5)
  // Direction 3 differs from the facings 2 and 1 that the enemies give further down, so a fallback
  // cannot be mistaken for a computed facing.
  TheCommander().advanceDirection[0] = 3;
  // No enemy, or enemies only all round the team in its own cell: the side's
  // default facing; a defend task asked for facing 8 takes it too.
  EXPECT_EQ(ChooseFacing(team), 3);
  for (const auto& [x, y] : {std::pair{15, 15}, std::pair{17, 15}, std::pair{17, 17}, std::pair{15, 17}})
    b.Record(1, 1, x, y, false);
  EXPECT_EQ(ChooseFacing(team), 3);
  std::unique_ptr<TeamTask> defend(NewDefendTask(team, 8, 4));
  EXPECT_EQ(defend->facing, 3);
  EXPECT_EQ(defend->timeLimit, 4);
  // An unseen battle team does not count; a planner group does. The walk
  // takes the newest record first: bearings 0, 90 and then 195.
  TeamControl* behind = b.Record(1, 1, 15, 22);
  EXPECT_EQ(ChooseFacing(team), 3);
  b.Record(1, 1, 22, 16, false);
  // Facings count in steps of 45 degrees clockwise from north. The middle of this arc is 90
  // degrees, and 90 / 45 = 2.
  EXPECT_EQ(ChooseFacing(team), 2);  // the arc [75, 105]
  TeamControl* ahead = b.Record(1, 1, 16, 10);
  ahead->sightFlags |= kSightSeen;
  // The middle goes to the nearest step: 345 + 52 passes 360 and becomes 37, which is closer to 45
  // than to 0, so the facing is 1.
  EXPECT_EQ(ChooseFacing(team), 1);  // [345, 15] widened to [345, 90]: 345 + 105 / 2 = 37 degrees
  behind->sightFlags |= kSightSeen;  // 195 would make the arc 210 degrees wide
  EXPECT_EQ(ChooseFacing(team), 1);
  // The team's own side is left out.
  b.Record(0, 1, 28, 28, false);
  EXPECT_EQ(ChooseFacing(team), 1);
  // A player's team that was given an arrival facing keeps it.
  team->controlMode = 1;
  team->arrivalFacing = 6;
  EXPECT_EQ(ChooseFacing(team), 6);
  team->controlMode = 0;
  // arrivalFacing still holds 6 here. With controlMode back at 0 it is passed over and the arc
  // decides again.
  EXPECT_EQ(ChooseFacing(team), 1);
  // A real facing such as 5 is kept as asked, although the enemies in view would give 1.
  EXPECT_EQ(std::unique_ptr<TeamTask>(NewDefendTask(team, 5, 1))->facing, 5);
}

TEST(TeamTaskFacingTest, WithoutAnArcTheCommandersDirectionOrNone) {
  Battle b;
  TeamControl* team = b.Record(1, 1, 16, 16);
  // 255 is the answer for no facing at all. It comes back when there is neither an arc nor a
  // commander's direction, and also for a null team.
  EXPECT_EQ(ChooseFacing(team), 255);  // no direction chosen yet
  TheCommander().advanceDirection[1] = 6;
  std::unique_ptr<TeamTask> hide(NewHideTask(team, 0, 255));
  EXPECT_EQ(hide->facing, 6);
  EXPECT_EQ(hide->timeLimit, 3000);
  EXPECT_EQ(ChooseFacing(nullptr), 255);
}

TEST(TeamTaskPlanTest, CautionFromDrawCohesionAndPosture) {
  // The rows sit on the limits of v: 111 still gives caution 0 while 110 gives 1, and 27 gives 2
  // while 26 gives 3. The first two rows differ in posture alone, which takes 78 off: 146 - 78 =
  // 68.
  struct Row {
    int playerSide, cohesion, posture, draw, caution;
  } rows[] = {
      {0, 512, 0, 47, 0},   // v = 47 + 35 + 64 = 146
      {0, 512, 2, 47, 2},   // v = 68
      {0, 100, 4, 127, 2},  // v = 127 - 156 + 64 = 35
      {1, 250, 0, 110, 1},  // v = 110
      {1, 250, 0, 111, 0},  // v = 111
      {1, 100, 0, 78, 3},   // v = 78 - 52 = 26
      {1, 100, 0, 207, 2},  // 207 mod 128 = 79, v = 27
  };
  for (const Row& row : rows) {
    Battle b;
    TeamControl* team = b.Record(0, 1, 4, 4);
    team->playerSide = row.playerSide;
    team->cohesion = row.cohesion;
    TheCommander().posture[0] = static_cast<int8_t>(row.posture);
    // With one known draw supplied, v can be worked out by hand for the row. A draw of 128 or more
    // wraps first, as the last row shows.
    b.battle.randoms = {row.draw};
    std::unique_ptr<TeamTask> plan(NewComputerPlanTask(team));
    EXPECT_EQ(plan->caution, row.caution) << row.draw;
    EXPECT_EQ(plan->timeLimit, 25);
    EXPECT_EQ(plan->routeMode, 4);
  }
}

TEST(TeamTaskHoldTest, HoldTasksByClassProtectionAndFirstHold) {
  // For class 1 the time limit turns between protection 52 and 53, from 1 to 5. Class 14 gets the
  // same limit of 3 at protection 99 as class 9 does at 0. A first hold gives 5 to both classes
  // tried with it.
  struct Row {
    int teamClass, protection;
    bool firstHold;
    int kind, timeLimit;
  } rows[] = {
      {1, 0, true, kTaskHide, 5},    {1, 52, false, kTaskHide, 1},  {1, 53, false, kTaskHide, 5},
      {17, 0, false, kTaskHide, 3},  {9, 0, false, kTaskDefend, 3}, {9, 0, true, kTaskDefend, 5},
      {14, 99, false, kTaskDefend, 3},
  };
  for (const Row& row : rows) {
    Battle b;
    TeamControl* team = b.Record(0, row.teamClass, 4, 4);
    b.battle.protection[team->position->tileIndex] = row.protection;
    // A new record already carries the first-hold flag, so the rows for a later hold have to clear
    // it by hand.
    if (!row.firstHold) team->sightFlags &= ~kSightFirstHold;
    std::unique_ptr<TeamTask> hold(NewHoldTask(team));
    EXPECT_EQ(hold->kind, row.kind) << row.teamClass;
    EXPECT_EQ(hold->timeLimit, row.timeLimit) << row.teamClass << " " << row.protection;
    // Making the hold task uses the flag up, so the same team's next hold counts as a later one.
    EXPECT_EQ(team->sightFlags & kSightFirstHold, 0u);
  }
  Battle b;
  TeamControl* team = b.Record(1, 1, 4, 4);  // a computer team
  b.battle.protection[team->position->tileIndex] = 52;
  // Staying put turns on the same step from 52 to 53 as the time limit above, and applies only
  // while controlMode is 0.
  EXPECT_TRUE(ShouldStayPut(team));
  team->controlMode = 1;
  EXPECT_FALSE(ShouldStayPut(team));
  team->controlMode = 0;
  b.battle.protection[team->position->tileIndex] = 53;
  EXPECT_FALSE(ShouldStayPut(team));
}

TEST(TeamTaskConstructorTest, AttacksAndApproaches) {
  Battle b;
  TeamControl* team = b.Record(0, 1, 16, 16);
  TeamControl* enemy = b.Record(1, 1, 22, 16);
  std::unique_ptr<TeamTask> attack(NewAttackTeamTask(team, enemy));
  EXPECT_EQ(attack->kind, kTaskAttackTeam);
  // The task keeps the enemy's id beside the pointer, and both have to name the same record.
  EXPECT_EQ(attack->targetTeam, enemy);
  EXPECT_EQ(attack->targetTeamId, enemy->id);
  EXPECT_TRUE(attack->target->SameCell(*enemy->position));
  EXPECT_EQ(attack->timeLimit, 6);
  EXPECT_EQ(attack->facing, 2);
  // Without an enemy the constructor still returns a task, a defend task with limit 1, so the
  // caller gets no null here.
  std::unique_ptr<TeamTask> none(NewAttackTeamTask(team, nullptr));
  EXPECT_EQ(none->kind, kTaskDefend);
  EXPECT_EQ(none->timeLimit, 1);
  // A group in the next cell is fired at, at the edge of its cell facing the team.
  TeamControl* group = b.Record(1, 1, 19, 16, false);
  group->sightFlags |= kSightObjectiveGroup;
  std::unique_ptr<TeamTask> close(NewAttackTeamTask(team, group));
  EXPECT_EQ(close->kind, kTaskAttackPosition);
  // Tile 19 lies in column 19 / 3 = 6, next to the team's column 5. Sub-position 6 is the west
  // edge, the side towards the team.
  EXPECT_EQ(close->target->column, 6);
  EXPECT_EQ(close->target->subPosition, 6);
  EXPECT_NE(close->flags & kTaskUnseenGroup, 0u);
  // A group farther away is approached one step into the team's own cell.
  TeamControl* far = b.Record(1, 1, 28, 16, false);
  std::unique_ptr<TeamTask> step(NewApproachTask(team, far));
  EXPECT_EQ(step->kind, kTaskMoveStep);
  // The group stands in column 28 / 3 = 9, but the step stays in column 5 and goes to sub-position
  // 2, the east edge, which is the side towards the group.
  EXPECT_EQ(step->target->column, 5);
  EXPECT_EQ(step->target->subPosition, 2);
  EXPECT_EQ(step->timeLimit, 8);
  EXPECT_EQ(step->flags & kTaskUnseenGroup, 0u);
  // An approach is a movement step and counts on its record, so it goes back through FreeTeamTask.
  FreeTeamTask(step.release());
}

TEST(TeamTaskConstructorTest, OrderStepsByKind) {
  Battle b;
  TeamControl* team = b.Record(0, 1, 16, 16);
  TeamControl* enemy = b.Record(1, 1, 22, 16);
  // The team owns the order. The StepFor functions read it and return a separate task that the
  // test owns, so one order can serve several steps.
  team->task.reset(NewTargetOrderTask(team, 7, 5, -1, enemy, 5));
  team->task->automatic = 0;
  std::unique_ptr<TeamTask> fire(StepForFireOrder(team));
  EXPECT_EQ(fire->kind, kTaskAttackTeam);
  EXPECT_EQ(fire->automatic, 0);
  EXPECT_EQ(fire->timeLimit, 16000);
  EXPECT_NE(team->state & kControlPlanned, 0u);
  // Without a target team the fire order falls back to its target position, and the step takes
  // over the order's smoke setting.
  team->task->targetTeam = nullptr;
  team->task->smoke = 1;
  fire.reset(StepForFireOrder(team));
  EXPECT_EQ(fire->kind, kTaskAttackPosition);
  EXPECT_EQ(fire->smoke, 1);
  fire.reset(StepForAttackPositionOrder(team));
  EXPECT_EQ(fire->timeLimit, 6);
  // The ordered cell (7, 5) lies straight east of the team's cell (5, 5), hence facing 2.
  EXPECT_EQ(fire->facing, 2);
  team->task->facing = 9;
  std::unique_ptr<TeamTask> defend(StepForDefendOrder(team));
  EXPECT_EQ(defend->timeLimit, 1000);
  EXPECT_EQ(defend->automatic, 0);
  team->facing = 4;
  std::unique_ptr<TeamTask> hide(StepForHideOrder(team));
  // The hide step takes the facing the team has now, 4, and not the 9 written into the order.
  EXPECT_EQ(hide->facing, 4);
  EXPECT_EQ(hide->timeLimit, 3000);
  std::unique_ptr<TeamTask> wait(StepForWaitOrder(team));
  EXPECT_EQ(wait->timeLimit, 1);
  // An attack order without a target ends with code 6.
  EXPECT_EQ(StepForAttackTeamOrder(team), nullptr);
  EXPECT_EQ(team->task, nullptr);
  // A single report shows that none of the earlier steps ended the order. The assertion also
  // guards the index below.
  ASSERT_EQ(b.battle.taskReports.size(), 1u);
  EXPECT_EQ(b.battle.taskReports[0].second, 6);
}

TEST(TeamTaskAllocationTest, TheVolleyCountStaysInItsEightBits) {
  TeamTask task;
  task.flags = kTaskLive | kTaskUnseenGroup;
  task.SetVolleyCount(255);
  EXPECT_EQ(task.VolleyCount(), 255);
  // The cast wraps 255 + 1 to 0. The count shares a word with the flags, so a carry out of its
  // eight bits would change a neighbouring flag.
  task.SetVolleyCount(static_cast<uint8_t>(task.VolleyCount() + 1));
  EXPECT_EQ(task.VolleyCount(), 0);
  EXPECT_EQ(task.flags, kTaskLive | kTaskUnseenGroup);
}

TEST(TeamTaskSmokeTest, OnlyATeamOfItsOwnThatCanFireSmoke) {
  Battle b;
  TeamControl* team = b.Record(0, 1, 4, 4);
  EXPECT_FALSE(TeamCanLaySmoke(team));
  b.battle.smokeTeams.insert(team->team);
  EXPECT_TRUE(TeamCanLaySmoke(team));
  team->state |= kControlFixed;
  EXPECT_FALSE(TeamCanLaySmoke(team));
  // A record without a battle team cannot lay smoke.
  EXPECT_FALSE(TeamCanLaySmoke(b.Record(0, 1, 4, 4, false)));
  EXPECT_FALSE(PlannerLatePhase());
  Planner.endWindowLate = 1;
  EXPECT_TRUE(PlannerLatePhase());
  // Planner is shared state, so the value is put back for the tests that run afterwards.
  Planner.endWindowLate = 0;
}

// Entries marked in input order, with their scores.
std::unique_ptr<CellEntry> Entries(const std::vector<int>& scores) {
  std::unique_ptr<CellEntry> list;
  // New entries go to the front of the list, so building from the last score to the first leaves
  // the list in input order. The mark keeps the input index, and the move cost is the negated
  // score, so the two keys sort in opposite ways.
  for (size_t i = scores.size(); i-- > 0;) {
    GridPos cell;
    cell.InitCellOnly(static_cast<int>(i), 0);
    CellEntry* e = NewCellEntry(list, cell);
    e->mark = static_cast<uint8_t>(i);
    e->score = static_cast<int16_t>(scores[i]);
    e->moveCost = static_cast<int16_t>(-scores[i]);
  }
  return list;
}
std::vector<int> Marks(const CellEntry* list) {
  std::vector<int> marks;
  for (const CellEntry* e = list; e; e = e->next.get()) marks.push_back(e->mark);
  return marks;
}

TEST(CellEntryTest, SortsAreStableAndClamped) {
  Battle b;
  std::unique_ptr<CellEntry> list = Entries({5, 20000, 5, -20000, 7});
  // Key 0 is the score and true puts the highest first. The two 5s, marks 0 and 2, keep their
  // order in both directions.
  SortCellEntries(list, true, 0);
  EXPECT_EQ(Marks(list.get()), (std::vector<int>{1, 4, 0, 2, 3}));
  EXPECT_EQ(list->score, 13999);
  EXPECT_EQ(list->next->next->next->next->score, -13999);
  SortCellEntries(list, false, 0);
  EXPECT_EQ(Marks(list.get()), (std::vector<int>{3, 0, 2, 4, 1}));
  SortCellEntries(list, false, 3);  // no such key
  EXPECT_EQ(Marks(list.get()), (std::vector<int>{3, 0, 2, 4, 1}));
  SortCellEntries(list, true, 1);  // move costs: -5, -20000 clamped, ...
  EXPECT_EQ(Marks(list.get()), (std::vector<int>{3, 0, 2, 4, 1}));
  EXPECT_EQ(list->next->next->next->next->moveCost, -20000);  // only the score is stored back

  list = Entries({3, 3, 9, 3});
  list->moveCost = 1;
  list->next->moveCost = 2;
  SortScoreTies(list, true, 1);  // the run of 3s at the front is reordered by move cost
  // The 9 ends the run, so only marks 0 and 1 change places, by move costs 1 and 2. The last 3
  // stays where it is.
  EXPECT_EQ(Marks(list.get()), (std::vector<int>{1, 0, 2, 3}));

  list = Entries({9, 8, 2, 7, 1});
  EXPECT_EQ(CountCellEntries(list.get()), 5);
  // Cuts the list at the first entry that is not above 5: the 2 goes, and so does the 7 behind it.
  // DropEntriesNotAbove tests each entry by itself and keeps that 7.
  KeepEntriesAbove(list, 0, 5);
  EXPECT_EQ(Marks(list.get()), (std::vector<int>{0, 1}));
  list = Entries({9, 8, 2, 7, 1});
  DropEntriesNotAbove(list, 5);
  EXPECT_EQ(Marks(list.get()), (std::vector<int>{0, 1, 3}));
  GridPos cell;
  // The entries were made for whole cells, so finding mark 1 with sub-position 3 shows that only
  // column and row are compared.
  cell.InitCell(1, 0, 3);
  EXPECT_EQ(FindCellEntry(list.get(), cell)->mark, 1);
  RemoveCellEntries(list, cell);
  EXPECT_EQ(Marks(list.get()), (std::vector<int>{0, 3}));
  EXPECT_EQ(FindCellEntry(list.get(), cell), nullptr);
  TruncateCellEntries(list, 1);
  EXPECT_EQ(Marks(list.get()), (std::vector<int>{0}));
  // Cutting to 0 entries leaves the caller's list pointer null.
  TruncateCellEntries(list, 0);
  EXPECT_EQ(list, nullptr);

  CellRectangle window{1, 2, 2, 4};  // rows 1..2, columns 2..4
  list = NewCellWindowEntries(window);
  ASSERT_EQ(CountCellEntries(list.get()), 6);
  EXPECT_EQ(list->position.column, 4);  // the last made is first
  EXPECT_EQ(list->position.row, 2);
  EXPECT_EQ(list->position.subPosition, -1);
  EXPECT_EQ(list->position.subCell, 5);
  FreeCellEntries(list);
  EXPECT_EQ(list, nullptr);
}

}  // namespace
}  // namespace team_tasks_checks
}  // namespace hf4::testing
