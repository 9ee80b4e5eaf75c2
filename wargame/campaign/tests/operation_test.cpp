/*
 * Checks the operation record and the free functions that read or change the current one: its
 * defaults, its copies, its replacement, location owners, entry sides and a settings option. The
 * current operation, the turn manager pointer and the game settings record are shared by the whole
 * program, so a test sees what an earlier one left unless it is freed. Functions that need one of
 * these are also called before it exists, to pin down their answer for that case.
 */
#include <gtest/gtest.h>

#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/tests/campaign_fixture.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/combat/roster_hooks.h"

namespace hf4 {
namespace {

// A test's turn manager is a local of its body, so the shared pointer to it must not last into the
// next test.
class OperationRecord : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeCurrentOperation();
    SetOperationTurnManagerForTest(nullptr);
  }
};

TEST_F(OperationRecord, ANewRecordHasTheDefaultsOfEveryPart) {
  const Operation op;
  EXPECT_EQ(op.definition, OpDefinition());
  EXPECT_EQ(op.settings.playerSide, -1);
  EXPECT_EQ(op.settings.difficulty, 3);
  EXPECT_EQ(op.settings.strength, (std::array<int32_t, 2>{2, 2}));
  EXPECT_EQ(op.settings.end, (std::array<uint8_t, 5>{1, 0, 0, 0, 0}));
  EXPECT_EQ(op.settings.gameMode, 0);
  // The first and last of the 625 cells both hold 2, which adds up to 4.
  for (const auto& grid : op.grids) EXPECT_EQ(grid[0] + grid[624], 4);
  EXPECT_EQ(op.battle.controlGrid[312], 2);
  // A list without marks counts -1, not 0.
  EXPECT_EQ(op.marks[42].count, -1);
  EXPECT_EQ(op.battle.map, -1);
  EXPECT_EQ(op.battle.value, -1);
  EXPECT_EQ(op.battle.summary.columns, -1);
  EXPECT_EQ(op.battle.summary.rows, -1);
  EXPECT_EQ(op.battle.locations[9].column, 0xFF);
  EXPECT_EQ(op.defender, -1);
  EXPECT_EQ(op.fortifications[0].get(), nullptr);
  EXPECT_EQ(op.saveVersion, 19990917);
  // With no map in the operation the answer is one past the last map index.
  EXPECT_EQ(op.FirstBattleMap(), kOperationMaps);
}

// One copy is made by assignment and one by the constructor; then the source is changed in each
// part, so a part still shared would show the new value.
TEST_F(OperationRecord, ACopyKeepsItsValuesWhenTheSourceChanges) {
  auto source = std::make_unique<Operation>();
  source->definition = testing::ValidOperation();
  // The records get their room first because record 0 is written by index.
  source->marks[3].records.assign(kMapMarkRoom, MapMark{});
  source->marks[3].records[0].tile = 77;
  source->marks[3].count = 1;
  source->owners[1][4] = 1;
  source->hasOwners[1] = 1;
  source->grids[1][100] = 0;
  source->battleScores[1].counters[2] = 9;
  source->operationScores[0].resultLevel = -3;
  source->battle.locations[2].value = 200;
  source->battle.briefing[0] = "Hold the bridge";
  source->battle.controlGrid[5] = 1;
  source->settings.turn = 3;
  source->endCode = 4;
  source->fortifications[1].reset(std::make_unique<FortificationList>(1));
  source->fortifications[1].get()->count = 2;

  Operation copy;
  copy = *source;
  const Operation again(*source);
  source->definition.placements[0][0].definition = 40;
  source->definition.placements[1].clear();
  source->marks[3].records[0].tile = 5;
  source->marks[3].count = 0;
  source->owners[1][4] = 2;
  source->grids[1][100] = 1;
  source->battleScores[1].counters[2] = 0;
  source->operationScores[0].resultLevel = 0;
  source->battle.locations[2].value = 0;
  source->battle.briefing[0].clear();
  source->battle.controlGrid[5] = 0;
  source->settings.turn = 0;
  source->endCode = 0;
  source->fortifications[1].get()->count = 0;
  for (const Operation* op : {static_cast<const Operation*>(&copy), &again}) {
    EXPECT_EQ(op->definition, testing::ValidOperation());
    EXPECT_EQ(op->marks[3].records[0].tile, 77);
    EXPECT_EQ(op->marks[3].count, 1);
    EXPECT_EQ(op->owners[1][4], 1);
    EXPECT_EQ(op->grids[1][100], 0);
    EXPECT_EQ(op->battleScores[1].counters[2], 9);
    EXPECT_EQ(op->operationScores[0].resultLevel, -3);
    EXPECT_EQ(op->battle.locations[2].value, 200);
    EXPECT_EQ(op->battle.briefing[0], "Hold the bridge");
    EXPECT_EQ(op->battle.controlGrid[5], 1);
    EXPECT_EQ(op->settings.turn, 3);
    EXPECT_EQ(op->endCode, 4);
    ASSERT_NE(op->fortifications[1].get(), nullptr);
    // Each copy needs a list of its own: with a shared pointer the count set to 0 above would show
    // here instead of 2.
    EXPECT_NE(op->fortifications[1].get(), source->fortifications[1].get());
    EXPECT_EQ(op->fortifications[1].get()->count, 2);
    EXPECT_EQ(op->fortifications[1].get()->side, 1);
  }
  source.reset();  // the copies own everything they hold
  EXPECT_EQ(copy.fortifications[1].get()->count, 2);
  // Assigning a record to itself must not free the fortifications before they are copied.
  copy = copy;
  EXPECT_EQ(copy.marks[3].records[0].tile, 77);
  EXPECT_EQ(copy.fortifications[1].get()->count, 2);
}

