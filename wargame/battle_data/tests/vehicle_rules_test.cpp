// The vehicle rules: crew roles, aspect and armour, standing room, damage,
// facings and waypoints, on a tank and a towed gun of the roster fixture.
#include <gtest/gtest.h>

#include <functional>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/combat/standin_fakes.h"

namespace hf4::test {
namespace {

// The health state of a man the roster brought in unhurt.
constexpr int kUnhurt = 1;

class VehicleRulesTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    ElementTypes.resize(158, ElementTypes[kOpen]);  // room for the wreck element
    Map.elementCount = 158;
    VehicleType& tank = VehicleTypes[kTank];
    tank.acceleration = 3;
    for (int a = 0; a < 7; ++a)
      for (int e = 0; e < 3; ++e) {
        tank.armour[0][a][e] = 100 - 10 * a + e;  // hull: front 100 .. rear 60, top 50
        tank.armour[1][a][e] = 90 - 5 * a + e;    // turret: front 90 .. rear 70, top 65
      }
    VehicleTypes[kScoutCar].sizeClass = 1;
    VehicleTypes[kScoutCar].acceleration = 4;
    VehicleTypes[kTowedGun].sizeClass = 1;
    ForceBlock f = EmptyForce(0);
    for (int i = 0; i < 5; ++i) AddSoldier(f, i, kCrewman, 2);
    AddSoldier(f, 5, kCrewman, 2);
    AddSoldier(f, 6, kCrewman, 2);
    AddVehicle(f, 0, kTank);
    AddVehicle(f, 1, kScoutCar);
    AddVehicle(f, 2, kScoutCar);
    AddTeam(f, 0, kTankCrew, {0, 1, 2, 3, 4}, 0);
    AddTeam(f, 1, kCarCrew, {5}, 1);
    AddTeam(f, 2, kCarCrew, {6}, 2);
    ASSERT_EQ(Build(0, f), 1);
    for (int v = 0; v < 3; ++v) V(0, v).crewPost.fill(-1);
    for (int p = 0; p < 5; ++p) V(0, 0).crewPost[p] = static_cast<int16_t>(p);
    V(0, 1).crewPost[1] = 5;
    V(0, 2).crewPost[1] = 6;
    Put(V(0, 0), Tile(5, 5), 5, 0);
  }
  void TearDown() override {
    Fakes() = StandInFakes{};
    RosterTest::TearDown();
  }
  static int Tile(int column, int row) { return row * Map.columns + column; }
  // Stands the vehicle on the map facing direction d.
  static void Put(Vehicle& v, int tile, int subCell, int d) {
    if (IsValidTile(v.position.tile)) VacateSubCell(v.position.tile, v.position.subCell, 3);
    v.position = FinePoint{static_cast<int16_t>(tile), static_cast<uint8_t>(subCell), 5, 5};
    v.nextPoint = v.position;
    for (Mount& m : v.mounts) m.facing = m.wantedFacing = static_cast<int16_t>(d * 16);
    OccupySubCell(tile, subCell, 3, v.side);
  }
  // Seeds the generator so that the next draws give the wanted remainders
  // (divisor, remainder; a remainder of -1 is any, -2 any but 0).
  static void ScriptRandom(std::initializer_list<std::pair<int, int>> draws) {
    for (int32_t seed = 1; seed < 2000000; ++seed) {
      SetRandomState(seed);
      bool ok = true;
      for (const auto& [divisor, want] : draws) {
        const int r = RandomNumber() % divisor;
        ok = ok && (want == -1 || (want == -2 ? r != 0 : r == want));
      }
      if (ok) {
        SetRandomState(seed);
        return;
      }
    }
    FAIL() << "no seed gives the scripted draws";
  }
  static uint8_t WreckCount(int tile) {
    uint8_t n = 0;
    for (int16_t e : MapTiles[tile].subCellElement) n += e == kWreckElement;
    return n;
  }
};

