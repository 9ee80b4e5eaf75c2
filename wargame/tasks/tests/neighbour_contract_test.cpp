// What the task layer relies on in its neighbours, checked against the fakes
// it is tested with and against each real service that exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/force_pools.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/combat_records.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace {

// The name goes into the failure messages and also picks out checks that make sense for the real
// services only.
struct Binding {
  std::string name;
  TaskNeighbours bindings;
};

// Each contract runs on the fakes and on the real services named here; a
// service joins its list once its owner has built it.
class NeighbourContractTest : public ::testing::Test {
 protected:
  // The global map is saved before it is resized, and the fake gets its header only after the
  // sizes are set, so both bindings work on the same 74 x 74 tiles. TearDown must restore it for
  // the tests that follow.
  void SetUp() override {
    saved = Map;
    Map.columns = Map.rows = 74;
    Map.tileCount = 74 * 74;
    scope.battle.map = Map;
  }
  void TearDown() override { Map = saved; }
  // The fake always comes first. Callers pass false where the contract is to be checked on the
  // fake alone.
  std::vector<Binding> With(bool realToo) const {
    std::vector<Binding> all = {{"fake", scope.battle.Bindings()}};
    if (realToo) all.push_back({"real", RealNeighbours()});
    return all;
  }
  FakeBattleScope scope;
  MapHeader saved;
};

TEST_F(NeighbourContractTest, CellIndexBySubPosition) {
  for (const Binding& b : With(true)) {
    // The bindings hold while this named object lives, to the end of the loop body. The services
    // have to be fetched after it, or they would belong to the previous binding.
    const ScopedNeighbours use(b.bindings);
    const auto index = BattleDataOps().cellIndex;
    // Row 3 * 4 + 1 = 13 and column 3 * 2 + 1 = 7 give tile 13 * 74 + 7 = 969. The list starts
    // with this centre for sub -1, then goes clockwise from north: sub 0 is 895, sub 2 is 970, sub
    // 4 is 1043. Hence the shift by one when it is read.
    const int centre = (3 * 4 + 1) * 74 + 3 * 2 + 1;  // cell (2, 4)
    const int expected[] = {centre, centre - 74, centre - 73, centre + 1, centre + 75,
                            centre + 74, centre + 73, centre - 1, centre - 75};
    for (int sub = -1; sub <= 7; ++sub) EXPECT_EQ(index(2, 4, sub), expected[sub + 1]) << b.name << " " << sub;
    // Values outside -1 to 7 fall back to the centre tile instead of indexing past the neighbours.
    for (int sub : {-2, 8, 255}) EXPECT_EQ(index(2, 4, sub), centre) << b.name << " " << sub;
    // Turning a tile into cell and sub-position and back must return the same tile. Tile 0 is a
    // corner of cell (0, 0), 75 is its centre, and 5475, the last tile of the map, is the centre
    // of cell (24, 24).
    for (int tile : {0, 75, 5475}) {
      const int sub = BattleDataOps().subPositionOfTile(tile);
      EXPECT_EQ(index((tile % 74) / 3, (tile / 74) / 3, sub), tile) << b.name << " " << tile;
    }
  }
}

TEST_F(NeighbourContractTest, AttributeRatingBandEdges) {
  // Both sides of each band edge are listed, such as 162 giving 0 and 163 giving 1, so a boundary
  // off by one in either implementation shows.
  const int edges[][2] = {{0, 0}, {162, 0}, {163, 1}, {214, 1}, {215, 2}, {256, 2}, {257, 3},
                          {298, 3}, {299, 4}, {350, 4}, {351, 5}, {511, 5}};
  for (const Binding& b : With(true)) {
    const ScopedNeighbours use(b.bindings);
    for (const auto& e : edges) EXPECT_EQ(BattleDataOps().attributeRating(e[0]), e[1]) << b.name << " " << e[0];
  }
}

