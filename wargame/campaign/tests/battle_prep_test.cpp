// New operations, the control grids and entry locations, the support timers
// and the preparation of a battle, on the demo data set.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/backend.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_campaign_db_writer.h"
#include "tools/lib/hf4_campaign_writer.h"
#include "tools/lib/hf4_map_visibility.h"
#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/tests/campaign_fixture.h"
#include "wargame/campaign/tests/demo_campaign_fixture.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/shell/folders.h"

namespace hf4::test {
namespace battle_prep_checks {
namespace {

using hf4::testing::g_draws;
using hf4::testing::g_drawsTaken;
using hf4::testing::ScriptedDraw;

// The preparation's draws scripted for one check.
class ScriptedDraws {
 public:
  explicit ScriptedDraws(std::initializer_list<int> draws) {
    g_draws.assign(draws);
    g_drawsTaken = 0;
    SetBattlePrepRandomForTest(&ScriptedDraw);
  }
  ~ScriptedDraws() { SetBattlePrepRandomForTest(nullptr); }
};

void UseGameMode(int mode, int playerSide = 0) {
  CreateGameSettingsRecord();
  GetGameSettingsRecord()->gameMode = mode;
  GetGameSettingsRecord()->playerSide = static_cast<int8_t>(playerSide);
}

struct Place {
  int column, row, points, link, owner;
};

// A battle record of a map of 75 x 75 tiles (25 x 25 megatiles) with its
// locations and their owners.
std::unique_ptr<Operation> Record(std::initializer_list<Place> places, int tiles = 75) {
  auto op = std::make_unique<Operation>();
  op->battle.summary.columns = static_cast<int16_t>(tiles);
  op->battle.summary.rows = static_cast<int16_t>(tiles);
  int k = 0;
  for (const Place& p : places) {
    VictoryLocation& l = op->battle.locations[size_t(k)];
    l.column = static_cast<uint8_t>(p.column);
    l.row = static_cast<uint8_t>(p.row);
    l.value = p.points;
    l.raw[29] = static_cast<uint8_t>(p.link);
    op->owners[0][size_t(k)] = static_cast<uint8_t>(p.owner);
    ++k;
  }
  return op;
}

TEST(EntryLocations, ByColumnLinkAndBootCampRowWithTheFallbacks) {
  // 12 x 12 megatiles: side 0 enters from columns 0..2, side 1 from columns
  // above 8 (the bottom row 11 in boot camp), never through an exit to map 28.
  const std::initializer_list<Place> all = {
      {6, 6, 200, 254, 2}, {1, 6, 50, 254, 0}, {10, 6, 50, 28, 1}, {11, 11, 50, 254, 1}, {9, 2, 50, 254, 1}};
  const std::initializer_list<Place> eastOnly = {{9, 2, 50, 254, 1}, {10, 6, 50, 28, 1}, {11, 5, 50, 254, 1}};
  const std::initializer_list<Place> westAndMap28 = {{1, 6, 50, 254, 0}, {10, 6, 50, 28, 1}, {3, 3, 100, 254, 1}};
  const std::initializer_list<Place> none = {{6, 6, 200, 254, 2}, {0, 1, 100, 254, 0}};
  struct Row {
    const char* what;
    std::initializer_list<Place> places;
    int side, mode;
    std::initializer_list<int> draws;
    int expected, drawsTaken;
  };
  const Row rows[] = {
      {"side 0's one candidate", all, 0, 1, {5}, 1, 1},
      {"side 1, first candidate", all, 1, 1, {0}, 3, 1},
      {"side 1, second candidate", all, 1, 1, {3}, 4, 1},
      {"side 1 in boot camp", all, 1, 4, {1}, 3, 1},
      {"side 0 without a western exit: smallest column", eastOnly, 0, 1, {}, 0, 0},
      {"side 1 with only an exit to map 28: largest column", westAndMap28, 1, 1, {}, 1, 0},
      {"no points-50 location", none, 0, 1, {}, -1, 0},
      {"no points-50 location, side 1", none, 1, 1, {}, -1, 0},
  };
  for (const Row& r : rows) {
    UseGameMode(r.mode);
    ScriptedDraws draws(r.draws);
    const auto op = Record(r.places, 36);
    EXPECT_EQ(PickEntryLocation(op.get(), r.side), r.expected) << r.what;
    EXPECT_EQ(g_drawsTaken, r.drawsTaken) << r.what;
  }
  FreeGameSettingsRecord();
}

TEST(ControlGrid, ByWhichSidesEnterWithTheSquaresAroundTheLocations) {
  // A centre held by side 1, a western exit and a location just north of the
  // centre held by side 0, an eastern exit held by side 1.
  const std::initializer_list<Place> places = {
      {12, 12, 200, 254, 1}, {2, 12, 50, 254, 0}, {22, 12, 50, 254, 1}, {12, 8, 100, 254, 0}};
  struct Cell {
    int column, row, value;
  };
  struct Row {
    const char* what;
    int entry0, entry1;
    std::vector<Cell> cells;
    int recorded0, recorded1;
  };
  const Row rows[] = {
      {"neither enters: each owned location's square",
       -1, -1, {{12, 12, 1}, {15, 12, 1}, {2, 12, 0}, {22, 12, 1}, {12, 8, 0}, {24, 24, 2}, {12, 16, 2}}, -1, -1},
      {"an entry outside the locations is none", 255, 40, {{12, 12, 1}, {2, 12, 0}, {24, 24, 2}}, -1, -1},
      {"both enter: the two entry squares",
       1, 2, {{2, 12, 0}, {5, 12, 0}, {6, 12, 2}, {22, 12, 1}, {19, 12, 1}, {12, 12, 2}}, 1, 2},
      {"side 1 enters: side 0's ground, the attacker's locations contested",
       -1, 2, {{0, 0, 0}, {2, 12, 0}, {12, 8, 0}, {12, 12, 2}, {17, 12, 2}, {19, 12, 1}, {22, 12, 1}}, -1, 2},
      {"side 0 enters: side 1's ground", 1, -1,
       {{24, 0, 1}, {2, 12, 0}, {5, 12, 0}, {7, 12, 2}, {12, 12, 1}, {12, 7, 2}, {22, 12, 1}}, 1, -1},
  };
  for (const Row& r : rows) {
    const auto op = Record(places);
    std::array<uint8_t, kControlGridCells> grid;
    grid.fill(7);
    BuildControlGrid(grid.data(), op.get(), op->owners[0].data(), r.entry0, r.entry1);
    for (const Cell& c : r.cells)
      EXPECT_EQ(grid[size_t(c.column * 25 + c.row)], c.value) << r.what << " at " << c.column << "," << c.row;
    EXPECT_EQ(op->entryLocations[0], r.recorded0) << r.what;
    EXPECT_EQ(op->entryLocations[1], r.recorded1) << r.what;
  }
  // Only the map's own cells are written.
  const auto small = Record({{1, 1, 200, 254, 1}}, 12);
  std::array<uint8_t, kControlGridCells> grid;
  grid.fill(7);
  BuildControlGrid(grid.data(), small.get(), small->owners[0].data(), -1, -1);
  EXPECT_EQ(grid[3 * 25 + 3], 1);
  EXPECT_EQ(grid[4 * 25 + 0], 7);
  EXPECT_EQ(grid[0 * 25 + 4], 7);
}

TEST(SupportTimers, EachFlagDrawsItsTimesAndBootCampGivesSideZeroLateSupport) {
  struct Row {
    const char* what;
    int mode, flags;
    std::initializer_list<int> draws;
    std::array<int32_t, 2> artilleryTime, rounds, airTime;
    int drawsTaken;
  };
  const Row rows[] = {
      {"none", 1, 0, {}, {0, 0}, {0, 0}, {0, 0}, 0},
      {"side 0 artillery", 1, 1, {1199, 19}, {1200, 0}, {59, 0}, {0, 0}, 2},
      {"side 1 artillery", 1, 2, {1200, 20}, {0, 1}, {0, 40}, {0, 0}, 2},
      {"side 0 air strike", 1, 4, {4199}, {0, 0}, {0, 0}, {7199, 0}, 1},
      {"side 1 air strike", 1, 8, {2400}, {0, 0}, {0, 0}, {0, 4800}, 1},
      {"all, in draw order", 1, 15, {5, 6, 7, 8, 9, 10}, {6, 8}, {46, 48}, {3009, 4810}, 6},
      {"boot camp", 4, 15, {5, 6}, {36000, 0}, {4, 0}, {36000, 0}, 0},
      {"boot camp, side 1 only", 4, 10, {}, {0, 0}, {0, 0}, {0, 0}, 0},
  };
  for (const Row& r : rows) {
    UseGameMode(r.mode);
    ScriptedDraws draws(r.draws);
    auto op = std::make_unique<Operation>();
    op->artilleryTime = {77, 77};
    op->bootCampTimer = 5;
    FillBattleBlock(*op, BattleData{});
    SetSupportTimers(op.get(), r.flags);
    EXPECT_EQ(op->artilleryTime, r.artilleryTime) << r.what;
    EXPECT_EQ(op->artilleryRounds, r.rounds) << r.what;
    EXPECT_EQ(op->airStrikeTime, r.airTime) << r.what;
    EXPECT_EQ(op->bootCampTimer, 0) << r.what;
    EXPECT_EQ(g_drawsTaken, r.drawsTaken) << r.what;
  }
  FreeGameSettingsRecord();
}

// The turn manager's answers for the coming battle.
class FakeTurnManager : public OperationTurnManager {
 public:
  bool NextContestedArea(int* map, int* ownGroup, int* enemyGroup) override {
    *map = area;
    *ownGroup = own;
    *enemyGroup = enemy;
    return area >= 0;
  }
  void BattleSupport(uint8_t* entrySide1, uint8_t* entrySide0, uint8_t* artillery, uint8_t* air) override {
    if (entrySide1) *entrySide1 = entry1;
    if (entrySide0) *entrySide0 = entry0;
    if (artillery) *artillery = this->artillery;
    if (air) *air = this->air;
  }
  int area = 0, own = 0, enemy = 1;
  uint8_t entry1 = 255, entry0 = 255, artillery = 255, air = 255;
};

// Services of the preparation that record what they are asked.
struct PrepCalls {
  std::vector<int> poolSizes;
  int poolResult = 1;
  std::vector<std::array<int, 4>> wrecks;
  int groundMarkPasses = 0;
};
PrepCalls g_calls;
const BattlePrepServices kRecording = {
    [](int count) {
      g_calls.poolSizes.push_back(count);
      return g_calls.poolResult == 1 ? CreateWeaponPool(count) : g_calls.poolResult;
    },
    [](PreplacedWreckList*, int type, int tile, int subCell, int direction) {
      g_calls.wrecks.push_back({type, tile, subCell, direction});
    },
    [] { ++g_calls.groundMarkPasses; },
};

// The demo data set in a folder of the test's own, loaded as the program
// loads it; the map's visibility file is missing unless a test says not.
class DemoCampaign : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_.path() + "/Program";
    ASSERT_TRUE(hf4::testing::UseDemoCampaignDataSet(program_));
    UseGameMode(1);
    g_calls = PrepCalls{};
    SetBattlePrepServicesForTest(&kRecording);
    SetOperationTurnManagerForTest(&manager_);
    BattleServices services = RealBattleServices();
    services.planner.loadVisibilityFile = [](std::string_view) { return false; };
    scope_ = std::make_unique<ScopedBattleServices>(services);
  }
  void TearDown() override {
    scope_.reset();
    SetOperationTurnManagerForTest(nullptr);
    SetBattlePrepServicesForTest(nullptr);
    FreeCurrentOperation();
    FreeBattleData();
    FreeMapArrays();
    FreeCampaignData();
    FreeGameSettingsRecord();
    FreeFolders();
    FreeStringCache();
    BattleSetupPass = PreBattle = 0;
  }
  // A new operation from a demo definition, made current.
  Operation& New(const char* file, int gameMode) {
    Operation* op = CreateOperation();
    GameSettingsBlock block;
    block.playerSide = 0;
    EXPECT_EQ(NewOperationFromDefinition(op, program_ + "/" + file, gameMode, block), 1) << file;
    return *op;
  }
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : plat::headless::Recorded().messageBoxes) texts.push_back(box.text);
    return texts;
  }
  static int Cell(const std::array<uint8_t, kControlGridCells>& grid, int column, int row) {
    return grid[size_t(column * 25 + row)];
  }

  plat::testing::TempFolder folder_;
  std::string program_;
  FakeTurnManager manager_;
  std::unique_ptr<ScopedBattleServices> scope_;
};