TEST_F(VehicleRulesTest, CrewRolesFillEmptyAndFallenPosts) {
  Vehicle& tank = V(0, 0);
  Team& crew = T(0, 0);
  Vehicle& car = V(0, 1);
  VehicleTypes[kScoutCar].mountCount = 1;
  struct Case {
    const char* what;
    std::function<void()> set;
    int soldier;
    int role;
  };
  const Case cases[] = {
      {"each at his own post", [] {}, 0, 0},
      {"the driver", [] {}, 1, 1},
      {"the assistant", [] {}, 4, 4},
      {"moving commander with the driver down drives",
       [&] { crew.currentOrder.code = 13; S(0, 1).healthState = 3; }, 0, 1},
      {"halted commander takes the gun while a weapon works",
       [&] {
         S(0, 2).healthState = 3;
         WeaponPool[tank.mounts[1].mountWeapon[0]].flags = 0;
       },
       0, 2},
      {"halted commander without working weapons and the driver down drives",
       [&] {
         S(0, 1).healthState = 3;
         for (Mount& m : tank.mounts)
           for (int16_t w : m.mountWeapon)
             if (w >= 0) WeaponPool[w].flags |= kWeaponOutOfAction;
       },
       0, 1},
      {"the two-mount driver never substitutes",
       [&] { S(0, 2).healthState = 3; S(0, 0).healthState = 3; }, 1, 1},
      {"the loader takes the gun when gunner and commander are down",
       [&] { S(0, 2).healthState = 3; S(0, 0).healthState = 3; }, 3, 2},
      {"the assistant drives for a fallen driver", [&] { S(0, 1).healthState = 3; }, 4, 1},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 5; ++i) S(0, i).healthState = 0;
    crew.currentOrder.code = 0;
    c.set();
    EXPECT_EQ(VehicleCrewRole(&S(0, c.soldier), &tank), c.role) << c.what;
  }
  EXPECT_EQ(VehicleCrewRole(&S(0, 5), &tank), 7);
  // A one-mount driver loads or takes the gun for fallen gunner and commander.
  car.crewPost = {6, 5, 0, 1, -1, -1, -1};
  S(0, 1).healthState = 0;
  S(0, 6).healthState = 3;
  S(0, 0).healthState = 3;
  EXPECT_EQ(VehicleCrewRole(&S(0, 5), &car), 3);
  S(0, 1).healthState = 3;
  EXPECT_EQ(VehicleCrewRole(&S(0, 5), &car), 2);
}

TEST_F(VehicleRulesTest, AspectAndArmourFollowTheHullAndTurret) {
  Vehicle& tank = V(0, 0);
  tank.mounts[0].facing = 32;  // east
  EXPECT_EQ(VehicleHitAspect(&tank, 0, 2), 0);
  EXPECT_EQ(VehicleHitAspect(&tank, 0, 6), 4);
  EXPECT_EQ(VehicleHitAspect(&tank, 0, 1), 1);
  EXPECT_EQ(VehicleHitAspect(&tank, 0, 4), 2);
  EXPECT_EQ(VehicleHitAspect(&tank, 0, 7), 3);
  EXPECT_EQ(VehicleHitAspect(&tank, 0, 8), 5);
  EXPECT_EQ(VehicleHitAspect(&tank, 0, 9), 6);
  // Two mounts: the thinner of hull and turret toward the shot.
  tank.mounts[1].facing = 96;  // turret to the west
  EXPECT_EQ(VehicleArmour(&tank, 2, 1), std::min(100 + 1, 70 + 1));
  EXPECT_EQ(VehicleArmour(&tank, 8, 0), 50);
  EXPECT_EQ(VehicleArmour(&tank, 255, 2), 60 + 2);
  EXPECT_EQ(VehicleArmour(&tank, 10, 0), 10000);
  EXPECT_EQ(VehicleArmour(&tank, -1, 0), 10000);
  // One mount: the thinnest hull armour over aspects 0..4.
  VehicleTypes[kTank].mountCount = 1;
  EXPECT_EQ(VehicleArmour(&tank, 255, 1), 60 + 1);
  EXPECT_EQ(VehicleArmour(&tank, 6, 0), 60);
}