TEST_F(NeighbourContractTest, RosterTeamsByIndex) {
  const std::vector<Team> saved = Sides[1].teams;
  Sides[1].teams.assign(2, Team{});
  // The fake keeps a roster of its own, so it needs the same two teams as the real side 1. Index 2
  // is then the first one past the end, and side 2 does not exist.
  scope.battle.teams[1].assign(2, Team{});
  for (const Binding& b : With(true)) {
    const ScopedNeighbours use(b.bindings);
    const auto team = BattleDataOps().team;
    EXPECT_NE(team(1, 1), nullptr) << b.name;
    EXPECT_EQ(team(1, 2), nullptr) << b.name;
    EXPECT_EQ(team(1, -1), nullptr) << b.name;
    EXPECT_EQ(team(0, 0), nullptr) << b.name;
    EXPECT_EQ(team(2, 0), nullptr) << b.name;
  }
  // The checks above do not stop the test when they fail, so this restoring is still reached and
  // the global roster does not leak into other tests.
  Sides[1].teams = saved;
}

TEST_F(NeighbourContractTest, VictoryLocationTallyByEndCode) {
  scope.battle.locations = {{200, 0}, {100, 1}, {50, 2}, {50, 3}, {0, 0}, {-5, 1}};
  // The real tally reads the current operation: the same locations, held
  // as its grid says while the map has no megatiles.
  const std::vector<Megatile> megatiles = std::move(Megatiles);
  // A vector that was moved from may still hold something; clearing it makes sure that the map has
  // no megatiles.
  Megatiles.clear();
  Operation* op = CreateOperation();
  for (size_t i = 0; i < scope.battle.locations.size(); ++i) {
    // Location i sits at (i, 0), and its holder is read from the grid at i * kControlGridSide, so
    // the first coordinate is the one multiplied by the side. Both entries must agree for the real
    // tally to see the same holders as the fake.
    op->battle.locations[i] = VictoryLocation{uint8_t(i), 0, scope.battle.locations[i].points, {}};
    op->battle.controlGrid[i * kControlGridSide] = static_cast<uint8_t>(scope.battle.locations[i].holder);
  }
  // The two results add up to 40 in each case: code 1 splits them evenly, codes 2, 4 and 12 give
  // all to side 1, and codes 3, 5 and 13 give all to side 0.
  const struct {
    int endCode;
    int32_t side0, side1;
  } cases[] = {{1, 20, 20}, {2, 0, 40}, {4, 0, 40}, {12, 0, 40}, {3, 40, 0}, {5, 40, 0}, {13, 40, 0}};
  for (const Binding& b : With(true)) {
    const ScopedNeighbours use(b.bindings);
    for (const auto& c : cases) {
      scope.battle.endCode = c.endCode;
      CampaignOps().setBattleEndCode(c.endCode);
      if (b.name == "real") {
        EXPECT_EQ(op->endCode, c.endCode);
      }
      // Written directly so that the tally does not depend on the setter. It has to follow the
      // check above, which would otherwise pass even if the real setter did nothing.
      op->endCode = static_cast<uint8_t>(c.endCode);
      // -1 is no expected result, so an output the tally never wrote is noticed.
      int32_t side0 = -1, side1 = -1;
      CampaignOps().tallyVictoryLocations(0, side0, side1);
      EXPECT_EQ(side0, c.side0) << b.name << " " << c.endCode;
      EXPECT_EQ(side1, c.side1) << b.name << " " << c.endCode;
    }
  }
  FreeCurrentOperation();
  Megatiles = megatiles;
}

TEST_F(NeighbourContractTest, ForcePoolFillPercent) {
  // Fill is the sum of the counts against the capacity: 3 + 4 of 10 gives 70, 9 + 9 of 10 is held
  // at 100, and 1 of 3 gives 33. A capacity of 0 must give 0 and not divide.
  scope.battle.pools = {{10, {3, 4}}, {10, {9, 9}}, {0, {}}, {3, {1}}};
  // The real fill reads the current operation's pools in play, in list order.
  Operation* op = CreateOperation();
  for (const FakePool& fake : scope.battle.pools) {
    ForcePool pool;
    pool.total = fake.capacity;
    for (size_t i = 0; i < fake.counts.size(); ++i) pool.cells[i] = PoolCell{0, fake.counts[i]};
    op->forcePools.pools.push_back(pool);
  }
  for (const Binding& b : With(true)) {
    const ScopedNeighbours use(b.bindings);
    EXPECT_EQ(CampaignOps().forcePoolFillPercent(0), 70) << b.name;
    EXPECT_EQ(CampaignOps().forcePoolFillPercent(1), 100) << b.name;  // over capacity
    EXPECT_EQ(CampaignOps().forcePoolFillPercent(2), 0) << b.name;    // no capacity
    EXPECT_EQ(CampaignOps().forcePoolFillPercent(3), 33) << b.name;
    EXPECT_EQ(CampaignOps().forcePoolFillPercent(4), 0) << b.name;  // no such pool
    EXPECT_EQ(CampaignOps().forcePoolFillPercent(-1), 0) << b.name;
  }
  FreeCurrentOperation();
}

