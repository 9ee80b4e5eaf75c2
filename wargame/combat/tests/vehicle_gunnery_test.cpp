// Vehicle gunnery and crew: speeds, reversing, crew stations, mount
// turning and the driver's step planning, on the small roster world.
#include <gtest/gtest.h>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/combat/vehicle_gunnery.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4::test {
namespace vehicle_gunnery_checks {

// Side 0: a tank crew (men 0..3, tank 0) and a gun crew (men 4, 5, gun 1);
// side 1: a squad. The tank stands at (5, 6), facing north, stopped.
class GunneryTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    CreateGameSettingsRecord();
    VehicleType& tank = VehicleTypes[kTank];
    tank.acceleration = 3;
    tank.aimingMode = {2, 2};
    tank.turnTime = {20, 8};
    tank.turretMode = 1;
    tank.mountEnclosed = {1, 1};
    for (auto& a : tank.armour[0])
      for (auto& e : a) e = 30;
    VehicleTypes[kTowedGun].aimingMode = {2, 0};
    VehicleTypes[kTowedGun].turnTime = {16, 0};
    VehicleTypes[kTowedGun].openMount[0][0] = 1;
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 4; ++i) AddSoldier(f0, i, kCrewman, 2);
    AddVehicle(f0, 0, kTank);
    AddTeam(f0, 0, kTankCrew, {0, 1, 2, 3}, 0);
    AddSoldier(f0, 4, kCrewman, 2);
    AddSoldier(f0, 5, kCrewman, 2);
    AddVehicle(f0, 1, kTowedGun);
    AddTeam(f0, 1, kGunCrew, {4, 5}, 1);
    for (int i = 0; i < 6; ++i) AddSoldier(f1, i, kRifleman, 1);
    AddTeam(f1, 0, kSquad, {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(Build(0, f0), 1);
    ASSERT_EQ(Build(1, f1), 1);
    for (int i = 0; i < Sides[0].soldierCount; ++i) {
      S(0, i).healthState = 1;
      S(0, i).suppressionState = 1;
    }
    Place(V(0, 0), TileAt(5, 6), 5);
    Place(V(0, 1), TileAt(2, 2), 5);
    BattleTime = 100;
  }
  void TearDown() override {
    FreeGameSettingsRecord();
    BattleTime = 0;
    RosterTest::TearDown();
  }
  void Place(Vehicle& v, int tile, int sub) {
    v.position = FinePoint{static_cast<int16_t>(tile), static_cast<uint8_t>(sub), 5, 5};
    v.nextPoint = v.position;
    v.previousPosition = MapPoint{};
    v.driveTarget = MapPoint{v.position.tile, v.position.subCell};
    for (Mount& m : v.mounts) m.facing = m.wantedFacing = 0;
    v.driveState = 2;
    v.driveAngle = -1;
    Team& t = T(v.side, v.team);
    t.position = MapPoint{v.position.tile, v.position.subCell};
    t.destination = t.position;
    OccupySubCell(tile, sub, 3, v.side);
  }
  Soldier& AtPost(const Vehicle& v, int post) { return S(v.side, v.crewPost[post]); }
  FakeBattle fake;
};

TEST_F(GunneryTest, SpeedFollowsAGunTeamsLoadAndAnyOtherTeamsOrderAndDistance) {
  struct Row {
    bool gun;
    int ammo, order, distance, speed;
  };
  const Row rows[] = {
      {true, 0, 13, 20, 5},    {true, 102, 13, 1, 5},  {true, 103, 13, 20, 4}, {true, 256, 13, 20, 4},
      {true, 257, 15, 20, 3},  {false, 0, 15, 8, 5},   {false, 0, 2, 8, 5},    {false, 0, 16, 8, 5},
      {false, 0, 15, 7, 4},    {false, 0, 13, 8, 4},   {false, 0, 13, 4, 4},   {false, 0, 13, 3, 3},
      {false, 0, 10, 20, 3},
  };
  for (const Row& r : rows) {
    Team& t = T(0, r.gun ? 1 : 0);
    t.ammoLevel = r.ammo;
    t.currentOrder.code = r.order;
    EXPECT_EQ(ChooseVehicleSpeed(&t, r.distance), r.speed)
        << (r.gun ? "gun " : "crew ") << r.ammo << " order " << r.order << " distance " << r.distance;
  }
}