TEST_F(OperationRecord, CreatingReplacesTheCurrentOperation) {
  EXPECT_EQ(CurrentOperation(), nullptr);
  EXPECT_EQ(FirstOperationMap(), kOperationMaps);
  SetBattleEndCode(5);  // nothing to set
  Operation* first = CreateOperation();
  EXPECT_EQ(CurrentOperation(), first);
  EXPECT_EQ(first->endCode, 0);
  SetBattleEndCode(6);
  EXPECT_EQ(first->endCode, 6);
  // A state other than -1 puts a map in the operation, so map 7 becomes the first.
  first->definition.mapState[7] = 1;
  EXPECT_EQ(FirstOperationMap(), 7);
  Operation* second = CreateOperation();
  EXPECT_EQ(CurrentOperation(), second);
  EXPECT_EQ(FirstOperationMap(), kOperationMaps);
}

TEST_F(OperationRecord, LocationOwnersAreSetOnlyForMapsOfTheOperation) {
  Operation* op = CreateOperation();
  op->definition.mapState[2] = 0;
  // The arguments are location, owner and map: location 9 of map 2 goes to owner 1, and the map is
  // flagged as having owners.
  SetMapLocationOwner(9, 1, 2);
  EXPECT_EQ(op->owners[2][9], 1);
  EXPECT_EQ(op->hasOwners[2], 1);
  SetMapLocationOwner(3, 1, 4);   // not in the operation
  SetMapLocationOwner(10, 1, 2);  // no such location
  // Maps run from 0 to 42, so 43 and -1 are the nearest values outside.
  SetMapLocationOwner(0, 1, 43);
  SetMapLocationOwner(0, 1, -1);
  EXPECT_EQ(op->hasOwners[4], 0);
  EXPECT_EQ(op->owners[4][3], 0);
}

// Gives the answers a test has put in its fields; 255 stands for no area or no support.
class FakeTurnManager : public OperationTurnManager {
 public:
  bool NextContestedArea(int* map, int*, int*) override {
    *map = area;
    return area != 255;
  }
  void BattleSupport(uint8_t* entry1, uint8_t* entry0, uint8_t*, uint8_t*) override {
    *entry1 = side1;
    *entry0 = side0;
  }
  int area = 255;
  uint8_t side1 = 255, side0 = 255;
};

TEST_F(OperationRecord, EntrySidesFollowTheFirstMapOrTheTurnManager) {
  FakeTurnManager manager;
  SetOperationTurnManagerForTest(&manager);
  EXPECT_EQ(BattleEntrySides(), 0);  // no operation
  Operation* op = CreateOperation();
  EXPECT_EQ(BattleEntrySides(), 3);  // a single battle without maps
  // Map 4 is the only map here, so its state alone decides: 1 gives 1, 0 gives 2 and 2 gives both
  // bits, 3.
  for (auto [state, sides] : {std::pair{1, 1}, {0, 2}, {2, 3}}) {
    op->definition.mapState[4] = static_cast<int8_t>(state);
    EXPECT_EQ(BattleEntrySides(), sides) << "state " << state;
  }
  // Kind 2 moves the question from the first map to the turn manager. Map 4 keeps state 2 from the
  // loop's last pass, and the cases below rely on it.
  op->definition.kind = 2;
  op->definition.mapState[9] = 0;
  struct Case {
    uint8_t side1, side0;
    int turn, phase, area, sides;
  };
  // Support is looked at first: side0 alone gives 1, side1 alone 2, both 3, whatever the turn or
  // area. Without support the contested area's state decides, so area 4 gives 3 and area 9 gives
  // 2, but only in turn 0 and phase 0; otherwise, or with no area, the result is 0.
  const Case cases[] = {
      {3, 7, 5, 1, 255, 3}, {255, 2, 0, 0, 4, 1}, {6, 255, 0, 0, 4, 2},
      {255, 255, 0, 0, 4, 3}, {255, 255, 0, 0, 9, 2}, {255, 255, 0, 0, 255, 0},
      {255, 255, 1, 0, 4, 0}, {255, 255, 0, 1, 9, 0},
  };
  for (const Case& c : cases) {
    manager.side1 = c.side1;
    manager.side0 = c.side0;
    manager.area = c.area;
    op->settings.turn = static_cast<int16_t>(c.turn);
    op->settings.phase = c.phase;
    EXPECT_EQ(BattleEntrySides(), c.sides) << int(c.side1) << " " << int(c.side0) << " " << c.area;
  }
}

TEST_F(OperationRecord, TheFacingOptionIsTheGameSettingsByteOfTheSide) {
  EXPECT_FALSE(SideFacingOption(0));  // no record yet
  CreateGameSettingsRecord();
  GetGameSettingsRecord()->facingOption = {0, 1};
  EXPECT_FALSE(SideFacingOption(0));
  EXPECT_TRUE(SideFacingOption(1));
  // There are two sides, so index 2 must give false rather than read past the array.
  EXPECT_FALSE(SideFacingOption(2));
  // TearDown does not free this record, so the test does it.
  FreeGameSettingsRecord();
}

}  // namespace
}  // namespace hf4