// What the side commander reads of the operation: the battle's map, end
// code and end requests, the sides' battle groups with their definitions and
// supply, and an index outside the list read as no battle group.
TEST_F(NeighbourContractTest, TheCommandersReadingOfTheOperation) {
  Operation* op = CreateOperation();
  const std::vector<BattleGroupDef> savedDefs = BattleGroupDefs;
  // Three rows make index 1 valid and leave 9 outside the table, which is what the group without a
  // definition relies on.
  BattleGroupDefs.assign(3, BattleGroupDef{});
  BattleGroupDefs[1].groupClass = 4;
  BattleGroupDefs[1].commanderValues = {7, 40, 250, 3};
  BattleGroup withDefinition, without;
  withDefinition.definition = 1;
  withDefinition.pool = 2;
  withDefinition.supplyLevel = 3;
  without.definition = 9;  // no such row
  op->battleGroups.groups = {without, withDefinition};
  // Side 0 fights with group 1, the one with a definition, and side 1 with group 0. The crossed
  // order shows up a reader that takes the side for the group index.
  op->battleGroups.current = {1, 0};
  op->battle.map = 5;
  op->endCode = 4;
  op->agreeToEnd = {0, 1};
  op->sideFlags = {1, 0};
  scope.battle.mapIndex = 5;
  scope.battle.endCode = 4;
  scope.battle.agrees = {false, true};
  scope.battle.newBattleFlags = {1, 0};
  // The fake is given the answers directly, with no lookup through groups and definitions, so
  // these values have to be kept in step with the operation built above.
  scope.battle.groupDefinitions[0] = {4, {7, 40, 250, 3}};
  scope.battle.battleGroups = {{0, -1}, {3, 2}};
  for (const Binding& b : With(true)) {
    const ScopedNeighbours use(b.bindings);
    const CampaignServices& ops = CampaignOps();
    EXPECT_EQ(ops.battleMapIndex(), 5) << b.name;
    EXPECT_EQ(ops.battleEndCode(), 4) << b.name;
    EXPECT_FALSE(ops.sideAgreesToEnd(0)) << b.name;
    EXPECT_TRUE(ops.sideAgreesToEnd(1)) << b.name;
    EXPECT_FALSE(ops.sideAgreesToEnd(2)) << b.name;
    EXPECT_EQ(ops.sideNewBattleFlag(0), 1) << b.name;
    EXPECT_EQ(ops.sideNewBattleFlag(1), 0) << b.name;
    // Starting values that differ from the expected ones show that the outputs were really filled
    // in.
    int32_t groupClass = -5;
    std::array<uint8_t, 4> values{};
    EXPECT_TRUE(ops.sideGroupDefinition(0, groupClass, values)) << b.name;
    EXPECT_EQ(groupClass, 4) << b.name;
    EXPECT_EQ(values, (std::array<uint8_t, 4>{7, 40, 250, 3})) << b.name;
    EXPECT_FALSE(ops.sideGroupDefinition(1, groupClass, values)) << b.name;  // its definition is missing
    int32_t level = -5, pool = -5;
    EXPECT_TRUE(ops.battleGroupSupply(1, level, pool)) << b.name;
    EXPECT_EQ(level, 3) << b.name;
    EXPECT_EQ(pool, 2) << b.name;
    for (int outside : {-1, 2}) EXPECT_FALSE(ops.battleGroupSupply(outside, level, pool)) << b.name << outside;
  }
  BattleGroupDefs = savedDefs;
  FreeCurrentOperation();
}