TEST_F(DemoCampaign, AnOperationGetsItsGroupsPoolsGridsAndOwnersFromTheStartTurn) {
  Operation& op = New("Data/Ops/TwoVillages.op", 2);
  EXPECT_EQ(op.definition.name, "Two Villages");
  EXPECT_EQ(op.settings.gameMode, 2);
  EXPECT_EQ(op.settings.turnCount, 4);
  EXPECT_EQ(op.fileName, program_ + "/Data/Ops/TwoVillages.op");
  EXPECT_EQ(op.campaignFlag, 0);
  // Side 0's first group holds map 0, its second comes later; side 1's
  // first two groups are for map 1, which side 1 holds, the next two hold
  // maps 6 and 8; each side has its pool.
  ASSERT_EQ(op.battleGroups.count(), 6);
  EXPECT_EQ(op.battleGroups.groups[0].side, 0);
  EXPECT_EQ(op.battleGroups.groups[2].side, 1);
  EXPECT_EQ(op.battleGroups.groups[3].arrivalTurn, 2);
  for (const BattleGroup& g : op.battleGroups.groups) EXPECT_EQ(g.holding, 1);
  EXPECT_EQ(op.forcePools.count(), 2);
  EXPECT_EQ(op.battleGroups.groups[2].pool, op.battleGroups.groups[3].pool);
  // An operation does not requisition its groups here.
  EXPECT_EQ(op.battleGroups.groups[0].force.teamCount, 0);
  EXPECT_EQ(Cell(op.grids[0], 3, 3), 0);
  EXPECT_EQ(Cell(op.grids[1], 0, 0), 1);
  EXPECT_EQ(op.owners[0][0], 0);
  EXPECT_EQ(op.owners[1][3], 1);
  EXPECT_EQ(op.owners[8][0], 1);
  EXPECT_EQ(op.locationPoints[0][0], 200);
  EXPECT_EQ(op.locationPoints[5][0], 0);
  EXPECT_EQ(op.hasOwners[1], 1);
  EXPECT_EQ(op.hasOwners[2], 0);
  EXPECT_EQ(op.sideFlags, (std::array<uint8_t, 2>{1, 1}));
}

