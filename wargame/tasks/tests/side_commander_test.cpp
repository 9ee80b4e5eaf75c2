// The side commander's battle: set-up at battle start, the tick, the tallies
// and postures, the off-map support calls and the decision to end the battle.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "wargame/campaign/game_settings.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/tests/task_fakes.h"
#include "wargame/tasks/victory_locations.h"
#include "wargame/tasks/zones.h"

namespace hf4::testing {
namespace side_commander_checks {
namespace {

// A battle team of the side standing on tile (x, y), counted as the tally
// counts it.
TeamControl* Battler(FakeBattle& b, int side, int index, int teamClass, int strength, int x = 4, int y = 4) {
  // In the tests below class 17 falls in class group 0 and also counts as a command team, while
  // class 12 falls in class group 1, the vehicles. Picking the class therefore picks which tally
  // counters move.
  TeamControl* r = RecordOnTile(side, b.TeamOf(side, index), teamClass, x, y);
  r->teamClass = static_cast<uint8_t>(teamClass);
  r->classGroup = static_cast<int8_t>(ClassGroupOfClass(teamClass));
  // Both strengths are equal, so strengthSum and effectiveSum agree unless a test sets them apart.
  r->strength = r->effectiveStrength = static_cast<int16_t>(strength);
  // Four men a team lets a test read the number of counted teams from the men sum: 8 men are two
  // teams.
  r->menCount = 4;
  r->ableToAct = 1;
  r->ammoLevel = 60;
  return r;
}

// A side's tally of `men` men and the strength sums given, with a command
// team and a team of class group 0.
SideTally Tally(int side, int men, int32_t strength, int32_t effective) {
  SideTally t;
  t.side = static_cast<int8_t>(side);
  t.men = static_cast<int16_t>(men);
  t.strengthSum = strength;
  t.effectiveSum = effective;
  // One command team and one team of group 0 keep the score's penalties for a missing command team
  // or a lost class group out, unless a case clears these fields.
  t.commandTeams = 1;
  t.classGroupTeams = {1, 0, 0, 0};
  return t;
}

// A battle with the fakes in place: side 1 the computer side, a 30 x 30 map
// and fifteen roster teams a side.
class SideCommanderTest : public ::testing::Test {
 protected:
  SideCommanderTest() {
    // The width of 30 matters later: the air strike test gets a column back from a tile index with
    // modulo 30.
    b.SetMap(30, 30);
    b.AddTeams(15);
    b.computerControl = {false, true};
    b.gameMode = 2;
  }
  void SetTurn(int turn) { Planner.turn = static_cast<int16_t>(turn); }
  // The commander's figures frozen at the current turn, so that a tick reads them as they are.
  void Freeze() {
    // Refresh leaves figures stamped with the current turn alone. Call this after SetTurn, because
    // a stamp from an earlier turn lets the next tick recount and overwrite hand-set values.
    for (SideTally& t : c.currentTally) t.stamp = PlannerTurn();
    c.victoryPoints.stamp = PlannerTurn();
  }
  // The scope has to be declared before b, which is bound to a member of it; members are
  // initialised in declaration order.
  FakeBattleScope scope;
  FakeBattle& b = scope.battle;
  AICommander& c = TheCommander();
};

TEST_F(SideCommanderTest, BattleStartSetsUpBothSides) {
  // Each entry is a point value and its owner, so side 0 starts with 10 points and side 1 with 20.
  b.locations = {{10, 0}, {10, 1}, {10, 1}};
  b.mapIndex = 7;
  // The first number is the class that picks the doctrine row. Of the bytes after it, the first
  // becomes doctrineByte, the second planTempo and the third postureBias, which is read as signed.
  b.groupDefinitions[0] = {1, {4, 20, 3, 9}};
  b.groupDefinitions[1] = {3, {5, 40, 250, 7}};  // posture bias -6
  b.contested = std::array<int32_t, 2>{2, 0};
  b.newBattleFlags = {1, 0};
  // All rolls are equal, so the test does not depend on how many are drawn before the one for the
  // replan period.
  b.randoms.assign(500, 12);  // the replan period's roll among them: 12 mod 7 = 5
  SetTurn(4);
  Battler(b, 0, 0, 17, 500);
  Battler(b, 0, 1, 1, 300);
  Battler(b, 1, 0, 12, 900, 20, 20);
  c.StartBattle();

  EXPECT_EQ(c.aiSide, 1);
  EXPECT_EQ(c.otherSide, 0);
  EXPECT_EQ(c.victoryPoints.startPoints, (std::array<int32_t, 2>{10, 20}));
  EXPECT_EQ(c.victoryPoints.currentPoints, c.victoryPoints.startPoints);
  EXPECT_EQ(c.victoryPoints.total, 30);
  EXPECT_EQ(c.victoryPoints.stamp, 4);
  EXPECT_EQ(c.victoryPoints.lastChangeTurn, 4);
  EXPECT_EQ(c.mapIndex, 7);
  EXPECT_EQ(c.operationFlag, 1);
  EXPECT_EQ(c.battleRole, (std::array<int8_t, 2>{-1, -1}));
  // The start tallies counted at once, the current ones copies of them.
  EXPECT_EQ(c.startTally[0].teams, 2);
  // 500 + 300, the two teams of side 0; effective strengths are summed separately.
  EXPECT_EQ(c.startTally[0].strengthSum, 800);
  EXPECT_EQ(c.startTally[0].commandTeams, 1);
  EXPECT_EQ(c.startTally[0].stamp, 4);
  EXPECT_EQ(c.currentTally[1].strengthSum, 900);
  EXPECT_EQ(c.currentTally[1].classGroupTeams[1], 1);
  EXPECT_FALSE(ZoneCells.empty());
  EXPECT_EQ(TheSectorTally().built, 1);
  // Doctrine: side 0 of class 1 against class 3, side 1 of class 3 against class 1.
  EXPECT_EQ(c.basePosture, (std::array<int8_t, 2>{4, 1}));
  // These are the contested values, taken over side by side.
  EXPECT_EQ(c.battleGroupIndex, (std::array<int32_t, 2>{2, 0}));
  EXPECT_EQ(c.permissions[1].planTempo, 40);
  EXPECT_EQ(c.permissions[1].postureBias, -6);
  EXPECT_EQ(c.permissions[0].doctrineByte, 4);
  // Both sides evaluated and given their first plan.
  for (size_t s = 0; s < 2; ++s) {
    // A plan open to the side's posture: defensive kinds 0..7 in postures 3
    // and 4, offensive ones (or 0 when none scores) in postures 0..2.
    const int kind = c.planKind[s], posture = c.posture[s];
    EXPECT_TRUE(posture >= 3 ? kind >= 0 && kind <= 7 : kind == 0 || (kind >= 8 && kind <= 17)) << s << " " << kind;
    // The first evaluation sets both the start posture and the lowest posture, so all three agree
    // until a later tick changes the posture.
    EXPECT_EQ(c.startPosture[s], c.posture[s]) << s;
    EXPECT_EQ(c.lowestPosture[s], c.posture[s]) << s;
  }
  EXPECT_EQ(c.posture[0], 3);  // one step from 4 toward a sound side
  EXPECT_EQ(c.newBattleFlag, 1);  // side 1's flag is clear
  // The tempo is that of the computer side, 40, not side 0's 20. With the roll the period comes to
  // 65 turns.
  EXPECT_EQ(c.replanPeriod, 40 + 30 - 5);
  EXPECT_EQ(c.phase, 0);
  EXPECT_EQ(c.previousPhase, 0);
  EXPECT_EQ(c.airStamp, 4);
  EXPECT_EQ(c.artilleryStamp, 4);
  EXPECT_EQ(c.airAvailable, 0);
}

TEST_F(SideCommanderTest, DoctrineTablesByClassPairs) {
  // In both tables the row is the side's own class and the column its opponent's. With side 0 of
  // class 2 and side 1 of class 5, side 0 gets side0[2][5] = 0 and side 1 gets side1[5][2] = 4.
  const int side0[6][6] = {{2, 3, 3, 3, 3, 0}, {3, 3, 4, 4, 3, 1}, {0, 1, 3, 1, 1, 0},
                           {1, 2, 3, 3, 1, 0}, {1, 1, 3, 1, 1, 0}, {4, 4, 4, 4, 4, 4}};
  const int side1[6][6] = {{1, 3, 3, 3, 2, 0}, {1, 2, 4, 3, 2, 0}, {0, 0, 1, 0, 0, 0},
                           {1, 1, 3, 1, 1, 0}, {1, 3, 3, 3, 2, 0}, {3, 3, 4, 4, 3, 2}};
  for (int own = 0; own < 6; ++own)
    for (int enemy = 0; enemy < 6; ++enemy) {
      b.groupDefinitions[0] = {own, {}};
      b.groupDefinitions[1] = {enemy, {}};
      c.StartBattle();
      EXPECT_EQ(c.basePosture[0], side0[own][enemy]) << own << " " << enemy;
      // The indices swap here because the loop names the classes from side 0's view: enemy is side
      // 1's own class and so picks the row.
      EXPECT_EQ(c.basePosture[1], side1[enemy][own]) << own << " " << enemy;
    }
  // A class outside the table, an empty row's -1, or no definition at all, counts as class 0.
  b.groupDefinitions[0] = {7, {}};
  b.groupDefinitions[1] = {-1, {}};
  c.StartBattle();
  // These are the entries for class 0 against class 0, side0[0][0] = 2 and side1[0][0] = 1.
  EXPECT_EQ(c.basePosture, (std::array<int8_t, 2>{2, 1}));
  b.groupDefinitions.clear();
  c.StartBattle();
  EXPECT_EQ(c.basePosture, (std::array<int8_t, 2>{2, 1}));
}

TEST_F(SideCommanderTest, WithoutAComputerSideOnlyTalliesAndTimersRun) {
  b.computerControl = {false, false};
  // Side 1 has a tempo of 90, which would set the replan period if side 1 were the computer side;
  // the period of 1000 below shows that it is not read.
  b.groupDefinitions[1] = {0, {0, 90, 0, 0}};
  Battler(b, 0, 0, 17, 500);
  // A seen team gives the support calls a possible target, so the empty strike and barrage lists
  // below are not for want of one.
  Battler(b, 1, 0, 17, 500)->sightFlags |= kSightSeen;
  c.StartBattle();
  EXPECT_EQ(c.aiSide, -1);
  // 2 is no valid side, so code that uses otherSide as an index must check aiSide first.
  EXPECT_EQ(c.otherSide, 2);
  EXPECT_EQ(c.replanPeriod, 1000);
  // Battle start still weighs both sides.
  EXPECT_NE(c.posture[0], -1);
  EXPECT_NE(c.posture[1], -1);
  c.airAvailable = c.artilleryAvailable = 1;
  c.posture = {0, 0};
  c.phase = 3;
  b.agrees = {true, true};
  // The stamps were set at turn 0, and support becomes ready only after more than ten turns, so 11
  // is the first turn that passes.
  SetTurn(11);
  c.Tick();
  EXPECT_EQ(c.airReady, 1);
  EXPECT_EQ(c.artilleryReady, 1);
  EXPECT_EQ(c.posture, (std::array<int8_t, 2>{0, 0}));  // not weighed again
  // With a computer side the tick ends with previousPhase equal to phase. Here it stays 0 beside a
  // phase of 3, so the phase step was skipped.
  EXPECT_EQ(c.previousPhase, 0);
  c.TryAirStrike();
  c.TryBarrage();
  EXPECT_TRUE(b.airStrikes.empty());
  EXPECT_TRUE(b.barrages.empty());
  // Without a computer side the call returns before it spends anything: even the ready flag, which
  // a failed attempt clears, is kept.
  EXPECT_EQ(c.airReady, 1);
  EXPECT_FALSE(c.ConsiderBattleEnd());
  EXPECT_FALSE(c.TryWithdraw());
  EXPECT_TRUE(b.ceaseFire.empty());
  EXPECT_TRUE(b.announcements.empty());
  EXPECT_TRUE(b.withdrawals.empty());
}

TEST_F(SideCommanderTest, TheLeadingSideByCohesionAndPointShare) {
  // A side's standing is its cohesion plus its share of the points, where the full share is worth
  // 512. Equal shares cancel out, and a total of 0 drops the share altogether, which also avoids a
  // division by zero.
  const struct {
    int32_t cohesion0, cohesion1, points0, points1, total;
    int leading;
  } cases[] = {
      {300, 200, 10, 30, 0, 0},    // no points: cohesion alone
      {200, 300, 30, 10, 0, 1},
      {300, 300, 20, 20, 40, -1},  // equal standings
      {300, 200, 0, 40, 40, 1},    // 300 against 200 + 512
      {256, 0, 20, 20, 40, 0},
  };
  for (const auto& k : cases) {
    c.aiSide = -1;
    // Without the stamps the tick would recount the tallies and points from the fakes and lose the
    // values set next.
    Freeze();
    c.currentTally[0].cohesion = k.cohesion0;
    c.currentTally[1].cohesion = k.cohesion1;
    c.victoryPoints.currentPoints = {k.points0, k.points1};
    c.victoryPoints.total = k.total;
    c.Tick();
    EXPECT_EQ(c.leadingSide, k.leading) << k.cohesion0 << " " << k.total;
  }
}

TEST_F(SideCommanderTest, VictoryPointsChangeOnlyWhenTheSumHoldsTheTotal) {
  c.victoryPoints.startPoints = c.victoryPoints.currentPoints = {20, 10};
  c.victoryPoints.total = 30;
  c.victoryPoints.lastChangeTurn = 1;
  SetTurn(5);
  b.locations = {{10, 0}, {10, 1}, {10, 1}, {10, 0}};  // 20 + 20: a location just added
  // The count gives 40 against a total of 30, so it is rejected and the old points stay. The stamp
  // still moves to 5, so the count is not tried again that turn.
  c.victoryPoints.Refresh();
  EXPECT_EQ(c.victoryPoints.currentPoints, (std::array<int32_t, 2>{20, 10}));
  EXPECT_EQ(c.victoryPoints.lastChangeTurn, 1);
  EXPECT_EQ(c.victoryPoints.stamp, 5);
  SetTurn(6);
  b.locations = {{10, 0}, {10, 1}, {10, 1}};  // 10 + 20
  c.victoryPoints.Refresh();
  EXPECT_EQ(c.victoryPoints.currentPoints, (std::array<int32_t, 2>{10, 20}));
  // The change is new minus old: 10 - 20 for side 0 and 20 - 10 for side 1.
  EXPECT_EQ(c.victoryPoints.change, (std::array<int32_t, 2>{-10, 10}));
  EXPECT_EQ(c.victoryPoints.lastChangeTurn, 6);
  // Once a turn.
  b.locations = {{10, 0}, {10, 0}, {10, 0}};
  // The turn is still 6, the stamp of the last count, so the call does nothing; a recount would
  // have given side 0 all 30 points.
  c.victoryPoints.Refresh();
  EXPECT_EQ(c.victoryPoints.currentPoints[0], 10);
}

TEST_F(SideCommanderTest, TheTallyCountsTheSidesBattleTeams) {
  Battler(b, 0, 0, 17, 400)->ammoLevel = 30;
  // A team unable to act still adds its men, strength and class group; only ableTeams and the
  // ammunition mean leave it out.
  Battler(b, 0, 1, 12, 900)->ableToAct = 0;
  // A record with this flag, or with the group-changed flag on the next one, counts in teams but
  // adds nothing to the men, strength or class group figures.
  Battler(b, 0, 2, 1, 700)->state |= kControlFixed;
  Battler(b, 0, 3, 1, 700)->state |= kControlGroupChanged;
  Battler(b, 1, 0, 1, 100);
  RecordOnTile(0, nullptr, 1, 5, 5);  // a planner group commands no team
  b.cohesion = {321, 0};
  SideTally t;
  t.side = 0;
  // Refresh returns the side's cohesion as well as filling the tally.
  EXPECT_EQ(t.Refresh(), 321);
  // All four records that command a team of side 0 count here, though only two of them reach the
  // sums below.
  EXPECT_EQ(t.teams, 4);
  EXPECT_EQ(t.men, 8);
  EXPECT_EQ(t.ableTeams, 1);
  EXPECT_EQ(t.commandTeams, 1);
  EXPECT_EQ(t.classGroupTeams, (std::array<int16_t, 4>{1, 1, 0, 0}));
  EXPECT_EQ(t.strengthSum, 1300);
  // This is the able team's 30 alone; with the other counted team's 60 the mean would be 45.
  EXPECT_EQ(t.meanAmmo, 30);
  EXPECT_EQ(t.stamp, 0);
  // Fifteen teams of strength 3000 sum past 16 bits.
  SideTally strong;
  strong.side = 1;
  for (int i = 1; i < 15; ++i) Battler(b, 1, i, 1, 3000);
  strong.Refresh();
  // The sum is 42100, more than the 32767 a signed 16-bit field holds, so the sums need the wider
  // type.
  EXPECT_EQ(strong.strengthSum, 100 + 14 * 3000);
  EXPECT_EQ(strong.effectiveSum, 100 + 14 * 3000);
}

// The posture score without its bias, read from the threshold of posture 0:
// it stays 0 exactly while bias + rest > 5.
int ScoreRest(AICommander& c, int side) {
  // The biases must rise: the first one that keeps posture 0 gives bias + rest = 6. With a rest of
  // 2, bias 3 still fails and bias 4 holds, so the result is 6 - 4 = 2.
  for (int bias = -120; bias <= 120; ++bias) {
    c.permissions[static_cast<size_t>(side)].postureBias = static_cast<int8_t>(bias);
    // Each call may move the posture to 1, so it is put back before every try. The plan kind of 0
    // marks a plan as already chosen, which keeps the call from being a first evaluation.
    c.posture[static_cast<size_t>(side)] = 0;
    c.planKind[static_cast<size_t>(side)] = 0;
    if (c.UpdatePosture(side, false) == 0) return 6 - bias;
  }
  // No bias in the range held posture 0; the value matches no case, so the comparison fails
  // visibly.
  return 999;
}

TEST_F(SideCommanderTest, PostureScoreTerms) {
  // Entry 0 has resupply level 3 and entry 1 level 2. Among the cases below only level 3 moves the
  // score, from 2 to 7, and an index beyond the list adds nothing.
  b.battleGroups = {{3, 0}, {2, 0}};
  b.pools = {{10, {7}}};  // 70 percent
  // Read each rest against the 2 of equal sums; the difference is the term under test. A missing
  // command team gives -1 and so costs 3, leading adds 2 and being behind takes 2 away.
  const struct {
    const char* name;
    std::function<void(AICommander&, FakeBattle&)> setup;
    int rest;
  } cases[] = {
      {"equal sums", [](AICommander&, FakeBattle&) {}, 2},
      {"threefold enemy", [](AICommander& c, FakeBattle&) { c.startTally[0] = c.currentTally[0] = Tally(0, 10, 300, 300); }, -5},
      {"both sums 0",
       [](AICommander& c, FakeBattle&) {
         // The start and current tallies are set alike, so no losses are scored and only the
         // strength comparison with two zero sums is left.
         c.startTally[1] = c.currentTally[1] = Tally(1, 10, 0, 0);
         c.startTally[0] = c.currentTally[0] = Tally(0, 10, 0, 0);
       },
       0},
      {"no command team", [](AICommander& c, FakeBattle&) { c.currentTally[1].commandTeams = 0; }, -1},
      {"lost class group 0", [](AICommander& c, FakeBattle&) { c.currentTally[1].classGroupTeams[0] = 0; }, 0},
      {"lost class group 1",
       [](AICommander& c, FakeBattle&) {
         // The group was present at the start and is absent now, which is what makes it lost; a
         // group absent from both is not penalised.
         c.startTally[1].classGroupTeams[1] = 1;
         c.currentTally[0].classGroupTeams[3] = 1;  // the enemy's guns keep the armour term away
       },
       0},
      {"armour against none", [](AICommander& c, FakeBattle&) { c.currentTally[1].classGroupTeams[1] = 1; }, 6},
      {"armour against us", [](AICommander& c, FakeBattle&) { c.currentTally[0].classGroupTeams[1] = 1; }, -2},
      {"leading", [](AICommander& c, FakeBattle&) { c.leadingSide = 1; }, 4},
      {"behind", [](AICommander& c, FakeBattle&) { c.leadingSide = 0; }, 0},
      {"single battle", [](AICommander&, FakeBattle& b) { b.gameMode = 1; }, 7},
      {"resupply level 3", [](AICommander& c, FakeBattle&) { c.battleGroupIndex[1] = 0; }, 7},
      {"resupply level 2", [](AICommander& c, FakeBattle&) { c.battleGroupIndex[1] = 1; }, 2},
      {"no battle group", [](AICommander& c, FakeBattle&) { c.battleGroupIndex[1] = 5; }, 2},
      {"own losses", [](AICommander& c, FakeBattle&) { c.currentTally[1] = Tally(1, 5, 50, 50); }, -5},
      {"enemy losses", [](AICommander& c, FakeBattle&) { c.currentTally[0] = Tally(0, 6, 60, 60); }, 5},
      {"no start tally",
       [](AICommander& c, FakeBattle&) {
         // A start tally of zero leaves nothing to measure losses against, so the loss term drops
         // out and the rest stays at 2.
         c.startTally[1] = Tally(1, 0, 0, 0);
         c.currentTally[1] = Tally(1, 5, 100, 100);
       },
       2},
      {"strong against one team", [](AICommander& c, FakeBattle&) {
         c.startTally[1] = c.currentTally[1] = Tally(1, 60, 45000, 45000);
         c.startTally[0] = c.currentTally[0] = Tally(0, 4, 3000, 3000);
       }, 12},
  };
  for (const auto& k : cases) {
    // The cases write to leadingSide, battleGroupIndex and the tallies of one shared commander, so
    // each begins from a reset. The game mode belongs to the fake battle and has to be restored
    // separately.
    c.Reset();
    b.gameMode = 2;
    c.startTally[0] = c.currentTally[0] = Tally(0, 10, 100, 100);
    c.startTally[1] = c.currentTally[1] = Tally(1, 10, 100, 100);
    // The setup runs after the common tallies are in place, since it overrides parts of them.
    k.setup(c, b);
    EXPECT_EQ(ScoreRest(c, 1), k.rest) << k.name;
  }
}

TEST_F(SideCommanderTest, PostureStepsOneLevelWithHysteresis) {
  c.startTally[0] = c.currentTally[0] = Tally(0, 10, 100, 100);
  c.startTally[1] = c.currentTally[1] = Tally(1, 10, 100, 100);  // the score is bias + 2
  c.planKind[1] = 0;
  const auto step = [&](int from, int score) {
    // The equal tallies contribute 2, so the bias is the wanted score less 2.
    c.permissions[1].postureBias = static_cast<int8_t>(score - 2);
    c.posture[1] = static_cast<int8_t>(from);
    return c.UpdatePosture(1, false);
  };
  for (int s = 30; s >= 6; --s) EXPECT_EQ(step(0, s), 0) << s;
  // Each row is the posture before, the score and the posture after. The limits up and down
  // differ: posture 0 is left at 5 but regained only at 10, posture 1 is left at 0 and regained
  // from 2 at 5. A score in between changes nothing, and even -60 does not go past 4. A posture
  // outside 0 to 4 gives 255.
  const int cases[][3] = {{0, 5, 1},   {1, 10, 0},  {1, 9, 1},   {1, 1, 1},   {1, 0, 2},  {2, 5, 1},
                          {2, 4, 2},   {2, -4, 2},  {2, -5, 3},  {3, 0, 2},   {3, -1, 3}, {3, -9, 3},
                          {3, -10, 4}, {4, -5, 3},  {4, -6, 4},  {4, -60, 4}, {7, 0, 255}};
  for (const auto& k : cases) EXPECT_EQ(step(k[0], k[1]), k[2]) << k[0] << " " << k[1];
  EXPECT_EQ(c.UpdatePosture(2, false), 255);
  EXPECT_EQ(c.UpdatePosture(-1, true), 255);

  // A changed posture reviews the plan; the first evaluation chooses one.
  c.planKind[1] = 5;
  // A score of -5 moves posture 2 to 3, and that change sets the flag.
  step(2, -5);
  EXPECT_EQ(c.planChanged, 1);
  c.planKind[1] = -1;
  step(2, 0);
  // The posture held at 2 and the side had no plan before, so choosing its first plan does not
  // count as a change; the flag set by the step above is cleared.
  EXPECT_EQ(c.planChanged, 0);
  // The lowest posture reached is kept.
  c.lowestPosture[1] = 3;
  step(3, 0);
  // Lowest means the smallest number, the boldest posture. The step to 2 lowers the mark from 3,
  // and the later stay at 3 does not raise it again.
  EXPECT_EQ(c.lowestPosture[1], 2);
  step(3, -5);
  EXPECT_EQ(c.lowestPosture[1], 2);
}

TEST_F(SideCommanderTest, BattleRolesClampTheStartPosture) {
  c.startTally[0] = c.currentTally[0] = Tally(0, 10, 100, 100);
  c.startTally[1] = c.currentTally[1] = Tally(1, 10, 100, 100);
  const struct {
    int role0, role1, base, score, result;
  } cases[] = {
      {-1, 5, 4, -30, 2},  // a side with a role never starts above 2
      {-1, 5, 3, -30, 2},
      {-1, 5, 0, 30, 0},
      {5, -1, 0, 30, 3},   // facing a side with one, never below 3
      {5, -1, 4, -30, 4},
      {-1, -1, 4, -30, 4},
  };
  for (const auto& k : cases) {
    c.battleRole = {static_cast<int8_t>(k.role0), static_cast<int8_t>(k.role1)};
    c.basePosture[1] = static_cast<int8_t>(k.base);
    // The start evaluation steps from basePosture, not from this value: in the last row base 4
    // with a score of -30 stays at 4, while a step from 2 would have given 3.
    c.posture[1] = 2;
    c.permissions[1].postureBias = static_cast<int8_t>(k.score - 2);
    EXPECT_EQ(c.UpdatePosture(1, true), k.result) << k.role0 << " " << k.base;
  }
  // Later evaluations are not clamped.
  c.battleRole = {-1, 5};
  c.posture[1] = 4;
  // The bias of the last row still gives a score of -30, which holds posture 4. The role would
  // have capped it at 2 in a start evaluation.
  EXPECT_EQ(c.UpdatePosture(1, false), 4);
}

TEST_F(SideCommanderTest, OutmatchedAgainstThreeTimesItsStrength) {
  c.currentTally[1].strengthSum = 100;
  c.currentTally[0].strengthSum = 34;
  EXPECT_TRUE(c.IsOutmatched(1));  // 100 < 102
  // 3 x 33 = 99 does not exceed 100, so the side is not outmatched.
  c.currentTally[0].strengthSum = 33;
  EXPECT_FALSE(c.IsOutmatched(1));
  EXPECT_FALSE(c.IsOutmatched(2));
}

TEST_F(SideCommanderTest, AirStrikeAtTheMostValuableSeenTeam) {
  c.aiSide = 1;
  c.otherSide = 0;
  // Every team stands in its own column, so the column of a strike tells which team was chosen.
  TeamControl* rifles = Battler(b, 0, 0, 1, 100, 3, 3);
  TeamControl* antiTank = Battler(b, 0, 1, 14, 80, 9, 3);
  TeamControl* tank = Battler(b, 0, 2, 12, 90, 15, 3);
  // At strength 3000 this tank would win every choice below if unseen teams were considered.
  Battler(b, 0, 3, 12, 3000, 21, 3);  // unseen
  for (TeamControl* t : {rifles, antiTank, tank}) t->sightFlags |= kSightSeen;
  // A strike records the side, ten times the tile index, and the sub-cell. Dividing by 10 and
  // taking modulo the map width gives back the column.
  const auto tileX = [](const std::tuple<int, int, int>& strike) { return std::get<1>(strike) / 10 % 30; };

  // Support arrives; the first try waits more than ten turns from battle start.
  SetTurn(2);
  c.airStamp = 2;
  AICommander_NoteAirSupport(1);
  SetTurn(12);
  Freeze();
  c.Tick();
  // 12 - 2 is exactly ten turns, and the wait must be longer than ten.
  EXPECT_EQ(c.airReady, 0);
  SetTurn(13);
  Freeze();
  c.Tick();
  EXPECT_EQ(c.airReady, 1);

  // A failed roll keeps the strike for later.
  b.randoms = {249};
  // 249 lies above every target's value. The failed attempt clears the ready flag and restarts the
  // wait from turn 13, but the support itself is not used up.
  c.TryAirStrike();
  EXPECT_TRUE(b.airStrikes.empty());
  EXPECT_EQ(c.airAvailable, 1);
  EXPECT_EQ(c.airReady, 0);
  EXPECT_EQ(c.airStamp, 13);
  SetTurn(23);
  Freeze();
  c.Tick();
  EXPECT_EQ(c.airReady, 0);

  // Without vehicles of its own the side strikes vehicles first (90 x 5/4 > 100).
  b.randoms = {111};
  // The tank is worth 90 x 5/4 = 112 in whole numbers, so a roll of 111 just hits. The strike
  // flies although airReady is 0: the call does not check readiness, so its caller must.
  c.TryAirStrike();
  ASSERT_EQ(b.airStrikes.size(), 1u);
  EXPECT_EQ(std::get<0>(b.airStrikes[0]), 1);
  EXPECT_EQ(tileX(b.airStrikes[0]), 15);
  EXPECT_EQ(std::get<2>(b.airStrikes[0]), tank->position->subCell);
  EXPECT_EQ(c.airAvailable, 0);

  // With vehicles, the anti-tank teams (80 x 3/2).
  c.currentTally[1].classGroupTeams[1] = 1;
  b.randoms = {119};
  // This goes through with airAvailable already 0, so availability too is left to the caller. The
  // value is now 80 x 3/2 = 120 and the roll of 119 is below it.
  c.TryAirStrike();
  ASSERT_EQ(b.airStrikes.size(), 2u);
  EXPECT_EQ(tileX(b.airStrikes[1]), 9);
  // A roll at the value misses.
  b.randoms = {120};
  c.TryAirStrike();
  EXPECT_EQ(b.airStrikes.size(), 2u);
}

TEST_F(SideCommanderTest, BarrageOnTheThickestCluster) {
  c.aiSide = 0;
  c.otherSide = 1;
  // A team's value includes those in neighbouring cells. Cells are three tiles wide, so columns 3,
  // 7 and 10 fall in cells 1, 2 and 3: the middle team touches both others, while the outer two
  // are too far apart to count each other. Its 56 beats the lone strong team's 35.
  std::vector<TeamControl*> seen = {
      Battler(b, 1, 0, 1, 100, 3, 3),    // cell (1, 1): 20 + 16
      Battler(b, 1, 1, 1, 60, 7, 4),     // cell (2, 1) between two: 16 + 20 + 20
      Battler(b, 1, 2, 1, 100, 10, 3),   // cell (3, 1): 20 + 16
      Battler(b, 1, 3, 1, 250, 25, 25),  // alone: 35
  };
  for (TeamControl* t : seen) t->sightFlags |= kSightSeen;
  c.artilleryAvailable = c.artilleryReady = 1;
  SetTurn(40);
  b.randoms = {55};  // 55 < 56
  c.TryBarrage();
  ASSERT_EQ(b.barrages.size(), 1u);
  EXPECT_EQ(b.barrages[0], std::make_tuple(0, TeamControl_GetTileIndex(seen[1]) * 10, int{seen[1]->position->subCell}));
  // A barrage that is fired uses up the support; the attempt without targets further down only
  // clears readiness and restarts the wait.
  EXPECT_EQ(c.artilleryAvailable, 0);
  EXPECT_EQ(c.artilleryReady, 0);
  EXPECT_EQ(c.artilleryStamp, 40);
  // Nobody seen: nothing is ordered, the attempt still counts.
  for (TeamControl* t : seen) t->sightFlags = 0;
  c.artilleryAvailable = c.artilleryReady = 1;
  SetTurn(41);
  c.TryBarrage();
  EXPECT_EQ(b.barrages.size(), 1u);
  EXPECT_EQ(c.artilleryAvailable, 1);
  EXPECT_EQ(c.artilleryStamp, 41);
}

TEST_F(SideCommanderTest, PhasesOfTheComputerSide) {
  // The rows pair values on either side of a limit. In phase 0 a bolder posture gives way at
  // cohesion 203 but not at 204, and posture 3 at 305 but not at 306. Having no team able to act
  // gives phase 3 even with full cohesion and all points. Holding no points leads back from phase
  // 1 to 0, while phases 2 and 3 are not left again.
  const struct {
    int before, endCode, able, cohesion, posture, startPosture, points, total, after;
  } cases[] = {
      {0, 4, 1, 500, 0, 0, 0, 0, 2},      // the human side withdrew
      {1, 1, 0, 500, 0, 0, 10, 10, 3},    // no team can act
      {0, 1, 1, 0, 4, 0, 0, 20, 0},       // nothing held: fight on
      {0, 1, 1, 0, 4, 0, 5, 0, 0},        // no total
      {0, 1, 1, 203, 0, 0, 5, 20, 1},
      {0, 1, 1, 204, 2, 0, 5, 20, 0},
      {0, 1, 1, 305, 3, 3, 5, 20, 1},
      {0, 1, 1, 306, 4, 2, 5, 20, 1},     // started bold
      {0, 1, 1, 306, 3, 3, 5, 20, 0},     // high cohesion, started defensive
      {1, 1, 1, 500, 0, 0, 0, 20, 0},
      {1, 1, 1, 101, 0, 0, 5, 20, 2},
      {1, 1, 1, 203, 3, 0, 5, 20, 2},
      {1, 1, 1, 150, 2, 0, 5, 20, 1},
      {2, 1, 1, 500, 0, 0, 20, 20, 2},
      {3, 1, 1, 500, 0, 0, 20, 20, 3},
  };
  for (const auto& k : cases) {
    c.aiSide = 1;
    c.phase = static_cast<int8_t>(k.before);
    b.endCode = k.endCode;
    c.currentTally[1].ableTeams = static_cast<int16_t>(k.able);
    c.currentTally[1].cohesion = k.cohesion;
    c.posture[1] = static_cast<int8_t>(k.posture);
    c.startPosture[1] = static_cast<int8_t>(k.startPosture);
    c.victoryPoints.currentPoints = {0, k.points};
    c.victoryPoints.total = k.total;
    // The call reads the tally and points as they stand, without a recount, so no Freeze is needed
    // before it.
    c.UpdatePhase();
    EXPECT_EQ(c.phase, k.after) << k.before << " " << k.cohesion << " " << k.posture;
  }
}

TEST_F(SideCommanderTest, ConsideringTheHumanSidesProposal) {
  // In phase 0 the side agrees only when asked, and then either because it holds every point or,
  // in a single battle without a timer, because the points have stood still for more than 30
  // turns: 36 - 5 = 31 passes, 35 - 5 = 30 does not. Phase 1 agrees whenever asked, and phases 2
  // and 3 without being asked. Phase 3 also withdraws, unless it was asked or morale can end the
  // battle.
  const struct {
    const char* name;
    int phase;
    bool asks, timer, moraleEnd;
    int mode, points, total, lastChange, turn;
    bool agrees, withdraws;
  } cases[] = {
      {"single battle, points still", 0, true, false, false, 1, 0, 20, 5, 36, true, false},
      {"single battle, 30 turns", 0, true, false, false, 1, 0, 20, 5, 35, false, false},
      {"single battle with timer", 0, true, true, false, 1, 0, 20, 5, 36, false, false},
      {"operation", 0, true, false, false, 2, 0, 20, 5, 36, false, false},
      {"points never counted", 0, true, false, false, 1, 0, 20, -2, 36, false, false},
      {"share 100", 0, true, true, false, 2, 20, 20, 5, 6, true, false},
      {"share 99", 0, true, true, false, 2, 99, 100, 5, 6, false, false},
      {"not asked", 0, false, false, false, 1, 20, 20, 5, 36, false, false},
      {"phase 1 asked", 1, true, true, false, 2, 0, 20, 5, 6, true, false},
      {"phase 1 not asked", 1, false, true, false, 2, 0, 20, 5, 6, false, false},
      {"phase 2", 2, false, true, false, 2, 0, 20, 5, 6, true, false},
      {"phase 3 withdraws", 3, false, true, false, 2, 0, 20, 5, 6, true, true},
      {"phase 3 on morale end", 3, false, true, true, 2, 0, 20, 5, 6, true, false},
      {"phase 3 asked", 3, true, true, false, 2, 0, 20, 5, 6, true, false},
  };
  for (const auto& k : cases) {
    b.withdrawals.clear();
    c.aiSide = 1;
    c.otherSide = 0;
    c.phase = static_cast<int8_t>(k.phase);
    b.agrees = {k.asks, false};
    b.endOptions[kEndTimer] = k.timer;
    b.endOptions[kEndBattleMorale] = k.moraleEnd;
    b.gameMode = k.mode;
    c.victoryPoints.currentPoints = {0, k.points};
    c.victoryPoints.total = k.total;
    c.victoryPoints.lastChangeTurn = static_cast<int16_t>(k.lastChange);
    SetTurn(k.turn);
    EXPECT_EQ(c.ConsiderBattleEnd(), k.agrees) << k.name;
    EXPECT_EQ(b.withdrawals.size(), k.withdraws ? 1u : 0u) << k.name;
    if (k.withdraws) {
      EXPECT_EQ(b.withdrawals[0], std::make_pair(1, 1)) << k.name;
    }
  }
  // Before a battle (no computer side, phase 255) the commander agrees to nothing.
  c.Reset();
  // Both sides ask here, so the refusal comes from the reset state and not from a missing
  // proposal.
  b.agrees = {true, true};
  EXPECT_FALSE(c.ConsiderBattleEnd());
  EXPECT_TRUE(b.withdrawals.empty());
}

TEST_F(SideCommanderTest, TheTickAsksToEndOnceFromPhase2) {
  for (int side : {0, 1}) {
    b.ceaseFire.clear();
    b.announcements.clear();
    c.Reset();
    c.aiSide = static_cast<int8_t>(side);
    c.otherSide = static_cast<int8_t>(1 - side);
    c.posture = c.startPosture = c.basePosture = {2, 2};
    c.planKind = {0, 0};
    c.phase = c.previousPhase = 1;
    c.replanPeriod = 50;
    c.startTally[0] = Tally(0, 10, 100, 100);
    c.startTally[1] = Tally(1, 10, 100, 100);
    c.currentTally = c.startTally;
    // With no able team the tick would go to phase 3 instead of 2.
    c.currentTally[static_cast<size_t>(side)].ableTeams = 3;
    // Low cohesion together with 10 of 20 points takes phase 1 to 2 on the first tick.
    c.currentTally[static_cast<size_t>(side)].cohesion = 50;
    c.victoryPoints.currentPoints[static_cast<size_t>(side)] = 10;
    c.victoryPoints.total = 20;
    // The request goes out when phase differs from previousPhase, which the first tick makes
    // equal; the two later ticks show that it is not repeated.
    for (int turn = 7; turn < 10; ++turn) {
      SetTurn(turn);
      Freeze();
      c.Tick();
      EXPECT_EQ(c.phase, 2);
      EXPECT_EQ(c.previousPhase, 2);
    }
    EXPECT_EQ(b.ceaseFire, (std::vector<std::pair<int, int>>{{1, side}})) << side;
    const std::pair<int, int> announcement = side == 0 ? std::make_pair(0, 2) : std::make_pair(1, 1);
    EXPECT_EQ(b.announcements, (std::vector<std::pair<int, int>>{announcement})) << side;
    EXPECT_TRUE(b.withdrawals.empty());
  }
}

TEST_F(SideCommanderTest, AfterTheHumanSideWithdrewTheComputerAsksButStays) {
  c.aiSide = 1;
  c.otherSide = 0;
  c.posture = {2, 2};
  c.planKind = {0, 0};
  c.phase = c.previousPhase = 0;
  b.endCode = 4;  // side 0 withdrew
  for (int turn = 7; turn < 9; ++turn) {
    SetTurn(turn);
    Freeze();
    // Set after Freeze so that the tick does not recount it. On the second turn no team is able to
    // act, which would normally mean phase 3 and a withdrawal, but phase 2 holds.
    c.currentTally[1].ableTeams = static_cast<int16_t>(turn == 7 ? 2 : 0);
    c.Tick();
    EXPECT_EQ(c.phase, 2);
  }
  EXPECT_TRUE(b.withdrawals.empty());
  EXPECT_EQ(b.ceaseFire.size(), 1u);
}

TEST_F(SideCommanderTest, WithMoraleEndingsAStuckSideAsksWithoutWithdrawing) {
  for (bool moraleEnd : {true, false}) {
    b.withdrawals.clear();
    b.ceaseFire.clear();
    b.endOptions[kEndBattleMorale] = moraleEnd;
    c.Reset();
    c.aiSide = 1;
    c.otherSide = 0;
    c.posture = {2, 2};
    c.planKind = {0, 0};
    c.phase = c.previousPhase = 0;
    SetTurn(3);
    Freeze();  // no able team
    c.Tick();
    EXPECT_EQ(c.phase, 3);
    // Phase 3 is reached either way; the morale option decides only whether the side withdraws,
    // not whether it asks.
    EXPECT_EQ(b.withdrawals.size(), moraleEnd ? 0u : 1u);
    EXPECT_EQ(b.ceaseFire.size(), 1u);
  }
}

TEST_F(SideCommanderTest, TheReplanPeriodCountsFromTurn0) {
  c.aiSide = 1;
  c.otherSide = 0;
  c.posture = {2, 2};
  c.planKind = {0, 0};
  c.phase = c.previousPhase = 0;
  // A tempo that makes the period 0 must not stop the tick.
  c.replanPeriod = 0;
  // Turn 0 is included because the period is counted from it. A period of 0 has to be caught
  // before any remainder is taken, since dividing by zero is undefined.
  for (int turn : {0, 1, 2}) {
    SetTurn(turn);
    Freeze();
    // One able team keeps the side out of phase 3, so the phase of 0 below shows an ordinary tick
    // that ran to its end.
    c.currentTally[1].ableTeams = 1;
    c.Tick();
  }
  EXPECT_EQ(c.phase, 0);
}

TEST_F(SideCommanderTest, ASecondBattleStartsClean) {
  b.locations = {{10, 0}, {10, 1}};
  AddBattleLocation(0, 2, 2, 10);
  Battler(b, 0, 0, 17, 500);
  Battler(b, 1, 0, 12, 900, 20, 20)->sightFlags |= kSightSeen;
  c.StartBattle();
  // Support, a tick at turn 20 and a seen enemy leave state behind in the commander, the grid and
  // the zones for the reset to clear.
  c.airAvailable = 1;
  SetTurn(20);
  c.Tick();
  ResetGridAndAI();
  EXPECT_EQ(FirstTeamControl(), nullptr);
  EXPECT_TRUE(GridCells.empty());
  EXPECT_TRUE(ZoneCells.empty());
  EXPECT_EQ(NextBattleLocation(nullptr), nullptr);
  EXPECT_EQ(c.aiSide, -1);
  EXPECT_EQ(c.phase, -1);
  // A stamp of -2 matches no turn, so the next Refresh is sure to count instead of taking the
  // tally as current.
  EXPECT_EQ(c.startTally[0].stamp, -2);
  EXPECT_EQ(c.victoryPoints.total, 0);
  for (const AIGroup& g : c.groups) EXPECT_EQ(g.memberCount, 0);

  b.SetMap(30, 30);
  // The computer side changes hands, so a side kept from the first battle would show up in aiSide.
  b.computerControl = {true, false};
  Battler(b, 1, 1, 1, 100);
  c.StartBattle();
  EXPECT_EQ(c.aiSide, 0);
  // Side 0's team was placed only in the first battle. Its record went with the reset, and only
  // the team placed since then is counted.
  EXPECT_EQ(c.startTally[0].teams, 0);
  EXPECT_EQ(c.startTally[1].teams, 1);
  // The fake's two locations outlast the reset, so the new start counts 10 + 10 again from a total
  // of 0.
  EXPECT_EQ(c.victoryPoints.total, 20);
}

}  // namespace
}  // namespace side_commander_checks
}  // namespace hf4::testing
