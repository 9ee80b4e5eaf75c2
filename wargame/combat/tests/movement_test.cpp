// Soldiers' steps, mines, driving and the control of map blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/movement.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/tests/battle_fakes.h"

namespace hf4::test {
namespace {

constexpr int kMineElement = 20;
constexpr int kCleared = 21;


// Two squads of three on the open 12 x 12 map and a tank crew of side 0;
// the battle has begun and side 0 leaves by the bottom row.
class MovementTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    FillTerrainTables();
    op = CreateOperation();
    op->entryZones[0] = EntryZone{0, 11, 11, 11};
    op->entryZones[1] = EntryZone{0, 11, 0, 0};
    op->endCode = 1;
    op->battle.map = 0;
    // Messages are posted once the battle has begun.
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->battleStarted = 1;
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 3; ++i) AddSoldier(f0, i, kRifleman, 1);
    for (int i = 3; i < 7; ++i) AddSoldier(f0, i, kCrewman, 2);
    AddTeam(f0, 0, kSquad, {0, 1, 2});
    AddVehicle(f0, 0, kTank);
    AddTeam(f0, 1, kTankCrew, {3, 4, 5, 6}, 0);
    for (int i = 0; i < 3; ++i) AddSoldier(f1, i, kRifleman, 1);
    AddTeam(f1, 0, kSquad, {0, 1, 2});
    ASSERT_EQ(Build(0, f0), 1);
    ASSERT_EQ(Build(1, f1), 1);
    for (int s = 0; s < 2; ++s) {
      for (int t = 0; t < Sides[s].teamCount; ++t) Sides[s].teams[t].state = 0;
      for (int i = 0; i < Sides[s].soldierCount; ++i) {
        S(s, i).moraleState = 4;
        S(s, i).stance = 2;
      }
    }
    ElementTypes[kMineElement].worksFlags = kWorksMine;
    ElementTypes[kMineElement].damagedElement = {-1, kCleared, -1};
    ExplosionListener() = [this](const ExplosionNote& n) {
      explosions.push_back(std::to_string(n.kind) + "@" + std::to_string(n.tile) + "/" + std::to_string(n.subCell) +
                           " m" + std::to_string(n.mode));
    };
    TerrainChanges.assign(kTerrainChangeRoom, TerrainChange{});
    TerrainChangeCount = 0;
    BattleTime = 500;
  }
  void TearDown() override {
    Fakes() = StandInFakes{};
    ExplosionListener() = nullptr;
    BattleTime = 0;
    FreeCurrentOperation();
    RosterTest::TearDown();
  }
  void Place(Soldier& s, int tile, int sub) {
    s.tile = static_cast<int16_t>(tile);
    s.subCell = static_cast<uint8_t>(sub);
    OccupySubCell(tile, sub, 1, s.side);
  }
  // The squad of side 0 together on one tile, its point worked out.
  void PlaceSquad(int tile) {
    for (int i = 0; i < 3; ++i) Place(S(0, i), tile, i);
    UpdateTeamPosition(&T(0, 0));
  }
  void StepTo(Soldier& s, int tile, int sub) {
    s.legAction.targetTile = static_cast<int16_t>(tile);
    s.legAction.targetSubCell = static_cast<uint8_t>(sub);
    CompleteSoldierStep(op, &s);
  }
  void Mine(int tile, int sub) { MapTiles[tile].subCellElement[sub] = kMineElement; }
  int Logged(const std::string& text) const {
    int n = 0;
    for (const std::string& line : fake.rec.log) n += line.find(text) != std::string::npos;
    return n;
  }
  std::string Text(uint32_t id) const { return Battle().shell.text(id); }

  FakeBattle fake;
  Operation* op = nullptr;
  std::vector<std::string> explosions;
};

