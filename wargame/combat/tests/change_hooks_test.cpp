// The change hooks, the battle start and the battle end codes.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_end.h"
#include "wargame/combat/battle_start.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4::test {
namespace {

// Fixture with two squads of six riflemen on side 0, the player's side, against one tank with a
// crew of four on side 1. The services are faked for the whole test, and every team starts in
// state 0.
class HooksTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    FillTerrainTables();
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->playerSide = 0;
    GetGameSettingsRecord()->battleStarted = 1;
    op = CreateOperation();
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 12; ++i) AddSoldier(f0, i, kRifleman, 1);
    AddTeam(f0, 0, kSquad, {0, 1, 2, 3, 4, 5});
    AddTeam(f0, 1, kSquad, {6, 7, 8, 9, 10, 11});
    for (int i = 0; i < 4; ++i) AddSoldier(f1, i, kCrewman, 2);
    AddTeam(f1, 0, kTankCrew, {0, 1, 2, 3}, 0);
    AddVehicle(f1, 0, kTank);
    ASSERT_EQ(Build(0, f0), 1);
    ASSERT_EQ(Build(1, f1), 1);
    for (int s = 0; s < 2; ++s)
      for (int t = 0; t < Sides[s].teamCount; ++t) Sides[s].teams[t].state = 0;
  }
  void TearDown() override {
    // The fake member is destroyed after TearDown and frees the control records, and a test's
    // local tasks are already gone by now. Clearing both pointers first keeps the teams from
    // holding dead ones while the roster is taken down.
    for (int s = 0; s < 2; ++s)
      for (Team& t : Sides[s].teams) {
        t.control = nullptr;
        t.currentTask = nullptr;
      }
    FreeCurrentOperation();
    RosterTest::TearDown();
  }
  FakeBattle fake;
  Operation* op = nullptr;
};

TEST_F(HooksTest, TaskEventResults) {
  Team& team = T(0, 0);
  // Indexed by event number. Event 8 normally gives 3, but 6 once the team has kOrderPassWanted
  // set; an event below the table gives 2, as events 15 and 16 do.
  const int expected[] = {0, 2, 4, 1, 13, 15, 14, 16, 3, 18, 19, 21, 23, 26, 10, 2, 2};
  for (int event = 0; event < 17; ++event) EXPECT_EQ(TaskEventResult(&team, event), expected[event]) << event;
  team.stressFlags |= kOrderPassWanted;
  EXPECT_EQ(TaskEventResult(&team, 8), 6);
  EXPECT_EQ(TaskEventResult(&team, -1), 2);
}

TEST_F(HooksTest, EventZeroHoldsTheTeamOnlyAtTheEndOfItsRoute) {
  Team& team = T(0, 0);
  team.position = MapPoint{20, 5};
  SetTeamOrder(&team, 13, 40, 7, nullptr, 0, 0);
  team.routeLength = 3;
  // Index 1 of a route of 3 is still under way, so order 13 must survive the event. At index 3 the
  // route is used up and the order becomes 11.
  team.routeIndex = 1;
  ReportTeamTaskEvent(&team, 0);
  EXPECT_EQ(team.givenOrder.code, 13);
  team.routeIndex = 3;
  ReportTeamTaskEvent(&team, 0);
  EXPECT_EQ(team.givenOrder.code, 11);
  // The hold takes tile 40 from the old order, not tile 20 where the team stands.
  EXPECT_EQ(team.givenOrder.tile, 40);  // holds at its destination
  EXPECT_EQ(team.routeLength, 0);
}

