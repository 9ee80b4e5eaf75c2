#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "wargame/battle_data/battle_records.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace planner_checks {
namespace {

// A 30 x 30 map (10 x 10 cells) of open ground, four teams a side; side 0 is
// the player's, side 1 the computer's.
struct Battle : OpenGroundBattle {
  Battle() : OpenGroundBattle(30, 30, 4) { threatMapDirty = 0; }
  void At(int turn) {
    battle.battleTime = 100 * turn;
    Planner.turn = static_cast<int16_t>(turn);
  }
};

TEST(PlannerTest, ConsecutivePicksServeOppositeSidesAndAnEmptySideFlipsToo) {
  Battle b;
  TeamControl* own = b.Record(0, 1, 4, 4);
  TeamControl* enemy = b.Record(1, 1, 25, 25);
  Planner.sideToggle = 0;
  EXPECT_EQ(PickTeamToPlan(), own);
  EXPECT_EQ(Planner.sideToggle, 1);
  EXPECT_EQ(PickTeamToPlan(), enemy);
  EXPECT_EQ(Planner.sideToggle, 0);
  own->moveTask.reset(NewWaitTask(own, 5));
  EXPECT_EQ(PickTeamToPlan(), nullptr);
  EXPECT_EQ(Planner.sideToggle, 1);
  // The side's teams are made ready again for the next round.
  EXPECT_EQ(own->state & kControlPlanned, 0u);
  EXPECT_NE(own->state & kControlActive, 0u);
}

// Of a side's teams with computer plans only one, the leader, is planned at
// a time; once it has a task the next plan's team leads.
TEST(PlannerTest, ComputerPlansArePlannedOneLeaderAtATime) {
  Battle b;
  TeamControl* first = b.Record(1, 1, 4, 25);
  TeamControl* second = b.Record(1, 1, 13, 25);
  for (TeamControl* t : {first, second}) t->task.reset(NewComputerPlanTask(t));
  TeamControl* leader = FirstTeamControl();  // the newest record leads
  TeamControl* next = leader == second ? first : second;
  Planner.sideToggle = 1;
  EXPECT_EQ(PickTeamToPlan(), leader);
  EXPECT_NE(leader->state & kControlPlanLeader, 0u);
  EXPECT_EQ(next->state & kControlPlanLeader, 0u);
  // The leader is given a task: the lead passes on.
  leader->moveTask.reset(NewWaitTask(leader, 5));
  Planner.sideToggle = 1;
  EXPECT_EQ(PickTeamToPlan(), next);
  EXPECT_EQ(leader->state & kControlPlanLeader, 0u);
  EXPECT_NE(next->state & kControlPlanLeader, 0u);
  // A plan that is not the leader's waits its turn: the side is done.
  next->moveTask.reset(NewWaitTask(next, 5));
  Planner.sideToggle = 1;
  EXPECT_EQ(PickTeamToPlan(), nullptr);
}

TEST(PlannerTest, WithNoTeamFreeNobodyIsPlannedButEveryTeamIsReviewed) {
  Battle b;
  TeamControl* own = b.Record(0, 1, 4, 4);
  TeamControl* enemy = b.Record(1, 1, 25, 25);
  own->controlMode = 1;
  own->moveTask.reset(NewWaitTask(own, 2));
  enemy->moveTask.reset(NewWaitTask(enemy, 2));
  TeamControl_SetActive(own, false);
  TeamControl_SetActive(enemy, false);
  b.At(5);
  PlannerTick(1);
  // The computer's wait ran out in the review; the player's stays; nobody gets a new task.
  EXPECT_EQ(enemy->moveTask, nullptr);
  EXPECT_NE(own->moveTask, nullptr);
  EXPECT_EQ(enemy->task, nullptr);
  EXPECT_EQ(Planner.callCount, 1);
  EXPECT_EQ(Planner.turn, 5);
  EXPECT_EQ(Planner.calls, 1);
}

// The timing figures are statistics: a counter that runs far between two
// readings saturates them instead of overflowing.
TEST(PlannerTest, TimingFiguresSaturate) {
  Battle b;
  b.battle.counterStep = uint64_t{3} << 31;
  Planner.totalTicks = 2147483000;
  Planner.calls = 0;
  PlannerTick(1);
  EXPECT_EQ(Planner.lastTicks, 2147483647);
  EXPECT_EQ(Planner.totalTicks, 2147483647);
  EXPECT_EQ(Planner.calls, 1);
  EXPECT_EQ(Planner.meanTicks, 2147483647);
}

TEST(PlannerTest, TheEndComingWithinReachCancelsTheComputersTasksOnce) {
  Battle b;
  TeamControl* enemy = b.Record(1, 1, 25, 25);
  const auto give = [&] {
    enemy->task.reset(NewComputerPlanTask(enemy));
    enemy->task->timeLimit = 3000;
    enemy->moveTask.reset(NewWaitTask(enemy, 3000));
  };
  give();
  b.At(10);
  b.battle.endTime = 1000 + 1000;  // 100 seconds ahead
  threatMapDirty = 1;              // the first call's planning rebuilds the threat map
  PlannerTick(1);
  EXPECT_EQ(b.Codes(), std::vector<int>{2});
  EXPECT_EQ(enemy->moveTask, nullptr);
  EXPECT_EQ(Planner.endWindowNear, 1);
  EXPECT_EQ(Planner.endWindowLate, 1);
  give();
  PlannerTick(1);
  EXPECT_EQ(b.Codes(), std::vector<int>{2});
  EXPECT_NE(enemy->task, nullptr);
  // Out of the windows the flags drop again.
  b.battle.endTime = 0;
  PlannerTick(1);
  EXPECT_EQ(Planner.endWindowNear, 0);
  EXPECT_EQ(Planner.endWindowLate, 0);
}

TEST(PlannerTest, AnIdlePlayerTeamIsTakenOverOnlyWithoutTheInitiativeAid) {
  for (bool aid : {false, true}) {
    Battle b;
    TeamControl* own = b.Record(0, 1, 4, 4);
    own->team->menExperience = 300;
    own->orderTime = 0;
    own->takeOverDelay = 30;
    b.battle.initiative[0] = aid;
    b.At(31);
    b.battle.randoms = {10, 20, 7};  // the triangular roll 31 is below the experience; then 7 % 10
    Planner.sideToggle = 0;
    EXPECT_EQ(PickTeamToPlan(), own);
    EXPECT_EQ(own->controlMode, aid ? 1 : 0) << aid;
    EXPECT_EQ((own->state & kControlTakenOver) != 0, !aid) << aid;
    EXPECT_EQ(own->orderTime, aid ? 0 : 38) << aid;
  }
}

TEST(PlannerTest, AClassFiveTeamGivesUpAfterFourVolleysAndTellsOnlyAPlayer) {
  for (int side : {0, 1}) {
    Battle b;
    TeamControl* t = b.Record(side, 5, 4, 4);
    TeamControl* enemy = b.Record(side ^ 1, 1, 10, 4);
    t->controlMode = side == 0 ? 1 : 0;
    enemy->sightFlags |= kSightSeen;
    enemy->team->spottedLevel = 4;
    t->task.reset(NewTargetOrderTask(t, 3, 1, -1, enemy, 5));
    t->moveTask.reset(NewAttackTeamTask(t, enemy));
    t->moveTask->SetVolleyCount(4);
    ReviewTeamTasks();
    EXPECT_EQ(t->moveTask, nullptr) << side;
    const std::vector<LogLine> lines = {{b.battle.TeamOf(0, 0), "text 32001", 2}};
    EXPECT_EQ(b.battle.logLines, side == 0 ? lines : std::vector<LogLine>{}) << side;
    EXPECT_EQ(b.Codes(), side == 0 ? std::vector<int>{2} : std::vector<int>{}) << side;
    EXPECT_EQ(t->task == nullptr, side == 0) << side;
  }
}

TEST(PlannerTest, CopyingARouteTakesThirtyNineStepsAndEachChainIsHandedOverOnce) {
  Battle b;
  TeamControl* t = b.Record(0, 1, 4, 4);
  TeamControl* u = b.Record(1, 1, 20, 20);
  // A chain longer than a team may make, built by hand.
  std::unique_ptr<TeamTask> head;
  for (int i = 49; i >= 0; --i) {
    auto step = std::make_unique<TeamTask>();
    step->kind = kTaskMoveStep;
    step->flags = kTaskLive;
    step->target = std::make_unique<GridPos>(OpenGroundBattle::Tile(i % 30, i / 30));
    step->reportProgress = static_cast<uint8_t>(i % 2);
    step->next = std::move(head);
    head = std::move(step);
  }
  head->flags |= kTaskHandOver;
  t->moveTask = std::move(head);
  std::array<Waypoint, kRouteWaypoints + 1> entries{};
  entries[kRouteWaypoints] = Waypoint{1234, 7, 9};
  EXPECT_EQ(TeamControl_CopyRoute(t, entries.data()), 39);
  EXPECT_EQ(entries[1].tile, 0);
  EXPECT_EQ(entries[2].flag, 1);
  EXPECT_EQ(entries[39].tile, 38);
  EXPECT_EQ(entries[kRouteWaypoints].tile, 1234);  // nothing past the route's 40 entries
  EXPECT_EQ(TeamControl_CopyRoute(nullptr, entries.data()), 0);
  EXPECT_EQ(TeamControl_CopyRoute(u, entries.data()), 0);

  u->moveTask.reset(NewWaitTask(u, 3));
  TeamTask* first = TakeFlaggedMoveTask();
  TeamTask* second = TakeFlaggedMoveTask();
  EXPECT_NE(first, second);
  EXPECT_TRUE((first == t->moveTask.get() && second == u->moveTask.get()) ||
              (first == u->moveTask.get() && second == t->moveTask.get()));
  EXPECT_EQ(TakeFlaggedMoveTask(), nullptr);
  EXPECT_EQ(t->moveTask->flags & kTaskHandOver, 0u);
  EXPECT_EQ(TeamControl_CopyRoute(u, entries.data()), 0);  // no movement chain
}

TEST(PlannerTest, ATeamDroppingOutOfSightLeavesAGroupThatKnowsWhatWasIdentified) {
  struct Case {
    int spotted;  // the sight level while it was seen: 4 identifies, 1 does not
    int groupClass, groupStrength;
  } cases[] = {{4, 12, 40}, {1, 1, -1}};
  for (const Case& c : cases) {
    Battle b;
    TeamControl* tank = b.Record(1, 12, 16, 16);
    tank->maxStrength = 50;
    tank->strength = 40;
    tank->team->spottedLevel = static_cast<uint8_t>(c.spotted);
    UpdateSightings();
    ASSERT_NE(tank->sightFlags & kSightSeen, 0u);
    tank->team->spottedLevel = 0;
    UpdateSightings();
    UpdateSightings();  // no second group for the same loss of sight
    EXPECT_EQ(tank->sightFlags & kSightSeen, 0u);
    TeamControl* group = TeamControl_NextGroup(nullptr);
    ASSERT_NE(group, nullptr) << c.spotted;
    EXPECT_EQ(TeamControl_NextGroup(group), nullptr);
    EXPECT_EQ(group->side, 1);
    EXPECT_TRUE(group->position->SameCell(*tank->position));
    EXPECT_EQ(group->teamClass, c.groupClass) << c.spotted;
    if (c.groupStrength >= 0) {
      EXPECT_EQ(group->strength, c.groupStrength);
    }
  }
}

TEST(PlannerTest, AGroupInSightOfTheEnemyWithoutCoverIsPruned) {
  Battle b;
  SeeEveryCell();
  TeamControl* group = RecordOnTile(1, nullptr, 1, 16, 16);
  TeamControl* covered = CreateTeamControl("Group", 1, group->position.get(), nullptr, 0, 1, 0);
  b.Record(0, 1, 4, 4);
  GridPos far = OpenGroundBattle::Tile(28, 28);
  covered->position->Assign(&far);
  b.battle.cover[far.tileIndex] = 100;
  PruneSightingGroups();
  EXPECT_EQ(TeamControl_NextGroup(nullptr), covered);
  EXPECT_EQ(TeamControl_NextGroup(covered), nullptr);
}

}  // namespace
}  // namespace planner_checks
}  // namespace hf4::testing