TEST_F(MovementTest, AStepIntoASubCellOfTwoMenDoesNotHappenButTheChecksStillRun) {
  PlaceSquad(TileAt(4, 4));
  Soldier& s = S(0, 0);
  OccupySubCell(TileAt(4, 5), 0, 1, 1);
  OccupySubCell(TileAt(4, 5), 0, 1, 1);
  Mine(TileAt(4, 4), 0);
  Megatiles[MegatileOfTile(TileAt(4, 4))].controlFlag = {0, 1};
  fake.rec.draws = {0};
  StepTo(s, TileAt(4, 5), 0);
  EXPECT_EQ(s.tile, TileAt(4, 4));
  EXPECT_EQ(explosions, std::vector<std::string>{"1@" + std::to_string(TileAt(4, 4)) + "/0 m0"});
  const auto& flag = Megatiles[MegatileOfTile(TileAt(4, 4))].controlFlag;
  EXPECT_EQ(flag[0], 1);
  EXPECT_EQ(flag[1], 0);  // no enemy team stands in the block
}

TEST_F(MovementTest, AStepMovesTheManAndCountsStepsThatGetNoNearer) {
  PlaceSquad(TileAt(2, 2));
  Soldier& s = S(0, 0);
  s.moveTarget = MapPoint{static_cast<int16_t>(TileAt(2, 6)), 0};
  s.bestDistance = 999;
  s.legMode = 3;
  s.legAction.facing = 4;
  StepTo(s, TileAt(2, 3), 0);
  EXPECT_EQ(s.tile, TileAt(2, 3));
  EXPECT_EQ(s.facing, 4);
  EXPECT_EQ(s.nextStepTile, -1);
  EXPECT_EQ(s.stepCount, 0);
  EXPECT_EQ(s.bestDistance, MapDistance(TileAt(2, 3), 0, TileAt(2, 6), 0, 0));
  EXPECT_EQ(SubCellOccupancy(TileAt(2, 2), 0, -1, -1, 0), 0);
  EXPECT_EQ(SubCellOccupancy(TileAt(2, 3), 0, -1, -1, 0), 1);
  StepTo(s, TileAt(3, 3), 0);  // sideways: no nearer
  EXPECT_EQ(s.stepCount, 1);
  s.legMode = 5;  // arrived: every step counts
  StepTo(s, TileAt(3, 4), 0);
  EXPECT_EQ(s.stepCount, 2);
  // A man stepping onto his move target stops short of a sub-cell someone holds.
  OccupySubCell(TileAt(2, 4), 0, 1, 0);
  s.moveTarget = MapPoint{static_cast<int16_t>(TileAt(2, 4)), 0};
  StepTo(s, TileAt(2, 4), 0);
  EXPECT_EQ(s.tile, TileAt(3, 4));
}

TEST_F(MovementTest, AManFarFromHisTeamSplitsOffAndRejoinsNearHisParent) {
  PlaceSquad(TileAt(2, 2));
  Soldier& s = S(0, 2);
  // Each step's distance from the point the rule measures from: the squad's
  // point with him in it is man 1's place (nearest its centre), the parent's
  // point once he is split off its leader's, man 0's; and whether he is in the
  // squad after the step.
  const struct {
    int column, sub, from, distance;
    bool inSquad;
  } steps[] = {{6, 0, 1, 30, true}, {6, 4, 1, 31, false}, {5, 0, 0, 24, false}, {4, 7, 0, 23, true}};
  for (const auto& c : steps) {
    const Soldier& from = S(0, c.from);
    ASSERT_EQ(MapDistance(TileAt(c.column, 2), c.sub, from.tile, from.subCell, 1), c.distance);
    StepTo(s, TileAt(c.column, 2), c.sub);
    EXPECT_EQ(s.team == 0, c.inSquad) << c.distance;
    EXPECT_EQ(T(0, 0).menCount, c.inSquad ? 3 : 2) << c.distance;
    if (!c.inSquad) {
      const Team& split = T(0, s.team);
      EXPECT_EQ(split.state, 1);
      EXPECT_EQ(split.parentTeam, 0);
    }
  }
}

