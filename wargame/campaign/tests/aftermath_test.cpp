// The battle's aftermath: counting both sides' losses, scoring the victory
// locations of the battle and of the operation, the standing's texts, what
// the operation keeps of a battle, the phase and turn counter and a side's
// withdrawal.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/aftermath.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/force_pools.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/combat/battle_end.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/net/session_state.h"

namespace hf4::test {
namespace aftermath_checks {

// The turn manager as the aftermath sees it: every call noted.
struct FakeManager : OperationTurnManager {
  // Comparison is defaulted so that a test can check the whole list of calls, order included, with
  // one EXPECT_EQ.
  struct Consumed {
    int group;
    bool air, artillery;
    bool operator==(const Consumed&) const = default;
  };
  std::vector<Consumed> consumed;
  std::vector<int> removed;
  int recorded = 0;
  std::vector<int> weatherAsked;

  void ConsumeSupport(int group, bool air, bool artillery) override { consumed.push_back({group, air, artillery}); }
  bool RemoveGroup(int group, int mode, Operation* operation) override {
    // The index is noted before anything is checked, so a test sees the request even when there is
    // no force to empty.
    removed.push_back(group);
    // Leaving the map empties the group's force, as the pool takes it back.
    if (mode == 1 && operation && group >= 0 && group < operation->battleGroups.count())
      InitForceBlock(operation->battleGroups.groups[size_t(group)].side,
                     &operation->battleGroups.groups[size_t(group)].force);
    // Every removal succeeds here, so these tests never see the aftermath deal with a refused one.
    return true;
  }
  void RecordBattle() override { ++recorded; }
  int Weather(int turn) override {
    weatherAsked.push_back(turn);
    // The answer depends on the turn, so a test can tell from the stored weather which turn was
    // asked for: turn 2 gives 2, turn 5 would give 1.
    return turn % 4;
  }
};

std::deque<int> g_draws;
// Stands in for the random source and hands out g_draws from the front. An exhausted script yields
// 0 instead of failing, so a test that cares about the number of draws must look at g_draws
// itself.
int ScriptedDraw() {
  if (g_draws.empty()) return 0;
  const int d = g_draws.front();
  g_draws.pop_front();
  return d;
}

// A missing string becomes empty text, so the result can be compared or joined without a null
// check. Two missing strings therefore compare equal.
const char* Res(int id) {
  const char* text = GetResString(static_cast<uint32_t>(id));
  return text ? text : "";
}

// A battle on a 12 x 12 map (4 x 4 megatiles) of operation map 0 with four
// locations of 200, 100, 50 and 50 points on megatiles 0, 1, 2 and 3.
class Aftermath : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    op = CreateOperation();
    op->battle.map = 0;
    // A megatile is 3 x 3 tiles, so 12 tiles a side give 4 megatiles a side and megatile index =
    // row * 4 + column.
    op->battle.summary.columns = 12;
    op->battle.summary.rows = 12;
    const int points[] = {200, 100, 50, 50};
    // Location i lies in column i of row 0, which makes its megatile index i as well. Hold relies
    // on this when it takes its list as location holders.
    for (int i = 0; i < 4; ++i) op->battle.locations[size_t(i)] = VictoryLocation{uint8_t(i), 0, points[i], {}};
    // The remaining slots are worth nothing, so the scored total is that of the four locations
    // alone: 3 + 2 + 1 + 1 = 7.
    for (int i = 4; i < kVictoryLocations; ++i) op->battle.locations[size_t(i)].value = 0;
    op->definition.mapState[0] = 0;
    // With this code the locations decide which group leaves the map; codes 2 to 4 name the
    // leaving side whatever it holds (see TheGroupThatLeavesTheMap).
    op->endCode = 7;
    SetOperationTurnManagerForTest(&manager);
    savePath = folder / "op.sav";
    g_draws.clear();
  }
  void TearDown() override {
    // The manager is a member of the fixture and dies with it, so the global pointer to it has to
    // be cleared here. The random sources are reset for the same reason: a script must not reach
    // the next test.
    SetOperationTurnManagerForTest(nullptr);
    SetAftermathRandomForTest(nullptr);
    SetBattleGroupRandomForTest(nullptr);
    FreeCurrentOperation();
    ForcePoolTable.clear();
    FreeGameSettingsRecord();
    RosterTest::TearDown();
  }
  // Who holds location i's megatile: 0, 1 or 2 (both marks); nobody holds
  // the rest of the map.
  void Hold(std::initializer_list<int> holders) {
    // Marks from an earlier call are wiped first, so tests can call this repeatedly in a loop.
    for (Megatile& m : Megatiles) m.controlFlag = {0, 0};
    int i = 0;
    for (int h : holders) {
      // The two flags are the marks of side 0 and side 1: holder 0 gives {1, 0}, holder 1 gives
      // {0, 1} and holder 2 gives {1, 1}, ground that neither side owns alone.
      Megatiles[size_t(i)].controlFlag = {uint8_t(h != 1), uint8_t(h != 0)};
      ++i;
    }
  }
  // One group per side, current in the battle.
  void TwoGroups() {
    // The group's index, its number and its side are all the same value, so an index in
    // manager.removed can be read directly as the side that left.
    for (int side = 0; side < 2; ++side) {
      BattleGroup g;
      g.side = static_cast<int8_t>(side);
      g.number = side;
      InitForceBlock(side, &g.force);
      op->battleGroups.groups.push_back(g);
      op->battleGroups.current[size_t(side)] = side;
    }
  }
  Operation* op = nullptr;
  // Where the results are saved.
  plat::testing::TempFolder folder;
  std::string savePath;
  FakeManager manager;
};