TEST_F(VehicleRulesTest, StandingRoomAcceptsItsOwnPointAndKeepsVehiclesApart) {
  Vehicle& tank = V(0, 0);
  uint8_t blocked = 0;
  int16_t cost = 0;
  // Its own point and hull direction pass even on ground it could not enter.
  for (int sc = 0; sc < 16; ++sc) MapTiles[Tile(5, 5)].subCellElement[sc] = kBlock;
  EXPECT_TRUE(VehicleCanStandAt(&tank, Tile(5, 5), 5, 0, blocked, cost));
  EXPECT_FALSE(VehicleCanStandAt(&tank, Tile(5, 5), 5, 2, blocked, cost));
  for (int sc = 0; sc < 16; ++sc) MapTiles[Tile(5, 5)].subCellElement[sc] = kOpen;
  EXPECT_TRUE(VehicleCanStandAt(&tank, Tile(5, 5), 5, 2, blocked, cost));
  EXPECT_EQ(cost, 100);

  // Two small vehicles: a point closer than 4 to the other is refused only
  // when it is also closer than where this one stands now.
  Vehicle& a = V(0, 1);
  Vehicle& b = V(0, 2);
  Put(b, Tile(3, 8), 0, 0);
  Put(a, Tile(2, 8), 0, 0);
  ASSERT_EQ(MapDistance(Tile(2, 8), 3, Tile(3, 8), 0, 0), 2);
  ASSERT_EQ(MapDistance(Tile(2, 8), 0, Tile(3, 8), 0, 0), 8);
  EXPECT_FALSE(VehicleCanStandAt(&a, Tile(2, 8), 3, 0, blocked, cost));
  EXPECT_EQ(blocked, 1);
  Put(a, Tile(3, 8), 1, 0);  // as near on the other side: no closer, so allowed
  EXPECT_TRUE(VehicleCanStandAt(&a, Tile(2, 8), 3, 0, blocked, cost));
  EXPECT_EQ(blocked, 0);
  // A vehicle not on the map is refused near the other one at all.
  Vehicle outside = a;
  outside.position = outside.nextPoint = FinePoint{};
  EXPECT_FALSE(VehicleCanStandAt(&outside, Tile(2, 8), 3, 0, blocked, cost));
  EXPECT_EQ(blocked, 1);
  // Its own footprint is put back after the test.
  EXPECT_EQ(SubCellOccupancy(a.position.tile, a.position.subCell, -1, -1, 1), 3);

  // A footprint off the map is refused.
  EXPECT_FALSE(VehicleCanStandAt(&tank, Tile(0, 5), 0, 0, blocked, cost));
  EXPECT_FALSE(VehicleCanStandAt(&tank, Tile(0, 0), 0, 4, blocked, cost));
}

TEST_F(VehicleRulesTest, ALeavingTeamMayReachOffTheMapThroughItsExitZone) {
  Vehicle& tank = V(0, 0);
  Team& crew = T(0, 0);
  uint8_t blocked = 0;
  int16_t cost = 0;
  const int edge = Tile(0, 5);
  EXPECT_FALSE(VehicleCanStandAt(&tank, edge, 4, 6, blocked, cost));
  // Every man routs, the destination lies in the side's exit zone, the order is a move and the leg the last.
  Operation* op = CreateOperation();
  op->entryZones[0] = EntryZone{0, 0, 0, static_cast<int16_t>(Map.rows - 1)};
  for (int i = 0; i < 5; ++i) S(0, i).moraleState = 1;
  crew.destination = MapPoint{static_cast<int16_t>(edge), 4};
  crew.currentOrder.code = 15;
  crew.routeLength = 3;
  crew.routeIndex = 2;
  EXPECT_TRUE(VehicleCanStandAt(&tank, edge, 4, 6, blocked, cost));
  crew.routeIndex = 1;
  EXPECT_FALSE(VehicleCanStandAt(&tank, edge, 4, 6, blocked, cost));
  FreeCurrentOperation();
}