TEST_F(GunneryTest, AVehicleBacksOnlyOffItsPreviousPointOrForAPersonsSide) {
  Vehicle& v = V(0, 0);
  // On its previous point it reverses, even fast and far from its target.
  v.previousPosition = MapPoint{v.position.tile, v.position.subCell};
  GetGameSettingsRecord()->computerControl = {1, 1};
  EXPECT_TRUE(ShouldReverse(&v, 5, 30, 0));
  v.previousPosition = MapPoint{};
  // The way ahead lies behind the hull (angle 64, the hull faces 0).
  GetGameSettingsRecord()->computerControl = {0, 1};
  EXPECT_TRUE(ShouldReverse(&v, 4, 10, 64));
  EXPECT_TRUE(ShouldReverse(&v, 5, 6, 64 + 20));
  EXPECT_FALSE(ShouldReverse(&v, 5, 7, 64)) << "fast and far";
  EXPECT_FALSE(ShouldReverse(&v, 4, 10, 64 + 21)) << "not behind";
  v.watchMask = 1u << 4;
  EXPECT_FALSE(ShouldReverse(&v, 4, 10, 64)) << "watched";
  v.watchMask = 0;
  GetGameSettingsRecord()->computerControl = {1, 0};
  EXPECT_FALSE(ShouldReverse(&v, 4, 10, 64)) << "the computer's side";
}

TEST_F(GunneryTest, CrewStationsFollowOrdersThreatAndTheGunner) {
  Vehicle& tank = V(0, 0);
  Team& crew = T(0, 0);
  struct Row {
    const char* what;
    int order, threat, driveState, suppression;
    bool openTop;
    std::array<uint8_t, 4> exposed;  // commander, driver, gunner, loader
  };
  // The gunner and loader man enclosed mounts: they ride closed up unless
  // the top is open.
  const Row rows[] = {
      {"moving, no threat", 13, 0, 4, 1, false, {1, 1, 0, 0}},
      {"stopped: the driver closes up at his enclosed gun", 13, 0, 2, 1, false, {0, 0, 0, 0}},
      {"under threat", 13, 21, 4, 1, false, {0, 0, 0, 0}},
      {"threat of 20", 13, 20, 4, 1, false, {1, 1, 0, 0}},
      {"suppressed", 13, 0, 4, 2, false, {0, 0, 0, 0}},
      {"sneaking", 10, 0, 4, 1, false, {0, 0, 0, 0}},
      {"hiding", 4, 0, 4, 1, false, {0, 0, 0, 0}},
      {"an open top under threat while hiding", 4, 50, 4, 2, true, {1, 1, 1, 1}},
  };
  for (const Row& r : rows) {
    crew.currentOrder.code = r.order;
    Megatiles[static_cast<size_t>(MegatileOfTile(crew.position.tile))].threat[0] = static_cast<int16_t>(r.threat);
    tank.driveState = r.driveState;
    VehicleTypes[kTank].mountCount = r.openTop ? 1 : 2;
    VehicleTypes[kTank].armour[0][5][1] = r.openTop ? 0 : 30;
    tank.crewExposed.fill(0);
    for (int post = 0; post < 4; ++post) AtPost(tank, post).suppressionState = static_cast<int8_t>(r.suppression);
    // The driver first: the commander follows his head out.
    for (int post : {1, 0, 2, 3}) CheckCrewStation(&AtPost(tank, post));
    for (int post = 0; post < 4; ++post) EXPECT_EQ(tank.crewExposed[post], r.exposed[post]) << r.what << " post " << post;
  }
  VehicleTypes[kTank].mountCount = 2;
  // A gun's crew always stands exposed at its open mount, even hiding.
  Vehicle& gun = V(0, 1);
  T(0, 1).currentOrder.code = 4;
  for (int post = 0; post < 7; ++post)
    if (Soldier* man = SideSoldier(0, gun.crewPost[post])) {
      CheckCrewStation(man);
      EXPECT_EQ(gun.crewExposed[post], 1) << "gun post " << post;
    }
}