TEST(ResultLevels, FromThePercentagesDifference) {
  // Each pair is a difference in percentage points and its level. The rows sit on both edges of
  // each band: 1 to 25 is level 1, 26 to 75 level 2, 76 to 99 level 3, and only a full 100 gives
  // level 4.
  const int cases[][2] = {{0, 0}, {1, 1}, {25, 1}, {26, 2}, {75, 2}, {76, 3}, {99, 3}, {100, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(ResultLevel(c[0], 0), c[1]) << c[0];
    EXPECT_EQ(ResultLevel(0, c[0]), -c[1]) << c[0];
    // The same difference placed around the middle, to show that only the difference counts. For
    // 25 the shares are 50 + 12 = 62 and 50 - 13 = 37; rounding one half down and the other up
    // keeps odd differences exact.
    EXPECT_EQ(ResultLevel(50 + c[0] / 2, 50 - (c[0] + 1) / 2), c[1]) << c[0];
  }
  EXPECT_EQ(LocationValue(200), 3);
  EXPECT_EQ(LocationValue(100), 2);
  EXPECT_EQ(LocationValue(50), 1);
  // Points are matched exactly and not by range: 150 lies between two scored values and is still
  // worth nothing.
  EXPECT_EQ(LocationValue(150), 0);
}

TEST_F(Aftermath, TheBattleIsScoredByTheValuesOfTheLocationsEachSideOwns) {
  // Values 3, 2, 1, 1 of 7: percentages and levels.
  const struct {
    std::array<int, 4> owners;
    int level;
  } cases[] = {{{0, 0, 0, 0}, 4},  {{0, 2, 2, 2}, 2},  {{0, 0, 0, 2}, 3},  {{1, 1, 1, 1}, -4},
               {{2, 2, 2, 2}, 0},  {{0, 1, 1, 2}, 0},  {{2, 1, 0, 2}, -1}, {{1, 0, 2, 2}, -1}};
  // Example: owners {0, 2, 2, 2} give side 0 3 of 7, or 42 percent, against 0, which is level 2.
  // Owners {2, 1, 0, 2} give 14 against 28 percent, which is level -1. A location with owner 2
  // stays in the total but counts for neither side.
  for (const auto& c : cases) {
    for (int i = 0; i < 4; ++i) op->owners[0][size_t(i)] = uint8_t(c.owners[size_t(i)]);
    ScoreBattleLocations(op);
    EXPECT_EQ(op->battleScores[0].resultLevel, c.level) << c.owners[0] << c.owners[1] << c.owners[2];
    // Both records carry the same level, seen from side 0: a positive one means side 0 is ahead,
    // also in side 1's record.
    EXPECT_EQ(op->battleScores[1].resultLevel, c.level);
  }
  EXPECT_EQ(op->battleScores[1].locationScore, 3);  // the last row
  // Without a scored location nobody is ahead.
  for (VictoryLocation& l : op->battle.locations) l.value = 0;
  // The total is now 0, so no percentage can be formed from it; the level must come out even.
  ScoreBattleLocations(op);
  EXPECT_EQ(op->battleScores[0].resultLevel, 0);
}

TEST_F(Aftermath, AnOperationAddsTheBattlesCountersAndScoresItsMaps) {
  op->definition.kind = 2;
  op->definition.mapState[1] = 1;
  // Side 0 owns the 200 on map 0, worth 3. Side 1 owns the 100 there and the 50 on map 1, worth 2
  // + 1 = 3. Counting map 5 too would raise side 0 to 6 and spoil the tie below.
  op->locationPoints[0] = {200, 100};
  op->locationPoints[1] = {50};
  op->locationPoints[5] = {200};  // not a map of the operation
  op->owners[0] = {0, 1};
  op->owners[1] = {1};
  op->owners[5] = {0};
  op->operationScores[1].counters[4] = 2;
  op->battleScores[1].counters[4] = 3;
  ScoreBattleLocations(op);
  // The battle's counter is added to what the operation already had, 2 + 3, and does not replace
  // it.
  EXPECT_EQ(op->operationScores[1].counters[4], 5);
  EXPECT_EQ(op->operationScores[0].locationScore, 3);
  EXPECT_EQ(op->operationScores[1].locationScore, 3);
  EXPECT_EQ(op->operationScores[0].resultLevel, 0);
}

TEST_F(Aftermath, TheCampaignCurveSetsTheComputersShareUntilTheEnd) {
  op->locationPoints[0] = {200};
  op->campaignFlag = 1;
  op->definition.startTurn = 2;
  // The curve is read at startTurn + turn, here 2 + 5. The value 79 is side 1's share when the
  // computer plays side 1; when it plays side 0 its share is 100 - 79 = 21.
  op->settings.turn = 5;  // turn index 7: 79
  const struct {
    int playerSide, owner;
    bool over, campaign;
    int level;
  } cases[] = {
      {0, 0, false, true, 1},    // 100 against 79
      {0, 1, false, true, -3},   // 0 against 79, whatever side 1 holds
      {1, 1, false, true, -3},   // 21 against 100
      {1, 0, false, true, 1},    // 21, whatever side 0 holds, against 0
      {0, 0, true, true, 4},     // over: the locations alone
      {0, 0, false, false, 4},   // not a campaign
  };
  // The single location makes the player's share either 100 or 0. The first row gives 100 - 79 =
  // 21, level 1; the second gives 0 - 79, level -3.
  for (const auto& c : cases) {
    op->settings.playerSide = static_cast<int8_t>(c.playerSide);
    op->owners[0][0] = uint8_t(c.owner);
    op->campaignFlag = c.campaign;
    manager.operationOver = c.over;
    ScoreOperation(op);
    EXPECT_EQ(op->operationScores[0].resultLevel, c.level) << c.playerSide << " " << c.owner << " " << c.over;
  }
  EXPECT_EQ(CampaignCurve(7), 79);
  EXPECT_EQ(CampaignCurve(0), 22);
  EXPECT_EQ(CampaignCurve(15), 49);
  // The last turn of an operation that ends with the table: one past it.
  EXPECT_EQ(CampaignCurve(16), 49);
  // Start turn 12 plus turn 4 is index 16, one past the table, where the last value 49 is used
  // again. The difference of -49 falls in the band of level -2.
  op->definition.startTurn = 12;
  op->settings.turn = 4;
  op->settings.playerSide = 0;
  op->owners[0][0] = 1;
  op->campaignFlag = 1;
  manager.operationOver = 0;
  ScoreOperation(op);
  EXPECT_EQ(op->operationScores[0].resultLevel, -2);  // 0 against 49
}

TEST_F(Aftermath, TheStandingsTextsByStateModeSideAndLevel) {
  // Two locations of equal worth let the owners pick the level: {0, 0} gives 4, {1, 1} gives -4,
  // {0, 2} gives 2 from half the value, and {0, 1} gives 0.
  op->locationPoints[0] = {100, 100};
  op->settings.turnCount = 6;
  op->settings.turn = 2;
  const struct {
    bool over, campaign;
    int mode, playerSide;
    std::array<int, 2> owners;  // over: decides the level
    int level;                  // not over: the stored level
    int title, text, result;
  } cases[] = {
      {true, false, 2, 0, {0, 0}, 0, 28801, 28818, 2},
      {true, false, 2, 0, {1, 1}, 0, 28800, 28819, 1},
      {true, false, 2, 1, {1, 1}, 0, 28800, 28818, 1},
      {true, false, 2, 0, {0, 2}, 0, 28799, 28818, 3},
      {true, false, 2, 1, {0, 2}, 0, 28799, 28819, 3},
      {true, false, 2, 0, {0, 1}, 0, 28799, 28820, 3},
      {true, true, 3, 0, {0, 0}, 0, 28814, 28815, 2},
      {true, true, 3, 0, {1, 1}, 0, 28813, 28816, 1},
      {true, true, 3, 1, {0, 1}, 0, 28812, 28817, 3},
      {false, true, 3, 0, {}, 2, 28821, 28822, 0},
      {false, true, 3, 0, {}, -1, 28821, 28823, 0},
      {false, true, 3, 0, {}, 0, 28821, 28824, 0},
      {false, true, 3, 1, {}, -2, 28821, 28825, 0},
      {false, true, 3, 1, {}, 3, 28821, 28826, 0},
      {false, true, 3, 1, {}, 0, 28821, 28827, 0},
      {false, false, 2, 1, {}, 1, 28802, 28810, 0},
      {false, false, 2, 0, {}, -1, 28802, 28809, 0},
      {false, false, 2, 0, {}, 0, 28802, 28811, 0},
      {false, false, 1, 0, {}, 4, 28828, 28830, 0},
      {false, false, 4, 1, {}, -4, 28828, 28829, 0},
      {false, false, 1, 0, {}, 0, 28828, 28831, 0},
  };
  // In the finished rows only levels 4 and -4 give result 2 or 1. A lead of half the value still
  // gives result 3, although its text differs from that of an even score.
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.title) + "/" + std::to_string(c.text);
    manager.operationOver = c.over;
    op->campaignFlag = c.campaign;
    op->settings.gameMode = c.mode;
    op->settings.playerSide = static_cast<int8_t>(c.playerSide);
    op->owners[0][0] = uint8_t(c.owners[0]);
    op->owners[0][1] = uint8_t(c.owners[1]);
    op->operationScores[0].resultLevel = c.level;
    op->result = 0;
    // The third buffer starts with text in it so that the test can see it being emptied.
    char title[256], text[256], spare[256] = "old";
    GetOperationResultTexts(op, title, text, spare, sizeof title);
    // While the operation runs, the title also tells the turns left: 6 - 2 = 4, between the title
    // string and string 28803.
    const std::string expected =
        c.over ? Res(c.title) : std::string(Res(c.title)) + " 4 " + Res(28803);
    EXPECT_EQ(title, expected) << what;
    EXPECT_STREQ(text, Res(c.text)) << what;
    EXPECT_STREQ(spare, "") << what;
    EXPECT_EQ(op->result, c.result) << what;
    // Res turns a missing string into empty text, so the comparison above would pass on two empty
    // strings; this check rules that out.
    EXPECT_STRNE(Res(c.text), "") << what;
  }
}