TEST_F(DemoCampaign, TheCampaignIsMarkedOnlyInItsOwnGameMode) {
  EXPECT_EQ(New("Data/Campaign/Hedgerows.op", 3).campaignFlag, 1);
  EXPECT_EQ(New("Data/Campaign/Hedgerows.op", 2).campaignFlag, 0);
}

TEST_F(DemoCampaign, TheCrossroadsAreHeldBySideZeroAndSideOneEntersByTheEasternExit) {
  // Hamlet's exits lie on both flanks: the west road (2) and the east road
  // (3); with map state 0 only side 1 enters, and only by the east road.
  Operation& op = New("Data/Battles/Crossroads.op", 1);
  EXPECT_EQ(op.battle.locations[2].value, 50);
  EXPECT_EQ(op.battle.locations[3].value, 50);
  EXPECT_EQ(op.entryLocations[0], -1);
  EXPECT_EQ(op.entryLocations[1], 3);
  EXPECT_EQ(Cell(op.grids[0], 3, 2), 1);
  EXPECT_EQ(Cell(op.grids[0], 0, 2), 0);
  EXPECT_EQ(op.owners[0][2], 0);  // taken from the grid
  EXPECT_EQ(op.owners[0][3], 1);
  // A single battle's groups are requisitioned at once.
  for (const BattleGroup& g : op.battleGroups.groups) EXPECT_GT(g.force.teamCount, 0);
}