TEST_F(HooksTest, TaskAccessors) {
  TeamTask task;
  task.kind = 1;
  struct {
    // Only kind 1 is tried with several move modes: 0, 2 and 1 give codes 15, 10 and 13. Kind 12
    // is not a known one: it gets the same code 11 as kind 9 and leaves the error text that is
    // read after the loop.
    int kind, moveMode, smoke, code;
  } cases[] = {{1, 0, 0, 15}, {1, 2, 0, 10}, {1, 1, 0, 13}, {3, 3, 0, 0}, {8, 3, 0, 0}, {4, 3, 1, 7},
               {5, 3, 0, 14}, {9, 3, 0, 11}, {10, 3, 0, 16}, {11, 3, 0, 4}, {12, 3, 0, 11}};
  for (const auto& c : cases) {
    task.kind = c.kind;
    task.moveMode = c.moveMode;
    task.smoke = static_cast<uint8_t>(c.smoke);
    EXPECT_EQ(TaskOrderCode(&task), c.code) << c.kind;
  }
  EXPECT_STREQ(ErrorText(), "Unknown goal type 12 received.");
  EXPECT_EQ(TaskOrderCode(nullptr), 0);
  int sub = 0;
  EXPECT_EQ(TaskTarget(nullptr, sub, 3), -1);
  Team& team = T(0, 0);
  // Without a current task the status is 2, the same as for a task of stance 3.
  EXPECT_EQ(TaskStatus(&team), 2);
  team.currentTask = &task;
  for (auto [stance, status] : {std::pair{1, 1}, {2, 0}, {3, 2}}) {
    task.stance = stance;
    EXPECT_EQ(TaskStatus(&team), status);
  }
  // 255 means the task names no facing, so the call reports 0; any real facing is copied to the
  // team and reported as 1.
  task.facing = 255;
  EXPECT_EQ(TakeTaskFacing(&team), 0);
  task.facing = 5;
  EXPECT_EQ(TakeTaskFacing(&team), 1);
  EXPECT_EQ(team.facing, 5);
}

TEST_F(HooksTest, SoundCuesAndTheirTraceLines) {
  PlayCombatSoundCue(47, &T(0, 0));
  EXPECT_STREQ(TraceLine(), "Sound cue 95 played");
  // Cue 44 is inside the table but has no sound: it is traced as -1, yet no voice is played. Cues
  // 50 and -1 lie outside the table and leave even the trace line alone, which is why only 95 is
  // recorded at the end.
  PlayCombatSoundCue(44, &T(0, 0));
  EXPECT_STREQ(TraceLine(), "Sound cue -1 played");
  SetTraceLine("unchanged");
  PlayCombatSoundCue(50, &T(0, 0));
  PlayCombatSoundCue(-1, &T(0, 0));
  EXPECT_STREQ(TraceLine(), "unchanged");
  EXPECT_EQ(fake.rec.voices, std::vector<int>{95});
  EXPECT_EQ(CombatCueSound(0), 0);
  EXPECT_EQ(CombatCueSound(43), 77);
  EXPECT_EQ(CombatCueSound(49), 94);
}

TEST_F(HooksTest, EnemyMessagesShowOnlyOnceTheTeamSurrendered) {
  Team& enemy = T(1, 0);
  PostBattleMessage(&enemy, "moving", 1, -1);
  EXPECT_TRUE(fake.rec.log.empty());
  enemy.state = 2;
  PostBattleMessage(&enemy, "we give up", 1, -1);
  ASSERT_EQ(fake.rec.log.size(), 1u);
  EXPECT_EQ(fake.rec.log[0], std::string("1:0:1:") + GetResString(28456) + "we give up");
  PostBattleMessage(&T(0, 0), "ours", 2, -1);
  EXPECT_EQ(fake.rec.log.back(), "0:0:2:ours");
  T(0, 0).forceData.leftMap = 1;
  // Before the battle has started the message is dropped along with its cue 3, so the log stays at
  // two lines and no voice is heard.
  GetGameSettingsRecord()->battleStarted = 0;
  PostBattleMessage(&T(0, 1), "not yet", 2, 3);
  EXPECT_EQ(fake.rec.log.size(), 2u);
  EXPECT_TRUE(fake.rec.voices.empty());
}

