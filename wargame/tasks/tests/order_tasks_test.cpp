/*
 * Checks how orders become tasks: moves to a cell, moves along waypoints, fire at a place, and
 * smoke. The functions take raw codes and coordinates and return a new task, or null when a value
 * is out of range. The caller owns the result, so the tests hold it in a unique_ptr or pass it on
 * to the record. The class of the ordered team is set by each test, because route mode and arrival
 * depend on it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace order_tasks_checks {
namespace {

// A 30 x 30 map (10 x 10 cells) and one battle team of side 0 at tile (16, 16).
struct Battle : FakeBattleScope {
  Battle() {
    battle.SetMap(30, 30);
    battle.AddTeams(1);
  }
  // Tile (16, 16) lies in cell (5, 5), since 16 / 3 = 5, so the cell (7, 5) used below is due east
  // of the team.
  TeamControl* Record(int teamClass) { return RecordOnTile(0, battle.TeamOf(0, 0), teamClass, 16, 16); }
};

TEST(OrderTaskTest, CodesAndPositionsOutOfRangeAreRefused) {
  Battle b;
  TeamControl* team = b.Record(1);
  // Each row spoils one argument of an otherwise valid order, so a refusal can only come from that
  // argument.
  struct Row {
    int column, row, style, subPosition, pace, moveMode, subCell;
  } refused[] = {
      {5, 5, 5, -1, 1, 1, 5},  {5, 5, -1, -1, 1, 1, 5}, {5, 5, 0, -1, 4, 1, 5},  {5, 5, 0, -1, 1, 4, 5},
      {5, 5, 0, -1, -1, 1, 5}, {-1, 5, 0, -1, 1, 1, 5}, {10, 5, 0, -1, 1, 1, 5}, {5, 10, 0, -1, 1, 1, 5},
      {5, 5, 0, 8, 1, 1, 5},   {5, 5, 0, -2, 1, 1, 5},  {5, 5, 0, -1, 1, 1, 16}, {5, 5, 0, -1, 1, 1, -1},
  };
  for (const Row& r : refused)
    EXPECT_EQ(NewMoveOrderTask(team, r.column, r.row, r.style, r.subPosition, r.pace, r.moveMode, r.subCell),
              nullptr)
        << r.column << " " << r.row << " " << r.style << " " << r.subPosition << " " << r.subCell;
  // A fire order's target is checked the same way (the codes are not its).
  for (const Row& r : refused) {
    // Works out from the row whether its position is at fault. The five rows that are wrong only
    // in style, pace or move mode must therefore still give a fire task.
    const bool positionBad = r.column < 0 || r.column > 9 || r.row > 9 || r.subPosition < -1 || r.subPosition > 7 ||
                             r.subCell < 0 || r.subCell > 15;
    std::unique_ptr<TeamTask> fire(NewTargetOrderTask(team, r.column, r.row, r.subPosition, nullptr, r.subCell));
    EXPECT_EQ(fire == nullptr, positionBad) << r.column << " " << r.row << " " << r.subPosition << " " << r.subCell;
  }
  // The outermost values that pass: the last cell, sub-position 7, pace and move mode 3, sub-cell
  // 15, and style -2, although -1 is refused.
  std::unique_ptr<TeamTask> ok(NewMoveOrderTask(team, 9, 9, -2, 7, 3, 3, 15));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->target->column, 9);
  EXPECT_EQ(ok->target->subPosition, 7);
  EXPECT_EQ(ok->target->subCell, 15);
  EXPECT_TRUE(ok->aimPos->SameCell(*ok->target));
  EXPECT_NE(ok->flags & kTaskFromMoveOrder, 0u);
  EXPECT_EQ(ok->waypoints, nullptr);
  EXPECT_EQ(NewMoveOrderTask(nullptr, 5, 5, 0, -1, 1, 1, 5), nullptr);
  // Refusals are silent: the caller gets null and no task outcome is reported.
  EXPECT_TRUE(b.battle.taskReports.empty());
}

TEST(OrderTaskTest, RouteModeAndArrivalByClassGroupAndMoveMode) {
  // For the same move mode, class 9 gets a lower route mode than class 1. Class 15 takes the route
  // modes of class 1 in modes 0 and 2, but does not end hidden: only class 1 in move mode 2 does.
  struct Row {
    int teamClass, moveMode, routeMode, arrivalKind;
  } rows[] = {
      {1, 0, 1, 0}, {1, 1, 3, 0}, {1, 2, 4, kTaskHide}, {1, 3, 3, 0},  // infantry
      {9, 0, 0, 0}, {9, 1, 1, 0}, {9, 2, 2, 0},         {9, 3, 1, 0},  // a gun
      {12, 2, 2, 0}, {15, 0, 1, 0}, {15, 2, 4, 0},                     // a vehicle, a fixed gun
  };
  for (const Row& row : rows) {
    // A fresh battle for each row, so that the record made for one class is not still there for
    // the next.
    Battle b;
    TeamControl* team = b.Record(row.teamClass);
    std::unique_ptr<TeamTask> task(NewMoveOrderTask(team, 6, 6, 0, -1, 1, row.moveMode, 5));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->routeMode, row.routeMode) << row.teamClass << " " << row.moveMode;
    EXPECT_EQ(task->arrivalKind, row.arrivalKind) << row.teamClass << " " << row.moveMode;
    EXPECT_EQ(task->moveMode, row.moveMode);
    EXPECT_EQ(task->stance, 3);
  }
}

TEST(OrderTaskTest, WaypointsLandOnTheMap) {
  Battle b;
  TeamControl* team = b.Record(1);
  // Points are in fine units, 10 to a sub-cell and 40 to a tile. The map is 30 * 40 = 1200 units
  // wide, so the last point lies 100 beyond its right edge, and y = 1199 is still in row 29.
  const FineMapPoint points[] = {{-5, 75}, {55, 75}, {30 * 40 + 100, 1199}};
  std::unique_ptr<TeamTask> task(NewWaypointMoveTask(team, 0, 1, 2, points, 3));
  ASSERT_NE(task, nullptr);
  const GridPos* p = task->waypoints.get();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->tileX, 0);  // x = -5
  EXPECT_EQ(p->tileY, 1);
  // Division truncates towards zero, so -5 / 10 is 0 and the sub-cell column is 0; the row is (75
  // / 10) mod 4 = 3.
  EXPECT_EQ(p->subCell, 4 * 3 + 0);
  p = p->next;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->tileX, 1);
  EXPECT_EQ(p->subCell, 4 * 3 + 1);  // 4 x ((75 / 10) mod 4) + (55 / 10) mod 4
  p = p->next;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->tileX, 29);  // beyond the right edge: the last column
  EXPECT_EQ(p->tileY, 29);
  EXPECT_EQ(p->subCell, 4 * 3 + 2);  // 119 mod 4 = 3, 130 mod 4 = 2
  EXPECT_EQ(p->next, nullptr);
  // The last waypoint also serves as the target and as the aim point.
  EXPECT_EQ(task->target->tileIndex, p->tileIndex);
  EXPECT_EQ(task->aimPos->tileIndex, p->tileIndex);
  // Move mode 2 gives infantry the same route mode and arrival here as an order to a single cell.
  EXPECT_EQ(task->routeMode, 4);
  EXPECT_EQ(task->arrivalKind, kTaskHide);

  // Sub-cells stay 0..15 for points left of the map too.
  const FineMapPoint left[] = {{-15, -25}};
  task.reset(NewWaypointMoveTask(team, 0, 1, 1, left, 1));
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->target->subCell, 4 * 2 + 3);  // -2 and -1 taken mod 4 as 2 and 3
  // The tile is held at the map's corner, while the sub-cell is still taken from the point as
  // given.
  EXPECT_EQ(task->target->tileIndex, 0);

  // Twenty waypoints are the limit, and a longer list is refused, not cut short. No points, a bad
  // style and a null list are refused as well.
  std::vector<FineMapPoint> many(21, FineMapPoint{40, 40});
  EXPECT_EQ(NewWaypointMoveTask(team, 0, 1, 1, many.data(), 21), nullptr);
  EXPECT_NE(std::unique_ptr<TeamTask>(NewWaypointMoveTask(team, 0, 1, 1, many.data(), 20)), nullptr);
  EXPECT_EQ(NewWaypointMoveTask(team, 0, 1, 1, many.data(), 0), nullptr);
  EXPECT_EQ(NewWaypointMoveTask(team, 5, 1, 1, many.data(), 1), nullptr);
  EXPECT_EQ(NewWaypointMoveTask(team, 0, 1, 1, nullptr, 1), nullptr);
}

TEST(OrderTaskTest, FireAndSmokeOrders) {
  Battle b;
  TeamControl* team = b.Record(1);
  std::unique_ptr<TeamTask> fire(NewTargetOrderTask(team, 7, 5, 6, nullptr, 3));
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->kind, kTaskFireOrder);
  EXPECT_EQ(fire->targetTeam, nullptr);
  EXPECT_EQ(fire->target->subCell, 3);
  // The team in cell (5, 5) fires at cell (7, 5), due east, which is direction 2.
  EXPECT_EQ(fire->facing, 2);
  EXPECT_EQ(fire->targetDirection, 2);

  // A smoke order off the tile range leaves the team's smoke bit alone.
  team->sightFlags |= kSightFireSupport;
  EXPECT_EQ(NewSmokeOrderTask(team, 7, 5, 8, 5), nullptr);
  EXPECT_NE(team->sightFlags & kSightFireSupport, 0u);
  EXPECT_EQ(NewSmokeOrderTask(team, 7, 10, -1, 5), nullptr);
  // A valid one refreshes it from whether the team can fire smoke.
  team->controlMode = 1;
  std::unique_ptr<TeamTask> smoke(NewSmokeOrderTask(team, 7, 5, -1, 5));
  ASSERT_NE(smoke, nullptr);
  // No team is listed as able to fire smoke yet, so the valid order clears the bit that the
  // refused ones left alone.
  EXPECT_EQ(team->sightFlags & kSightFireSupport, 0u);
  EXPECT_EQ(smoke->smoke, 1);
  EXPECT_EQ(smoke->timeLimit, 20);  // a player's team
  EXPECT_EQ(smoke->automatic, 0);
  EXPECT_EQ(smoke->facing, 2);
  b.battle.smokeTeams.insert(team->team);
  team->playerSide = 0;
  team->controlMode = 0;
  smoke.reset(NewSmokeOrderTask(team, 7, 5, -1, 5));
  EXPECT_NE(team->sightFlags & kSightFireSupport, 0u);
  // The same order with control mode 0 is marked automatic and gets a time limit of 3, against 20
  // for the player's.
  EXPECT_EQ(smoke->timeLimit, 3);
  EXPECT_EQ(smoke->automatic, 1);
}

TEST(OrderTaskTest, ASneakOrderEndsHiddenForInfantryAndDefendingForVehicles) {
  for (const int teamClass : {1, 12}) {
    Battle b;
    TeamControl* team = b.Record(teamClass);
    // The new task is handed to the record, which keeps it in its task field, so the test does not
    // free it.
    TeamControl_SetPlayerOrder(team, NewMoveOrderTask(team, 7, 7, 0, -1, 1, 2, 5));
    ASSERT_NE(team->task, nullptr);
    EXPECT_EQ(team->task->routeMode, teamClass == 1 ? 4 : 2);
    EXPECT_EQ(team->task->arrivalKind, teamClass == 1 ? kTaskHide : 0);
    EXPECT_EQ(team->task->automatic, 0);
  }
}

}  // namespace
}  // namespace order_tasks_checks
}  // namespace hf4::testing
