// The sector tally: the 3 x 3 sectors of each side's zone and the lateral
// bands of the unheld cells, built from the zones, and its queries' rules
// for unheld cells and arguments out of range.
#include <gtest/gtest.h>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/tests/task_fakes.h"
#include "wargame/tasks/zones.h"

namespace hf4::testing {
namespace sector_tally_checks {
namespace {

// Side 1 holds (1,0), side 0 the bottom row; the cells between are unheld.
// Side 0 advances north (0), side 1 south (4).
class SectorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    b().SetMap(9, 9);
    b().control[{1, 0}] = 1;
    for (int c = 0; c < 3; ++c) b().control[{c, 2}] = 0;
    BuildZoneCells();
    CellAt(1, 0)->exposureMean = {40, 50, 60, 70};
    CellAt(1, 0)->moveCostMean = {10, 10, 20, 21};
  }
  FakeBattle& b() { return scope_.battle; }

 private:
  FakeBattleScope scope_;
};

TEST_F(SectorFixture, ACellOfOneSectorAndItsFourGroupMeans) {
  ASSERT_EQ(TheCommander().advanceDirection[0], 0);
  ASSERT_EQ(TheCommander().advanceDirection[1], 4);
  SectorTally& t = TheSectorTally();
  t.Build(0);
  EXPECT_EQ(t.built, 1);
  EXPECT_EQ(t.heldCells[0], 3);
  EXPECT_EQ(t.heldCells[1], 1);
  // Seen from its own centre along the built side's direction, and its own.
  EXPECT_EQ(t.Cells(1, 1, 1), 1);
  EXPECT_EQ(t.Exposure(1, 1, 1, 4), 55);
  EXPECT_EQ(t.Exposure(1, 1, 1, 2), 60);
  EXPECT_EQ(t.MoveCost(1, 1, 1, 4), 15);
  // Side 0's row lies across its own advance: one cell left, the centre,
  // one right are all within a cell of the line.
  EXPECT_EQ(t.Cells(1, 1, 0), 3);
  EXPECT_EQ(t.LateralCells(1, 0), 3);
  EXPECT_EQ(t.DepthCells(1, 0), 3);
  // Unheld: the middle row and the corners of the top row, all within a cell
  // of the line through their centre (1,0).
  EXPECT_EQ(t.LateralCells(1, 255), 5 + 3 + 1);
  EXPECT_EQ(t.Cells(0, 0, 255), 0);
  EXPECT_EQ(t.DepthCells(2, 255), -1 + 5);
}

TEST_F(SectorFixture, LocationsCountInTheSectorOfTheirCell) {
  AddBattleLocation(1, 1, 0, 30);
  AddBattleLocation(-1, 1, 1, 20);
  AddBattleLocation(0, 0, 2, 10);
  SectorTally& t = TheSectorTally();
  t.Build(1);
  EXPECT_EQ(t.Locations(1, 1, 1), 1);
  EXPECT_EQ(t.LocationPoints(1, 1, 1), 30);
  EXPECT_EQ(t.LocationPoints(1, 0, 255), 20);
  EXPECT_EQ(t.LateralLocations(1, 255), 1 + 1 + t.LateralLocations(1, 0));
  EXPECT_EQ(t.LateralLocationPoints(1, 1), 30);
  EXPECT_EQ(t.DepthLocationPoints(0, 255), -1 + 20);
  EXPECT_EQ(t.DepthLocationPoints(1, 1), 30);
}

TEST_F(SectorFixture, BuildingForNoSideLeavesTheTallyCleared) {
  SectorTally& t = TheSectorTally();
  t.Build(0);
  ASSERT_EQ(t.built, 1);
  t.Build(2);
  EXPECT_EQ(t.built, 0);
  EXPECT_EQ(t.heldCells[0], 0);
  EXPECT_EQ(t.Cells(1, 1, 1), 0);
}

TEST(SectorTallyTest, QueriesOutOfRangeAndTheUnheldRules) {
  SectorTally t;
  EXPECT_EQ(t.Cells(1, 3, 0), -1);
  EXPECT_EQ(t.Exposure(0, 0, 0, 5), -1);
  EXPECT_EQ(t.LateralMoveCost(-1, 0, 0), -1);
  EXPECT_EQ(t.DepthExposure(0, 0, -1), -1);
  // No unheld cell: the depth sums start at -1 and ignore the band.
  EXPECT_EQ(t.DepthCells(0, 255), -1);
  EXPECT_EQ(t.DepthExposure(0, 255, 4), 0);
  EXPECT_EQ(t.DepthMoveCost(2, 255, 4), 0);
  // The lateral mean of unheld cells takes the band's held sectors in and
  // divides by seven.
  t.unheldExposure[0][4] = 7;
  t.exposure[0][0][0][4] = 7;
  t.exposure[0][2][1][4] = 14;
  EXPECT_EQ(t.LateralExposure(0, 255, 4), 4);
  EXPECT_EQ(t.LateralExposure(0, 1, 4), 14 / 3);
  t.unheldMoveCost[2][1] = 9;
  t.unheldMoveCost[1][1] = 4;
  EXPECT_EQ(t.DepthMoveCost(1, 255, 1), (-1 + 9 + 4) / 3);
  t.cells[2][1][0] = 2;
  t.unheldCells[2] = 5;
  EXPECT_EQ(t.LateralCells(2, 255), 7);
  EXPECT_EQ(t.Cells(2, 0, 255), 5);
  EXPECT_EQ(t.Cells(2, 1, 0), 2);
}

}  // namespace
}  // namespace sector_tally_checks
}  // namespace hf4::testing