TEST_F(GunneryTest, TheLoaderFollowsTheGunnerAndAnOpenMountExposesItsMan) {
  Vehicle& tank = V(0, 0);
  T(0, 0).currentOrder.code = 13;
  tank.driveState = 4;
  VehicleTypes[kTank].openMount[1][0] = 1;  // the main gun is worked from outside
  CheckCrewStation(&AtPost(tank, 2));
  CheckCrewStation(&AtPost(tank, 3));
  EXPECT_EQ(tank.crewExposed[2], 1);
  EXPECT_EQ(tank.crewExposed[3], 1);
  EXPECT_TRUE(ExposedByMountedWeapon(&AtPost(tank, 2), 2, &tank));
  EXPECT_FALSE(ExposedByMountedWeapon(&AtPost(tank, 1), 1, &tank) && AtPost(tank, 1).weapon[0] == -1 &&
               AtPost(tank, 1).weapon[1] == -1 && AtPost(tank, 1).weapon[2] == -1);
}

// The turret's wanted facing by priority: each row sets one more source
// below the ones cleared before it.
TEST_F(GunneryTest, TheTurretAimsByPriority) {
  Vehicle& tank = V(0, 0);
  Team& crew = T(0, 0);
  Soldier& gunner = AtPost(tank, 2);
  crew.facing = 1;
  struct Row {
    const char* what;
    void (*set)(Vehicle&, Team&);
    int wanted;
  };
  const Row rows[] = {
      {"the team's facing", [](Vehicle&, Team&) {}, 16},
      {"the direction fired on", [](Vehicle&, Team& t) { t.firedOnDirections = 1u << 3; }, 48},
      {"the defended facing", [](Vehicle&, Team& t) {
         t.wantedFacing = 6;
         t.givenOrder.code = 11;
         t.firstOrder = 1;
       }, 96},
      {"the planned step", [](Vehicle& v, Team&) { v.driveAngle = 40; }, 40},
      {"the planned step, reversing", [](Vehicle& v, Team&) { v.driveState = 1; }, 104},
      {"the threat", [](Vehicle& v, Team&) { v.threatAngle = 70; }, 70},
      {"the turret's fire direction", [](Vehicle& v, Team&) { v.mounts[1].fireDirection = 90; }, 90},
  };
  for (const Row& r : rows) {
    r.set(tank, crew);
    tank.mounts[1].facing = 0;
    gunner.handAction = ActionSlot{};
    AimMount(&crew, &gunner, &tank, 1);
    EXPECT_EQ(tank.mounts[1].wantedFacing, r.wanted) << r.what;
  }
}

// Turning takes the mount's turn time by steps; a hull turning on the move
// is quick, and a gun team's unfit driver doubles it while small turns of a
// fit one take three per step.
TEST_F(GunneryTest, RotationTakesTheMountsTurnTimeByItsSteps) {
  struct Row {
    const char* what;
    int vehicle, mount, from, to, driveState;
    bool unfitDriver;
    int duration;
  };
  const Row rows[] = {
      {"turret, 4 steps", 0, 1, 0, 4, 2, false, 8 * 4 / 8},
      {"turret, 30 steps count 8", 0, 1, 0, 30, 2, false, 8},
      {"hull, stopped", 0, 0, 0, 12, 2, false, 20},
      {"hull, 6 steps stopped", 0, 0, 120, 126, 2, false, 20 * 6 / 8},
      {"hull on the move", 0, 0, 0, 7, 4, false, 3},
      {"gun, fit man, small turn", 1, 0, 0, 5, 2, false, 15},
      {"gun, fit man, large turn", 1, 0, 0, 6, 2, false, 16 * 6 / 8},
      {"gun, unfit man", 1, 0, 0, 6, 2, true, 2 * 16 * 6 / 8},
  };
  for (const Row& r : rows) {
    Vehicle& v = V(0, r.vehicle);
    Soldier* driver = SideSoldier(0, v.crewPost[1]);
    ASSERT_NE(driver, nullptr) << r.what;
    driver->healthState = r.unfitDriver ? 3 : 1;
    Soldier& man = r.vehicle == 0 ? AtPost(v, r.mount == 1 ? 2 : 1) : *driver;
    v.mounts[r.mount].facing = static_cast<int16_t>(r.from);
    v.mounts[r.mount].wantedFacing = static_cast<int16_t>(r.to);
    v.driveState = r.driveState;
    man.handAction = ActionSlot{};
    EXPECT_TRUE(StartMountRotation(&man, &v, r.mount)) << r.what;
    EXPECT_EQ(man.handAction.code, 18) << r.what;
    EXPECT_EQ(man.handAction.duration, r.duration) << r.what;
    driver->healthState = 1;
    for (Mount& m : v.mounts) m.facing = m.wantedFacing = 0;
  }
  // An aligned mount starts nothing; the hull holds while the gunner aims.
  Vehicle& tank = V(0, 0);
  EXPECT_FALSE(StartMountRotation(&AtPost(tank, 2), &tank, 1));
  tank.mounts[0].wantedFacing = 32;
  S(0, T(0, 0).gunner).handAction.code = 11;
  EXPECT_FALSE(StartMountRotation(&AtPost(tank, 1), &tank, 0));
}