TEST_F(DemoCampaign, BothSidesEnterAMeetingEngagement) {
  ScriptedDraws draws({0, 0});
  Operation& op = New("Data/Battles/Meeting.op", 1);
  EXPECT_EQ(op.entryLocations[0], 2);
  EXPECT_EQ(op.entryLocations[1], 3);
  EXPECT_EQ(Cell(op.grids[0], 0, 2), 0);
  EXPECT_EQ(Cell(op.grids[0], 3, 2), 1);
}

TEST_F(DemoCampaign, ADefinitionThatCannotBeReadOrIsNotValidBuildsNothing) {
  OpDefinition bad = demo::DemoDefinitions()[0].definition;
  bad.placements[1][0].definition = 999;  // a row the battle-group table lacks
  ASSERT_EQ(WriteOpDefinition(program_ + "/Data/Battles/Bad.op", bad), 1);
  for (const char* file : {"Data/Battles/Bad.op", "Data/Battles/Missing.op", "Maps/Hamlet.txt"}) {
    plat::headless::Reset();
    Operation* op = CreateOperation();
    GameSettingsBlock block;
    EXPECT_EQ(NewOperationFromDefinition(op, program_ + "/" + file, 1, block), -1) << file;
    EXPECT_EQ(op->battleGroups.count(), 0) << file;
    EXPECT_EQ(op->definition, OpDefinition()) << file;
    ASSERT_EQ(Boxes().size(), 1u) << file;
    EXPECT_NE(Boxes()[0].find(file), std::string::npos) << file;
  }
}