TEST_F(HooksTest, TerrainDamageIgnoresPointsOffTheMapAndAFullTable) {
  // The bad points are tile -1, tile 144 (one past the end of a 12 x 12 map), and sub-cells 16 and
  // -1, just outside 0 to 15.
  TerrainChanges.assign(kTerrainChangeRoom, TerrainChange{});
  TerrainChangeCount = 0;
  // Crushing replaces an element by its second successor.
  ElementTypes[kForest].damagedElement = {-1, kOpen, -1};
  MapTiles[10].subCellElement[3] = kForest;
  for (const auto& [tile, sub] : {std::pair{-1, 0}, {12 * 12, 0}, {10, 16}, {10, -1}})
    AddTerrainDamage(tile, sub, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(TerrainChangeCount, 0);
  // A record is free only when its tile is -1. Tile 0 is a real tile, so this marks the whole
  // table as taken, and the next damage must leave the forest standing.
  for (auto& r : TerrainChanges) r.tile = 0;
  AddTerrainDamage(10, 3, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(MapTiles[10].subCellElement[3], kForest);
  // Freeing one record lets the same call through: the element changes to kOpen and the change is
  // noted in this very slot.
  TerrainChanges[7].tile = -1;
  AddTerrainDamage(10, 3, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(MapTiles[10].subCellElement[3], kOpen);
  EXPECT_EQ(TerrainChanges[7].tile, 10);
}

TEST_F(HooksTest, BurningBlocksAndChangedTiles) {
  // Tiles 0, 1, 12 and 13 lie in megatile 0 of the 12 x 12 map.
  MapTiles[0].effectLevel = MapTiles[1].effectLevel = 0x10;
  UpdateMegatileBurning(13);
  // Bit 0x10 marks fire, and the low bits do not disturb it. Two burning tiles leave the block
  // unlit; this third one makes it burn.
  MapTiles[12].effectLevel = 0x13;
  UpdateMegatileBurning(0);
  TileChanged(13, 0, 0);
  // A second argument of 1 also redraws the tile's marker, and does so before the terrain refresh;
  // tile 13 above, with 0, is only refreshed.
  TileChanged(14, 1, 0);
  EXPECT_EQ(fake.rec.grid,
            (std::vector<std::string>{"burning 0 0", "burning 0 1", "refresh 13", "marker 14", "refresh 14"}));
}

// Fire and burning blocks reach the task layer through the program's own
// bindings: the team fired on is told first, so the firer must not be taken
// for the target.
TEST_F(HooksTest, ThePlannerHearsOfFireAtTheTargetAndOfBurningAtTheBlocksCell) {
  // Copies the fake set now in place and puts back just the two real planner callbacks under test,
  // so everything else is still recorded.
  BattleServices services = Battle();
  const PlannerServices real = RealBattleServices().planner;
  services.planner.noteTeamFire = real.noteTeamFire;
  services.planner.setCellBurning = real.setCellBurning;
  ScopedBattleServices scope(services);
  LoadVisibilityFile("NoSuchMap");  // the grid is built even without the map's visibility file
  Team& firer = Sides[0].teams[0];
  Team& target = Sides[1].teams[0];
  firer.control = CreateTeamControl("Firer", 0, nullptr, &firer, 1, 1, 0);
  target.control = CreateTeamControl("Target", 1, nullptr, &target, 1, 11, 0);
  // A turn other than the initial -1 shows which control was assessed: the target's becomes 5
  // while the firer's stays at -1.
  Planner.turn = 5;
  MarkTeamUnderFire(&firer, &target, 6);
  EXPECT_EQ(target.control->lastAssessedTurn, 5);
  EXPECT_EQ(firer.control->lastAssessedTurn, -1);
  // Megatile 5 of the 12 x 12 map is block (1, 1): three of its tiles burn.
  for (int tile : {39, 40, 41}) MapTiles[static_cast<size_t>(tile)].effectLevel = 0x10;
  UpdateMegatileBurning(40);
  // Looks at all sixteen cells, so a mark on a neighbouring cell fails as surely as a missing one
  // on (1, 1).
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ((CellAt(c, r)->flagWord & kCellThreatSuppressed) != 0, c == 1 && r == 1) << c << "," << r;
  ResetGridAndAI();
}

TEST_F(HooksTest, CoverValueAndEncumbrance) {
  const int32_t values[8] = {100, 200, 300, 5, 0, 0, 0, 0};
  const int32_t weights[8] = {512, 256, 0, 1, 0, 0, 0, 0};
  // An empty mask means no cover and gives the full 512 when weights are applied.
  EXPECT_EQ(CoverValue(0, values, weights, 1), 512);
  EXPECT_EQ(CoverValue(1u << 3, values, weights, 0), 5);
  EXPECT_EQ(CoverValue(1u << 3, values, weights, 1), 1);  // 5 x 1 / 512 raised to 1
  // The mask selects entries 0 to 2, each scaled by its weight over 512: 100, 100, and 0 raised to
  // 1. Their average in whole numbers is 201 / 3 = 67.
  EXPECT_EQ(CoverValue(0x07, values, weights, 1), (100 + 100 + 1) / 3);
  Soldier s;
  s.data.physical = 20;
  s.encumbrance = 10;
  // Zero stays zero, while any other result is at least 1: -3 would only grow more negative under
  // the load.
  EXPECT_EQ(ApplyEncumbrance(&s, 0), 0);
  EXPECT_EQ(ApplyEncumbrance(&s, 10), 10 + 100 / 5);
  EXPECT_EQ(ApplyEncumbrance(&s, -3), 1);
  // A heavy load on a weak man stays in range.
  s.encumbrance = 120;
  s.data.physical = 0;
  // 40000000 x 120 is 4.8 thousand million, too large for 32 bits, so the sum needs wider
  // arithmetic and the result is capped at INT32_MAX.
  EXPECT_EQ(ApplyEncumbrance(&s, 40000000), INT32_MAX);
}

TEST_F(HooksTest, StartBattleGivesUpOnATeamAfterSixRetries) {
  // Just these two locations are given a value, and two are reported to the planner; the gap
  // between them does not end the search.
  op->battle.locations[0].value = 100;
  op->battle.locations[4].value = 50;
  fake.rec.controlTile = -1;  // the planner's cells cannot be stood on
  fake.rec.objectiveTile = -1;
  T(0, 1).state = 4;  // out of action: no record, no placement
  ASSERT_EQ(StartBattle(op, "Hamlet"), 1);
  EXPECT_EQ(fake.rec.locationsAdded, 2);
  EXPECT_EQ(fake.rec.made.size(), 2u);
  EXPECT_EQ(T(0, 1).control, nullptr);
  EXPECT_EQ(fake.rec.objectiveCalls, 12);  // six for each team placed
  EXPECT_EQ(T(0, 0).forceData.leftMap, 1);
  EXPECT_EQ(PlacementRetries, 0);
}

// Side 0 holds the blocks of `tiles` (and no other), side 1 every other block.
void HoldBlocksOf(std::initializer_list<int> tiles) {
  // Every block is given to side 1 first, then the listed ones are handed over, so the order of
  // the two loops matters. controlFlag is indexed by side.
  for (Megatile& m : Megatiles) m.controlFlag = {0, 1};
  for (int t : tiles) Megatiles[static_cast<size_t>(MegatileOfTile(t))].controlFlag = {1, 0};
}

// Each set bit in a tile's two masks is one occupied sub-cell, so the sum over the map tells
// whether men hold exactly one cell each.
int CellsHeld() {
  int n = 0;
  for (const MapTile& t : MapTiles) n += std::popcount(t.soldierMask1) + std::popcount(t.soldierMask2);
  return n;
}

TEST_F(HooksTest, StartBattlePlacesATeamOnItsOwnCell) {
  fake.rec.controlTile = 66;
  for (Megatile& m : Megatiles) m.controlFlag = {1, 0};
  BattleSetupPass = 1;
  ASSERT_EQ(StartBattle(op, "Hamlet"), 1);
  BattleSetupPass = 0;
  // Side 1's tank finds no block it holds: six more cells, then it leaves.
  EXPECT_EQ(fake.rec.objectiveCalls, 6);
  EXPECT_EQ(T(1, 0).forceData.leftMap, 1);
  EXPECT_EQ(T(0, 0).destination.tile, 66);
  EXPECT_EQ(T(0, 0).forceData.leftMap, 0);
  EXPECT_EQ(T(0, 1).destination.tile, 66);
  // Two squads of six men share tile 66 as their destination and take twelve cells in all; the
  // tank team that left the map must hold none.
  EXPECT_EQ(CellsHeld(), 12);
}

TEST_F(HooksTest, ARefusedTryGivesUpItsCellsBeforeTheNextCell) {
  // The planner's own cell (tile 26, column 2 row 2) reaches one held tile
  // (39, in block (1, 1)) with two free sub-cells: two men stand there, the
  // other four find nothing and the team is tried on tile 118.
  fake.rec.controlTile = 26;
  fake.rec.objectiveTile = 118;
  HoldBlocksOf({39, 118});
  // Bits 0 and 1 are clear and the other fourteen set, which leaves room for two men only.
  MapTiles[39].soldierMask1 = 0xFFFC;
  T(0, 1).state = 4;
  BattleSetupPass = 1;
  ASSERT_EQ(StartBattle(op, "Hamlet"), 1);
  BattleSetupPass = 0;
  EXPECT_EQ(fake.rec.objectiveCalls, 1);  // side 1 holds the blocks round the tank's cell
  EXPECT_EQ(T(0, 0).destination.tile, 118);
  EXPECT_EQ(T(0, 0).forceData.leftMap, 0);
  // The fourteen cells held before and the six men: nobody holds a cell he left.
  EXPECT_EQ(MapTiles[39].soldierMask1, 0xFFFC);
  EXPECT_EQ(CellsHeld(), 14 + 6);
}

TEST_F(HooksTest, StartBattleWithoutVisibilityDoesNothing) {
  fake.rec.visibility = false;
  // Even a start that fails for want of visibility sets the clock back to 0; what it must not do
  // is create control records.
  BattleTime = 77;
  EXPECT_EQ(StartBattle(op, "Hamlet"), -1);
  EXPECT_EQ(BattleTime, 0);
  EXPECT_TRUE(fake.rec.made.empty());
}

TEST_F(HooksTest, EndAgreementAndLostLocations) {
  // The out value counts sides from 1: it is 1 when side 0 has not agreed and 2 when side 1 has
  // not.
  int unwilling = 0;
  SetSideAgreesToEnd(op, 1, 1);
  EXPECT_EQ(AgreedToEnd(op, unwilling), 0);
  EXPECT_EQ(unwilling, 1);
  SetSideAgreesToEnd(op, 0, 1);
  SetSideAgreesToEnd(op, 1, 0);
  EXPECT_EQ(AgreedToEnd(op, unwilling), 0);
  EXPECT_EQ(unwilling, 2);
  SetSideAgreesToEnd(op, 1, 1);
  EXPECT_EQ(AgreedToEnd(op, unwilling), 1);

  op->battleScores[0].pointsAtTally = 10;
  // Some end codes settle the question whatever the points are: 4 counts side 0 as having lost
  // despite its 10 points, and 3 does not although it has none. With code 1 the points decide,
  // unless the last argument is 1.
  op->endCode = 4;
  EXPECT_EQ(SideLostLocations(op, 0, 0), 1);
  op->battleScores[0].pointsAtTally = 0;
  op->endCode = 3;
  EXPECT_EQ(SideLostLocations(op, 0, 0), 0);
  op->endCode = 1;
  EXPECT_EQ(SideLostLocations(op, 0, 0), 1);
  EXPECT_EQ(SideLostLocations(op, 0, 1), 0);
  op->battleScores[1].pointsAtTally = 5;
  EXPECT_EQ(SideLostLocations(op, 1, 0), 0);
}

TEST_F(HooksTest, EndTexts) {
  char reason[kBattleEndTextSize], result[kBattleEndTextSize], outcome[kBattleEndTextSize];
  op->endCode = 1;
  GetBattleEndTexts(op, reason, result, outcome);
  EXPECT_STREQ(reason, "ERROR:  Unknown Reason");
  EXPECT_STREQ(result, GetResString(28794));
  EXPECT_STREQ(outcome, GetResString(28808));
  op->endCode = 7;
  op->battleScores[0].resultLevel = 4;
  GetBattleEndTexts(op, reason, result, outcome);
  EXPECT_STREQ(reason, GetResString(28787));
  EXPECT_STREQ(result, GetResString(28793));
  EXPECT_STREQ(outcome, GetResString(28807));
  // A code without a reason text still gets proper result and outcome lines, because those follow
  // the result levels: above zero for one side, below zero for the other.
  op->endCode = 14;
  op->battleScores[0].resultLevel = -1;
  op->battleScores[1].resultLevel = -4;
  GetBattleEndTexts(op, reason, result, outcome);
  EXPECT_STREQ(reason, "ERROR:  Unknown Reason");
  EXPECT_STREQ(result, GetResString(28792));
  EXPECT_STREQ(outcome, GetResString(28806));
  // Both players read the same lines: the outcome names the side that came
  // out ahead, as the result line does, never the reader's own fate.
  for (const int level : {4, -4}) {
    // Both sides get the same level, since its sign names the winner rather than the owner's own
    // success: 4 must read Allied and -4 Axis in both lines.
    op->battleScores[0].resultLevel = level;
    op->battleScores[1].resultLevel = level;
    GetBattleEndTexts(op, reason, result, outcome);
    const char* side = level > 0 ? "Allied" : "Axis";
    EXPECT_NE(std::strstr(result, side), nullptr) << result;
    EXPECT_NE(std::strstr(outcome, side), nullptr) << outcome;
  }
}

}  // namespace
}  // namespace hf4::test