// A hull turning under the turret carries it along: what is left of the
// turret's turn is counted from where the hull takes it.
TEST_F(GunneryTest, TheTurretIsCarriedAlongByATurningHull) {
  Vehicle& tank = V(0, 0);
  tank.mounts[0].wantedFacing = 8;
  AtPost(tank, 1).handAction.code = 18;
  tank.mounts[1].wantedFacing = 8;
  EXPECT_FALSE(StartMountRotation(&AtPost(tank, 2), &tank, 1));
  tank.mounts[1].wantedFacing = 12;
  ASSERT_TRUE(StartMountRotation(&AtPost(tank, 2), &tank, 1));
  EXPECT_EQ(AtPost(tank, 2).handAction.duration, 8 * 4 / 8);
}

TEST_F(GunneryTest, ForwardAndReverseAreAlwaysSeparatedByAStop) {
  Vehicle& tank = V(0, 0);
  Soldier& driver = AtPost(tank, 1);
  tank.nextPoint = FinePoint{static_cast<int16_t>(TileAt(5, 5)), 13, 5, 5};
  tank.stepTime = 40;
  tank.driveAngle = 0;
  // Reversing, told to go forward: it stops first.
  tank.driveState = 1;
  tank.speed = 3;
  EXPECT_TRUE(ChooseDriveAction(&driver, &tank, 4));
  EXPECT_EQ(tank.driveState, 2);
  EXPECT_EQ(tank.speed, 0);
  EXPECT_EQ(driver.handAction.code, 1);
  // Stopped, forward: it drives.
  EXPECT_TRUE(ChooseDriveAction(&driver, &tank, 4));
  EXPECT_EQ(driver.handAction.code, 17);
  EXPECT_EQ(tank.driveState, 4);
  // Moving forward, told to back: it stops first, then backs with its hull
  // turned away from the way it goes.
  tank.driveAngle = 64;
  EXPECT_TRUE(ChooseDriveAction(&driver, &tank, 1));
  EXPECT_EQ(tank.driveState, 2);
  EXPECT_EQ(driver.handAction.code, 1);
  tank.nextPoint = FinePoint{static_cast<int16_t>(TileAt(5, 7)), 1, 5, 5};
  EXPECT_TRUE(ChooseDriveAction(&driver, &tank, 1));
  EXPECT_EQ(driver.handAction.code, 17);
  EXPECT_EQ(tank.driveState, 1);
  EXPECT_EQ(tank.mounts[0].wantedFacing, 0);
}

TEST_F(GunneryTest, ATurnOfMoreThanTwentyStopsTheVehicleBeforeTheHullTurns) {
  Vehicle& tank = V(0, 0);
  Soldier& driver = AtPost(tank, 1);
  for (const int angle : {20, 21}) {
    tank.mounts[0].facing = 0;
    tank.driveState = 4;
    tank.speed = 5;
    tank.driveAngle = static_cast<int16_t>(angle);
    driver.handAction = ActionSlot{};
    EXPECT_TRUE(ChooseDriveAction(&driver, &tank, 4)) << angle;
    EXPECT_EQ(driver.handAction.code, 18) << angle;
    EXPECT_EQ(tank.driveState, angle > 20 ? 2 : 4) << angle;
  }
}