TEST_F(VehicleRulesTest, AStuckVehiclePushesThroughAllButBuildingsAndBarriers) {
  Vehicle& car = V(0, 1);
  Put(car, Tile(8, 8), 5, 0);
  ElementTypes[kBlock].worksFlags = 0;
  const int tile = Tile(8, 2);
  MapTiles[tile].subCellElement[6] = kBlock;
  EXPECT_FALSE(VehicleTerrainOk(&car, tile, 6, 0));
  car.blockedCount = 1;
  EXPECT_TRUE(VehicleTerrainOk(&car, tile, 6, 0));
  ElementTypes[kBlock].worksFlags = 0x02;
  EXPECT_FALSE(VehicleTerrainOk(&car, tile, 6, 0));
  ElementTypes[kBlock].worksFlags = 0;
  ElementTypes[kBlock].losFlags = kLosBuilding;
  EXPECT_FALSE(VehicleTerrainOk(&car, tile, 6, 1));
  // Beside a building the loose test lets a footprint corner pass.
  car.blockedCount = 0;
  EXPECT_TRUE(VehicleTerrainOk(&car, tile, 6, 0));
  // A raised screening element refuses only the strict test.
  EXPECT_TRUE(VehicleTerrainOk(&car, tile, 7, 1));
  MapTiles[tile].subCellElement[7] = kDoor;
  EXPECT_FALSE(VehicleTerrainOk(&car, tile, 7, 1));
  EXPECT_TRUE(VehicleTerrainOk(&car, tile, 7, 0));
}

TEST_F(VehicleRulesTest, TheWreckProbeHasNoTeamAndStandsNowhere) {
  const int tile = Tile(5, 9);
  EXPECT_TRUE(PlaceVehicleWreck(tile, 5, kTank, 0, 0, nullptr));
  // A vehicle already there blocks the probe, which is not on the map.
  Put(V(0, 1), tile, 6, 0);
  EXPECT_FALSE(PlaceVehicleWreck(tile, 5, kTank, 0, 0, nullptr));
  MapTiles[Tile(5, 0)].subCellElement[1] = kBlock;
  EXPECT_FALSE(PlaceVehicleWreck(Tile(5, 0), 1, kScoutCar, 0, 0, nullptr));
}

TEST_F(VehicleRulesTest, DamageWithoutATeamDoesNothing) {
  Vehicle& tank = V(0, 0);
  tank.team = -1;
  const Vehicle before = tank;
  EXPECT_FALSE(DamageVehicle(&tank, 0, 16, 0));
  EXPECT_EQ(tank.damage, before.damage);
  EXPECT_EQ(WreckCount(tank.position.tile), 0);
}