TEST_F(DemoCampaign, WithoutItsVisibilityFileTheBattleIsAbandonedWithOneWarning) {
  Operation& op = New("Data/Battles/Crossroads.op", 1);
  op.battleScores[0].counters[0] = 5;
  plat::headless::Reset();
  EXPECT_EQ(PrepareNextBattle(&op), -1);
  EXPECT_EQ(BattleSetupPass, 0);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Maps/Hamlet.los"), std::string::npos) << boxes[0];
  // Everything before the battle's start was done: the defender holds the
  // map, side 0 has artillery only, the rosters stand, the scores are reset.
  EXPECT_EQ(op.defender, 0);
  EXPECT_GT(op.artilleryTime[0], 0);
  EXPECT_EQ(op.artilleryTime[1], 0);
  EXPECT_EQ(op.airStrikeTime, (std::array<int32_t, 2>{0, 0}));
  EXPECT_GT(Sides[0].soldierCount, 0);
  EXPECT_GT(Sides[1].soldierCount, 0);
  EXPECT_EQ(op.battleScores[0].counters[0], 0);
  // Both sides hold locations from the start: each starts with its tally.
  for (const SideScore& score : op.battleScores) {
    EXPECT_GT(score.pointsAtStart, 0);
    EXPECT_EQ(score.pointsAtTally, score.pointsAtStart);
  }
  EXPECT_EQ(op.battle.controlGrid, op.grids[0]);
  EXPECT_EQ(op.startingStrength[0], SideCohesion[0]);
}

TEST_F(DemoCampaign, WithItsVisibilityFileTheBattleStartsWithItsMenOnTheMap) {
  std::string err;
  ASSERT_TRUE(demo::WriteMapVisibility(program_, "Hamlet", {}, err)) << err;
  scope_.reset();  // the program's own planner reads the file
  Operation& op = New("Data/Battles/Crossroads.op", 1);
  plat::headless::Reset();
  EXPECT_EQ(PrepareNextBattle(&op), 1);
  EXPECT_EQ(BattleSetupPass, 0);
  EXPECT_EQ(PreBattle, 1);
  EXPECT_TRUE(Boxes().empty());
  // Placed by the battle's start, not all left on tile 0.
  int placed = 0;
  for (const BattleSide& side : Sides)
    for (int i = 0; i < side.soldierCount; ++i) placed += side.soldiers[size_t(i)].tile > 0 ? 1 : 0;
  EXPECT_GT(placed, 2);
}