// A side holding a location keeps the location rule from ending the battle,
// whatever the location scores of the records say.
TEST_F(Aftermath, TheTallyKeepsEachSidesPointsApartFromItsLocationScore) {
  for (size_t i = 0; i < 4; ++i) op->battle.locations[i].value = 25;  // worth nothing to the score
  Hold({0, 1, 2, 2});
  op->endCode = 1;
  int32_t side0 = 0, side1 = 0;
  TallyVictoryLocations(op, 1, side0, side1);
  EXPECT_EQ(op->battleScores[0].pointsAtTally, 20);
  EXPECT_EQ(op->battleScores[1].pointsAtTally, 20);
  // Scoring runs after the tally on purpose: the location score becomes 0 while the points of the
  // tally must stay as they were.
  ScoreBattleLocations(op);
  EXPECT_EQ(op->battleScores[0].locationScore, 0);
  EXPECT_EQ(op->battleScores[0].pointsAtTally, 20);
  EXPECT_EQ(SideLostLocations(op, 0, 0), 0);
  EXPECT_EQ(SideLostLocations(op, 1, 0), 0);
  // A side that holds nothing has lost them.
  Hold({0, 0, 0, 0});
  TallyVictoryLocations(op, 1, side0, side1);
  EXPECT_EQ(SideLostLocations(op, 1, 0), 1);
}