TEST_F(MovementTest, OnlyARoutedManLeavesThroughTheExitZoneUnlessHisTeamIsLeaving) {
  PlaceSquad(TileAt(2, 10));
  const Soldier man = S(0, 0);
  const Team squad = T(0, 0);
  VacateSubCell(man.tile, man.subCell, 1);  // each case puts him back
  // He steps from row 10 into the zone (row 11) with the squad under each order.
  const struct {
    const char* what;
    int morale, order, destination, routeIndex, routeLength;
    bool leaves;
  } cases[] = {
      {"steady", 4, 0, TileAt(2, 11), 0, 0, false},
      {"routed", 1, 0, TileAt(2, 11), 0, 0, true},
      {"broken", 3, 0, TileAt(2, 11), 0, 0, true},
      {"steady, squad moving off", 4, 13, TileAt(5, 11), 2, 3, true},
      {"steady, squad sneaking off", 4, 10, TileAt(2, 11), 0, 1, true},
      {"steady, squad running off", 4, 15, TileAt(2, 11), 0, 0, true},
      {"heroic, squad moving off", 5, 13, TileAt(2, 11), 0, 0, true},
      {"steady, squad not yet on its last leg", 4, 13, TileAt(2, 11), 1, 3, false},
      {"steady, squad moving on along the zone's edge", 4, 13, TileAt(2, 8), 0, 0, false},
      {"steady, squad under a fire order", 4, 11, TileAt(2, 11), 0, 0, false},
  };
  for (const auto& c : cases) {
    Soldier& s = S(0, 0);
    s = man;
    T(0, 0) = squad;
    OccupySubCell(s.tile, s.subCell, 1, 0);
    s.moraleState = static_cast<int8_t>(c.morale);
    Team& t = T(0, 0);
    t.currentOrder.code = c.order;
    t.destination.tile = static_cast<int16_t>(c.destination);
    t.routeIndex = static_cast<int16_t>(c.routeIndex);
    t.routeLength = static_cast<int16_t>(c.routeLength);
    StepTo(s, TileAt(2, 11), 0);
    EXPECT_EQ(s.tile, TileAt(2, 11)) << c.what;
    EXPECT_EQ(s.status == 7, c.leaves) << c.what;
    // A man who left gives up his place.
    EXPECT_EQ(SubCellOccupancy(TileAt(2, 11), 0, -1, -1, 0), c.leaves ? 0 : 1) << c.what;
    if (!c.leaves) VacateSubCell(s.tile, s.subCell, 1);
  }
}