TEST_F(DemoCampaign, AWeaponPoolThatCannotBeMadeStopsBeforeTheScores) {
  Operation& op = New("Data/Battles/Crossroads.op", 1);
  op.battleScores[0].counters[0] = 5;
  op.battleScores[1].pointsAtStart = 9;
  g_calls.poolResult = 0;
  plat::headless::Reset();
  EXPECT_EQ(PrepareNextBattle(&op), -1);
  EXPECT_EQ(op.battleScores[0].counters[0], 5);
  EXPECT_EQ(op.battleScores[1].pointsAtStart, 9);
  EXPECT_EQ(BattleSetupPass, 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DemoCampaign, ASideWithAnAirStrikeComingHasRoomForItsAircraftsWeapons) {
  Operation& op = New("Data/Battles/Crossroads.op", 1);
  op.definition.supportLevel = {0, 2};  // side 0: artillery and the air strike
  PrepareNextBattle(&op);
  ASSERT_GT(op.airStrikeTime[0], 0);
  EXPECT_EQ(op.airStrikeTime[1], 0);
  int expected = 3 + 6;
  for (int side = 0; side < 2; ++side) {
    const ForceBlock& f = op.battleGroups.groups[size_t(op.battleGroups.current[size_t(side)])].force;
    expected += 6 * f.vehicleCount + 3 * f.soldierCount;
  }
  ASSERT_EQ(g_calls.poolSizes.size(), 1u);
  EXPECT_EQ(g_calls.poolSizes[0], expected);
  ASSERT_GE(ExtraVehicleIndex[0], 0);
  EXPECT_EQ(ExtraVehicleIndex[1], -1);
}

TEST_F(DemoCampaign, AGridWithoutBothSidesIsSplitIntoThirds) {
  for (int value : {2, 0, 1}) {
    Operation& op = New("Data/Battles/Crossroads.op", 1);
    op.grids[0].fill(static_cast<uint8_t>(value));
    PrepareNextBattle(&op);
    // Hamlet has four megatile columns: 0 | 1 | 2 3.
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(Cell(op.battle.controlGrid, 0, row), 0) << value;
      EXPECT_EQ(Cell(op.battle.controlGrid, 1, row), 2) << value;
      EXPECT_EQ(Cell(op.battle.controlGrid, 2, row), 1) << value;
      EXPECT_EQ(Cell(op.battle.controlGrid, 3, row), 1) << value;
    }
  }
}

TEST_F(DemoCampaign, BootCampHasNoDefender) {
  UseGameMode(4);
  Operation& op = New("Data/Battles/Crossroads.op", 4);
  PrepareNextBattle(&op);
  EXPECT_EQ(op.defender, -1);
  EXPECT_EQ(op.artilleryTime[0], 36000);
  EXPECT_EQ(op.artilleryRounds[0], 4);
}

TEST_F(DemoCampaign, GroupsAndEntriesFollowTheLocalPlayersSide) {
  UseGameMode(2, 1);
  Operation& op = New("Data/Ops/TwoVillages.op", 2);
  ASSERT_TRUE(op.battleGroups.RequisitionAll());
  // The player on side 1: the turn manager's own group is side 1's.
  manager_.own = 1;
  manager_.enemy = 0;
  manager_.entry1 = 3;  // Hamlet's east road
  manager_.artillery = 1;
  manager_.air = 2;
  PrepareNextBattle(&op);
  EXPECT_EQ(op.battleGroups.current, (std::array<int32_t, 2>{0, 1}));
  const ForceBlock& own = op.battleGroups.groups[1].force;
  EXPECT_STREQ(Sides[1].soldiers[0].data.name.data(), own.soldiers[0].data.name.data());
  EXPECT_EQ(op.entryLocations[0], -1);
  EXPECT_EQ(op.entryLocations[1], 3);
  EXPECT_EQ(Cell(op.battle.controlGrid, 3, 2), 1);
  EXPECT_EQ(op.grids[0], op.battle.controlGrid);
  EXPECT_EQ(op.artilleryTime[0], 0);
  EXPECT_GT(op.artilleryTime[1], 0);
  EXPECT_GT(op.airStrikeTime[0], 0);
  EXPECT_GT(op.airStrikeTime[1], 0);

  // 255 for one side: the grid is built with only the other side entering.
  manager_.entry1 = 255;
  manager_.entry0 = 2;
  PrepareNextBattle(&op);
  EXPECT_EQ(op.entryLocations[0], 2);
  EXPECT_EQ(op.entryLocations[1], -1);
  EXPECT_EQ(Cell(op.battle.controlGrid, 0, 2), 0);

  // 255 for both: the map's stored grid.
  manager_.entry0 = 255;
  for (int c = 0; c < 25; ++c)
    for (int r = 0; r < 25; ++r) op.grids[0][size_t(c * 25 + r)] = static_cast<uint8_t>((c + r) % 3);
  PrepareNextBattle(&op);
  EXPECT_EQ(op.battle.controlGrid, op.grids[0]);
  EXPECT_EQ(op.entryLocations, (std::array<int8_t, 2>{-1, -1}));
}