TEST_F(Aftermath, TheLocationQueriesAgreeWithTheVictoryLocationTest) {
  // Location 2 moves from megatile 2 to row 1, column 2, which is 1 * 4 + 2 = 6. The high bit is a
  // mark and must be masked off before the row is used.
  op->battle.locations[2].row = 0x81;  // marked by the battle: row 1
  op->owners[0] = {0, 1, 1, 2};
  for (int m = 0; m < 16; ++m) {
    const int index = LocationIndexAtMegatile(m);
    // kVictoryLocations is the "no location here" answer, one past the last valid index, so a
    // caller has to compare with it before indexing.
    EXPECT_EQ(index != kVictoryLocations, IsVictoryLocationMegatile(m, op)) << m;
    for (int side = 0; side < 2; ++side)
      EXPECT_EQ(LocationOwnedBy(m, side), index < 4 && op->owners[0][size_t(index)] == side) << m;
  }
  EXPECT_EQ(LocationIndexAtMegatile(6), 2);
  EXPECT_EQ(LocationIndexAtMegatile(2), kVictoryLocations);
  EXPECT_TRUE(LocationOwnedBy(6, 1));
  // Location 3 has owner 2, so the question is false for both sides; "not owned by side 0" does
  // not mean that side 1 owns it.
  EXPECT_FALSE(LocationOwnedBy(3, 0));
  EXPECT_FALSE(LocationOwnedBy(3, 1));
  // Without a current operation the queries must still answer: no location, and owned by nobody.
  FreeCurrentOperation();
  EXPECT_EQ(LocationIndexAtMegatile(0), kVictoryLocations);
  EXPECT_FALSE(LocationOwnedBy(0, 0));
}

