/*
 * Checks how a found route or a move order becomes a chain of timed steps, how a step's pace is
 * chosen, and how steps deal with friendly fire lanes and threatened ground. The planning tests
 * put an order on a team's record first, because the route laid afterwards often ends on that
 * order's target. They then either hand PlanMovementSteps a ready route through FoundRoute, or
 * call PlanMoveOrderSteps repeatedly and let the search run. Routes are built from nodes of one
 * shared path search. Results are read from the returned chain, the team's record and the battle's
 * reports and log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace movement_steps_checks {
namespace {

// A 30 x 30 map (10 x 10 cells) of open ground; side 0 is the player's.
struct Battle : OpenGroundBattle {
  Battle() : OpenGroundBattle(30, 30, 4) {}
};

// Sub -1 stands for the cell's centre tile, so Cell(2, 3) is tile (7, 10), from 3 * 2 + 1 and 3 *
// 3 + 1.
GridPos Cell(int c, int r, int sub = -1) {
  GridPos p;
  p.InitCell(c, r, sub);
  return p;
}

// A finished route search for the team: its position first, then the
// points, each with its waypoint mark.
void FoundRoute(TeamControl* t, const std::vector<std::pair<GridPos, int>>& points) {
  // The route is a list linked by node indexes in the shared search. Nodes are looked up again by
  // index after an allocation, so no reference is held while AllocNode runs.
  PathSearch& s = ThePathSearch();
  auto request = std::make_unique<RouteRequest>();
  request->start = *t->position;
  int16_t last = s.AllocNode();
  s.At(last).position = *t->position;
  s.At(last).waypointMark = 1;
  request->routeHead = last;
  for (const auto& [p, mark] : points) {
    const int16_t n = s.AllocNode();
    s.At(n).position = p;
    s.At(n).waypointMark = static_cast<int16_t>(mark);
    s.At(last).next = n;
    last = n;
  }
  t->routeSearch = std::move(request);
}

// Walks from the head, so the limits come out in marching order; a null chain gives an empty list.
// With one limit per step, the list's size is also the step count.
std::vector<int> Limits(const TeamTask* chain) {
  std::vector<int> v;
  for (const TeamTask* s = chain; s; s = s->next.get()) v.push_back(s->timeLimit);
  return v;
}

// A step's limit is a running total, not its own share. At mode 1 the distances 1, 2 and 0 add 8,
// 16 and 8, which gives 8, 24 and 32, so even the step of distance 0 adds time. Mode 2 doubles
// these to 16, 48 and 64.
TEST(MovementStepsTest, BudgetsAddUpAlongTheChainAndDoubleWhenSneaking) {
  struct Case {
    int moveMode;
    std::vector<int> limits;
    int stance, mode;
  } cases[] = {{1, {8, 24, 32}, 0, 1}, {2, {16, 48, 64}, 2, 2}};
  for (const Case& c : cases) {
    Battle b;
    TeamControl* t = b.Record(0, 1, 4, 4);  // the centre of cell (1, 1)
    t->controlMode = 1;
    t->task.reset(NewMoveOrderTask(t, 2, 3, 0, 0, 0, c.moveMode, 5));
    // Weighted cell distances 1, 2 and 0.
    FoundRoute(t, {{Cell(2, 1), 1}, {Cell(2, 3), 1}, {*t->task->target, 1}});
    std::unique_ptr<TeamTask> chain(PlanMovementSteps(t));
    ASSERT_NE(chain, nullptr);
    // The chain begins where the team stands, the route's waypoint 0.
    EXPECT_EQ(chain->target->PlaceKey(), t->position->PlaceKey());
    EXPECT_EQ(chain->reportProgress, 0);
    EXPECT_NE(chain->flags & kTaskHandOver, 0u);
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(Limits(chain->next.get()), c.limits);
    // Facings run clockwise in eighths from 0, north, with rows growing southward. Tile (4, 4) to
    // (7, 4) is east, 2; on to (7, 10) is south, 4; back to the target at (7, 9) is north, 0.
    const std::vector<int> facings = {2, 4, 0};
    int i = 0;
    for (const TeamTask* s = chain->next.get(); s; s = s->next.get(), ++i) {
      EXPECT_EQ(s->owner, t);
      EXPECT_EQ(s->stance, c.stance);
      EXPECT_EQ(s->moveMode, c.mode);
      EXPECT_EQ(s->facing, facings[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(s->reportProgress, 1);
      EXPECT_EQ(s->flags & kTaskHandOver, 0u) << i;
      // Only the step onto the order's target carries the move order's flag.
      EXPECT_EQ((s->flags & kTaskFromMoveOrder) != 0, i == 2) << i;
    }
    // The step at the team's own place counts as well: one plus three route points.
    EXPECT_EQ(t->moveStepCount, 4);
    EXPECT_NE(t->routeHead, -1);
    // The chain is released first, since the unique_ptr would otherwise delete it a second time.
    // Freeing it must also bring the owner's step count back to 0, or later plannings would start
    // from a wrong count.
    FreeTeamTask(chain.release());
    EXPECT_EQ(t->moveStepCount, 0);
  }
}

// The last step faces on from the last step that reports progress (the
// first step when none does) toward the target, and the order takes that
// facing; when the last step reports itself, both stay as they were.
TEST(MovementStepsTest, TheLastStepFacesOnFromTheLastReportedStep) {
  // Facing 3 is southeast: with both middle points unmarked, the route shrinks to the start (4, 4)
  // and the target (7, 9), and the last step keeps the direction between them.
  struct Case {
    std::vector<int> marks;
    int lastFacing, orderFacing;
  } cases[] = {
      // Open ground: the smoothing keeps only the route's waypoints.
      {{1, 0, 0}, 4, 4},    // from (2, 1) south to the target
      {{1, 1, 0}, 0, 0},    // from (2, 3) north onto the target tile
      {{0, 0, 1}, 3, 255},  // the last step reports: nothing changes
      {{0, 0, 0}, 3, 255},  // none reports and the first step is the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.marks[0] << c.marks[1] << c.marks[2]);
    Battle b;
    TeamControl* t = b.Record(0, 1, 4, 4);
    t->controlMode = 1;
    t->task.reset(NewMoveOrderTask(t, 2, 3, 0, 0, 0, 1, 5));
    // 255 is none of the facings 0 to 7, so an order the planner left alone can be told from one
    // it turned.
    t->task->facing = 255;
    FoundRoute(t, {{Cell(2, 1), c.marks[0]}, {Cell(2, 3), c.marks[1]}, {*t->task->target, c.marks[2]}});
    std::unique_ptr<TeamTask> chain(PlanMovementSteps(t));
    ASSERT_NE(chain, nullptr);
    const TeamTask* last = chain.get();
    while (last->next) last = last->next.get();
    EXPECT_EQ(last->facing, c.lastFacing);
    EXPECT_EQ(t->task->facing, c.orderFacing);
  }
}

TEST(MovementStepsTest, TheFortyFirstStepFailsThePlanningAndLeavesNoStep) {
  // The team's own place and forty route points: forty-one steps.
  Battle b;
  TeamControl* t = b.Record(0, 1, 1, 1);
  t->controlMode = 1;
  t->task.reset(NewMoveOrderTask(t, 9, 9, 0, -1, 0, 1, 5));
  std::vector<std::pair<GridPos, int>> points;
  // Rows of 27 tiles keep the points distinct and on the 30 x 30 map: i = 26 gives (28, 2), i = 27
  // gives (2, 3) and i = 39 gives (14, 3). Each is marked as a waypoint, so the smoothing does not
  // thin them out.
  for (int i = 0; i < 40; ++i) points.emplace_back(OpenGroundBattle::Tile(2 + i % 27, 2 + i / 27), 1);
  FoundRoute(t, points);
  EXPECT_EQ(PlanMovementSteps(t), nullptr);
  // A planning that runs out of steps must take back those already made; a count left above 0
  // would shorten the next chain.
  EXPECT_EQ(t->moveStepCount, 0);
  EXPECT_EQ(t->moveTask, nullptr);
  ASSERT_NE(t->task, nullptr);  // the order stays for the planner to try again
  // Forty steps can be made: the team's own place and thirty-nine more.
  points.resize(39);
  // The earlier request is given up explicitly, because FoundRoute merely assigns a new one over
  // whatever the team holds.
  FreeTeamRouteRequest(t);
  FoundRoute(t, points);
  std::unique_ptr<TeamTask> chain(PlanMovementSteps(t));
  EXPECT_EQ(Limits(chain.get()).size(), 40u);
}

TEST(MovementStepsTest, WithoutAPathANeighbourCellTargetIsReachedAndAFarOneWaits) {
  // The team stands in cell (1, 1). Column 2 is next door, so the order ends with report code 0;
  // column 4 is three cells off, so the order stays and nothing is reported.
  struct Case {
    int column;
    std::vector<int> codes;
    bool orderLeft;
  } cases[] = {{2, {0}, false}, {4, {}, true}};
  for (const Case& c : cases) {
    Battle b;
    TeamControl* t = b.Record(0, 1, 4, 4);
    t->task.reset(NewMoveOrderTask(t, c.column, 1, 0, -1, 0, 1, 5));
    // A request with no route nodes attached stands for a search that found no path.
    t->routeSearch = std::make_unique<RouteRequest>();
    EXPECT_EQ(PlanMovementSteps(t), nullptr);
    EXPECT_EQ(b.Codes(), c.codes) << c.column;
    EXPECT_EQ(t->task != nullptr, c.orderLeft) << c.column;
  }
}

TEST(MovementStepsTest, AMoveOrderIsSearchedLegByLegAndRestartsWhenTheTeamLeftItsCell) {
  Battle b;
  TeamControl* t = b.Record(0, 1, 4, 4);
  t->controlMode = 1;
  // The team takes the order over, and this plain pointer is read until the end of the test, so
  // the planner must keep the same order alive through the restart.
  TeamTask* order = NewMoveOrderTask(t, 7, 7, 0, -1, 0, 1, 5);
  TeamControl_SetPlayerOrder(t, order);
  EXPECT_EQ(PlanMoveOrderSteps(t), nullptr);
  // The first call only opens the search. Stage 1 then lasts for as many calls as the search
  // needs, each returning no steps, and stage 2 follows.
  EXPECT_EQ(order->stage, 1);
  ASSERT_NE(t->routeSearch, nullptr);
  while (order->stage == 1) EXPECT_EQ(PlanMoveOrderSteps(t), nullptr);
  EXPECT_EQ(order->stage, 2);
  // The team was moved meanwhile: the search starts again.
  GridPos moved = OpenGroundBattle::Tile(7, 4);
  // Tile (7, 4) lies in cell (2, 1), while the search set out from cell (1, 1), so the route found
  // no longer begins where the team stands.
  t->position->Assign(&moved);
  EXPECT_EQ(PlanMoveOrderSteps(t), nullptr);
  EXPECT_EQ(order->stage, 0);
  std::unique_ptr<TeamTask> chain;
  // The bound of ten calls turns a search that never yields a chain into a failed assertion rather
  // than an endless loop.
  for (int i = 0; i < 10 && !chain; ++i) chain.reset(PlanMoveOrderSteps(t));
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(order->stage, 0);
  const TeamTask* last = chain.get();
  while (last->next) last = last->next.get();
  EXPECT_EQ(last->target->PlaceKey(), order->target->PlaceKey());
  EXPECT_NE(last->flags & kTaskFromMoveOrder, 0u);
  EXPECT_EQ(last->automatic, 0);  // the steps of a player's order are his
  EXPECT_TRUE(b.battle.taskReports.empty());
}

TEST(MovementStepsTest, ATeamThatCannotMoveGivesUpItsOrderAndTellsOnlyAPlayer) {
  for (int side : {0, 1}) {
    Battle b;
    TeamControl* t = b.Record(side, 1, 4, 4);
    t->task.reset(NewMoveOrderTask(t, 7, 7, 0, -1, 0, 1, 5));
    t->mobility = 0;
    EXPECT_EQ(PlanMoveOrderSteps(t), nullptr);
    EXPECT_EQ(t->task, nullptr);
    EXPECT_EQ(b.Codes(), std::vector<int>{2});
    // Code 2 is reported for both sides, but the log line is expected for side 0 alone; for side 1
    // the log must stay empty.
    const std::vector<LogLine> lines = {{b.battle.TeamOf(0, 0), "text 32007", 0}};
    EXPECT_EQ(b.battle.logLines, side == 0 ? lines : std::vector<LogLine>{}) << side;
  }
}

TEST(MovementStepsTest, AJoiningSoldierIsWaitedForOnce) {
  Battle b;
  TeamControl* t = b.Record(0, 1, 4, 4);
  t->controlMode = 1;
  t->task.reset(NewMoveOrderTask(t, 8, 8, 0, -1, 0, 3, 5));
  // Raised once and not touched again by the test, so the planner itself has to remember that the
  // wait was already given.
  t->rejoinPending = 1;
  FoundRoute(t, {{Cell(2, 2), 1}, {*t->task->target, 1}});
  std::unique_ptr<TeamTask> wait(PlanMovementSteps(t));
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->kind, kTaskWait);
  EXPECT_EQ(wait->timeLimit, 4);
  const std::vector<LogLine> lines = {{b.battle.TeamOf(0, 0), "text 32008", 2}};
  EXPECT_EQ(b.battle.logLines, lines);
  // The next planning walks on.
  FoundRoute(t, {{Cell(2, 2), 1}, {*t->task->target, 1}});
  std::unique_ptr<TeamTask> chain(PlanMovementSteps(t));
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->kind, kTaskMoveStep);
}

// Stance and mode go in as asked and come back as chosen. The rows show what outranks what: a hide
// on arrival overrides even a player's team, and fire turns a player's mode 1 into 2. For a
// computer's infantry, cover, fire and features decide. The last row adds a seen enemy vehicle to
// the row for bare ground under fire, and the result turns from 2, 2 to 0, 0.
TEST(MovementStepsTest, ThePaceByClassArrivalControlFireCoverAndEnemies) {
  struct Row {
    const char* what;
    int teamClass, stance, mode, arrival, control;
    bool underFire, covered, feature, enemySeen, vehicleNear;
    int stanceOut, modeOut;
  } rows[] = {
      {"a vehicle at the default pace", 12, 3, 3, 0, 0, false, false, false, false, false, 0, 0},
      {"a hide on arrival", 1, 3, 3, kTaskHide, 1, false, true, true, false, false, 2, 2},
      {"a player's fast move", 1, 3, 0, 0, 1, false, true, true, false, false, 0, 0},
      {"a player's move under fire", 1, 3, 1, 0, 1, true, true, true, false, false, 2, 2},
      {"a player's move", 1, 3, 1, 0, 1, false, true, true, false, false, 0, 1},
      {"a player's sneak", 1, 1, 2, 0, 1, false, true, true, false, false, 2, 2},
      {"infantry without cover", 1, 3, 3, 0, 0, false, false, true, false, false, 2, 2},
      {"class 2 without cover, nobody seen", 2, 3, 3, 0, 0, false, false, true, false, false, 0, 0},
      {"class 2 without cover, an enemy seen", 2, 3, 3, 0, 0, false, false, true, true, false, 2, 2},
      {"in cover under fire on bare ground", 1, 3, 3, 0, 0, true, true, false, false, false, 2, 2},
      {"in cover under fire by a feature", 1, 3, 3, 0, 0, true, true, true, false, false, 0, 0},
      {"an enemy vehicle close by", 1, 3, 3, 0, 0, true, true, false, true, true, 0, 0},
  };
  for (const Row& row : rows) {
    Battle b;
    // The team is on side 1 in every row, so the player's rows differ by controlMode and not by
    // side.
    TeamControl* t = b.Record(1, row.teamClass, 4, 4);
    t->controlMode = row.control;
    Planner.turn = 7;
    // Being under fire is read from the turn of the last assessment: 7 equals the current turn, 6
    // is one turn old and no longer counts.
    t->lastAssessedTurn = static_cast<int16_t>(row.underFire ? 7 : 6);
    const int tile = t->position->tileIndex;
    if (row.covered) b.battle.cover[tile] = 100;
    if (row.feature) b.battle.features[tile] = 3;
    if (row.enemySeen) {
      // The near vehicle stands three tiles east of the team, at x 7 against 4; the other enemy is
      // 21 tiles away.
      TeamControl* e = b.Record(0, row.vehicleNear ? 12 : 1, row.vehicleNear ? 7 : 25, 4);
      e->sightFlags |= kSightSeen | kSightIdentified;
      b.battle.cover[e->position->tileIndex] = 100;
    }
    int stance = row.stance, mode = row.mode;
    ChooseMovePace(t, row.arrival, stance, mode);
    EXPECT_EQ(stance, row.stanceOut) << row.what;
    EXPECT_EQ(mode, row.modeOut) << row.what;
  }
}

TEST(MovementStepsTest, AStepIntoAFriendsFireLaneEndsItsFire) {
  // The friend at (4, 4) fires south at (4, 16). Tile (4, 10) lies between the two and ends the
  // fire; (10, 10) is beside the lane and (4, 25) beyond its end, so both leave it alone.
  struct Case {
    int x, y;
    bool ended;
  } cases[] = {{4, 10, true}, {10, 10, false}, {4, 25, false}};
  for (const Case& c : cases) {
    Battle b;
    TeamControl* friendly = b.Record(0, 1, 4, 4);
    friendly->moveTask.reset(NewAttackPositionTask(friendly, OpenGroundBattle::Tile(4, 16), 0));
    ClearFriendlyFireLane(OpenGroundBattle::Tile(c.x, c.y), 0);
    EXPECT_EQ(friendly->moveTask == nullptr, c.ended) << c.x << "," << c.y;
    ClearFriendlyFireLane(OpenGroundBattle::Tile(c.x, c.y), 1);  // the other side's lanes are its own
  }
}

TEST(MovementStepsTest, AComputerTeamSmokesTheThreatBeforeItCrossesIt) {
  Battle b;
  SeeEveryCell();
  TeamControl* mover = b.Record(1, 1, 4, 4);
  mover->sightFlags |= kSightFireSupport;
  TeamControl* enemy = b.Record(0, 1, 4, 16);
  enemy->sightFlags |= kSightSeen;
  const GridPos next = OpenGroundBattle::Tile(4, 7);
  // The enemy aims at the very tile the mover is about to enter, and the fire value is keyed by
  // shooter first, then target.
  enemy->moveTask.reset(NewAttackPositionTask(enemy, next, 0));
  b.battle.fire[{enemy->team, mover->team}] = 60;
  EXPECT_EQ(ThreatDirectionAt(mover, next, 0), 4);
  std::unique_ptr<TeamTask> smoke(RequestSmokeCover(mover, next, Cell(1, 4)));
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->kind, kTaskAttackPosition);
  EXPECT_EQ(smoke->smoke, 1);
  EXPECT_EQ(smoke->timeLimit, 3);
  // The two tiles are counted from the mover at (4, 4), not from the next tile (4, 7): direction 4
  // is south, so the smoke lands on (4, 6).
  EXPECT_EQ(smoke->target->tileX, 4);
  EXPECT_EQ(smoke->target->tileY, 6);  // two tiles toward the enemy
  // Smoke already thick there, a destination too near, or a player's team: none.
  CellAt(*smoke->target)->stateWord = 0x6;
  EXPECT_EQ(RequestSmokeCover(mover, next, Cell(1, 4)), nullptr);
  // The smoke is cleared again so that the next refusal can come from the distance alone: cell (1,
  // 2) is one cell from the mover, cell (1, 4) three.
  CellAt(*smoke->target)->stateWord = 0;
  EXPECT_EQ(RequestSmokeCover(mover, next, Cell(1, 2)), nullptr);
  mover->playerSide = 1;
  EXPECT_EQ(RequestSmokeCover(mover, next, Cell(1, 4)), nullptr);
}

}  // namespace
}  // namespace movement_steps_checks
}  // namespace hf4::testing
