/*
 * Checks the battle grid's lifecycle, the mapping between team classes and class groups, and the
 * commander's reset state, guarded setters and group bookkeeping. The grid and the commander are
 * global state that outlives a single test, so each test touching them opens a FakeBattleScope
 * first. The class group checks need no battle.
 */
#include <gtest/gtest.h>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace {

TEST(GridCellsTest, TheGridIsSizedFromTheMapAndFreed) {
  FakeBattleScope scope;
  scope.battle.SetMap(30, 30);
  ASSERT_EQ(GridCells.size(), 100u);
  GridCells[5].victoryFlag = 1;
  // A battle start on another map frees the old grid first.
  scope.battle.SetMap(74, 71);  // leftover tiles belong to no cell
  // A cell is 3 x 3 tiles and partial cells are dropped: 74 / 3 gives 24 columns and 71 / 3 gives
  // 23 rows, with two tiles left over each way.
  EXPECT_EQ(GridColumns, 24);
  EXPECT_EQ(GridRows, 23);
  ASSERT_EQ(GridCells.size(), 24u * 23u);
  EXPECT_EQ(GridCells[5].victoryFlag, 0);
  EXPECT_EQ(GridCells[5].searchNode, -1);
  EXPECT_EQ(CellAt(23, 22), &GridCells.back());
  EXPECT_EQ(CellAt(24, 0), nullptr);
  // One bit per cell, rounded up to whole bytes: 552 cells take 69.
  EXPECT_EQ(CellBitsetBytes(), (24 * 23 + 7) / 8);
  FreeGridCells();
  EXPECT_EQ(GridColumns, 0);
  EXPECT_EQ(GridRows, 0);
  EXPECT_EQ(CellAt(0, 0), nullptr);
}

TEST(GridCellsTest, ClassGroups) {
  const int groups[21] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 1, 1, 1, 3, 3, 3, 0, 2, 1, 2};
  for (int c = 0; c <= 20; ++c) EXPECT_EQ(ClassGroupOfClass(c), groups[c]) << c;
  EXPECT_EQ(ClassGroupOfClass(-1), 255);
  EXPECT_EQ(ClassGroupOfClass(21), 255);
  const int representative[] = {1, 12, 10, 15, -1};
  for (int g = 0; g <= 4; ++g) EXPECT_EQ(ClassGroupRepresentative(g), representative[g]);
}

// Before any battle the one commander commands nothing.
TEST(CommanderTest, TheStaticCommanderStartsReset) {
  FakeBattleScope scope;
  AICommander& c = TheCommander();
  EXPECT_EQ(AICommander_GetSide(), -1);
  EXPECT_EQ(c.otherSide, -1);
  EXPECT_EQ(c.posture[0], -1);
  EXPECT_EQ(c.posture[1], -1);
  EXPECT_EQ(c.advanceDirection[0], -1);
  EXPECT_EQ(c.permissions[1].permitted[17], 1);
  EXPECT_EQ(c.permissions[1].planTempo, 0);
  EXPECT_EQ(c.replanPeriod, 1000);
  EXPECT_EQ(c.victoryPoints.stamp, -2);
  EXPECT_FALSE(c.zoneCentre[2].HasCell());
  // With no side set (-1), notes for either side must leave the counts at 0.
  AICommander_NoteAirSupport(0);
  AICommander_NoteArtilleryReady(1);
  EXPECT_EQ(c.airAvailable, 0);
  EXPECT_EQ(c.artilleryAvailable, 0);

  c.aiSide = 1;
  AICommander_NoteArtilleryReady(1);
  EXPECT_EQ(c.artilleryAvailable, 1);
  EXPECT_TRUE(c.SetAdvanceDirection(1, 6));
  EXPECT_FALSE(c.SetAdvanceDirection(0, 8));
  EXPECT_EQ(c.advanceDirection[0], -1);
  EXPECT_FALSE(c.SetAdvanceDirection(2, 3));

  // A member leaves its group and the later members move up.
  TeamControl a, b;
  a.side = b.side = 1;
  a.commanderGroup = b.commanderGroup = 2;
  AIGroup& g = c.groups[7];
  g.members[0] = &a;
  g.members[1] = &b;
  // Roles run parallel to members, so b's role 2 must move to slot 0 along with b.
  g.roles = {0, 2, -1, -1};
  g.memberCount = 2;
  EXPECT_TRUE(c.RemoveFromGroup(&a));
  EXPECT_EQ(a.commanderGroup, 255);
  EXPECT_EQ(g.members[0], &b);
  EXPECT_EQ(g.roles[0], 2);
  EXPECT_EQ(g.memberCount, 1);
  EXPECT_FALSE(c.RemoveFromGroup(&a));

  // b is a local while the commander persists, so the reset must release the remaining member as
  // well as empty the group.
  ResetGridAndAI();
  EXPECT_EQ(b.commanderGroup, 255);
  EXPECT_EQ(c.aiSide, -1);
  EXPECT_EQ(c.artilleryAvailable, 0);
  EXPECT_EQ(c.advanceDirection[1], -1);
  EXPECT_EQ(g.memberCount, 0);
}

}  // namespace
}  // namespace hf4::testing
