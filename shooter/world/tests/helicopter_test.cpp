/*
 * Puts a helicopter into a small test world, runs its think (ai_helo), its move (move_helo) or one
 * of their helpers, and checks the fields and the event log left behind. The think sets wanted
 * speed, heading and target and the move changes the position, so a whole flight needs both, in
 * the rhythm Fly gives them. Much of the flight state sits in the aux array, which tests fill by
 * hand to start in mid-flight. Angles divide the circle into 2^32: east is 0, north 0x40000000,
 * west 0x80000000.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "shooter/world/standins_behaviour.h"
#include "shooter/world/tests/vehicle_world.h"

namespace ks2 {
namespace helo_checks {
namespace {

using vehicle_world::Count;
using vehicle_world::W;

constexpr int32_t kTopRotor = 0x1B000000;

class HelicopterTest : public vehicle_world::VehicleWorld {
 public:
  // A helicopter of that item aloft at (x, y, z) with its rotors at speed.
  DCB* Helicopter(int slot, int32_t id, double x, double y, double z) {
    DCB* h = Vehicle(slot, id, x, y, z);
    // With slow rotors a think only aims, so the spin-up is skipped here. A test that wants the
    // take-off calls Vehicle directly.
    h->aux[0] = h->aux[2] = kTopRotor;
    h->aux[11] = 1;  // past its first think
    return h;
  }
  static void Aim(DCB* h, DCB* target) {
    h->ai->target = target;
    h->ai->targetX = target->x, h->ai->targetY = target->y, h->ai->targetZ = target->z;
  }
  // Ticks of the world: the move every tick, a think when its delay runs out.
  static void Fly(DCB* h, int ticks) {
    // Zero makes every call begin with a think. A delay of 16 then gives thinks on ticks 0, 16 and
    // 32, with a move on each tick.
    int32_t due = 0;
    for (int t = 0; t < ticks; ++t) {
      if (due <= 0) {
        ai_helo(h, kAiThink);
        due = h->thinkDelay;
      }
      --due;
      move_helo(h);
    }
  }
};

TEST_F(HelicopterTest, AttackRunsBySpeedAndTheSideGunTurnsAway) {
  struct Case {
    int32_t id;
    double distance;
    int32_t wantedSpeed;
    uint32_t offBearing;
  } cases[] = {{2018, 5, 5 * kOne, 0},  {2018, 20, 0, 0},          {2021, 20, 0, 0x30000000u},
               {2021, 50, 5 * kOne, 0x10000000u}, {2018, 100, 15 * kOne, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SCOPED_TRACE(c.distance);
    DCB* h = Helicopter(0, c.id, 0, 0, 10);
    Aim(h, Person(0, 0, c.distance));  // due north
    ai_helo(h, kAiThink);
    EXPECT_EQ(h->wantedSpeed, c.wantedSpeed);
    // Item 2021 adds 0x30000000, 67.5 degrees, to due north at 20 units, and only 0x10000000, 22.5
    // degrees, at 50.
    EXPECT_EQ(static_cast<uint32_t>(h->wantedHeading), 0x40000000u + c.offBearing);
    EXPECT_EQ(h->ai->target, world_Table(kOrganics));
  }
}

TEST_F(HelicopterTest, WithTheRotorsSlowItOnlyAims) {
  DCB* h = Helicopter(0, 2099, 0, 0, 0.25);
  h->aux[0] = 0x13FFFFFF;
  h->heading = 0x20000000u;
  h->wantedHeading = 0x20000000;
  Aim(h, Person(0, 20, 0));
  ai_helo(h, kAiThink);
  EXPECT_EQ(h->wantedSpeed, 0);
  EXPECT_EQ(h->wantedHeading, 0x20000000);
  // The body points at 45 degrees and the person stands due east at 0, so relative to the body the
  // gun turns by minus 45 degrees. The tolerance is about 0.18 degrees.
  EXPECT_NEAR(h->aux[13], -0x20000000, 0x200000);  // the gun swings onto it
  for (int tick = 0; tick < 20; ++tick) move_helo(h);
  EXPECT_EQ(h->x, 0);
  EXPECT_EQ(h->y, 0);
}

TEST_F(HelicopterTest, RotorHitsCostAPointLessAndCountAsRotorDamage) {
  struct Case {
    int32_t part;
    int16_t hitPoints;
    int32_t rotorDamage, part6Hits;
  } cases[] = {{3, 96, 1, 0}, {4, 96, 1, 0}, {6, 96, 0, 1}, {2, 95, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    DCB* h = Helicopter(0, 2018, 0, 0, 10);
    // The points are already taken off when the think hears of the hit; for parts 3, 4 and 6 it
    // gives one back, 95 to 96.
    h->hitPoints = 95;  // a hit of 5 points
    HitPart = c.part;
    ai_helo(h, kAiDamaged);
    EXPECT_EQ(h->hitPoints, c.hitPoints);
    EXPECT_EQ(h->aux[15], c.rotorDamage);
    EXPECT_EQ(h->aux[16], c.part6Hits);
  }
  HitPart = 0;
}

TEST_F(HelicopterTest, ASoftLandingSetsItDownAndAHardOneCrashesIt) {
  for (auto [climb, crashes] : {std::pair{-1000, false}, std::pair{-5000, true}}) {
    SCOPED_TRACE(climb);
    W().log.clear();
    DCB* h = Helicopter(0, 2018, 0, 0, 0);
    // Only 100 above the resting height, so one move reaches the ground at either climb rate and
    // the rate alone decides the outcome.
    h->z = helo_SkidHeight(h) + 100;
    h->aux[5] = climb;
    move_helo(h);
    EXPECT_EQ(h->z, helo_SkidHeight(h));
    if (crashes) {
      EXPECT_EQ(W().log, (std::vector<std::string>{"explode 0 0 5 40", "explode 4 0 5 10", "explode -4 0 5 10"}));
      EXPECT_EQ(h->flags & 0x10Cu, 0x10Cu);
    } else {
      EXPECT_TRUE(W().log.empty());
      EXPECT_EQ(h->flags & kDcbDestroyed, 0u);
    }
  }
}

TEST_F(HelicopterTest, ALeashedHelicopterLetsAFarTargetGoAndHeadsHome) {
  for (auto [targetX, kept] : {std::pair{140.0, true}, std::pair{160.0, false}}) {
    SCOPED_TRACE(targetX);
    DCB* h = Helicopter(0, 2018, 50, 0, 20);
    h->ai->flags |= 0x2;
    h->ai->homeX = h->ai->homeY = 0;
    // The leash is measured from here, not from home: 140 is 90 units away and kept, 160 is 110
    // away and dropped, though both lie more than 100 from home.
    h->aux[9] = 50 * kOne, h->aux[10] = 0;  // where it took the target
    Aim(h, Person(0, targetX, 0));
    ai_helo(h, kAiThink);
    EXPECT_EQ(h->ai->target != nullptr, kept);
    if (!kept) {
      EXPECT_EQ(h->ai->searchTime, 59);
      EXPECT_EQ(h->aux[4], 1);
      EXPECT_EQ(static_cast<uint32_t>(h->wantedHeading), 0x80000000u);  // home lies west
      EXPECT_EQ(h->wantedSpeed, 5 * kOne);
    }
  }
  // Nor does it take a target more than 100 units away.
  DCB* h = Helicopter(0, 2018, 0, 0, 20);
  h->ai->flags |= 0x2;
  W().found = Person(0, 120, 0);
  helo_FindTarget(h);
  EXPECT_EQ(h->ai->target, nullptr);
  W().found = Person(0, 90, 0);
  helo_FindTarget(h);
  EXPECT_EQ(h->ai->target, W().found);
  EXPECT_EQ(h->aux[9], 0);
  EXPECT_GE(std::abs(h->aux[8]), 0x800000);  // half the offset at full accuracy
}

TEST_F(HelicopterTest, AltitudeSetsTheClimbAcceleration) {
  struct Case {
    double height;
    int32_t climb, damage;
    bool ramp;  // the ground ahead rises
    int32_t acceleration;
  } cases[] = {
      {4, 0, 0, false, 256},       // too low
      {4, 2048, 0, false, -256},   // too low but climbing fast
      {8.5, 0, 0, false, -77},     // inside the band
      {8.5, 100, 0, false, -205},  // inside, climbing
      {8.5, -100, 0, false, 51},   // inside, descending
      {20, 0, 0, false, -256},     // too high
      {20, -3000, 0, false, 256},  // too high, braking a fast descent
      {20, 0, 7, false, 256},      // a damaged rotor only climbs
      {20, 0, 12, false, -308},    // a wrecked rotor falls
      {4, 0, 0, true, 1024},       // three rises ahead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    SCOPED_TRACE(c.climb);
    // Neither lambda captures and both share one signature, so the conditional can turn them into
    // one function pointer type. The ramp is still 0 under the helicopter at x = 0.
    W().ground = c.ramp ? [](int32_t x, int32_t) { return std::max(x / 4, 0); }
                        : [](int32_t, int32_t) { return 0; };
    DCB* h = Helicopter(0, 2018, 0, 0, c.height);
    if (c.ramp) h->speed = 10 * kOne;
    h->aux[5] = c.climb;
    h->aux[15] = c.damage;
    helo_Altitude(h, 8 * kOne, kOne, 1);
    // Inside the band a climb of 100 shifts the result by 128 against the motion: -77 - 128 =
    // -205, and -77 + 128 = 51 when descending.
    EXPECT_EQ(h->aux[6], c.acceleration);
  }
}

TEST_F(HelicopterTest, AClientsHelicopterOnlyKeepsItsRotorLoopAndSmoke) {
  game_Setup.isHost = 0;
  DCB* h = Helicopter(0, 2018, 0, 0, 10);
  h->aux[15] = 3;
  Aim(h, Person(0, 20, 0));
  h->hitPoints = 0;
  ai_helo(h, kAiThink);
  EXPECT_EQ(W().log, (std::vector<std::string>{"attach 502"}));
  EXPECT_EQ(W().puffs, 1);
  EXPECT_EQ(h->thinkDelay, 16);
  EXPECT_EQ(h->wantedSpeed, 0);
  EXPECT_EQ(h->flags & kDcbDestroyed, 0u);
  h->flags |= kDcbDestroyed;
  ai_helo(h, kAiThink);
  EXPECT_EQ(Count("detach"), 1);
  EXPECT_EQ(h->thinkDelay, 1024);
}

TEST_F(HelicopterTest, ItRisesToFlyItsPathAndLandsWhenItEnds) {
  W().ground = [](int32_t x, int32_t) { return x / 32; };  // a gentle slope up to the east
  script_State.groups[1].speed = 10 * kOne;
  Path({{400, 0}});
  DCB* h = Vehicle(0, 2005, 0, 0, 0);
  h->z = helo_SkidHeight(h);
  Follow(h);
  Fly(h, 1500);
  EXPECT_EQ(h->aux[0], kTopRotor);
  EXPECT_GT(h->x, 100 * kOne);
  // Height over the slope, not over zero: at x = 100 the ground already stands 3.125 units high.
  const int32_t over = h->z - W().ground(h->x, h->y);
  EXPECT_GT(over, 14 * kOne);
  EXPECT_LT(over, 24 * kOne);
  EXPECT_EQ(Count("attach 502"), 1);

  h->ai->pathMode = 0;  // nothing more to do: it comes down
  h->wantedSpeed = 0;
  // Long enough to come down and for the rotors to stop completely, which the zero in aux[0] and
  // the single detach below depend on.
  Fly(h, 4000);
  EXPECT_EQ(h->flags & kDcbDestroyed, 0u);
  EXPECT_EQ(h->z, W().ground(h->x, h->y) + helo_SkidHeight(h));
  EXPECT_EQ(h->aux[0], 0);
  EXPECT_EQ(Count("detach"), 1);
}

}  // namespace
}  // namespace helo_checks
}  // namespace ks2