// Mines under a man on foot, each row with its scripted roll.
TEST_F(MovementTest, AMineGoesOffUnderAStandingManOneTimeInThreeAndEngineersLiftItProne) {
  struct Row {
    const char* what;
    int stance;
    bool engineers;
    int roll;
    bool explodes;
    bool cleared;
  };
  const Row rows[] = {
      {"standing, roll 0", 2, false, 0, true, false},
      {"standing, roll 1", 2, false, 1, false, false},
      {"crouching engineer, roll 3", 1, true, 3, true, false},
      {"prone engineer", 0, true, 0, false, true},
      {"prone rifleman, roll 0", 0, false, 0, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    explosions.clear();
    fake.rec.log.clear();
    const int tile = TileAt(4, 4);
    Mine(tile, 0);
    TeamTypes[0][kSquad].mineClearing = r.engineers ? 1 : 0;
    T(0, 0).minefieldWarning = 0;
    fake.rec.draws = {r.roll};
    MineCheckAfterMove(&T(0, 0), r.stance == 0 ? 1 : 0, 4, tile, 0);
    EXPECT_EQ(explosions.size(), r.explodes ? 1u : 0u);
    EXPECT_EQ(Logged(Text(28797)), r.explodes ? 1 : 0);
    EXPECT_EQ(MapTiles[tile].subCellElement[0], r.cleared ? kCleared : kMineElement);
  }
}

TEST_F(MovementTest, TheMinefieldWarningIsPostedOnceUntilTheTeamLeavesTheMarkedTile) {
  const int tile = TileAt(4, 4);
  Mine(tile, 0);
  Mine(tile, 1);
  fake.rec.draws = {0, 0};
  MineCheckAfterMove(&T(0, 0), 0, 4, tile, 0);
  MineCheckAfterMove(&T(0, 0), 0, 4, tile, 1);
  EXPECT_EQ(explosions.size(), 2u);
  EXPECT_EQ(Logged(Text(28797)), 1);
  EXPECT_EQ(T(0, 0).minefieldWarning, 1);
  // A step that ends with the team's point on an unmarked tile clears the warning.
  PlaceSquad(TileAt(8, 8));
  StepTo(S(0, 0), TileAt(8, 9), 0);
  EXPECT_EQ(T(0, 0).minefieldWarning, 0);
}

class DrivingTest : public MovementTest {
 protected:
  void SetUp() override {
    MovementTest::SetUp();
    VehicleType& type = VehicleTypes[kTank];
    type.acceleration = 5;
    type.topSpeed = 100;
    type.moveMode = 4;
    type.groundPressure = 0;
    Vehicle& v = Tank();
    v.position = FinePoint{static_cast<int16_t>(TileAt(5, 5)), 5, 5, 5};
    v.nextPoint = FinePoint{static_cast<int16_t>(TileAt(5, 5)), 6, 5, 5};
    v.mounts[0].facing = v.mounts[0].wantedFacing = 32;  // east
    v.mounts[1].facing = v.mounts[1].wantedFacing = 32;
    v.driveState = 4;
    OccupySubCell(v.position.tile, v.position.subCell, 3, 0);
  }
  Vehicle& Tank() { return V(0, 0); }
  Soldier& Driver() { return S(0, 4); }
  void Drive(std::initializer_list<int> draws) {
    fake.rec.draws = draws;
    Tank().nextPoint.subCell = Tank().position.subCell == 6 ? 5 : 6;
    DriveVehicle(op, &Driver(), &Tank());
  }
};

TEST_F(DrivingTest, StepTimeByGroundSpeedAndState) {
  Vehicle& v = Tank();
  VehicleType& type = VehicleTypes[kTank];
  uint8_t blocked = 0;
  const int tile = v.position.tile, sub = v.position.subCell;
  // Open ground costs 10 ahead and to both sides; from a standstill the
  // speed counts as three times the acceleration.
  EXPECT_EQ(VehicleStepTime(&v, tile, sub, 2, blocked), 10 * 200 / 15);
  v.speed = 50;
  EXPECT_EQ(VehicleStepTime(&v, tile, sub, 2, blocked), 10 * 200 / 50);
  v.state = 2;
  EXPECT_EQ(VehicleStepTime(&v, tile, sub, 2, blocked), 10 * 200 / 50 + 20);
  v.state = 0;
  v.speed = 0;
  type.acceleration = 0;
  EXPECT_EQ(VehicleStepTime(&v, tile, sub, 2, blocked), 0);
  // A negative acceleration from the database must not divide by a speed of 0.
  type.acceleration = -1;
  EXPECT_EQ(VehicleStepTime(&v, tile, sub, 2, blocked), 0);
}

TEST_F(DrivingTest, ADriveMovesTheVehicleAndGathersSpeed) {
  Vehicle& v = Tank();
  const int from = v.position.subCell;
  Drive({});
  EXPECT_EQ(v.position.subCell, 6);
  EXPECT_EQ(v.previousPosition.subCell, from);
  EXPECT_EQ(v.driveAngle, -1);
  EXPECT_EQ(SubCellOccupancy(v.position.tile, 6, -1, -1, 1), 3);
  EXPECT_EQ(v.speed, 15);  // up to three times the acceleration
  Driver().handAction.duration = 10;
  Drive({});
  EXPECT_EQ(v.speed, 15 + 5 * 85 / 100);
  v.driveState = 3;
  v.speed = 60;
  Drive({});
  EXPECT_EQ(v.speed, 25);  // the slow cap
  v.driveState = 2;
  v.speed = 60;
  Drive({});
  EXPECT_EQ(v.speed, 35);
}

TEST_F(DrivingTest, BoggingFreeingAndSticking) {
  Vehicle& v = Tank();
  ElementTypes[kOpen].tileValueA = 40;  // bogging value 120 over the three points
  Drive({100, 0, 127});
  EXPECT_EQ(v.state, 1);
  Drive({100, 50, 127});  // the second roll is not below 120 / 6
  EXPECT_EQ(v.state, 1);
  Drive({100, 0, 127});
  EXPECT_EQ(v.state, 2);
  EXPECT_EQ(Logged(Text(28795)), 1);
  Drive({100, 0, 127});
  EXPECT_EQ(v.state, 2);
  Drive({6, 127});  // a first roll of at most 6 frees it a little
  EXPECT_EQ(v.state, 1);
  ElementTypes[kOpen].tileValueA = 0;
  Drive({127});
  EXPECT_EQ(v.state, 0);
  ElementTypes[kOpen].tileValueB = 40;
  Drive({10});  // 10 + mode 4 / 2 is below 40
  EXPECT_EQ(v.state, 3);
  EXPECT_TRUE(v.damage & kDamageImmobilised);
  EXPECT_EQ(v.driveState, 2);
  EXPECT_EQ(v.speed, 0);
  EXPECT_EQ(Logged(Text(28796)), 1);
}

TEST_F(DrivingTest, DatabaseFiguresThatWouldDivideByZero) {
  Vehicle& v = Tank();
  VehicleType& type = VehicleTypes[kTank];
  // Ground-pressure class 6: the bogging divisor counts as 1.
  type.groundPressure = 6;
  ElementTypes[kOpen].tileValueA = 1;
  Drive({100, 2, 127});
  EXPECT_EQ(v.state, 1);
  // A top speed of 0 adds no speed.
  ElementTypes[kOpen].tileValueA = 0;
  type.topSpeed = 0;
  type.acceleration = -1;
  v.speed = -1;
  Drive({127});
  EXPECT_EQ(v.speed, -1);
}

TEST_F(DrivingTest, OverrunSparesFoxholesAndPrisonersAndKillsTheSlow) {
  Vehicle& v = Tank();
  v.speed = 40;
  const int tile = TileAt(5, 5);
  Soldier& m = S(1, 0);
  m.data.experience = -1;  // never dodges by his roll
  // In a foxhole.
  Place(m, tile, 7);
  MapTiles[tile].subCellElement[7] = kFoxhole;
  EXPECT_EQ(OverrunAtPoint(&v, tile, 7), 0);
  EXPECT_LT(m.healthState, 3);
  MapTiles[tile].subCellElement[7] = kOpen;
  // A prisoner steps aside, away from the vehicle.
  m.status = 6;
  EXPECT_EQ(OverrunAtPoint(&v, tile, 7), 0);
  EXPECT_EQ(m.legAction.code, 21);
  EXPECT_EQ(m.legAction.duration, 1);
  EXPECT_LT(m.healthState, 3);
  // A steady man in the vehicle's way is killed; the driver scores it twice.
  m.status = 0;
  m.legAction = ActionSlot{};
  Drive({});
  EXPECT_EQ(m.healthState, 4);
  EXPECT_EQ(Driver().tallies[3], 2);
}

TEST_F(DrivingTest, TurnsTakeAtMostEightUnitsAndAWideHullTurnScarsTheGround) {
  Vehicle& v = Tank();
  v.speed = 40;
  int angle = 0;
  v.mounts[1].wantedFacing = 52;
  RotateTurret(&v, &S(0, 3), angle);  // the commander turns the turret
  EXPECT_EQ(angle, 40);
  EXPECT_EQ(v.mounts[1].facing, 40);
  EXPECT_EQ(v.speed, 40);
  v.mounts[0].wantedFacing = 36;
  RotateTurret(&v, &Driver(), angle);  // a small hull turn keeps going
  EXPECT_EQ(angle, 36);
  EXPECT_EQ(v.speed, 40);
  EXPECT_EQ(TerrainChangeCount, 0);
  v.mounts[0].wantedFacing = 100;
  RotateTurret(&v, &Driver(), angle);  // half a turn away: the hull turns the way the angles grow
  EXPECT_EQ(angle, 44);
  EXPECT_EQ(v.mounts[0].facing, 44);
  EXPECT_EQ(v.speed, 0);
  ASSERT_EQ(TerrainChangeCount, 1);
  EXPECT_EQ(TerrainChanges[0].tile, v.position.tile);
}

// Control of the block of a victory location (block 5: columns 3..5, rows 3..5).
class ControlTest : public MovementTest {
 protected:
  void SetUp() override {
    MovementTest::SetUp();
    op->battle.summary.columns = 12;
    op->battle.locations[0] = VictoryLocation{1, 1, 100, {}};
    op->battle.locations[1] = VictoryLocation{3, 3, 100, {}};
    op->owners[0][0] = 1;
    op->owners[0][1] = 0;
    Megatiles[5].controlFlag = {0, 1};
    Megatiles[15].controlFlag = {1, 0};
    PlaceSquad(TileAt(4, 4));
    int32_t a = 0, b = 0;
    TallyVictoryLocations(op, 1, a, b);
  }
};

TEST_F(ControlTest, AnEnemyTeamStillInTheBlockMakesItContested) {
  for (int i = 0; i < 3; ++i) Place(S(1, i), TileAt(3, 3), i + 4);
  UpdateTeamPosition(&T(1, 0));
  UpdateLocationControl(op, &T(0, 0));
  EXPECT_EQ(Megatiles[5].controlFlag[0], 1);
  EXPECT_EQ(Megatiles[5].controlFlag[1], 1);
  EXPECT_EQ(op->owners[0][0], 2);
  EXPECT_EQ(Logged(Text(28768)), 1);
  EXPECT_EQ(S(0, 0).tallies[5], 0);
  // Still contested: the next step changes nothing and posts nothing.
  UpdateLocationControl(op, &T(0, 0));
  EXPECT_EQ(Logged(Text(28768)), 1);
}

TEST_F(ControlTest, AnEmptyEnemyBlockIsCapturedAndTheLastOneEndsTheEnemysHold) {
  UpdateLocationControl(op, &T(0, 0));
  EXPECT_EQ(Megatiles[5].controlFlag[0], 1);
  EXPECT_EQ(Megatiles[5].controlFlag[1], 0);
  EXPECT_EQ(op->owners[0][0], 0);
  EXPECT_EQ(op->battleScores[0].pointsAtTally, 20);
  EXPECT_EQ(op->battleScores[1].pointsAtTally, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(S(0, i).tallies[5], 1);
  // Side 1 held only this location: it has lost them all.
  EXPECT_EQ(Logged(Text(28798)), 1);
  EXPECT_EQ(Logged(Text(28767)), 0);
}

TEST_F(ControlTest, ACaptureWhileTheEnemyHoldsAnotherLocationPostsTheCapture) {
  op->owners[0][1] = 1;
  Megatiles[15].controlFlag = {0, 1};
  int32_t a = 0, b = 0;
  TallyVictoryLocations(op, 1, a, b);
  UpdateLocationControl(op, &T(0, 0));
  EXPECT_EQ(Logged(Text(28767)), 1);
  EXPECT_EQ(Logged(Text(28798)), 0);
  // Its own location again: no capture, no text.
  UpdateLocationControl(op, &T(0, 0));
  EXPECT_EQ(Logged(Text(28767)), 1);
}

TEST_F(ControlTest, NoControlForSplitOffTeamsOrInTheSetUpPass) {
  T(0, 0).state = 1;
  UpdateLocationControl(op, &T(0, 0));
  EXPECT_EQ(Megatiles[5].controlFlag[0], 0);
  T(0, 0).state = 0;
  BattleSetupPass = 1;
  UpdateLocationControl(op, &T(0, 0));
  BattleSetupPass = 0;
  EXPECT_EQ(Megatiles[5].controlFlag[0], 0);
}

}  // namespace
}  // namespace hf4::test
