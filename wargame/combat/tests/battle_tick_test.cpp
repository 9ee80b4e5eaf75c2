// The battle tick's schedule, end decision, barrages, support arrivals,
// start breakdowns, task conversion and action scheduler.
#include <gtest/gtest.h>

#include <memory>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/grid_pos.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4::test {
namespace {

class BattleTickTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->gameMode = 1;
    GetGameSettingsRecord()->playerSide = 0;
    GetGameSettingsRecord()->battleStarted = 1;
    GetGameSettingsRecord()->end = {0, 0, 0, 0, 0};
    op = CreateOperation();
    op->settings.end = {0, 0, 0, 0, 0};
    op->battleScores[0].pointsAtTally = op->battleScores[1].pointsAtTally = 10;
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 6; ++i) AddSoldier(f0, i, kRifleman, 1);
    AddTeam(f0, 0, kSquad, {0, 1, 2, 3, 4, 5});
    for (int i = 0; i < 4; ++i) AddSoldier(f1, i, kCrewman, 2);
    AddTeam(f1, 0, kTankCrew, {0, 1, 2, 3}, 0);
    AddVehicle(f1, 0, kTank);
    ASSERT_EQ(Build(0, f0), 1);
    ASSERT_EQ(Build(1, f1), 1);
    for (int s = 0; s < 2; ++s)
      for (int t = 0; t < Sides[s].teamCount; ++t) Sides[s].teams[t].state = 0;
  }
  void TearDown() override {
    FreeCurrentOperation();
    BattleTime = 0;
    BattleTimeStep = 5;
    BattleSetupPass = PreBattle = 0;
    EndTime = 0;
    RosterTest::TearDown();
  }
  // The set-up pass as the battle preparation runs it, then the first real tick.
  void Prepare() {
    BattleTimeStep = 1;
    BattleTime = 0;
    op->endCode = 1;
    BattleSetupPass = PreBattle = 1;
    BattleStatusPass(op);
    BattleTick(op, 0);
    BattleSetupPass = 0;
  }
  int Run(int steps) {
    for (int i = 0; i < steps && op->endCode == 1; ++i) BattleTick(op, 150);
    return op->endCode;
  }
  FakeBattle fake;
  Operation* op = nullptr;
};

TEST_F(BattleTickTest, StatusLongAndDecayPassesFollowTheSchedule) {
  Prepare();
  std::vector<int> status, decay;
  int32_t lastStatus = 0, lastDecay = 0;
  for (int i = 0; i < 210; ++i) {
    BattleTick(op, 150);
    if (LastStatusPassTime != lastStatus) status.push_back(lastStatus = LastStatusPassTime);
    if (StatusPass.lastDecayTime != lastDecay) decay.push_back(lastDecay = StatusPass.lastDecayTime);
  }
  EXPECT_EQ(BattleTime, 210);
  EXPECT_EQ(status.front(), 10);
  EXPECT_EQ(status[1], 20);
  EXPECT_EQ((std::vector<int>{50, 100, 150, 200}), decay);
  EXPECT_EQ(fake.rec.longPasses, 2);  // at 101 and 202
  EXPECT_EQ(PreBattle, 0);
}

TEST_F(BattleTickTest, EffectLevelsDecayThroughTheTickAndStayDownAtZero) {
  Prepare();
  const int tile = 12 * 5 + 5;
  // Two overlapping smokes: the shorter one's end clears the tile; the
  // longer one's later decrements must not wrap the level back up.
  AddMapEffect(tile, 5, 0, 2, 0, 0);
  AddMapEffect(tile, 5, 3, 3, 0, 0);
  AddMapEffect(tile + 1, 5, 0, 8, 0, 0);  // strength 8: no slot, never decays
  EXPECT_EQ(MapTiles[tile].effectLevel & 0x0F, 5);
  bool reachedZero = false, cameBack = false;
  for (int i = 0; i < 2000; ++i) {
    BattleTick(op, 150);
    const int level = MapTiles[tile].effectLevel & 0x0F;
    if (reachedZero && level != 0) cameBack = true;
    if (level == 0) reachedZero = true;
  }
  EXPECT_TRUE(reachedZero);
  EXPECT_FALSE(cameBack);
  EXPECT_EQ(MapEffectCount, 0);
  EXPECT_EQ(MapTiles[tile + 1].effectLevel & 0x0F, 7);
}

