// The turn manager over the demo data set: the areas a reset builds from
// the maps' battle data files, a map with more exits than an area holds,
// and the entry locations of a first-morning battle.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/tests/demo_campaign_fixture.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/shell/folders.h"

namespace hf4::testing {
namespace turn_manager_demo_checks {

// Builds a small demo campaign in a temporary folder and runs a real turn manager over it, from
// files on disk to a battle ready to fight. The fixture writes the data set, creates the settings
// record and loads the operation. Each test then calls Reset, which turns the maps' battle files
// into a linked list of areas. Where arrivals or battles matter, BeginTurn, ResolveTurn and
// NextContestedArea follow in that order.
class DemoTurns : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_.path() + "/Program";
    ASSERT_TRUE(UseDemoCampaignDataSet(program_));
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->gameMode = 2;
    GetGameSettingsRecord()->playerSide = 0;
    GetGameSettingsRecord()->networkGame = 0;
    SetOperationTurnManagerForTest(&manager_);
    op_ = CreateOperation();
    GameSettingsBlock block;
    block.playerSide = 0;
    ASSERT_EQ(NewOperationFromDefinition(op_, program_ + "/Data/Ops/TwoVillages.op", 2, block), 1);
  }
  // The manager is unregistered before the operation is freed, because it is a member and outlives
  // this function. This also runs when an ASSERT in SetUp stopped it halfway, so op_ may still be
  // null here.
  void TearDown() override {
    SetOperationTurnManagerForTest(nullptr);
    FreeCurrentOperation();
    FreeCampaignData();
    FreeGameSettingsRecord();
    FreeFolders();
    FreeStringCache();
  }

  plat::testing::TempFolder folder_;
  std::string program_;
  Operation* op_ = nullptr;
  OperationTurnManager manager_;
};

TEST_F(DemoTurns, AResetBuildsTheAreasOfTheOperationsMapsWithTheirRoads) {
  ASSERT_TRUE(manager_.Reset(op_));
  EXPECT_TRUE(manager_.Validate());
  std::vector<int> maps;
  for (const OperationArea* a = manager_.Areas(); a; a = a->next) maps.push_back(a->map);
  // Map numbers have gaps, so an area is looked up by map and not by its position in the list.
  EXPECT_EQ(maps, (std::vector<int>{0, 1, 6, 7, 8, 9}));
  const OperationArea* valley = manager_.Areas()->FindAreaOfMap(1);
  // West road, the way off the maps (no area), north road.
  ASSERT_EQ(valley->neighbourCount, 3);
  EXPECT_EQ(valley->neighbours[0]->map, 0);
  // An exit without an area keeps its slot as null and still counts in neighbourCount, so code
  // walking the neighbours must check each one.
  EXPECT_EQ(valley->neighbours[1], nullptr);
  EXPECT_EQ(valley->neighbours[2]->map, 6);
  EXPECT_EQ(valley->entrySide, 1);
  EXPECT_EQ(manager_.Areas()->entrySide, 0);
  EXPECT_EQ(manager_.Areas()->Distance(9), 3);
  // The first morning's arrivals: every group placed on its map.
  manager_.BeginTurn();
  EXPECT_EQ(manager_.GroupsOnMap(0), 1);
  EXPECT_EQ(manager_.GroupsOnMap(1), 3);
  // An area stores the group's index within the operation, not its definition number, hence the
  // lookup.
  EXPECT_EQ(manager_.Areas()->FindAreaOfMap(8)->groups[1], op_->battleGroups.FindByDefinition(3));
}

TEST_F(DemoTurns, AMapWithMoreExitsThanAnAreaHoldsCannotBeAnArea) {
  demo::BattleFileSpec crowded = demo::DemoBattleFile("Hamlet", 0, 4, 4);
  crowded.locations.clear();
  // Nine exits fill a grid four wide: k = 8 lands on column 0, row 2.
  for (int k = 0; k < 9; ++k) crowded.locations.push_back({k % 4, k / 4, 50, "Road", 254});
  ASSERT_TRUE(plat::WriteFileAtomic(program_ + "/Maps/Hamlet.btd", demo::BuildBattleFile(crowded)));
  EXPECT_FALSE(manager_.Reset(op_));
  crowded.locations.pop_back();
  ASSERT_TRUE(plat::WriteFileAtomic(program_ + "/Maps/Hamlet.btd", demo::BuildBattleFile(crowded)));
  // The same manager can be reset after a refusal, and it reads the rewritten file afresh.
  EXPECT_TRUE(manager_.Reset(op_));
  EXPECT_EQ(manager_.Areas()->neighbourCount, 8);
}

TEST_F(DemoTurns, AFirstMorningBattleWhereNobodyMovedEntersAtTheMapsDefaults) {
  ASSERT_TRUE(manager_.Reset(op_));
  manager_.BeginTurn();
  OperationArea* hamlet = manager_.Areas();
  const int axis = manager_.Areas()->FindAreaOfMap(1)->groups[1];
  // The group is moved by hand, with no order given, so no road of entry comes from a move.
  manager_.Areas()->FindAreaOfMap(1)->groups[1] = -1;
  hamlet->groups[1] = axis;
  manager_.ResolveTurn();
  int map = -1, own = -1, enemy = -1;
  ASSERT_TRUE(manager_.NextContestedArea(&map, &own, &enemy));
  EXPECT_EQ(map, 0);
  uint8_t entry1 = 0, entry0 = 0;
  manager_.BattleSupport(&entry1, &entry0, nullptr, nullptr);
  EXPECT_EQ(entry0, 2);  // the west road
  EXPECT_EQ(entry1, 3);  // the east road
}

}  // namespace turn_manager_demo_checks
}  // namespace hf4::testing
