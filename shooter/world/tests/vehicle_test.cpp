#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "shooter/world/standins_behaviour.h"
#include "shooter/world/tests/vehicle_world.h"

namespace ks2 {
namespace vehicle_checks {
namespace {

using vehicle_world::Count;
using vehicle_world::W;

constexpr double kPi = 3.14159265358979;
int32_t Units(double u) { return static_cast<int32_t>(std::lround(u * kOne)); }

class VehicleTest : public vehicle_world::VehicleWorld {};

TEST_F(VehicleTest, OnItsPathAVehicleAsksForItsGroupsCruisingSpeed) {
  for (int32_t cruise : {0, 5 * kOne}) {
    SCOPED_TRACE(cruise);
    script_State.groups[1].speed = cruise;
    Path({{0, 40}, {40, 40}});
    DCB* jeep = Vehicle(0, 2001, 0, 0, 0, 0x40000000u);
    Follow(jeep);
    ai_veh0(jeep, kAiThink);
    EXPECT_EQ(jeep->wantedSpeed, cruise);
    EXPECT_EQ(jeep->thinkDelay, 32);
    EXPECT_EQ(static_cast<uint32_t>(jeep->wantedHeading), 0x40000000u);  // towards +y
    for (int tick = 0; tick < 400; ++tick) move_veh0(jeep);
    if (cruise == 0) {
      EXPECT_EQ(jeep->x, 0);  // a group at cruising speed 0 stands on its path
      EXPECT_EQ(jeep->y, 0);
    } else {
      EXPECT_GT(jeep->y, 10 * kOne);
    }
  }
  // Without a path it stops and thinks less often.
  DCB* car = Vehicle(1, 2001, 0, 0);
  car->wantedSpeed = kOne;
  ai_veh0(car, kAiThink);
  EXPECT_EQ(car->wantedSpeed, 0);
  EXPECT_EQ(car->thinkDelay, 64);
}

TEST_F(VehicleTest, SteeringTurnsByAtMostItsStepAndNotAtRest) {
  DCB* jeep = Vehicle(0, 2001, 0, 0);
  jeep->wantedHeading = static_cast<int32_t>(0x80000000u);
  for (int tick = 0; tick < 10; ++tick) move_veh0(jeep);
  EXPECT_EQ(jeep->heading, 0u);
  EXPECT_EQ(jeep->turn, 0);
  EXPECT_EQ(jeep->weapon, 0);

  jeep->speed = jeep->wantedSpeed = 16 * kOne;
  for (int tick = 0; tick < 40; ++tick) {
    const int32_t before = jeep->weapon;
    move_veh0(jeep);
    EXPECT_LE(std::abs(int64_t{jeep->weapon} - before), 0x200000);
  }
  EXPECT_NE(jeep->heading, 0u);
}

TEST_F(VehicleTest, TheTurretGunFiresOnlyInsideItsArc) {
  struct Case {
    double bearingDegrees, belowDegrees;
    bool fires;
  } cases[] = {{0, 0, true}, {130, 0, true}, {-130, 0, true}, {140, 0, false}, {-140, 0, false},
               {0, 10, false}, {0, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bearingDegrees);
    SCOPED_TRACE(c.belowDegrees);
    W().shots.clear();
    DCB* car = Vehicle(0, 2023, 0, 0);
    car->model = ModelWithPivots(6);
    car->weapon = 0x1234;  // the steering angle
    Vec3 muzzle;
    ASSERT_TRUE(veh_GunMuzzle(car, &muzzle));
    const double b = c.bearingDegrees * kPi / 180, down = c.belowDegrees * kPi / 180;
    car->ai->targetX = muzzle.x + Units(50 * std::cos(b));
    car->ai->targetY = muzzle.y + Units(50 * std::sin(b));
    car->ai->targetZ = muzzle.z - Units(50 * std::tan(down));
    veh_AimGun(car);
    EXPECT_LE(std::abs(int64_t{car->aux[3]}), 0x60000000);
    veh_FireGun(car);
    EXPECT_EQ(W().shots.size(), c.fires ? 1u : 0u);
    if (c.fires) {
      EXPECT_EQ(W().shotWeapons[0], 53);
      EXPECT_EQ(car->aux[6], 10);
    }
    EXPECT_EQ(car->weapon, 0x1234);
  }
  // A model without the muzzle pivot fires nothing.
  DCB* bare = Vehicle(1, 2023, 0, 0);
  bare->model = ModelWithPivots(5);
  bare->ai->targetX = 30 * kOne;
  W().shots.clear();
  veh_FireGun(bare);
  EXPECT_TRUE(W().shots.empty());
}

TEST_F(VehicleTest, BurstsFireOneShotEverySixteenTicks) {
  for (auto [burst, shots] : {std::pair{16, 1u}, std::pair{47, 3u}}) {
    SCOPED_TRACE(burst);
    W().shots.clear();
    DCB* car = Vehicle(0, 2023, 0, 0);
    car->model = ModelWithPivots(6);
    DCB* target = Person(0, 40, 0, 1);
    car->ai->target = target;
    car->ai->targetX = target->x, car->ai->targetY = target->y, car->ai->targetZ = target->z;
    car->ai->burst = burst;
    for (int tick = 0; tick < burst; ++tick) move_veh0(car);
    EXPECT_EQ(W().shots.size(), shots);
    EXPECT_EQ(car->ai->burst, 0);
  }
  // A new burst: a reaction pause, and the aim offset shrinks by a quarter.
  DCB* car = Vehicle(0, 2023, 0, 0);
  car->ai->target = Person(0, 40, 0, 1);
  car->aux[5] = -4000;
  move_veh0(car);
  EXPECT_EQ(car->aux[5], -3000);
  EXPECT_GE(car->ai->burst, 16);
  EXPECT_LE(car->ai->burst, 47);
  EXPECT_GE(car->ai->pause, 64);
  EXPECT_LE(car->ai->pause, 127);
}

TEST_F(VehicleTest, WithoutAWheelbaseAVehicleDrivesStraightAndIsReportedOnce) {
  Item(2001).axleDistance = 0;
  Item(2030).axleDistance = 0;
  DCB* jeep = Vehicle(0, 2001, 0, 0);
  DCB* plane = Vehicle(1, 2030, 0, 0, 50);
  for (DCB* d : {jeep, plane}) {
    d->speed = d->wantedSpeed = 64 * kOne;  // one unit a tick
    d->wantedHeading = 0x40000000;
    d->weapon = 0x100000;
  }
  for (int tick = 0; tick < 50; ++tick) {
    move_veh0(jeep);
    move_herc(plane);
  }
  for (DCB* d : {jeep, plane}) {
    EXPECT_EQ(d->heading, 0u);
    EXPECT_EQ(d->turn, 0);
    EXPECT_GT(d->x, 45 * kOne);  // the steered wheels still cost a little way
    EXPECT_LE(d->x, 50 * kOne);
    EXPECT_EQ(d->y, 0);
  }
  EXPECT_EQ(plane->z, 50 * kOne);  // the aircraft keeps its height
  EXPECT_EQ(W().errors, 2);
}

TEST_F(VehicleTest, DestroyedVehiclesExplodeAndSettle) {
  DCB* jeep = Vehicle(0, 2001, 10, 20, 3);
  jeep->hitPoints = 0;
  jeep->vx = 5;
  ai_veh0(jeep, kAiThink);
  EXPECT_EQ(W().log, (std::vector<std::string>{"explode 10 20 4 60", "remains"}));
  EXPECT_EQ(jeep->flags & 0x104u, 0x104u);
  EXPECT_EQ(jeep->vx, 0);
  EXPECT_EQ(jeep->thinkDelay, 16);
  jeep->ambient = jeep;
  ai_veh0(jeep, kAiThink);
  EXPECT_EQ(jeep->flags & 0x108u, 0x108u);
  EXPECT_EQ(jeep->thinkDelay, 1024);
  EXPECT_EQ(jeep->ambient, nullptr);

  W().log.clear();
  DCB* boat = Vehicle(1, 2010, 10, 20, 0);
  boat->hitPoints = -5;
  ai_boat(boat, kAiThink);
  EXPECT_EQ(W().log, (std::vector<std::string>{"large 10 20 1", "remains", "large 15 20 1", "large 5 20 1",
                                               "large 10 25 1", "large 10 15 1"}));
}

TEST_F(VehicleTest, ABoatFloatsAndItsWreckSinksToTheBottom) {
  W().water = 2 * kOne;
  W().ground = [](int32_t, int32_t) { return -kOne; };
  DCB* boat = Vehicle(0, 2010, 0, 0, 0);
  move_boat(boat);
  EXPECT_EQ(boat->z, 2 * kOne);
  EXPECT_EQ(boat->pitch, 0u);

  boat->flags |= kDcbDestroyed;
  move_boat(boat);
  EXPECT_EQ(boat->z, 2 * kOne - 2048);
  int ticks = 1;
  for (; ticks < 1000 && boat->z > -kOne; ++ticks) move_boat(boat);
  EXPECT_EQ(boat->z, -kOne);
  EXPECT_EQ(ticks, 3 * kOne / 2048);
  for (int tick = 0; tick < 10; ++tick) move_boat(boat);
  EXPECT_EQ(boat->z, -kOne);  // at rest on the bottom
}

TEST_F(VehicleTest, TrainsRunNorthSouthAndMoveWithTheirCoupledObject) {
  DCB* train = Vehicle(0, 2024, 0, 0, 0, 0);
  train->speed = train->wantedSpeed = 64 * kOne;
  move_loco(train);
  EXPECT_EQ(train->heading, 0x40000000u);
  EXPECT_EQ(train->y, kOne);
  EXPECT_EQ(train->x, 0);

  DCB* back = Vehicle(1, 2024, 0, 0, 0, 0x90000000u);
  back->speed = back->wantedSpeed = 64 * kOne;
  move_loco(back);
  EXPECT_EQ(back->heading, 0xC0000000u);
  EXPECT_EQ(back->y, -kOne);

  DCB* wagon = Vehicle(2, 2025, 0, 0);
  DCB* coupled = Vehicle(3, 2024, 0, 0);
  coupled->trainFirst = wagon;
  wagon->vy = 0x1234;
  move_loco(coupled);
  EXPECT_EQ(coupled->y, 0x1234);
  EXPECT_EQ(coupled->vy, 0x1234);
}

TEST_F(VehicleTest, ATrainWhistlesAsItSetsOff) {
  script_State.groups[1].speed = 10 * kOne;
  DCB* train = Vehicle(0, 2024, 0, 0);
  ai_loco(train, kAiThink);
  EXPECT_EQ(train->wantedSpeed, 10 * kOne);
  EXPECT_EQ(train->thinkDelay, 64);
  EXPECT_EQ(Count("sound 803"), 1);
  EXPECT_EQ(Count("attach"), 0);  // still at rest
  train->speed = kOne;
  ai_loco(train, kAiThink);
  EXPECT_EQ(Count("sound 803"), 1);
  EXPECT_EQ(Count("attach 808"), 1);
}

TEST_F(VehicleTest, CargoRidesItsCarrierAndParachutesFallInTwoPhases) {
  DCB* carrier = Vehicle(0, 2024, 0, 0);
  DCB* cargo = Vehicle(1, 2025, 0, 0);
  carrier->vy = 3 * kOne;
  cargo->trainFirst = carrier;
  cargo->vx = 7;
  move_carg(cargo);
  EXPECT_EQ(cargo->y, 3 * kOne);
  EXPECT_EQ(cargo->vx, 0);

  DCB* drop = Vehicle(2, 2032, 0, 0, 10);
  drop->thinkDelay = 100;  // its age
  move_para(drop);
  EXPECT_EQ(drop->pitch, 30000u << 14);
  EXPECT_EQ(drop->z, 10 * kOne - 1024);
  drop->thinkDelay = 300;
  move_para(drop);
  EXPECT_EQ(drop->pitch, 0x40000000u);
  EXPECT_EQ(drop->z, 10 * kOne - 1024 - 3072);
  EXPECT_EQ(drop->thinkDelay, 300);
  drop->z = -16 * kOne + 3000;
  move_para(drop);
  EXPECT_EQ(drop->thinkDelay, 0xFFFFFFF);  // the world update clears it
}

TEST_F(VehicleTest, AClientsVehiclesOnlyKeepTheirEngineLoops) {
  game_Setup.isHost = 0;
  script_State.groups[1].speed = 5 * kOne;
  Path({{0, 40}});
  DCB* jeep = Vehicle(0, 2001, 0, 0);
  Follow(jeep);
  jeep->hitPoints = 0;
  jeep->speed = kOne;
  DCB* train = Vehicle(1, 2024, 0, 0);
  train->speed = kOne;
  ai_veh0(jeep, kAiThink);
  ai_loco(train, kAiThink);
  EXPECT_EQ(W().log, (std::vector<std::string>{"attach 506", "attach 808"}));
  EXPECT_EQ(jeep->wantedSpeed, 0);
  EXPECT_EQ(train->wantedSpeed, 0);
  EXPECT_EQ(jeep->thinkDelay, 16);
  EXPECT_EQ(jeep->flags & kDcbDestroyed, 0u);
  jeep->speed = 0;
  ai_veh0(jeep, kAiThink);
  EXPECT_EQ(Count("detach"), 1);
}

}  // namespace
}  // namespace vehicle_checks
}  // namespace ks2
