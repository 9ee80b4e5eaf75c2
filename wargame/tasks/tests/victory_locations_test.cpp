/*
 * Checks the list of victory locations: which ones are accepted, how owner and points are stored,
 * how they are looked up, and that a reset empties the list together with the grid.
 * AddBattleLocation puts each new location at the front, and NextBattleLocation walks from there.
 * The grid has to exist before a location is added, because cells off the grid are ignored.
 */
#include "wargame/tasks/victory_locations.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace {


// Passing null starts the walk and a null result ends it. The pointers lead to the live entries,
// so later owner changes show through them until the list is freed.
std::vector<const BattleLocation*> Walk() {
  std::vector<const BattleLocation*> all;
  for (const BattleLocation* l = NextBattleLocation(nullptr); l; l = NextBattleLocation(l)) all.push_back(l);
  return all;
}

class VictoryLocationsTest : public ::testing::Test {
 protected:
  // 30 x 30 tiles make 10 x 10 cells, so column 10 is the first one off the grid.
  void SetUp() override { scope.battle.SetMap(30, 30); }
  FakeBattleScope scope;
};

TEST_F(VictoryLocationsTest, AddedNewestFirstWithTheirCellsMarked) {
  AddBattleLocation(0, 2, 3, 200);
  AddBattleLocation(2, 4, 4, 100);   // the operation's "neither" owner
  AddBattleLocation(-7, 9, 9, 100);  // a missing owner entry
  AddBattleLocation(1, 10, 0, 100);  // off the grid: ignored
  AddBattleLocation(1, 0, -1, 100);
  const auto all = Walk();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->position->column, 9);
  EXPECT_EQ(all[0]->owner, -1);
  EXPECT_EQ(all[1]->owner, -1);
  EXPECT_EQ(all[2]->owner, 0);
  EXPECT_EQ(all[2]->points, 200);
  EXPECT_EQ(all[2]->position->subPosition, -1);
  EXPECT_EQ(all[2]->position->subCell, 5);
  EXPECT_EQ(CellAt(2, 3)->victoryFlag, 1);
  EXPECT_EQ(CellAt(3, 3)->victoryFlag, 0);
}

TEST_F(VictoryLocationsTest, FiftyPointsCountAsAHundredInOperationBattles) {
  const struct {
    int mode, expected;
  } cases[] = {{1, 50}, {2, 100}, {3, 100}, {4, 50}};
  for (const auto& c : cases) {
    FreeBattleLocations();
    // The mode must be set before the locations are added, since points are read back as a stored
    // value. In modes 2 and 3 a 50 becomes 100, while 60 stays 60 in every mode tried.
    scope.battle.gameMode = c.mode;
    AddBattleLocation(0, 1, 1, 50);
    AddBattleLocation(0, 1, 2, 60);
    EXPECT_EQ(NextBattleLocation(nullptr)->points, 60) << c.mode;
    EXPECT_EQ(NextBattleLocation(NextBattleLocation(nullptr))->points, c.expected) << c.mode;
  }
}

TEST_F(VictoryLocationsTest, OwnersAndLookUps) {
  AddBattleLocation(0, 5, 5, 100);
  AddBattleLocation(0, 5, 5, 50);  // two in one cell: the newer is found first
  AddBattleLocation(1, 8, 8, 200);
  EXPECT_TRUE(SetBattleLocationOwner(5, 5, 1));
  const auto all = Walk();
  // Walk order is newest first: all[0] is the one at (8, 8), all[1] the newer and all[2] the older
  // at (5, 5). Only the newer one changes hands.
  EXPECT_EQ(all[1]->owner, 1);
  EXPECT_EQ(all[2]->owner, 0);
  EXPECT_EQ(FindBattleLocationInCell(BareCell(5, 5)), all[1]);
  EXPECT_TRUE(SetBattleLocationOwner(5, 5, -1));
  EXPECT_EQ(all[1]->owner, -1);
  // Owners run from -1 to 1 here. Others are refused and the old owner stays, whereas adding a
  // location turns them into -1.
  EXPECT_FALSE(SetBattleLocationOwner(5, 5, 2));
  EXPECT_FALSE(SetBattleLocationOwner(5, 5, -2));
  EXPECT_EQ(all[1]->owner, -1);
  EXPECT_FALSE(SetBattleLocationOwner(6, 5, 0));
  EXPECT_FALSE(SetBattleLocationOwner(40, 5, 0));
  EXPECT_EQ(FindBattleLocationInCell(BareCell(6, 5)), nullptr);
  EXPECT_EQ(FindBattleLocationNear(BareCell(7, 6), 1), nullptr);
  // The distance is the larger of the column and row gaps. Both cells with locations are 2 away
  // from (7, 6), and the newest location is returned.
  EXPECT_EQ(FindBattleLocationNear(BareCell(7, 6), 2), all[0]);
  FreeBattleLocations();
  EXPECT_EQ(NextBattleLocation(nullptr), nullptr);
  EXPECT_EQ(FindBattleLocationInCell(BareCell(5, 5)), nullptr);
}

TEST_F(VictoryLocationsTest, TheResetAfterABattleLeavesNoGridAndNoLocations) {
  AddBattleLocation(0, 5, 5, 100);
  ResetGridAndAI();
  EXPECT_EQ(NextBattleLocation(nullptr), nullptr);
  EXPECT_EQ(GridColumns, 0);
  EXPECT_TRUE(GridCells.empty());
  // The reset left a grid of 0 columns, so the map has to be set again before a location can be
  // added.
  scope.battle.SetMap(30, 30);
  AddBattleLocation(0, 5, 5, 100);
  FreeBattleData();  // runs the reset first
  EXPECT_EQ(NextBattleLocation(nullptr), nullptr);
  EXPECT_EQ(GridRows, 0);
  EXPECT_TRUE(GridCells.empty());
}

// The demo battle's four locations (200, 100, 50 and 50) on the demo map's grid.
TEST_F(VictoryLocationsTest, TheDemoBattlesLocations) {
  const demo::MapSpec map = demo::DemoLargeMap();
  scope.battle.SetMap(map.columns, map.rows);
  // The battle file counts in cells, three tiles to a side, hence the division by 3.
  const auto spec = demo::DemoBattleFile(map.name, 0, map.columns / 3, map.rows / 3);
  BattleData data;
  ASSERT_TRUE(ParseBattleFile(demo::BuildBattleFile(spec), data));
  int added = 0;
  for (const auto& l : data.locations)
    if (l.value > 0) {
      // Owners alternate between 0 and 1 in the order of the file.
      AddBattleLocation(added % 2, l.column, l.row, l.value);
      ++added;
    }
  ASSERT_EQ(added, 4);
  int32_t sum = 0;
  for (const BattleLocation* l : Walk()) {
    sum += l->points;
    EXPECT_EQ(CellAt(*l->position)->victoryFlag, 1);
  }
  // 200 + 100 + 50 + 50 = 400, so neither 50 was raised. In modes 2 and 3 the sum would be 500.
  EXPECT_EQ(sum, 400);
}

}  // namespace
}  // namespace hf4::testing