TEST_F(VehicleRulesTest, AnImmobilisingHitOnAGunIsAWeaponHit) {
  Vehicle& tank = V(0, 0);
  VehicleTypes[kTank].acceleration = 0;
  // Position 0, then draws that spare each man with divisor 3 but would hit
  // him with the immobilising divisor 4.
  ScriptRandom({{3, 0}, {12, 4}, {12, 4}, {12, 4}, {12, 4}, {12, 4}});
  const int16_t hullGun = tank.mounts[0].mountWeapon[1];
  ASSERT_GE(hullGun, 0);
  tank.mounts[0].mountWeapon[0] = hullGun;  // the position drawn holds the hull gun
  tank.state = 1;
  EXPECT_FALSE(DamageVehicle(&tank, 0, 2, 0));
  EXPECT_TRUE(WeaponPool[hullGun].flags & kWeaponOutOfAction);
  EXPECT_EQ(tank.damage, kDamageMinor);
  EXPECT_EQ(tank.state, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(S(0, i).healthState, kUnhurt) << i;
}

TEST_F(VehicleRulesTest, AHullWeaponHitThatWoundsAHullManImmobilises) {
  Vehicle& tank = V(0, 0);
  tank.state = 1;
  tank.speed = 20;
  // Position, then the commander (turret post, spared by a 0 draw anyway),
  // the driver hit (0), wound level, then the rest spared.
  ScriptRandom({{3, 1}, {3, 0}, {3, 0}, {3, -1}, {4, -2}, {4, -2}, {4, -2}});
  EXPECT_FALSE(DamageVehicle(&tank, 0, 1, 1));
  EXPECT_GE(S(0, 1).healthState, 2);
  EXPECT_EQ(S(0, 0).healthState, kUnhurt);
  EXPECT_EQ(tank.damage & kDamageImmobilised, kDamageImmobilised);
  EXPECT_EQ(tank.speed, 0);
  EXPECT_EQ(tank.driveState, 2);
}

TEST_F(VehicleRulesTest, TheFirstBurningHitKnocksOutAndLaysTheWreckOnce) {
  Vehicle& tank = V(0, 0);
  T(0, 0).position = MapPoint{tank.position.tile, tank.position.subCell};
  const int16_t effects = MapEffectCount;
  EXPECT_TRUE(DamageVehicle(&tank, 0, 16, 1));
  EXPECT_GT(tank.damage, 7);
  EXPECT_TRUE(tank.damage & 0x10);
  EXPECT_EQ(MapEffectCount, effects);  // the wreck's smoke takes no timed slot
  EXPECT_EQ(MapTiles[tank.position.tile].effectLevel & 0x0F, 7);  // and fills its tile
  EXPECT_GT(WreckCount(tank.position.tile), 0);
  for (const Mount& m : tank.mounts)
    for (int16_t w : m.mountWeapon) {
      if (w >= 0) {
        EXPECT_TRUE(WeaponPool[w].flags & kWeaponOutOfAction);
      }
    }
  EXPECT_TRUE(tank.damage & kDamageAbandoned);  // the crew left it
  // A second hit neither knocks it out again nor lays more wreck.
  for (int sc = 0; sc < 16; ++sc) MapTiles[tank.position.tile].subCellElement[sc] = kOpen;
  EXPECT_FALSE(DamageVehicle(&tank, 0, 16, 1));
  EXPECT_EQ(WreckCount(tank.position.tile), 0);
}

TEST_F(VehicleRulesTest, AQuietHitThatHurtsNobodyWoundsNobody) {
  Vehicle& tank = V(0, 0);
  const std::initializer_list<std::pair<int, int>> spared = {{4, -2}, {4, -2}, {4, -2}, {4, -2}, {4, -2}};
  ScriptRandom(spared);
  EXPECT_FALSE(DamageVehicle(&tank, 0, 2, 1));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(S(0, i).healthState, kUnhurt) << i;
  EXPECT_EQ(tank.damage, kDamageImmobilised);
  // Loud, the hull's first manned post of 4, 1 is wounded for certain ...
  ScriptRandom(spared);
  EXPECT_FALSE(DamageVehicle(&tank, 0, 2, 0));
  EXPECT_EQ(S(0, 4).healthState, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(S(0, i).healthState, kUnhurt) << i;
  // ... and the turret's first of 3, 0, 2.
  ScriptRandom(spared);
  EXPECT_FALSE(DamageVehicle(&tank, 1, 2, 0));
  EXPECT_EQ(S(0, 3).healthState, 2);
  EXPECT_EQ(S(0, 0).healthState, kUnhurt);
  // A hit of no listed kind only wounds: it cannot mark the vehicle abandoned
  // while its crew is still inside.
  EXPECT_FALSE(DamageVehicle(&tank, 5, kDamageAbandoned, 1));
  EXPECT_EQ(tank.damage & kDamageAbandoned, 0);
}

TEST_F(VehicleRulesTest, TurningTheHullTurnsTheTurretByItsMode) {
  Vehicle& tank = V(0, 0);
  VehicleTypes[kTank].turretMode = 1;
  tank.mounts[1].facing = tank.mounts[1].wantedFacing = 100;
  SetVehicleFacing(&tank, 0, 20, 1);
  EXPECT_EQ(tank.mounts[0].wantedFacing, 20);
  EXPECT_EQ(tank.mounts[1].wantedFacing, 20);
  SetVehicleFacing(&tank, 0, 20, 0);
  EXPECT_EQ(tank.mounts[1].facing, 20);
  // Mode 2: the turret keeps its bearing to the hull, either way round.
  VehicleTypes[kTank].turretMode = 2;
  tank.mounts[0].facing = 0;
  tank.mounts[1].facing = tank.mounts[1].wantedFacing = 120;
  SetVehicleFacing(&tank, 0, 10, 1);
  SetVehicleFacing(&tank, 0, 10, 0);
  EXPECT_EQ(tank.mounts[1].facing, 2);
  SetVehicleFacing(&tank, 0, 124, 1);
  SetVehicleFacing(&tank, 0, 124, 0);
  EXPECT_EQ(tank.mounts[1].facing, 116);
  EXPECT_EQ(tank.mounts[1].wantedFacing, 116);
}

TEST_F(VehicleRulesTest, AWaypointWhereTheVehicleCannotStandIsReachedNearby) {
  Vehicle& tank = V(0, 0);
  Team& crew = T(0, 0);
  crew.position = MapPoint{static_cast<int16_t>(Tile(5, 5)), 5};
  crew.route[1] = Waypoint{static_cast<int16_t>(Tile(6, 5)), 5, 0};
  EXPECT_FALSE(VehicleWaypointReached(&tank, 1));
  for (int sc = 0; sc < 16; ++sc) MapTiles[Tile(6, 5)].subCellElement[sc] = kBlock;
  EXPECT_LE(MapDistance(Tile(5, 5), 5, Tile(6, 5), 5, 0), 9);
  EXPECT_TRUE(VehicleWaypointReached(&tank, 1));
  crew.route[1] = Waypoint{static_cast<int16_t>(Tile(9, 5)), 5, 0};
  for (int sc = 0; sc < 16; ++sc) MapTiles[Tile(9, 5)].subCellElement[sc] = kBlock;
  EXPECT_FALSE(VehicleWaypointReached(&tank, 1));
  crew.route[1] = Waypoint{static_cast<int16_t>(Tile(5, 5)), 5, 0};
  EXPECT_TRUE(VehicleWaypointReached(&tank, 1));
}

TEST_F(VehicleRulesTest, PlacedCrewTakesItsPostsAndTheVehicleItsCover) {
  Vehicle& tank = V(0, 0);
  UpdateVehicleAndCrew(&tank);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(S(0, i).tile, tank.position.tile) << i;
    EXPECT_EQ(S(0, i).facing, 0) << i;
  }
  EXPECT_EQ(S(0, 0).stance, 2);  // a turret post of a two-mount type
  EXPECT_EQ(S(0, 1).stance, 1);
  EXPECT_EQ(tank.cover[9], 1);
  EXPECT_EQ(tank.cover[8], 0);
  // A gun crew steps to its posts behind the gun.
  ForceBlock g = EmptyForce(1);
  AddSoldier(g, 0, kCrewman, 2);
  AddSoldier(g, 1, kCrewman, 2);
  AddVehicle(g, 0, kTowedGun);
  AddTeam(g, 0, kGunCrew, {0, 1}, 0);
  ASSERT_EQ(Build(1, g), 1);
  Vehicle& gun = V(1, 0);
  gun.crewPost = {0, 1, -1, -1, -1, -1, -1};
  Put(gun, Tile(6, 6), 5, 0);  // facing north
  UpdateVehicleAndCrew(&gun);
  // The commander stands one sub-cell behind (south), the driver behind and to the left.
  EXPECT_EQ(S(1, 0).tile, Tile(6, 6));
  EXPECT_EQ(S(1, 0).subCell, 9);
  EXPECT_EQ(S(1, 1).subCell, 8);
}

}  // namespace
}  // namespace hf4::test