// A reversing vehicle turns its team to face away from the way it backs
// only when the team already faced within one step of that way.
TEST_F(GunneryTest, ReversingTurnsTheTeamOnlyWhenItFacedTheWay) {
  Vehicle& tank = V(0, 0);
  Team& crew = T(0, 0);
  Soldier& driver = AtPost(tank, 1);
  for (const int facing : {2, 3, 4, 5, 6}) {
    crew.wantedFacing = static_cast<uint8_t>(facing);
    crew.facing = static_cast<uint8_t>(facing);
    tank.driveState = 2;
    tank.driveAngle = 64;  // backing south
    ChooseDriveAction(&driver, &tank, 1);
    const bool within = facing >= 3 && facing <= 5;
    EXPECT_EQ(crew.facing, within ? 0 : facing) << facing;
  }
}

// While blocked, the plan never steps back onto the point last left (the
// driver alone decides to back up) unless that point is where it goes.
TEST_F(GunneryTest, ABlockedPlanNeverPicksThePreviousPointUnlessItIsTheTarget) {
  Vehicle& tank = V(0, 0);
  const MapPoint ahead{static_cast<int16_t>(TileAt(5, 6)), 1};  // the sub-cell north of the tank
  const int north = 0;
  for (const bool blocked : {false, true}) {
    for (const bool targetThere : {false, true}) {
      tank.blockedCount = blocked ? 1 : 0;
      tank.previousPosition = ahead;
      tank.driveTarget = targetThere ? ahead : MapPoint{static_cast<int16_t>(TileAt(5, 1)), 5};
      tank.driveAngle = -1;
      PlanVehicleStep(&tank, north, 4, tank.nextPoint.tile, tank.nextPoint.subCell, tank.nextPoint.fineX,
                      tank.nextPoint.fineY, tank.stepTime, tank.driveAngle);
      ASSERT_GT(tank.stepTime, 0) << blocked << targetThere;
      const bool onPrevious = tank.nextPoint.tile == ahead.tile && tank.nextPoint.subCell == ahead.subCell;
      if (blocked && !targetThere) {
        EXPECT_FALSE(onPrevious);
      } else {
        EXPECT_TRUE(onPrevious) << blocked << targetThere;
      }
    }
  }
}

TEST_F(GunneryTest, ABlockedDriverBacksUpFourTimesThenAsksForANewPlanThriceThenGivesUp) {
  // Every sub-cell is a building, so no plan ever finds a step.
  for (ElementType& e : ElementTypes) {
    e.moveCost = {0, 0, 0, 0, 0};
    e.losFlags |= kLosBuilding;
  }
  Vehicle& tank = V(0, 0);
  Team& crew = T(0, 0);
  // A move north; every report stops the team, and its task moves it on again.
  const auto moveNorth = [&] {
    crew.currentOrder.code = crew.givenOrder.code = 13;
    crew.destination = tank.driveTarget = MapPoint{static_cast<int16_t>(TileAt(5, 1)), 5};
  };
  moveNorth();
  const MapPoint back{static_cast<int16_t>(TileAt(5, 7)), 5};
  tank.previousPosition = back;
  tank.plannedOrderSerial = crew.currentOrder.serial;  // the "no step" report is another rule
  Soldier& driver = AtPost(tank, 1);
  TeamTask task;
  std::vector<int> reported;  // the task results, one per plan that failed
  for (int plan = 1; plan <= 25; ++plan) {
    crew.currentTask = &task;
    tank.driveAngle = -1;
    tank.nextPoint = tank.position;
    fake.rec.advanced.clear();
    VehicleCrewAction(&driver);
    const int inCycle = (plan - 1) % 5 + 1;
    if (inCycle < 5) {
      EXPECT_EQ(tank.blockedCount, inCycle) << "plan " << plan;
      EXPECT_EQ(tank.nextPoint.tile, back.tile) << "plan " << plan << " backs toward the point last left";
      EXPECT_EQ(tank.nextPoint.subCell, back.subCell) << "plan " << plan;
      EXPECT_TRUE(fake.rec.advanced.empty()) << "plan " << plan;
    } else {
      EXPECT_EQ(tank.blockedCount, 0) << "plan " << plan;
      ASSERT_EQ(fake.rec.advanced.size(), 1u) << "plan " << plan;
      reported.push_back(fake.rec.advanced.front().second);
      moveNorth();
    }
  }
  // Three times a new plan (event 14, result 10), then give up (event 3,
  // result 1), then the count starts again.
  EXPECT_EQ(reported, (std::vector<int>{10, 10, 10, 1, 10}));
  crew.currentTask = nullptr;
}

}  // namespace vehicle_gunnery_checks
}  // namespace hf4::test