TEST_F(NeighbourContractTest, SpottingNeedsBothFlags) {
  scope.battle.spotting[{1, 2, 3}] = true;
  const auto savedRows = SpottingMatrix;
  // Four rows and five cells make teams 0 to 3 and targets 0 to 4 valid, so row 9 and target 99
  // test indexes outside the matrix, which must read as not seen.
  SpottingMatrix[1].assign(4, SpottingRow{});
  for (SpottingRow& row : SpottingMatrix[1]) row.cells.resize(5);
  SpottingMatrix[1][2].cells[3].inSight = SpottingMatrix[1][2].cells[3].spotted = 1;
  SpottingMatrix[1][2].cells[4].inSight = 1;  // in sight but not spotted
  for (const Binding& b : With(true)) {
    const ScopedNeighbours use(b.bindings);
    EXPECT_TRUE(CombatOps().teamSeesTeam(1, 2, 3)) << b.name;
    EXPECT_FALSE(CombatOps().teamSeesTeam(1, 2, 4)) << b.name;
    EXPECT_FALSE(CombatOps().teamSeesTeam(0, 2, 3)) << b.name;
    EXPECT_FALSE(CombatOps().teamSeesTeam(1, 9, 3)) << b.name;
    EXPECT_FALSE(CombatOps().teamSeesTeam(1, 2, 99)) << b.name;
    EXPECT_FALSE(CombatOps().teamSeesTeam(2, 2, 3)) << b.name;
  }
  SpottingMatrix = savedRows;
}

// The option bytes keep the game settings record's layout, so the sight
// level finds each side's see-enemy aid where it looks for it.
TEST_F(NeighbourContractTest, OptionBytesCarryTheSeeEnemyAids) {
  const ScopedNeighbours use(RealNeighbours());
  // Without a settings record the option bytes must read as all zero; this has to be asked before
  // the record is created.
  EXPECT_EQ(CampaignOps().optionBytes(), SettingsOptions{});  // no record yet
  CreateGameSettingsRecord();
  GameSettingsRecord& game = *GetGameSettingsRecord();
  game.strength = {2, 3};
  // The aids are stored with side 1 first, so this one lands in byte 8 and side 0's in byte 9.
  game.Aid(kAidSeeEnemy, 0) = 1;  // the O(pponent) side's: side 1
  game.end = {1, 0, 0, 0, 1};
  game.timerValue = 18000;
  const SettingsOptions bytes = CampaignOps().optionBytes();
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(bytes[8], 1);
  EXPECT_EQ(bytes[9], 0);
  EXPECT_EQ(bytes[18], 1);
  EXPECT_EQ(bytes[22], 1);
  // The timer value is stored low byte first: 18000 is 70 * 256 + 80, so byte 24 holds 80 and byte
  // 25 holds 70.
  EXPECT_EQ(bytes[24] | bytes[25] << 8, 18000);
  FreeGameSettingsRecord();
}

TEST_F(NeighbourContractTest, SightLevelWithoutATeamAndWithTheSeeEnemyAid) {
  Team team;
  team.side = 1;
  team.spottedLevel = 2;
  TeamControl control;
  control.team = &team;
  control.commandsTeam = 1;
  // A control record with no team, which like a null record must give the sight level 255.
  TeamControl group;
  for (const Binding& b : With(false)) {
    const ScopedNeighbours use(b.bindings);
    SettingsOptions options{};
    EXPECT_EQ(CombatOps().teamSightLevel(options.data(), &group), 255) << b.name;
    EXPECT_EQ(CombatOps().teamSightLevel(options.data(), nullptr), 255) << b.name;
    EXPECT_EQ(CombatOps().teamSightLevel(options.data(), &control), 2) << b.name;
    options[9] = 1;  // side 0's aid leaves side 1 alone
    EXPECT_EQ(CombatOps().teamSightLevel(options.data(), &control), 2) << b.name;
    // Byte 8 is the aid of side 1, the team's own side, and lifts its level from the spotted 2 to
    // 4.
    options[8] = 1;
    EXPECT_EQ(CombatOps().teamSightLevel(options.data(), &control), 4) << b.name;
  }
}

}  // namespace
}  // namespace hf4::testing