// Side 0: a squad (posts 4, 1, 0, 0, 0, 2), a tank, a towed gun and a scout
// car with their crews; side 1: a squad standing on megatile 0, the enemy's
// ground for side 0.
class Counters : public Aftermath {
 protected:
  void SetUp() override {
    Aftermath::SetUp();
    ForceBlock f = EmptyForce(0);
    const int posts[] = {4, 1, 0, 0, 0, 2};
    for (int i = 0; i < 6; ++i) AddSoldier(f, i, i == 5 ? kGunner : kRifleman, posts[i]);
    for (int i = 6; i < 14; ++i) AddSoldier(f, i, kCrewman, 2);
    AddTeam(f, 0, kSquad, {0, 1, 2, 3, 4, 5});
    AddVehicle(f, 0, kTank);
    AddTeam(f, 1, kTankCrew, {6, 7, 8, 9}, 0);
    AddVehicle(f, 1, kTowedGun);
    AddTeam(f, 2, kGunCrew, {10, 11}, 1);
    AddVehicle(f, 2, kScoutCar);
    AddTeam(f, 3, kCarCrew, {12, 13}, 2);
    ForceBlock g = EmptyForce(1);
    for (int i = 0; i < 6; ++i) AddSoldier(g, i, i == 5 ? kGunner : kRifleman, posts[i]);
    AddTeam(g, 0, kSquad, {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(Build(0, f), 1);
    ASSERT_EQ(Build(1, g), 1);
    // Tile 0 and tile 13 (column 1, row 1 of the 12-wide map) both lie in megatile 0, so the
    // vehicles stand beside the enemy squad that can take their crews.
    for (Vehicle& v : Sides[0].vehicles) v.position.tile = 0;
    T(1, 0).position.tile = 13;
    for (Megatile& m : Megatiles) m.controlFlag = {1, 0};
    // Only megatile 0 belongs to side 1; a vehicle anywhere else would be on its own side's
    // ground.
    Megatiles[0].controlFlag = {0, 1};
  }
  // Side 0's losses are credited to its opponent, so they are read from side 1's record.
  std::array<int, 13> Counted() const {
    std::array<int, 13> out{};
    for (size_t i = 0; i < 13; ++i) out[i] = op->battleScores[1].counters[i];
    return out;
  }
};

TEST_F(Counters, EachSoldierCountsForTheOtherSideByPostConditionAndCaptor) {
  ASSERT_EQ(S(0, 0).data.post, 4);  // the squad's leader counts as crew
  ASSERT_EQ(S(0, 1).data.post, 1);
  // How the expected array comes about: man 2 is dead and goes to counter 0; men 3 and 6 are unfit
  // and make counter 1 two; man 4 is a captive on counter 2; man 0 is dead crew on counter 10; man
  // 1 is captured crew on counter 12. Men 5 and 7 count nowhere.
  S(0, 2).healthState = 4;
  S(0, 3).healthState = 3;
  S(0, 4).healthState = 3;  // captured: off counter 1, onto counter 2
  S(0, 4).status = 6;
  S(0, 4).lastTargetTeam = 0;
  S(0, 5).status = 8;  // gone without a captor
  S(0, 5).lastTargetTeam = -1;
  S(0, 0).healthState = 4;
  S(0, 1).healthState = 3;  // captured crew: off counter 11, onto 12
  S(0, 1).status = 8;
  S(0, 1).lastTargetTeam = 0;
  S(0, 6).healthState = 3;  // a tank crewman holds post 2: a foot soldier here
  S(0, 7).data.soldierType = -1;  // not present
  S(0, 7).healthState = 4;
  // One loss on side 1, to show that the other record is filled by the same call.
  S(1, 2).healthState = 4;
  ScoreBattle(op, 0, 0);
  EXPECT_EQ(Counted(), (std::array<int, 13>{1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}));
  EXPECT_EQ(op->battleScores[0].counters[0], 1);
  // Counting again starts afresh.
  ScoreBattle(op, 0, 0);
  EXPECT_EQ(Counted()[1], 2);
}

TEST_F(Counters, VehiclesCountByClassAndDamageAndAreGivenUpOnlyWhenApplied) {
  const struct {
    int vehicle;
    uint8_t damage;
    int apply;
    bool enemyGround;
    int counter;  // -1 none
    bool abandoned;
    // The row that takes captives has to stay last: the loop resets the vehicles but not the
    // soldiers, and captured crewmen would go on showing up in counter 2 of later rows.
    int captured;  // crewmen who gave themselves up to the team there
  } cases[] = {
      {0, 8, 0, true, 3, false, 0},  {0, 1, 0, true, 4, false, 0},   {0, 2, 0, false, 4, false, 0},
      {0, 6, 0, true, -1, true, 0},  {0, 2, 1, false, 4, false, 0},  {0, 1, 1, true, 5, true, 0},
      {1, 9, 0, true, 8, false, 0},  {1, 4, 0, true, -1, true, 0},   {2, 12, 1, true, 6, true, 0},
      {2, 1, 0, true, -1, false, 0}, {2, 1, 1, false, -1, false, 0}, {2, 2, 1, true, 7, true, 2},
  };
  for (const auto& c : cases) {
    // Applying the results can set the abandoned bit on a vehicle, so all damage is cleared before
    // the next row.
    for (Vehicle& v : Sides[0].vehicles) v.damage = 0;
    V(0, c.vehicle).damage = c.damage;
    Megatiles[0].controlFlag = {uint8_t(!c.enemyGround), uint8_t(c.enemyGround)};
    ScoreBattle(op, c.apply, 0);
    std::array<int, 13> expected{};
    // The tank uses counters 3 to 5 (destroyed, damaged, given up), the scout car 6 and 7, the gun
    // 8 and 9. A vehicle that was already abandoned counts nowhere unless the results are applied.
    if (c.counter >= 0) expected[size_t(c.counter)] = 1;
    expected[2] = c.captured;
    EXPECT_EQ(Counted(), expected) << c.vehicle << " " << int{c.damage} << " " << c.apply;
    EXPECT_EQ((V(0, c.vehicle).damage & kDamageAbandoned) != 0, c.abandoned) << c.vehicle << " " << int{c.damage};
  }
}

TEST_F(Counters, ACrewOnTheEnemysGroundSurrendersToTheTeamThere) {
  // The scout car's crew gives itself up when the results are applied.
  V(0, 2).damage = kDamageImmobilised;
  ScoreBattle(op, 1, 0);
  EXPECT_EQ(Counted()[7], 1);
  for (int m : {12, 13}) {
    EXPECT_EQ(S(0, m).status, 6) << m;
    // The captor is team 0 of side 1, the squad on the same megatile. This value is what makes the
    // men count as captured and not just as gone.
    EXPECT_EQ(S(0, m).lastTargetTeam, 0) << m;
  }
  // The gun's crew left its gun in the battle; it surrenders now.
  AbandonVehicle(&V(0, 1));
  ScoreBattle(op, 1, 0);
  EXPECT_EQ(Counted()[9], 1);
  // The counters start afresh, but the car's two crewmen are still captives from the first call,
  // so they are counted again with the gun's two: 2 + 2 = 4.
  EXPECT_EQ(Counted()[2], 4);  // both crews, counted as captured
  for (int m : {10, 11}) EXPECT_EQ(S(0, m).status, 6) << m;
}

TEST_F(Counters, AWithdrawingSideLeavesOnlyOnceTheBattleHasBegun) {
  // One man is unfit and one has already left the ranks, so of side 0's 14 soldiers 12 can
  // withdraw.
  S(0, 2).healthState = 3;
  S(0, 3).status = 7;
  const int32_t status = S(0, 0).status, unfit = S(0, 2).status;
  PreBattle = 1;
  EXPECT_EQ(CountOrWithdrawSide(op, 0, 0), 0);
  EXPECT_EQ(CountOrWithdrawSide(op, 0, 1), 0);
  EXPECT_EQ(op->endCode, 4);  // decided even when nobody was counted
  EXPECT_EQ(S(0, 0).status, status);
  PreBattle = 0;
  op->endCode = 1;
  // A last argument of 0 only counts: the end code stays 1 and the same 12 men are there for the
  // real withdrawal below.
  EXPECT_EQ(CountOrWithdrawSide(op, 0, 0), 12);
  EXPECT_EQ(op->endCode, 1);
  // A stale target is planted so that the test can see it cleared. Left in place, it could make a
  // man who walked off look like the captive of enemy team 3.
  S(0, 0).lastTargetTeam = 3;
  EXPECT_EQ(CountOrWithdrawSide(op, 0, 1), 12);
  EXPECT_EQ(op->endCode, 4);
  EXPECT_EQ(S(0, 0).status, 6);
  EXPECT_EQ(S(0, 0).lastTargetTeam, -1);
  EXPECT_EQ(S(0, 2).status, unfit);
  EXPECT_EQ(T(0, 0).state, 0);  // the squad walks off
  for (int t : {1, 2, 3}) EXPECT_EQ(T(0, t).state, 2) << t;
  // The men who withdrew no longer qualify, so a second count finds nobody.
  EXPECT_EQ(CountOrWithdrawSide(op, 0, 0), 0);
  EXPECT_EQ(CountOrWithdrawSide(op, 1, 1), 6);
  EXPECT_EQ(op->endCode, 5);
  // A side other than 0 or 1, or no operation at all, gives 0 and does no harm.
  EXPECT_EQ(CountOrWithdrawSide(op, 2, 1), 0);
  EXPECT_EQ(CountOrWithdrawSide(nullptr, 0, 1), 0);
}

TEST_F(Counters, ResultsAwardTheWinnersAndStoreTheSurvivorsInTheSavedCopy) {
  TwoGroups();
  op->definition.kind = 2;
  op->settings.gameMode = 2;
  const struct {
    // The award is the winner's level less one: 7 of 7 is level 4 and gives 3 points, 6 of 7 (85
    // percent) gives 2, 3 of 7 (42 percent) gives 1. In the fourth row side 0 leads only by 28 to
    // 14, level 1, and gets nothing.
    std::array<int, 4> holders;
    int award0, award1;
  } cases[] = {{{0, 0, 0, 0}, 3, 0}, {{0, 0, 0, 2}, 2, 0}, {{0, 2, 2, 2}, 1, 0}, {{2, 0, 2, 1}, 0, 0},
               {{1, 1, 1, 1}, 0, 3}, {{1, 1, 1, 2}, 0, 2}, {{1, 2, 2, 2}, 0, 1}};
  for (const auto& c : cases) {
    Hold({c.holders[0], c.holders[1], c.holders[2], c.holders[3]});
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < 6; ++i) {
        S(side, i).status = 4;  // awards count whole
        // Career points and penalties build up on the soldier from battle to battle, so they are
        // zeroed for each row.
        S(side, i).data.careerPoints = 0;
        S(side, i).data.penaltyLevel = 0;
        S(side, i).tallies = {};
      }
    // The file of the previous row would satisfy the check below, so it is removed first.
    std::filesystem::remove(savePath);
    EXPECT_EQ(ApplyBattleResults(op, savePath), 0);
    EXPECT_TRUE(plat::Exists(savePath));
    EXPECT_EQ(S(0, 0).data.careerPoints, c.award0) << c.holders[0] << c.holders[3];
    EXPECT_EQ(S(1, 0).data.careerPoints, c.award1) << c.holders[0] << c.holders[3];
    EXPECT_EQ(S(0, 0).data.penaltyLevel, 1);
  }
  EXPECT_EQ(manager.recorded, 7);
}

TEST_F(Counters, TheGroupThatLeavesTheMap) {
  TwoGroups();
  op->definition.kind = 2;
  const struct {
    int mode, endCode;
    std::array<int, 4> holders;
    // A side that quits by end code leaves even while it owns locations, as in the first row. With
    // code 7 the side that owns no location leaves, and when both own one, both stay. In modes 1
    // and 4 no group is removed.
    int leaving;  // -1 neither
  } cases[] = {
      {2, 2, {0, 0, 1, 1}, 0},   {3, 4, {0, 0, 1, 1}, 0},  {2, 7, {1, 1, 2, 2}, 0},
      {2, 3, {0, 0, 1, 1}, 1},   {3, 7, {0, 0, 2, 2}, 1},  {2, 7, {0, 0, 1, 2}, -1},
      {1, 2, {0, 0, 1, 1}, -1},  {4, 7, {1, 1, 1, 1}, -1},
  };
  for (const auto& c : cases) {
    manager.removed.clear();
    op->settings.gameMode = c.mode;
    op->endCode = static_cast<uint8_t>(c.endCode);
    Hold({c.holders[0], c.holders[1], c.holders[2], c.holders[3]});
    ApplyBattleResults(op, savePath);
    EXPECT_EQ(manager.removed, c.leaving < 0 ? std::vector<int>{} : std::vector<int>{c.leaving})
        << c.mode << " " << c.endCode;
  }
}

TEST_F(Counters, TheSavedCopyHoldsTheSurvivorsAndNotTheGroupThatLeft) {
  TwoGroups();
  // A game the save can be read back from: a definition with a group row
  // of each side, a group of each row.
  const std::vector<BattleGroupDef> defsBefore = BattleGroupDefs;
  // Loading the save looks up the groups' definitions in this global table, so the small table has
  // to stay in place until the load is done.
  BattleGroupDefs.assign(2, BattleGroupDef{});
  for (int side = 0; side < 2; ++side) {
    BattleGroupDefs[size_t(side)].id = side;
    BattleGroupDefs[size_t(side)].side = static_cast<int8_t>(side);
    op->battleGroups.groups[size_t(side)].definition = side;
    op->battleGroups.groups[size_t(side)].pool = 0;
    op->definition.placements[size_t(side)] = {OpPlacement{side, 0, 0, -1}};
  }
  op->definition.kind = 2;
  op->definition.mapCount = 1;
  op->settings.playerSide = 0;
  op->settings.gameMode = 2;
  op->endCode = 7;
  Hold({0, 0, 0, 0});  // side 1 owns nothing: its group leaves
  S(0, 2).healthState = 4;
  // Side 0 has no air strike time left and side 1 has no artillery ready, so each is charged for
  // the one support it used up: {0, air} and {1, artillery}.
  op->airStrikeTime = {0, 300};
  op->artilleryReady = {1, 0};
  op->fortifications[0].reset(std::make_unique<FortificationList>(0));
  EXPECT_EQ(ApplyBattleResults(op, savePath), 0);
  EXPECT_EQ(manager.consumed, (std::vector<FakeManager::Consumed>{{0, true, false}, {1, false, true}}));
  EXPECT_EQ(op->fortifications[0].get(), nullptr);
  // The operation in play keeps its groups as they were.
  EXPECT_EQ(op->battleGroups.groups[0].force.soldierCount, 0);
  const auto bytes = plat::ReadWholeFile(savePath);
  ASSERT_TRUE(bytes);
  plat::ByteReader r(*bytes);
  Operation saved;
  const bool loaded = saved.Load(r);
  // The real table goes back before the assertion, because a failed ASSERT leaves the test at once
  // and would pass the small table on to later tests.
  BattleGroupDefs = defsBefore;
  ASSERT_TRUE(loaded);
  const ForceBlock& kept = saved.battleGroups.groups[0].force;
  EXPECT_GT(kept.soldierCount, 0);
  EXPECT_STREQ(kept.soldiers[0].data.name.data(), "Man 0");
  // The dead man's slot is kept and marked empty with type -1, so the men after him keep their
  // indices.
  EXPECT_EQ(kept.soldiers[2].data.soldierType, -1);  // fell in the battle
  EXPECT_GT(kept.teamCount, 0);
  EXPECT_EQ(saved.battleGroups.groups[1].force.soldierCount, 0);
  EXPECT_EQ(saved.battleGroups.groups[1].force.teamCount, 0);
  // The record of the battle went with it: the owners of the settled map.
  EXPECT_EQ(saved.owners[0][0], 0);
}

TEST_F(Counters, NothingIsSavedForASingleBattleOrAnOperationThatIsOver) {
  TwoGroups();
  op->definition.kind = 1;
  op->settings.gameMode = 1;
  // The value 1 means that no save was due, first for a single battle and then for a finished
  // operation.
  EXPECT_EQ(ApplyBattleResults(op, savePath), 1);
  op->definition.kind = 3;
  op->settings.gameMode = 3;
  manager.operationOver = 1;
  EXPECT_EQ(ApplyBattleResults(op, savePath), 1);
  EXPECT_FALSE(plat::Exists(savePath));
  EXPECT_EQ(manager.recorded, 0);
  // A save that cannot be made is reported; the battle's outcome is not stored.
  manager.operationOver = 0;
  // The folder does not exist, so the file cannot be written. The call returns 0, as it does after
  // a good save, and the battle is still recorded once.
  EXPECT_EQ(ApplyBattleResults(op, folder / "missing/op.sav"), 0);
  EXPECT_EQ(manager.recorded, 1);
}

TEST_F(Aftermath, TwoPhasesMakeATurnThatRefillsThePoolsOnce) {
  op->definition.kind = 2;
  op->definition.startTurn = 1;
  op->settings.strength = {3, 1};
  ForcePoolTable.assign(1, ForcePoolRow{});
  ForcePoolTable[0].index = 0;
  ForcePoolTable[0].side = 0;
  // Row 3 matches side 0's strength setting, and the count grows with the turn, so the refilled
  // amount shows which turn index was read.
  for (int turn = 0; turn < kPoolTurns; ++turn) ForcePoolTable[0].cells[3][size_t(turn)][0] = PoolCell{0, 3 * turn};
  op->forcePools.Add(0);
  auto count = [&] { return op->forcePools.pools[0].cells[0] ? op->forcePools.pools[0].cells[0]->count : -1; };
  // The first call only moves to phase 1. The pool still has no cell, which count() reports as -1.
  AdvanceOperationPhase(op);
  EXPECT_EQ(op->settings.phase, 1);
  EXPECT_EQ(op->settings.turn, 0);
  EXPECT_EQ(count(), -1);
  AdvanceOperationPhase(op);
  EXPECT_EQ(op->settings.phase, 0);
  EXPECT_EQ(op->settings.turn, 1);
  // Turn index 1 + 1 = 2 gives a table count of 6, and two thirds of it is 14 / 3 = 4 in whole
  // numbers.
  EXPECT_EQ(count(), (2 * 6 + 2) / 3);  // turn index 2, scaled for an operation
  EXPECT_EQ(manager.weatherAsked, std::vector<int>{2});
  EXPECT_EQ(op->weather, 2);
  // The cell is emptied by hand so that a refill in the middle of the turn would show; the count
  // has to stay 0.
  op->forcePools.pools[0].cells[0]->count = 0;
  AdvanceOperationPhase(op);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(manager.weatherAsked.size(), 1u);
}

TEST_F(Aftermath, GroupsAreRepairedFromTheHighestDrawAndAFailingGroupLeaves) {
  // Groups that cannot be refitted (no team, no definition) fail; a fresh one does not.
  for (int g = 0; g < 5; ++g) {
    BattleGroup group;
    group.fresh = g == 4 ? 1 : 0;
    group.supplyLevel = -1;
    op->battleGroups.groups.push_back(group);
  }
  // The draws are taken modulo 6, one for each group in index order. Groups 1 and 4 share the
  // highest value 5, groups 0 and 2 have 2, group 3 has 0; equal draws keep index order. Group 4
  // is fresh and does not fail, which leaves 1, 0, 2, 3.
  g_draws = {2, 11, 8, 0, 5};  // 2, 5, 2, 0, 5
  SetAftermathRandomForTest(&ScriptedDraw);
  AdvanceOperationPhase(op);
  EXPECT_EQ(manager.removed, (std::vector<int>{1, 0, 2, 3}));
  // An empty script shows that every group drew a number, the fresh one too.
  EXPECT_TRUE(g_draws.empty());
}

TEST_F(Aftermath, ANetworkClientOnlyCountsThePhases) {
  CreateGameSettingsRecord();
  GetGameSettingsRecord()->networkGame = 1;
  // A default session is not the host's, which together with the network flag makes this machine a
  // client.
  NetSession() = NetSessionState{};
  ForcePoolTable.assign(1, ForcePoolRow{});
  ForcePoolTable[0].index = 0;
  ForcePoolTable[0].side = 0;
  ForcePoolTable[0].cells[2][1][0] = PoolCell{0, 4};
  op->forcePools.Add(0);
  BattleGroup group;
  group.fresh = 0;
  // A group like those that fail and leave in the test above, so an empty removed list shows that
  // no repair was tried.
  op->battleGroups.groups.push_back(group);
  // Starting in the second phase makes one call complete the turn, the moment when pools and
  // weather would otherwise be renewed.
  op->settings.phase = 1;
  AdvanceOperationPhase(op);
  EXPECT_EQ(op->settings.turn, 1);
  EXPECT_EQ(op->settings.phase, 0);
  EXPECT_FALSE(op->forcePools.pools[0].cells[0].has_value());
  EXPECT_TRUE(manager.weatherAsked.empty());
  EXPECT_TRUE(manager.removed.empty());
}

}  // namespace aftermath_checks
}  // namespace hf4::test