TEST_F(DemoCampaign, AHoldingGroupDefendsItsFirstBattleOnly) {
  Operation& op = New("Data/Ops/TwoVillages.op", 2);
  manager_.own = 0;
  manager_.enemy = 1;
  // Both hold: side 0's group defends, side 1's keeps its flag.
  PrepareNextBattle(&op);
  EXPECT_EQ(op.defender, 0);
  EXPECT_EQ(op.battleGroups.groups[0].holding, 0);
  EXPECT_EQ(op.battleGroups.groups[1].holding, 1);
  PrepareNextBattle(&op);
  EXPECT_EQ(op.defender, 1);
  EXPECT_EQ(op.battleGroups.groups[1].holding, 0);
  PrepareNextBattle(&op);
  EXPECT_EQ(op.defender, -1);
  // No contested area: no battle.
  manager_.area = -1;
  EXPECT_EQ(PrepareNextBattle(&op), -1);
}

TEST_F(DemoCampaign, TheMapsMarksAreReplayedNewestFirst) {
  Operation& op = New("Data/Battles/Crossroads.op", 1);
  MapMarkList& list = op.marks[0];
  list.records.assign(kMapMarkRoom, MapMark{});
  // 40 wrecks on open ground (one more off the map, one of a type the tables
  // lack), then terrain marks up to 650 marks, and one field work.
  ASSERT_EQ(LoadMapTextFile(program_ + "/Maps/Hamlet.txt"), 1);
  std::vector<int16_t> open;
  for (int t = 0; t < static_cast<int>(MapTiles.size()) && open.size() < 40; ++t)
    if (MapTiles[size_t(t)].subCellElement[5] == 0) open.push_back(static_cast<int16_t>(t));
  ASSERT_EQ(open.size(), 40u);
  int n = 0;
  auto add = [&](MapMark m) { list.records[size_t(n++)] = m; };
  for (int16_t t : open) add({t, 5, 7, 3, 2, -1});
  add({5000, 0, 7, 3, 2, -1});
  add({10, 0, 7, 250, 2, -1});
  add({20, 4, 7, 255, 3, 1});  // a field work: rebuilt by the battle start, not here
  while (n < 650) add({static_cast<int16_t>(n % 144), 10, static_cast<uint8_t>(0x28 | 2), 255, 0, -1});
  list.count = static_cast<int16_t>(n);
  PrepareNextBattle(&op);
  // Only the wrecks of the first 30 placed, newest first, get nodes; every
  // one turns its footprint into wreck terrain.
  ASSERT_EQ(g_calls.wrecks.size(), size_t(kWreckMarkerNodes));
  EXPECT_EQ(g_calls.wrecks[0], (std::array<int, 4>{3, open[39], 5, 2}));
  EXPECT_EQ(g_calls.wrecks[29][1], open[10]);
  for (int16_t t : open) EXPECT_EQ(MapTiles[size_t(t)].subCellElement[5], kWreckElement) << t;
  // 650 marks: the due ground marks after the 300th and the 599th.
  EXPECT_EQ(g_calls.groundMarkPasses, 2);
  // The terrain marks' changes carry their kind and flags.
  int replayed = 0;
  for (const TerrainChange& c : TerrainChanges)
    if (c.tile != -1 && c.subCell == 10 && c.spreadA == 1 && c.spreadB == 0 && c.crush == 1) ++replayed;
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace battle_prep_checks
}  // namespace hf4::test