TEST_F(BattleTickTest, StepZeroStopsTheClockAndBatchZeroMovesNothing) {
  Prepare();
  BattleTimeStep = 0;
  BattleTick(op, 150);
  EXPECT_EQ(BattleTime, 0);
  BattleTimeStep = 1;
  BattleTick(op, 0);
  EXPECT_EQ(BatchStart, 0);
  EXPECT_EQ(BattleTime, 1);
}

struct EndCase {
  const char* name;
  uint8_t timer, suddenDeath, warn, morale;
  int32_t limit;
  bool agree, side1Lost;
  int steps, code;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndDecision : public BattleTickTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndDecision, EndsWithItsCode) {
  const EndCase& c = GetParam();
  op->settings.end = {1, c.timer, c.suddenDeath, c.warn, 0};
  op->settings.timerValue = c.limit;
  Prepare();
  GetGameSettingsRecord()->end[kEndBattleMorale] = c.morale;
  if (c.morale) {
    SideCohesion = {100, 100};
    ForceMoraleLimit(*op, 0, 0) = 200;
    ForceMoraleLimit(*op, 1, 0) = 200;
  }
  if (c.agree) op->agreeToEnd = {1, 1};
  if (c.side1Lost) op->battleScores[1].pointsAtTally = 0;
  int steps = 0;
  while (op->endCode == 1 && steps < 5000) {
    BattleTick(op, 150);
    ++steps;
  }
  EXPECT_EQ(op->endCode, c.code) << c.name;
  EXPECT_EQ(steps, c.steps) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndDecision,
    ::testing::Values(EndCase{"time limit", 1, 0, 0, 0, 300, false, false, 300, 7},
                      EndCase{"agreed over the limit", 1, 0, 0, 0, 1, true, false, 1, 6},
                      EndCase{"countdown", 0, 1, 1, 0, 0, false, true, 1201, 8},
                      EndCase{"countdown cut by the limit", 1, 1, 1, 0, 400, false, true, 400, 7},
                      EndCase{"no countdown", 0, 1, 0, 0, 0, false, true, 1, 8},
                      EndCase{"both forces low", 0, 0, 0, 1, 0, false, false, 1, 11}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST_F(BattleTickTest, CriticalForceMoraleOfOneSide) {
  GetGameSettingsRecord()->end[kEndBattleMorale] = 1;
  Prepare();
  SideCohesion = {300, 50};
  ForceMoraleLimit(*op, 0, 0) = ForceMoraleLimit(*op, 1, 0) = 200;
  ForceMoraleLimit(*op, 0, 1) = ForceMoraleLimit(*op, 1, 1) = 100;
  EXPECT_EQ(Run(1), 10);
  op->endCode = 1;
  BattleStatus = 1;
  SideCohesion = {50, 50};
  EXPECT_EQ(Run(1), 11);
}

TEST_F(BattleTickTest, RegainedLocationDisarmsTheCountdown) {
  op->settings.end = {1, 0, 1, 1, 0};
  Prepare();
  op->battleScores[1].pointsAtTally = 0;
  Run(10);
  EXPECT_EQ(EndTime, 1201);
  op->battleScores[1].pointsAtTally = 10;
  Run(1);
  EXPECT_EQ(EndCountdownArmed, 0);
  EXPECT_EQ(EndTime, 0);
  EXPECT_EQ(Run(2000), 1);
}

TEST_F(BattleTickTest, BarrageFiresSalvosOfFourThenEnds) {
  Prepare();
  op->artilleryTarget[0] = 5 * 12 + 5;
  op->artilleryRounds[0] = 10;
  op->artilleryReady[0] = 1;
  op->artilleryLastFire[0] = 3;
  std::vector<int> rounds, times;
  for (int i = 0; i < 400; ++i) {
    const int32_t before = op->artilleryRounds[0];
    BattleTick(op, 150);
    if (op->artilleryRounds[0] != before) {
      rounds.push_back(before - op->artilleryRounds[0]);
      times.push_back(BattleTime);
    }
  }
  EXPECT_EQ((std::vector<int>{4, 4, 2}), rounds);
  EXPECT_EQ((std::vector<int>{99, 195, 291}), times);
  EXPECT_EQ(op->artilleryTarget[0], -1);
  EXPECT_EQ(op->artilleryReady[0], 0);
}

TEST_F(BattleTickTest, AirStrikeTextNamesTheAircraftOnlyWhenThereIsOne) {
  Prepare();
  const std::string ready = GetResString(28779);
  struct Case {
    int vehicleType;
    int16_t extra;
    std::string text;
  } cases[] = {{kAlliedPlane, 0, "Allied Plane " + ready}, {-1, 0, ready}, {kAlliedPlane, -1, ready}};
  for (const Case& c : cases) {
    fake.rec.log.clear();
    Sides[0].vehicles.assign(1, Vehicle{});
    Sides[0].vehicles[0].forceData.type = static_cast<int8_t>(c.vehicleType);
    ExtraVehicleIndex[0] = c.extra;
    op->airStrikeReady[0] = 0;
    op->airStrikeTime[0] = BattleTime + 1;
    Run(1);
    ASSERT_EQ(fake.rec.log.size(), 1u);
    EXPECT_EQ(fake.rec.log[0], "0:0:1:" + c.text);
    EXPECT_EQ(op->airStrikeReady[0], 1);
    EXPECT_EQ(op->airStrikeTime[0], 0);
  }
  EXPECT_EQ(fake.rec.voices, (std::vector<int>{95, 95, 95}));
  EXPECT_EQ(fake.rec.airStrikeNotes, 3);
  // The other side's barrage is not shown to the player; the commander hears of it.
  op->artilleryTime[1] = BattleTime + 1;
  fake.rec.log.clear();
  Run(1);
  EXPECT_TRUE(fake.rec.log.empty());
  EXPECT_EQ(fake.rec.barrageNotes, 1);
}

TEST_F(BattleTickTest, StartBreakdownsFollowTheDraws) {
  // Side 1's tank crew: cold weather and no winter kit.
  TeamTypes[1][kTankCrew].regularFlag = 0;
  op->condition = 3;
  op->battleCondition = 4;
  op->vehicleReadiness = {2, 0};
  GetGameSettingsRecord()->playerSide = 1;
  // Weather: even draw breaks down; maintenance: 5 < 6 breaks down too.
  fake.rec.draws = {2, 5};
  Prepare();
  BattleTick(op, 150);
  Vehicle& tank = Sides[1].vehicles[0];
  EXPECT_EQ(tank.damage & kDamageImmobilised, kDamageImmobilised);
  ASSERT_EQ(fake.rec.log.size(), 2u);
  EXPECT_EQ(fake.rec.log[0], std::string("1:0:1:") + GetResString(28782));
  EXPECT_EQ(fake.rec.log[1], std::string("1:0:1:") + GetResString(28781));
  EXPECT_EQ(fake.rec.voices, (std::vector<int>{89, 93}));
  EXPECT_TRUE(fake.rec.draws.empty());
}

TEST_F(BattleTickTest, NoBreakdownDrawWhenTheWeatherRulesTheTeamOut) {
  op->condition = 0;
  op->vehicleReadiness = {2, 1};
  fake.rec.draws = {3, 7};  // maintenance: 3 is not below 3
  Prepare();
  ApplyBattleStartBreakdowns(op);
  EXPECT_EQ(Sides[1].vehicles[0].damage & kDamageImmobilised, 0);
  EXPECT_EQ(fake.rec.draws.size(), 1u);
}

TEST_F(BattleTickTest, NewTaskBecomesARouteOrder) {
  Prepare();
  Team& team = T(0, 0);
  team.position = MapPoint{14, 6};
  TeamControl control;
  control.team = &team;
  team.control = &control;
  TeamTask task;
  task.kind = 1;
  task.moveMode = 2;  // sneak
  task.owner = &control;
  task.facing = 5;
  fake.rec.tasks = {&task};
  fake.rec.route = {Waypoint{15, 255, 0}, Waypoint{40, 3, 0}};
  Run(1);
  EXPECT_EQ(team.givenOrder.code, 10);
  EXPECT_EQ(team.routeLength, 2);
  EXPECT_EQ(team.route[0].tile, 14);
  EXPECT_EQ(team.route[0].subCell, 6);
  EXPECT_EQ(team.route[1].subCell, 6);  // 255 takes the team's sub-cell
  EXPECT_EQ(team.givenOrder.tile, 40);
  EXPECT_EQ(team.givenOrder.subCell, 3);
  EXPECT_EQ(team.facing, 5);  // the task's facing, taken as it is
  // The task is linked to the team; the order pass reports on it at once.
  ASSERT_FALSE(fake.rec.advanced.empty());
  EXPECT_EQ(fake.rec.advanced.front().first, &task);
  team.control = nullptr;
  team.currentTask = nullptr;
}

TEST_F(BattleTickTest, OutOfActionTeamWithoutControlHasTheTaskRemovedUncounted) {
  Prepare();
  Team& out = T(0, 0);
  out.state = 4;
  TeamControl outControl, otherControl;
  outControl.team = &out;
  otherControl.team = &T(1, 0);
  T(1, 0).control = &otherControl;
  TeamTask a, b;
  a.kind = b.kind = 9;
  a.owner = &outControl;
  b.owner = &otherControl;
  b.target = std::make_unique<GridPos>();
  b.target->tileIndex = 30;
  fake.rec.tasks = {&a, &b};
  T(1, 0).givenOrder.code = 13;  // a hold would keep the team's destination
  // A batch of 1: the removed task does not count, so the second is handled too.
  ApplyNewTeamTasks(op, 1, 1);
  EXPECT_EQ(fake.rec.removed, (std::vector<TeamControl*>{&outControl}));
  EXPECT_TRUE(fake.rec.tasks.empty());
  EXPECT_EQ(T(1, 0).givenOrder.code, 11);
  EXPECT_EQ(T(1, 0).givenOrder.tile, 30);
  T(1, 0).control = nullptr;
  T(1, 0).currentTask = nullptr;
  out.currentTask = nullptr;
}

TEST_F(BattleTickTest, OverrunCompletesSeveralActionsAndVehicleCrewsHaveNoLegsSlot) {
  Prepare();
  BattleTimeStep = 25;
  for (int s = 0; s < 2; ++s)
    for (Soldier& man : Sides[s].soldiers) {
      man.legAction = ActionSlot{2, 0, 1};
      man.handAction = ActionSlot{2, 0, 100};
      // Stunned and prone: every decision is a rest of 100 - 300 / 10.
      man.suppressionState = 5;
      man.stance = 0;
      man.data.physical = 300;
    }
  fake.rec.sprites.clear();
  BattleTick(op, 150);
  // Legs: the squad's overrun of 24 ends in one rest of 70; the tank crew's
  // legs ride along and are never run.
  // (The first man of a side is always good and normal, so the status
  // pass lifts his stun: the squad's other five are counted.)
  int squadLegs = 0, crewLegs = 0, hands = 0;
  for (const std::string& s : fake.rec.sprites) {
    if (s.rfind("0/0/", 0) == 0) continue;
    if (s.back() != '0')
      ++hands;
    else
      ++(s.substr(s.find('/') + 1, 1) == "0" ? squadLegs : crewLegs);
  }
  EXPECT_EQ(squadLegs, 5);
  EXPECT_EQ(crewLegs, 0);
  EXPECT_EQ(hands, 0);
  EXPECT_EQ(S(0, 1).legAction.code, 1);
  EXPECT_EQ(S(0, 1).legAction.duration, 70);
  EXPECT_EQ(S(0, 1).legAction.progress, 23);
  fake.rec.sprites.clear();
  for (int i = 0; i < 4; ++i) BattleTick(op, 150);
  // Both sides' hands slots come due after 100: the squad's six men and the
  // tank crew's four each decide.
  int squadHands = 0, crewHands = 0;
  for (const std::string& s : fake.rec.sprites)
    if (s.back() == '1') ++(s.substr(s.find('/') + 1, 1) == "0" ? squadHands : crewHands);
  EXPECT_EQ(squadHands, 6);
  EXPECT_EQ(crewHands, 4);
  EXPECT_EQ(S(1, 0).handAction.progress, 24);  // the crew's hands decided at 125 with an overrun of 25
}

// A Fire of an ordinary weapon takes effect when it begins, in the step
// whose aim it follows; one of class 5, 6, 8 or 10, or with flag 4, when it
// completes. The man aims at a point with a chambered weapon: the step ends
// his aim one unit into the Fire it starts, whose round has left the barrel
// (the chamber is empty) only for an ordinary weapon. A Fire of no duration
// lasts 1.
TEST_F(BattleTickTest, AFireTakesEffectWhenItBeginsOrForSomeWeaponsWhenItCompletes) {
  Prepare();
  BattleTimeStep = 5;
  const struct {
    int weaponClass, flags, fireTime;
    bool firedAtOnce;
  } cases[] = {
      {0, 0, 10, true}, {5, 0, 10, false}, {6, 0, 10, false}, {8, 0, 10, false},
      {10, 0, 10, false}, {0, 4, 10, false}, {0, 0, 0, true},
  };
  for (const auto& c : cases) {
    Soldier& s = S(0, 1);
    WeaponInstance& w = WeaponPool[static_cast<size_t>(s.weapon[0])];
    WeaponType& t = WeaponTypes[static_cast<size_t>(w.weaponType)];
    t.weaponClass = c.weaponClass;
    t.flags = static_cast<uint8_t>(c.flags);
    t.fireTime = c.fireTime;
    t.fireMode[0] = 0;
    t.accuracy[0] = 200;
    t.blastValue[0] = -1;
    for (auto& band : t.bandLimit) band[0] = 500;
    for (auto& p : t.penetration) p[0] = 50;
    w.flags = kWeaponChambered;
    w.rounds = 4;
    w.loadedKind = 0;
    s.weaponSlot = 0;
    s.ammoKind = 0;
    s.fireMode = 0;
    s.targetTeam = -1;
    s.targetSoldier = -1;
    s.targetVehicle = -1;
    s.targetPoint = MapPoint{static_cast<int16_t>(s.tile + 5), 5};
    s.targetRange = 20;
    s.blindFire = 1;
    s.suppressionState = 1;
    s.moraleState = 4;
    s.stance = 2;  // a weapon with flag 4 fired prone would first be aimed from a knee
    s.legAction = ActionSlot{1, 0, 1000};
    s.handAction = ActionSlot{11, 6, 10};  // the step of 5 ends the aim one unit over
    BattleTick(op, 150);
    ASSERT_EQ(s.handAction.code, 12) << "class " << c.weaponClass << " flags " << c.flags;
    EXPECT_EQ((w.flags & kWeaponChambered) == 0, c.firedAtOnce) << "class " << c.weaponClass << " flags " << c.flags;
    EXPECT_EQ(s.handAction.duration, std::max(c.fireTime, 1));
  }
}

TEST_F(BattleTickTest, SideWithoutTeamsInActionEndsTheBattleExceptInBootCamp) {
  Prepare();
  T(1, 0).state = 5;
  EXPECT_EQ(Run(20), 3);
  op->endCode = 1;
  BattleStatus = 1;
  GetGameSettingsRecord()->gameMode = 4;
  EXPECT_EQ(Run(100), 1);
}

}  // namespace
}  // namespace hf4::test
