/*
 * Tests the flight and impact of rounds against a small world: each test sets ground, water and
 * objects, fires a round, runs round_UpdateAll and compares the round's record and the text log of
 * effects, sounds, blasts and alert boxes. The shared state is global: the round ring, the tracer
 * ring, the world tables, the ammunition table and the W() record. So the looped tests reset what
 * they share before each case and set the round up before the step. A round is a DCB with reused
 * fields: thinkDelay is the life left, wantedHeading the ammunition type, turn the mass and
 * wantedSpeed the tracer. The last tests check fast searches against plain scans of the whole
 * tables, with seeded random scenes.
 */
#include "shooter/world/round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "shooter/render/view.h"
#include "shooter/world/tests/round_world.h"

namespace ks2::round_checks {
namespace {

using round_world::kUnit;
using round_world::Note;
using round_world::Units;
using round_world::W;
using namespace round_world;

// Ammunition types of the table by kind.
constexpr int kBall = 7, kSniper = 15, kLauncherGrenade = 4, kCannonShell = 34, kAircraftRocket = 36,
              kFragGrenade = 22, kRocket = 27, kBuckshot = 19, kHeavyBall = 33;

// Takes a copy, so the world's log keeps its order. Comparing sorted logs checks which entries
// were made and how many, but not the order of the calls.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

using RoundTest = RoundWorld;

// Covers the reuse of ring slots, then one step of flight in air, under water and below the floor
// of the world.
TEST_F(RoundTest, RingAndFlight) {
  // The 513th round overwrites the first.
  const int32_t first = AddRound(Shot{0, 0, Units(5), 0, 0}, nullptr, kBall);
  // Starts at 1 because the first round is already in, so the loop fills the ring exactly and the
  // next call has to take the first slot again.
  for (int i = 1; i < kRoundRingSize; ++i) AddRound(Shot{Units(1), 0, Units(5), 0, 0}, nullptr, kBall);
  EXPECT_EQ(AddRound(Shot{Units(7), 0, Units(5), 0, 0}, nullptr, kBall), first);
  EXPECT_EQ(round_Ring.rounds[first].x, Units(7));

  // Speeds are 16.16: 0x3000 is 0.1875 a step and is stopped under water, 0x5000 is 0.3125 and
  // goes on, so the limit lies between them.
  struct Case {
    const char* what;
    Vec3 at, v;
    int32_t water;
    // The round below -1.0 keeps x at 0 although its speed is 1.0: it is freed before it is moved.
    Vec3 wantAt;            // where it is after one step
    bool wantLive;
  };
  const Case cases[] = {
      {"speed 0 only falls", {0, 0, Units(5)}, {0, 0, 0}, 0, {0, 0, Units(5)}, true},
      {"slow under water: stopped, the step still runs", {0, 0, Units(5)}, {0x3000, 0, 0}, Units(10),
       {0x3000, 0, Units(5)}, false},
      {"fast under water goes on", {0, 0, Units(5)}, {0x5000, 0, 0}, Units(10), {0x5000, 0, Units(5)}, true},
      {"below -1.0 freed", {0, 0, Units(-1.5)}, {Units(1), 0, 0}, 0, {0, 0, Units(-1.5)}, false},
  };
  for (const Case& c : cases) {
    round_InitMission();
    W().water = c.water;
    DCB& r = Round(kBall, c.at, c.v);
    // Read before the step, because the step itself counts the life down.
    const int32_t life = r.thinkDelay;
    round_UpdateAll();
    EXPECT_EQ((Vec3{r.x, r.y, r.z}), c.wantAt) << c.what;
    EXPECT_EQ(r.thinkDelay > 0, c.wantLive) << c.what;
    // The round at rest has gained downward speed but still stands at height 5 after the step, so
    // the fall is added to the speed after the move and shows in the position one step later.
    if (c.v == Vec3{}) {
      EXPECT_EQ(r.vz, -167) << c.what;
      EXPECT_EQ(r.thinkDelay, life - 1) << c.what;
    }
    if (!c.wantLive) {
      // Life 0 marks the round as dead within the step; the cleared item index is required only
      // after one more step.
      round_UpdateAll();
      EXPECT_EQ(r.itemIndex, 0) << c.what;
    }
  }
}

// A single step handles at most twenty passes through objects. A round that uses them all up gets
// neither its move nor its fall, but still loses one tick of life.
TEST_F(RoundTest, TwentyPassesInOneStepLeaveTheRoundWhereItWas) {
  auto wall = Wall(0);
  struct Case {
    int walls;
    bool moves;
  };
  // Walls stand every half unit from x = 1: ten reach to 5.5 and twenty-five to 13, all within the
  // 15 units of one step. Ten passes let the round arrive; with twenty-five the limit of 20 is met
  // first.
  for (const Case c : {Case{10, true}, Case{25, false}}) {
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (int i = 0; i < c.walls; ++i)
      Place(kDecorations, i, kWallDef, {Units(1 + 0.5 * i), 0, 0}, wall.get());
    DCB& r = Round(kBall, {0, 0, Units(1)}, {Units(15), 0, 0});
    const int32_t life = r.thinkDelay;
    round_UpdateAll();
    // One "effect 5" is logged for each wall passed, so the count is 10 for the first case and 20,
    // not 25, for the second.
    EXPECT_EQ(std::count(W().log.begin(), W().log.end(), "effect 5"), std::min(c.walls, 20)) << c.walls;
    EXPECT_EQ(r.x != 0, c.moves) << c.walls;
    // Speed is untouched as well: vx is still the full 15 and vz is 0, so neither drag nor fall
    // was applied.
    if (!c.moves) {
      EXPECT_EQ(r.vx, Units(15));
      EXPECT_EQ(r.vz, 0);
    }
    EXPECT_EQ(r.thinkDelay, life - 1);
  }
}

// The life is tested before it is counted down: a charge at 10 goes off in this step, while one at
// 11 ends the step at 10 and stays silent until the next.
TEST_F(RoundTest, AThrownChargeExplodesWhenItsLifeReachesTen) {
  W().ground = 0;
  struct Case {
    const char* what;
    int32_t z, life;
    std::vector<std::string> log;
  };
  // Height decides the kind of explosion. At 5 units it is effect 20 alone, while at 0.05, close
  // to the ground at 0, it is effect 19 with remains and an alert box.
  const Case cases[] = {
      {"in the air", Units(5), 10, {"blast 1", "effect 20", "at 50"}},
      {"in the air, later", Units(5), 11, {}},
      {"on the ground", Units(0.05), 10, {"blast 1", "effect 19", "at 50", "remains", "box 200 0 0"}},
  };
  for (const Case& c : cases) {
    round_InitMission();
    DCB& r = Round(kFragGrenade, {0, 0, c.z}, {Units(0.1), 0, Units(-0.1)});
    // Replaces the life the helper gave, which has to happen before the step for the case to mean
    // anything.
    r.thinkDelay = c.life;
    round_UpdateAll();
    EXPECT_EQ(Sorted(W().log), Sorted(c.log)) << c.what;
    // An empty expected log also means that the charge is still alive, so the table needs no
    // separate column for it.
    EXPECT_EQ(r.thinkDelay > 0, c.log.empty()) << c.what;
  }
}

// What one impact does: the kinds of round against the terrain, a person,
// the water and an object.
TEST_F(RoundTest, ImpactResponses) {
  // The models are built once and outlive the loop, since the table entries of each case are given
  // pointers to them.
  auto wall = Wall(0);
  auto person = Person();
  enum Target { kTerrain, kOrganic, kWater, kObject };
  struct Case {
    Target target;
    int type;
    // How long the round has been in flight already. It matters for the launcher grenade, which
    // explodes on the ground at 9 but at 8 only makes a plain impact.
    int32_t flown;
    std::vector<std::string> log;
    bool live;
  };
  const std::vector<std::string> groundBlast3 = {"blast 3", "effect 19", "at 50", "remains", "box 200 0 0"};
  const std::vector<std::string> groundBlast1 = {"blast 1", "effect 19", "at 50", "remains", "box 200 0 0"};
  const std::vector<std::string> flesh = {"effect 16", "now 57", "box 5 0 0"};
  // Three patterns to keep: the fragmentation grenade survives each contact tested without a log
  // entry, the ball goes on through people, objects and water but ends in the ground, and an
  // unarmed launcher grenade ends at whatever it meets. The cannon shell makes blast 3 on solid
  // targets but blast 1 in water.
  const Case cases[] = {
      {kTerrain, kCannonShell, 2, groundBlast3, false},
      {kTerrain, kLauncherGrenade, 9, groundBlast1, false},
      {kTerrain, kLauncherGrenade, 8, {"impact"}, false},
      {kTerrain, kAircraftRocket, 2, groundBlast1, false},
      {kTerrain, kFragGrenade, 2, {}, true},
      {kTerrain, kBall, 2, {"impact"}, false},
      {kOrganic, kCannonShell, 2, {"effect 20", "blast 3", "at 50"}, false},
      {kOrganic, kLauncherGrenade, 9, {"effect 20", "blast 1", "at 50"}, false},
      {kOrganic, kLauncherGrenade, 2, flesh, false},
      {kOrganic, kFragGrenade, 2, {}, true},
      {kOrganic, kBall, 2, flesh, true},
      {kWater, kCannonShell, 9, {"blast 1", "effect 4", "at 53", "box 200 0 0"}, false},
      {kWater, kRocket, 2, {"blast 1", "effect 4", "at 53", "box 200 0 0"}, false},
      {kWater, kLauncherGrenade, 2, {"effect 2", "now 59", "box 10 0 0"}, false},
      {kWater, kBall, 2, {"effect 2", "now 59", "box 10 0 0"}, true},
      {kObject, kCannonShell, 2, {"blast 3", "effect 20", "at 50"}, false},
      {kObject, kLauncherGrenade, 9, {"blast 1", "effect 20", "at 50"}, false},
      {kObject, kLauncherGrenade, 2, {"effect 5"}, false},
      {kObject, kFragGrenade, 2, {}, true},
      {kObject, kBall, 2, {"effect 5", "box 5 0 0"}, true},
  };
  for (const Case& c : cases) {
    round_InitMission();
    std::memset(&world_Tables, 0, sizeof world_Tables);
    // Ground far below and water at 0 keep both out of the path of a level shot at 1.2, so the
    // placed target alone can answer. The terrain and water cases then raise the surface they
    // need.
    W().ground = Units(-100);
    W().water = 0;
    // The default shot covers 15 units in its step, so a target at x = 2 is met within the single
    // update.
    Vec3 at{0, 0, Units(1.2)}, v{Units(15), 0, 0};
    switch (c.target) {
      case kTerrain:
        W().ground = 0;
        at = {0, 0, Units(0.5)};
        v = {0, 0, Units(-2)};
        break;
      case kOrganic: Place(kOrganics, 0, kPersonDef, {Units(2), 0, 0}, person.get()); break;
      case kWater:
        W().water = Units(1);
        // From 2 down by 2 in one step crosses the surface at 1 halfway, with the ground still at
        // -100 and out of reach.
        at = {0, 0, Units(2)};
        v = {0, 0, Units(-2)};
        break;
      case kObject: Place(kDecorations, 0, kWallDef, {Units(2), 0, 0}, wall.get()); break;
    }
    DCB& r = Round(c.type, at, v, c.flown);
    // The update changes the record in place, so the starting speed has to be saved to show that a
    // person slows the ball.
    const Vec3 before{r.vx, r.vy, r.vz};
    round_UpdateAll();
    const std::string what = std::to_string(c.target) + " type " + std::to_string(c.type);
    EXPECT_EQ(Sorted(W().log), Sorted(c.log)) << what;
    EXPECT_EQ(r.thinkDelay > 0, c.live) << what;
    // The grenade stops dead against a person, whereas an object turns it back; both leave it
    // alive and the log empty.
    if (c.type == kFragGrenade && c.target == kOrganic) { EXPECT_EQ(r.vx, 0) << what; }
    if (c.type == kFragGrenade && c.target == kObject) { EXPECT_LT(r.vx, 0) << what; }  // bounced back
    if (c.type == kBall && c.target == kObject) { EXPECT_GT(r.x, Units(2)) << what; }  // went on through
    if (c.type == kBall && c.target == kWater) { EXPECT_LT(r.z, Units(1)) << what; }  // just under the surface
    if (c.type == kBall && c.target == kOrganic) { EXPECT_LT(r.vx, before.x) << what; }
  }
}

// The cases with two material bits show which bit is tested first. Soft alone gives effect 14, but
// wood with soft gives 11, so wood wins; in the same way earth comes before glass and metal before
// armour.
TEST_F(RoundTest, MaterialsAreTestedInTheirOrderAndBreakableParts) {
  struct Case {
    uint32_t material;
    bool fragment;
    std::vector<std::string> log;
  };
  // A fragment changes only the sound of a hit: metal goes from 61 to 78 and armour from 62 to 77,
  // with the same effect and box.
  const Case cases[] = {
      {kMaterialWood | kMaterialSoft, false, {"effect 11", "now 55", "box 15 0 0"}},
      {kMaterialEarth | kMaterialGlass, false, {"effect 10", "now 54", "box 5 0 0"}},
      {kMaterialMetal | kMaterialArmour, false, {"effect 13", "now 61", "box 15 0 0"}},
      {kMaterialMetal, true, {"effect 13", "now 78", "box 15 0 0"}},
      {kMaterialGlass, false, {"effect 15", "now 56", "box 3 0 0"}},
      {kMaterialArmour, false, {"effect 12", "now 62", "box 15 0 0"}},
      {kMaterialArmour, true, {"effect 12", "now 77", "box 15 0 0"}},
      {kMaterialSoft, false, {"effect 14", "now 63", "box 3 0 0"}},
  };
  for (const Case& c : cases) {
    round_InitMission();
    std::memset(&world_Tables, 0, sizeof world_Tables);
    // This wall lives for one pass only, so the tables are cleared at the start of the next pass,
    // before another step can follow the old pointer.
    auto wall = Wall(c.material);
    Place(kDecorations, 0, kWallDef, {Units(2), 0, 0}, wall.get());
    DCB& r = Round(kBall, {0, 0, Units(1)}, {Units(4), 0, 0});
    // Added to the flags instead of replacing them, so the round keeps what its type gave it.
    if (c.fragment) r.flags |= kRoundFragment;
    round_UpdateAll();
    // Stops the test here if the log is short, because the next line forms an iterator three
    // entries in. Later entries are ignored, since a round that goes on may log more.
    ASSERT_GE(W().log.size(), 3u) << std::hex << c.material;
    EXPECT_EQ(std::vector<std::string>(W().log.begin(), W().log.begin() + 3), c.log) << std::hex << c.material;
  }

  // A bullet breaks the door off a building (alert 20) and stops at the
  // armoured wall behind; a shell breaks it with alert 40 and goes on.
  auto building = Building();
  // The order is important: the house left by the shell's pass, already without its door, is what
  // the check after the loop fires at.
  for (int type : {kBall, kCannonShell}) {
    round_InitMission();
    std::memset(&world_Tables, 0, sizeof world_Tables);
    DCB* house = Place(kItems, 0, kBuildingDef, {Units(3), 0, 0}, building.get());
    Round(type, {0, 0, Units(1)}, {Units(5), 0, 0});
    round_UpdateAll();
    ASSERT_GE(W().log.size(), 2u);
    EXPECT_EQ(W().log[0], "break 1");
    EXPECT_EQ(W().log[1], type == kBall ? "box 20 0 0" : "box 40 0 0");
    // Part 1 broken gives 2, which is bit 1 set, not a count of parts.
    EXPECT_EQ(house->partsGone, 2u);
    EXPECT_EQ(house->hitPoints, 100);  // buildings take no round damage
  }
  // A broken part is hit no more.
  round_InitMission();
  // The tables are deliberately not cleared here, so the shell meets the same house with its door
  // gone.
  Round(kCannonShell, {0, 0, Units(1)}, {Units(5), 0, 0});
  round_UpdateAll();
  EXPECT_EQ(std::count(W().log.begin(), W().log.end(), "break 1"), 0);
}

// One step of 5 units reaches both people, at 2 and at 3, so both hits and both deaths come from a
// single update.
TEST_F(RoundTest, ABulletPassesThroughOnePersonIntoTheNext) {
  auto person = Person();
  DCB* soldier[2] = {Place(kOrganics, 0, kPersonDef, {Units(2), 0, 0}, person.get()),
                     Place(kOrganics, 1, kPersonDef, {Units(3), 0, 0}, person.get())};
  for (DCB* s : soldier) {
    // With one hit point left, even the smallest damage kills, so the test does not depend on the
    // size of the second, weaker hit.
    s->hitPoints = 1;
    // The handler captures nothing and reports through the shared log, which lets the test count
    // one event for each person.
    s->aiHandler = [](DCB* object, int32_t event) {
      Note("hit " + std::to_string(dcb_Number(object)) + " event " + std::to_string(event));
    };
  }
  DCB& r = Round(kSniper, {0, 0, Units(1.2)}, {Units(5), 0, 0});
  round_UpdateAll();
  EXPECT_EQ(std::count(W().log.begin(), W().log.end(), "hit 0 event 1"), 1);
  EXPECT_EQ(std::count(W().log.begin(), W().log.end(), "hit 1 event 1"), 1);
  EXPECT_LT(soldier[0]->hitPoints, 1);
  EXPECT_LT(soldier[1]->hitPoints, 1);
  // Both died of it: the second heavy hit marks the second person.
  EXPECT_EQ(r.weapon, 2);
  // Only the second person gets the mark, so it depends on what the round did before and not on
  // the strength of this hit alone.
  EXPECT_EQ(soldier[0]->flags & kPersonHeavyHits, 0u);
  EXPECT_EQ(soldier[1]->flags & kPersonHeavyHits, kPersonHeavyHits);
  EXPECT_EQ(HitPart, 1);
  EXPECT_GT(r.thinkDelay, 0);
  EXPECT_GT(r.x, Units(3));
}

// Checks the energy functions directly, without a flight, so that the figures are exact and no
// drag or fall enters them.
TEST_F(RoundTest, EnergyLossDamageAndDeflection) {
  DCB r{};
  r.turn = kUnit;  // mass 1.0
  r.thinkDelay = 50;
  struct Damage {
    int32_t vx;
    int32_t damage;
  };
  // With mass 1.0 the energy is the square of the speed, and the damage fits one point for each 25
  // of it: 100 gives 4 and 400 gives 16. Speed 4 has energy 16, under one point, yet does 1, so
  // the damage does not fall to nothing.
  for (const Damage d : {Damage{Units(4), 1}, Damage{Units(5), 1}, Damage{Units(10), 4}, Damage{Units(20), 16}}) {
    r.vx = d.vx;
    EXPECT_EQ(round_Damage(&r), d.damage) << d.vx;
  }
  // Energy 100.0: a loss of 50.0 leaves half of it, 100.0 stops the round.
  r.vx = Units(10);
  // The last argument changes the scale of the loss: with 1 the 25.0 passed here costs 50.0, while
  // the call below with 0 takes the amount as it stands.
  round_LoseEnergy(Units(25), &r, 1);
  EXPECT_NEAR(round_Energy(&r), Units(50), 64);
  EXPECT_GT(r.thinkDelay, 0);
  // Losing exactly what is left counts as stopping: both the life and the speed go to 0.
  round_LoseEnergy(static_cast<int32_t>(round_Energy(&r)), &r, 0);
  EXPECT_EQ(r.thinkDelay, 0);
  EXPECT_EQ(r.vx, 0);

  // Deflection off a face facing -x: the part along the normal turned back
  // by 1.07, then all of it x 0.85.
  auto wall = Wall(0);
  // The hit is filled in by hand. The identity matrix makes the face's normal the same in the
  // model and in the world, so the expected speeds can be worked out on paper.
  SegmentQuery hit;
  hit.mesh = &wall->mesh;
  hit.face = 0;
  mat_Identity(hit.partMatrix);
  DCB b{};
  b.vx = kUnit;
  b.vy = kUnit;
  round_Deflect(&b, hit);
  // The speed of 1.0 into the face becomes 1 - 1.07 = -0.07, then x 0.85 = -0.0595. The speed
  // along the face has only the 0.85 applied.
  EXPECT_NEAR(b.vx, -0.07 * 0.85 * kUnit, 8);
  EXPECT_NEAR(b.vy, 0.85 * kUnit, 8);

  // Armour below 0 stops every round outright.
  DCB* shield = Place(kItems, 0, kShieldDef, {0, 0, 0}, nullptr);
  DCB s{};
  s.vx = Units(10);
  s.turn = kUnit;
  s.thinkDelay = 5;
  // A result of 0 says the round was stopped by the object; the ordinary targets in the ApplyHit
  // test return 1.
  EXPECT_EQ(round_ApplyHit(&s, shield, SegmentQuery{}), 0);
  EXPECT_EQ(s.thinkDelay, 0);
  EXPECT_EQ(s.vx, 0);
}

// Checks who takes damage and how much, by calling the hit function directly on objects without a
// model. Each case has to return 1, even where no damage is done, because taking no damage is not
// the same as stopping the round.
TEST_F(RoundTest, ApplyHit) {
  struct Case {
    const char* what;
    int32_t def;
    uint32_t roundFlags;
    int part;
    int32_t gameFlags;
    int isHost;
    int16_t targetTeam;
    bool targetIsShooter;
    // -8 stands for eight times the round's own damage. At speed 10 and mass 1.0 that damage is 4,
    // so a head hit costs 32.
    int32_t damage;  // -1: the round's own damage
    uint32_t flags;  // target flags set
  };
  // Bit 0x200 of the game flags protects team mates but not the shooter himself. On a client even
  // an enemy loses nothing and gets no flags, since only the host decides damage.
  const Case cases[] = {
      {"an enemy", kPersonDef, 0, 1, 0, 1, 2, false, -1, kPersonHitReaction},
      {"a mate, friendly fire on", kPersonDef, 0, 1, 0, 1, 1, false, -1, kPersonHitReaction},
      {"a mate, friendly fire off", kPersonDef, 0, 1, 0x200, 1, 1, false, 0, 0},
      {"the shooter, friendly fire off", kPersonDef, 0, 1, 0x200, 1, 1, true, -1, kPersonHitReaction},
      {"a head hit", kPersonDef, 0, 2, 0, 1, 2, false, -8, kPersonHitReaction | kPersonHeadHit},
      {"on a client", kPersonDef, 0, 1, 0, 0, 2, false, 0, 0},
      {"a vehicle, rocket", kVehicleDef, kRoundRocket, 0, 0, 1, 2, false, 64, 0},
      {"a vehicle, fused", kVehicleDef, kRoundImpactFused, 0, 0, 1, 2, false, 16, 0},
      {"a vehicle, bullet", kVehicleDef, 0, 0, 0, 1, 2, false, 0, 0},
      {"a NoAK item, 0x1000000 round", kNoAkDef, kRoundNoAk, 0, 0, 1, 2, false, 0, 0},
      {"a NoAK item, other round", kNoAkDef, 0, 0, 0, 1, 2, false, -1, 0},
      {"a building", kBuildingDef, kRoundRocket, 0, 0, 1, 2, false, 0, 0},
  };
  for (const Case& c : cases) {
    game_Setup.gameFlags = c.gameFlags;
    game_Setup.isHost = c.isHost;
    // Both people are placed anew for each case, so hit points and flags from the case before
    // cannot leak into this one.
    DCB* shooter = Place(kOrganics, 0, kPersonDef, {0, 0, 0}, nullptr);
    shooter->team = 1;
    DCB* target = c.targetIsShooter ? shooter
                                    : c.def == kPersonDef ? Place(kOrganics, 1, c.def, {Units(2), 0, 0}, nullptr)
                                                          : Place(kItems, 0, c.def, {Units(2), 0, 0}, nullptr);
    target->team = c.targetIsShooter ? 1 : c.targetTeam;
    const int16_t before = target->hitPoints;
    DCB r{};
    r.vx = Units(10);
    r.turn = kUnit;
    r.thinkDelay = 5;
    r.flags = c.roundFlags;
    r.attacker = shooter;
    SegmentQuery hit;
    hit.part = c.part;
    EXPECT_EQ(round_ApplyHit(&r, target, hit), 1) << c.what;
    // Taken from the round after the hit, so it agrees with the damage done only while the speed
    // and mass are the ones the hit was worked out from.
    const int32_t own = round_Damage(&r);
    const int32_t want = c.damage == -1 ? own : c.damage == -8 ? own * 8 : c.damage;
    EXPECT_EQ(before - target->hitPoints, want) << c.what;
    // The mask leaves other bits out of the comparison, so a case states only the two reactions it
    // is about.
    EXPECT_EQ(target->flags & (kPersonHitReaction | kPersonHeadHit), c.flags) << c.what;
  }
}

// The flash depends on the person hit being the local one; the round has no attacker here.
TEST_F(RoundTest, ALocalPersonHitFlashesTheView) {
  DCB* me = Place(kOrganics, 0, kPersonDef, {0, 0, 0}, nullptr);
  W().local = me;
  DCB r{};
  r.vx = Units(10);
  r.turn = kUnit;
  r.thinkDelay = 5;
  round_ApplyHit(&r, me, SegmentQuery{});
  EXPECT_EQ(std::count(W().log.begin(), W().log.end(), "flash"), 1);
}

// Drag is a factor taken from the speed through the air: curve value times band drag, or the
// underwater drag raised with depth.
TEST_F(RoundTest, Drag) {
  // Every band and curve point known: curve value 100 everywhere.
  AmmoEntry& a = ammo_Table[kBall];
  a.bands[0] = {5, 10000};
  a.bands[1] = {10, 20000};
  a.bands[2] = {15, 30000};
  a.bands[3] = {20, 40000};
  a.underwaterDrag = 50000;
  for (VelocityPoint& p : weapon_VelocityCurve) p = {p.x, 100, 0};
  struct Case {
    const char* what;
    int32_t vx;
    int32_t z;
    int32_t water;
    int32_t wind;
    int64_t factor;  // 16.16
  };
  // Five units deep adds half again: 100 * 50000 >> 16 is 76, and 76 x 1.5 gives 114 as the
  // factor.
  const int64_t deep = Units(10) - Units(5);
  // Each band holds speeds up to its limit, so 7 falls in the band ending at 10: 100 * 20000 >> 16
  // is 30. At 21, past the last limit of 20, there is no drag at all.
  const Case cases[] = {
      {"band 1", Units(3), Units(50), 0, 0, 100 * 10000 >> 16},
      {"band 2", Units(7), Units(50), 0, 0, 100 * 20000 >> 16},
      {"band 4", Units(19), Units(50), 0, 0, 100 * 40000 >> 16},
      {"no band", Units(21), Units(50), 0, 0, 0},
      {"under water, by depth", Units(7), Units(5), Units(10), 0,
       ((100 * 50000 >> 16) * (kUnit + deep / 10)) >> 16},
      {"with the wind", Units(7), Units(50), 0, Units(2), 100 * 20000 >> 16},
  };
  for (const Case& c : cases) {
    round_InitMission();
    W().water = c.water;
    W().wind = {c.wind, 0, 0};
    DCB& r = Round(kBall, {0, 0, c.z}, {c.vx, 0, 0});
    round_UpdateAll();
    // Drag works on the speed relative to the wind: 7 with a wind of 2 behind it loses as much as
    // 5 would in still air. The expected value leaves the wind out below the water.
    const int64_t moved = int64_t{c.vx} - (c.z < c.water ? 0 : c.wind);
    EXPECT_EQ(r.vx, c.vx - ((c.factor * moved) >> 16)) << c.what;
  }
  // The factor stops at 0.5.
  a.bands[1].drag = 1 << 30;
  round_InitMission();
  W().water = 0;
  W().wind = {};
  DCB& r = Round(kBall, {0, 0, Units(50)}, {Units(7), 0, 0});
  round_UpdateAll();
  EXPECT_EQ(r.vx, Units(3.5));
}

TEST_F(RoundTest, Tracers) {
  // Mission load clears every record.
  for (int i = 0; i < kTracerRingSize; ++i) round_AddTracer(i, 0, 0, 1, 1, 1, 0xff00ff00u);
  round_InitMission();
  for (const Tracer& t : round_Tracers.records) ASSERT_EQ(t.life, 0);

  struct Case {
    int32_t gameFlags;
    int networkGame;
    uint32_t roundFlags;
    bool streak;
  };
  // Bit 0x80 hides the streaks of ordinary rounds but not those of fragments and rockets, while
  // bit 0x1 counts only in a network game.
  const Case cases[] = {
      {0, 0, 0, true},
      {0, 0, kRoundSilenced, false},
      {0, 0, kRoundThrown, false},
      {0x80, 0, 0, false},
      {0x80, 0, kRoundFragment, true},
      {0x80, 0, kRoundRocket, true},
      {0x1, 1, 0, false},
      {0x1, 0, 0, true},
  };
  for (const Case& c : cases) {
    game_Setup.gameFlags = c.gameFlags;
    game_Setup.networkGame = c.networkGame;
    round_InitMission();
    // Read after the mission reset and before the step, so that a change of index can come only
    // from the step adding a streak.
    const int32_t before = round_Tracers.index;
    DCB& r = Round(kBall, {0, 0, Units(50)}, {Units(4), 0, 0});
    // Replaces all the flags the helper set, so that the case alone decides whether a streak is
    // drawn.
    r.flags = c.roundFlags;
    round_UpdateAll();
    EXPECT_EQ(round_Tracers.index != before, c.streak) << std::hex << c.roundFlags << " " << c.gameFlags;
  }

  // A streak fades by the ticks elapsed between draws, and goes at 3.
  round_InitMission();
  round_AddTracer(0, 0, 0, Units(1), 0, 0, 0xb9a0a0ffu);
  ViewRecord view{};
  // The view draws into these buffers, so they must outlive every draw below; the depth starts at
  // its largest value.
  std::vector<uint32_t> pixels(64 * 64), depth(64 * 64, 0xFFFFFFFFu);
  view_Setup(&view, view_CameraOverSurface(Placement{Units(-5), 0, 0, 0, 0, 0},
                                           reinterpret_cast<uint8_t*>(pixels.data()),
                                           reinterpret_cast<uint8_t*>(depth.data()), 64, 64, 256, 90));
  // A reference, not a copy, so each check below sees what the latest draw did to the record.
  const Tracer& t = round_Tracers.records[round_Tracers.index];
  W().tick += 10;
  round_DrawTracers(view);
  // Ten ticks leave 20, so a streak begins with a life of 30.
  EXPECT_EQ(t.life, 20);
  // While the game is frozen the ticks run on but the streak keeps its life.
  W().frozen = 1;
  W().tick += 5;
  round_DrawTracers(view);
  EXPECT_EQ(t.life, 20);
  W().frozen = 0;
  // 17 ticks bring the life from 20 to exactly 3, which already counts as gone: the draw clears
  // the life and the coordinates too.
  W().tick += 17;
  round_DrawTracers(view);
  EXPECT_EQ(t.life, 0);
  EXPECT_EQ(t.x1, 0);
}

// Checks what a new round carries and what firing it does around it: the tracer, the sound, the
// alert box and the marks on the shooter.
TEST_F(RoundTest, AddRound) {
  DCB shooter{};
  shooter.team = 2;
  W().local = &shooter;
  // A 5.56 ball: the team's tracer, the sound unplaced for the local
  // person's first-person view, the gunfire box of half the sound's range,
  // the shooter's marks.
  const int32_t i = AddRound(Shot{Units(1), Units(2), Units(3), 0, 0}, &shooter, kBall);
  const DCB& r = round_Ring.rounds[i];
  // The speed is 940 divided by 62, about 15.16 units a step; the tolerance of 2 is in the last
  // bits of 16.16.
  EXPECT_NEAR(r.vx, (int64_t{940} << 16) / 62, 2);
  EXPECT_EQ(r.vy, 0);
  EXPECT_EQ(static_cast<uint32_t>(r.wantedSpeed), 0xb9ffa0a0u);
  EXPECT_EQ(r.wantedHeading, kBall);
  EXPECT_EQ(r.attacker, &shooter);
  EXPECT_EQ(W().log, (std::vector<std::string>{"sound 82", "box 30 2 2"}));
  EXPECT_EQ(shooter.flags, kShooterFlash1 | kShooterLoud | kDcbFired);

  // Buckshot: twelve pellets within 5.625 degrees, seeded by the heading.
  W().log.clear();
  // The call returns the last pellet's index, so the twelve pellets are the slots after the ball
  // fired above.
  const int32_t last = AddRound(Shot{0, 0, Units(3), 0x40000000u, 0}, &shooter, kBuckshot);
  EXPECT_EQ(last, (i + 12) & 511);
  for (int k = i + 1; k <= last; ++k) {
    const DCB& p = round_Ring.rounds[k];
    // A full turn is 2^32, so 0x4000000 is 1/64 of it, or 5.625 degrees. Subtracting unsigned and
    // then casting gives the signed difference even across the wrap at 0.
    EXPECT_LE(std::abs(static_cast<int32_t>(p.heading - 0x40000000u)), 0x4000000);
    EXPECT_EQ(p.wantedSpeed, 0);
  }
  // One entry for the whole shot, not one for each pellet.
  EXPECT_EQ(W().log, (std::vector<std::string>{"at 122"}));

  // Under water the heavy ball is slowed to an eighth; a rocket carries its
  // loop; a grenade its graphic and no tracer.
  W().water = Units(10);
  const DCB& slowed = round_Ring.rounds[AddRound(Shot{0, 0, Units(5), 0, 0}, nullptr, kHeavyBall)];
  // The shift by 3 is the division by eight: about 13.39 units a step becomes about 1.67.
  EXPECT_NEAR(slowed.vx, ((int64_t{830} << 16) / 62) >> 3, 2);
  W().log.clear();
  // Fired at 50, well above the water at 10, so it is not slowed.
  const DCB& rocket = round_Ring.rounds[AddRound(Shot{0, 0, Units(50), 0, 0}, nullptr, kRocket)];
  EXPECT_EQ(rocket.itemIndex, kRocketDef);
  EXPECT_EQ(rocket.wantedSpeed, -1);
  EXPECT_EQ(W().log.front(), "ambient 500");
  const DCB& grenade = round_Ring.rounds[AddRound(Shot{0, 0, Units(50), 0, 0}, nullptr, kLauncherGrenade)];
  EXPECT_EQ(grenade.itemIndex, kGrenadeDef);
  EXPECT_EQ(grenade.wantedSpeed, -1);
}

// Ammunition types past the table's 39 (a client's message may carry up to
// 47) add no round and read nothing outside the table.
TEST_F(RoundTest, AmmunitionTypesOutsideTheTableAddNothing) {
  const int32_t before = round_Ring.index;
  // Valid types run from 0 to 38, so 39 is the first one past the end. A refused type returns -1
  // and must leave the ring index alone, or a slot would be used up for nothing.
  for (int type : {-1, 39, 40, 44, 47, 255}) {
    EXPECT_EQ(AddRound(Shot{0, 0, 0, 0, 0}, nullptr, type), -1) << type;
    EXPECT_EQ(round_Ring.index, before) << type;
  }
  EXPECT_TRUE(W().log.empty());
}

TEST_F(RoundTest, AFragmentFliesFromTheSource) {
  DCB source{};
  // The speed argument is 64 times the speed for one step: 20 x 64 goes in and 20 comes out.
  const DCB& f = round_Ring.rounds[round_AddFragment(Shot{0, 0, Units(5), 0, 0}, &source, Units(20) * 64)];
  EXPECT_NEAR(f.vx, Units(20), 2);
  EXPECT_EQ(f.flags, kRoundFragment);
  EXPECT_EQ(f.thinkDelay, 400);
  EXPECT_EQ(f.wantedHeading, 31);
  EXPECT_EQ(f.turn, ammo_Table[31].mass);
  EXPECT_EQ(f.attacker, &source);
  EXPECT_EQ(static_cast<uint32_t>(f.wantedSpeed), 0x01010101u);
}

TEST_F(RoundTest, AWhizNearTheListener) {
  // The listener is one unit to the side of the path and between its ends at 0 and 15, so the
  // round passes within the step. The thrown grenade on the same path makes no such sound.
  W().listener = {Units(10), Units(1), Units(5)};
  Round(kBall, {0, 0, Units(5)}, {Units(15), 0, 0});
  round_UpdateAll();
  EXPECT_EQ(std::count(W().log.begin(), W().log.end(), "now 65"), 1);
  round_InitMission();
  Round(kFragGrenade, {0, 0, Units(5)}, {Units(15), 0, 0});
  round_UpdateAll();
  EXPECT_EQ(std::count(W().log.begin(), W().log.end(), "now 65"), 0);
}

// A step's flight finds the hit the whole tables give: random walls of
// random headings in both tables, random rounds, each round's first hit
// against the one the table scans name.
TEST_F(RoundTest, FlightFindsTheNearestObjectOfTheWholeTables) {
  auto wall = Wall(kMaterialArmour, 1, 2);  // stops every round
  // The fixed seed gives the same scenes on every run with one standard library, so a failing
  // scene and shot can be found again by their numbers.
  std::mt19937 random(11);
  // With no bounds given, angle draws from 0 to the largest int32_t.
  std::uniform_int_distribution<int32_t> spot(0, Units(30)), angle;
  int hitShots = 0;
  for (int scene = 0; scene < 20; ++scene) {
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (int i = 0; i < 150; ++i) {
      // Odd and even numbers go to different tables, 75 walls each, with the slots filled without
      // gaps.
      DCB* d = Place(i % 2 ? kItems : kDecorations, i / 2, kWallDef, {spot(random), spot(random), 0}, wall.get());
      d->heading = static_cast<uint32_t>(angle(random));
      d->aiHandler = [](DCB* object, int32_t) { Note("hit " + std::to_string(dcb_Number(object))); };
    }
    for (int shot = 0; shot < 20; ++shot) {
      round_InitMission();
      const Vec3 at{spot(random), spot(random), Units(1)};
      const uint32_t heading = static_cast<uint32_t>(angle(random));
      // The top 11 bits of the heading index the sine table, and 512 entries further on, a quarter
      // turn, is the cosine.
      DCB& r = Round(kBall, at, {fx_Mul(SineTable[(heading >> 21) + 512], Units(15)),
                                 fx_Mul(SineTable[heading >> 21], Units(15)), 0});
      SegmentQuery q;
      // The root of a 16.16 number has 8 fraction bits, hence the shift back by 8. For a speed of
      // 15: 225 x 65536 has the root 3840, and 3840 << 8 is 15.0 again.
      const int32_t speed = math_Sqrt(static_cast<int32_t>((int64_t{r.vx} * r.vx + int64_t{r.vy} * r.vy) >> 16)) << 8;
      // Has to be built before the update, which moves the round and changes its speed.
      segment_Set(&q, at, {at.x + r.vx, at.y + r.vy, at.z},
                  {static_cast<int32_t>((int64_t{r.vx} << 16) / speed), static_cast<int32_t>((int64_t{r.vy} << 16) / speed), 0},
                  speed);
      // Each table is scanned with its own copy, so that a hit in one cannot shorten the search in
      // the other.
      SegmentQuery items = q;
      round_HitObjects(world_Table(kDecorations), world_Tables.count[kDecorations], &q);
      round_HitObjects(world_Table(kItems), world_Tables.count[kItems], &items);
      // At equal distance the decoration wins, because the item has to be strictly nearer.
      const SegmentQuery& best = items.hit && (!q.hit || items.distance < q.distance) ? items : q;
      round_UpdateAll();
      const std::vector<std::string> want =
          best.hit ? std::vector<std::string>{"hit " + std::to_string(dcb_Number(best.object))}
                   : std::vector<std::string>{};
      std::vector<std::string> hits;
      // The log also holds effects, sounds and boxes, so only the walls' own reports are compared.
      // As the armour stops the round, there is at most one.
      for (const std::string& line : W().log)
        if (line.rfind("hit ", 0) == 0) hits.push_back(line);
      EXPECT_EQ(hits, want) << scene << " " << shot;
      hitShots += best.hit;
    }
  }
  // Guards against an empty test: if hardly any of the 400 shots met a wall, the comparisons above
  // would prove nothing.
  EXPECT_GT(hitShots, 100);
}

}  // namespace
}  // namespace ks2::round_checks

namespace ks2::round_checks {
namespace {

// The step's gathering gives every segment the hit the whole tables give:
// rigid crates turned every way, see-through fences, a building whose parts
// routine is its own, a crate whose face lies off its plane, people posed by
// their routine and rigid ones, segments of every direction (along the axes
// too) and length; then with an object moved after the gathering and
// gathered again, and one added after it.
TEST_F(RoundTest, TheGatheringFindsWhatTheWholeTablesFind) {
  demo::MeshBuilder crateBuilder;
  crateBuilder.AddPart(-1, {0, 0, 0});
  crateBuilder.AddCuboid({-0.5, -0.5, 0}, {0.5, 0.5, 1}, crateBuilder.AddMaterial(demo::MakeMaterial("c", 0, 1, 2, 3)));
  BuiltModel crate(crateBuilder.Finish(), parts_rigid);
  BuiltModel skewed(crate.mesh, parts_rigid);
  // Faces a unit in front of their corners: no box of the corners holds
  // their hits.
  for (MeshFace& f : skewed.mesh.faces) f.planeDistance -= kUnit;
  auto fence = Wall(kMaterialSoft | kMaterialTwoSided, 1.5, 1.5);
  auto building = Building();
  auto person = Person();
  const BuiltModel* objects[] = {&crate, &skewed, fence.get(), building.get()};
  const BuiltModel* people[] = {person.get(), &crate};

  std::mt19937 random(5);
  std::uniform_int_distribution<int32_t> spot(0, Units(12)), height(0, Units(3)), angle, pick(0, 99);
  // About three in ten of the decorations and items are also tilted by pitch and roll; people are
  // only turned by heading.
  const auto place = [&](WorldTable t, int slot) {
    DCB* d = Place(t, slot, t == kOrganics ? kPersonDef : kWallDef, {spot(random), spot(random), height(random) / 4},
                   t == kOrganics ? people[pick(random) % 2] : objects[pick(random) % 4]);
    d->heading = static_cast<uint32_t>(angle(random));
    if (t != kOrganics && pick(random) < 30) {
      d->pitch = static_cast<uint32_t>(angle(random));
      d->roll = static_cast<uint32_t>(angle(random));
    }
    return d;
  };
  // A segment from a random point, along one of the axes now and then.
  const auto segment = [&] {
    const Vec3 start{spot(random), spot(random), height(random)};
    int32_t sh, ch, sp, cp;
    math_SinCos(static_cast<uint32_t>(angle(random)), &sh, &ch);
    // Dividing by 8 keeps the slope between level and 22.5 degrees. The shift by 6 below brings
    // the products to the same scale as kUnit, which the axis cases use.
    math_SinCos(static_cast<uint32_t>(angle(random)) / 8, &sp, &cp);
    Vec3 d{fx_Mul(ch, cp) >> 6, fx_Mul(sh, cp) >> 6, fx_Mul(sp, kFixedOne) >> 6};
    switch (pick(random) % 8) {
      case 0: d = {kUnit, 0, 0}; break;
      case 1: d = {0, -kUnit, 0}; break;
      case 2: d = {0, 0, -kUnit}; break;
      default: break;
    }
    // Between 0.5 and 24.5 units, so the length is not zero and the longest segments can cross the
    // whole 12-unit field.
    const int32_t length = Units(0.5) + spot(random) * 2;
    SegmentQuery q;
    segment_Set(&q, start, segment_Point(start, d, length), d, length);
    return q;
  };
  // Two misses are equal whatever else they hold. Two hits must name the same object, part and
  // face, so ties between equal distances have to be settled alike too.
  const auto same = [](const SegmentQuery& a, const SegmentQuery& b) {
    return a.hit == b.hit && (!a.hit || (a.distance == b.distance && a.object == b.object && a.part == b.part &&
                                         a.face == b.face));
  };
  const auto check = [&](const char* what, int scene) {
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
      const SegmentQuery q = segment();
      // Each search writes its hit into its query, so each needs a fresh copy of the same segment.
      SegmentQuery decorations = q, items = q, gathered = q, persons = q, gatheredPersons = q;
      round_HitObjects(world_Table(kDecorations), world_Tables.count[kDecorations], &decorations);
      round_HitObjects(world_Table(kItems), world_Tables.count[kItems], &items);
      const SegmentQuery& want =
          items.hit && (!decorations.hit || items.distance < decorations.distance) ? items : decorations;
      // False searches the decorations and items together, true the people; the expected side is
      // put together from separate scans.
      round_HitGathered(&gathered, false);
      EXPECT_TRUE(same(gathered, want)) << what << " scene " << scene << " segment " << i << ": "
                                        << gathered.distance << " against " << want.distance;
      round_HitOrganics(&persons);
      round_HitGathered(&gatheredPersons, true);
      EXPECT_TRUE(same(gatheredPersons, persons)) << what << " scene " << scene << " segment " << i;
      hits += want.hit + persons.hit;
    }
    EXPECT_GT(hits, 100) << what << " scene " << scene;
  };
  for (int scene = 0; scene < 6; ++scene) {
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (int i = 0; i < 60; ++i) place(kDecorations, i);
    for (int i = 0; i < 60; ++i) place(kItems, i);
    for (int i = 0; i < 30; ++i) place(kOrganics, i);
    round_Gather();
    check("gathered", scene);
    for (const WorldTable t : {kDecorations, kItems, kOrganics}) {
      // The object is moved and turned first and gathered again after that, since the gathering
      // has to take in its new place.
      DCB& moved = world_Table(t)[7];
      moved.x += Units(3);
      moved.heading += 0x20000000u;
      round_Regather(&moved);
      // The slot equal to the count is the next free one. The new object is not handed to
      // round_Regather, yet the search has to find it.
      place(t, world_Tables.count[t]);
    }
    check("moved and added", scene);
    // The gathering is dropped before objects are changed in bulk; only the single move above is
    // reported through round_Regather.
    round_DropGathering();
    // The next steps: the same objects, some moved a little and turned, one
    // moved far (the kept trees refitted about them), then one without its
    // model (the trees built anew).
    for (const WorldTable t : {kDecorations, kItems, kOrganics})
      for (int i = 0; i < world_Tables.count[t]; i += 3) {
        DCB& d = world_Table(t)[i];
        d.y -= Units(0.75);
        d.heading += 0x08000000u;
      }
    // Slot 4 is not a multiple of 3, so the loop above left it alone and this is its only move.
    world_Table(kItems)[4].x += Units(10);
    round_Gather();
    check("next step", scene);
    round_DropGathering();
    // The object keeps its slot but can no longer be hit, so the slot numbers of the others must
    // stay right.
    world_Table(kItems)[5].model = nullptr;
    world_Table(kDecorations)[6].x -= Units(2);
    round_Gather();
    check("one without a model", scene);
    round_DropGathering();
  }
}

// A walk given the nearest hit so far hands on every crossing not beyond
// it, as the walk without one does.
TEST_F(RoundTest, AWalkPassesByOnlyCrossingsBeyondTheNearestHit) {
  // Two cuboids that run through each other give one segment several crossings at different
  // distances, which the comparison needs.
  demo::MeshBuilder builder;
  builder.AddPart(-1, {0, 0, 0});
  const int32_t plain = builder.AddMaterial(demo::MakeMaterial("c", 0, 1, 2, 3));
  builder.AddCuboid({-0.5, -0.5, 0}, {0.5, 0.5, 1}, plain);
  builder.AddCuboid({-0.2, -1.5, 0.2}, {0.2, 1.5, 0.4}, builder.AddMaterial(demo::MakeMaterial("f", kMaterialTwoSided, 1, 2, 3)));
  const Mesh mesh = builder.Finish();
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> spot(-Units(3), Units(3)), angle;
  using Crossings = std::vector<std::pair<int32_t, int32_t>>;  // face, distance
  // Captures nothing and receives its list through the context pointer, so one function serves
  // both walks.
  const auto record = [](void* context, const FaceCrossing& c) {
    static_cast<Crossings*>(context)->push_back({c.face, c.distance});
    return true;
  };
  segment_NewGathering();
  int compared = 0;
  for (int i = 0; i < 2000; ++i) {
    Mat34 matrix, inverse;
    mat_FromPlacement(matrix, Placement{spot(random), spot(random), 0, static_cast<uint32_t>(angle(random)),
                                        static_cast<uint32_t>(angle(random)) / 16, 0});
    mat_MakeView(matrix, inverse);
    const Vec3 start{spot(random) * 2, spot(random) * 2, spot(random) / 2 + Units(0.5)};
    const Vec3 end{spot(random) * 2, spot(random) * 2, spot(random) / 2 + Units(0.5)};
    // Differences are widened to 64 bits because their squares, and the shifts by 16 below, do not
    // fit in 32.
    const int64_t dx = int64_t{end.x} - start.x, dy = int64_t{end.y} - start.y, dz = int64_t{end.z} - start.z;
    const int32_t length = static_cast<int32_t>(math_Sqrt64(dx * dx + dy * dy + dz * dz));
    // The direction is divided by the length, so a segment without length has to be skipped.
    if (length == 0) continue;
    SegmentQuery q;
    segment_Set(&q, start, end,
                Vec3{static_cast<int32_t>((dx << 16) / length), static_cast<int32_t>((dy << 16) / length),
                     static_cast<int32_t>((dz << 16) / length)},
                length);
    // The first walk has no earlier hit to limit it, so it gives the full list that the second is
    // measured against.
    Crossings all, near;
    segment_WalkRigid(mesh, matrix, inverse, q, 0, "%i %i", 0, record, &all);
    if (all.empty()) continue;
    // The nearest so far: at one of the crossings, or between two.
    q.distance = all[static_cast<size_t>(i) % all.size()].second - (i % 3 == 0 ? 1 : 0);
    segment_WalkRigid(mesh, matrix, inverse, q, 0, "%i %i", 0, record, &near);
    Crossings want;
    for (const auto& c : all)
      if (c.second <= q.distance) want.push_back(c);
    // The second walk may still hand on crossings beyond the limit, so these are dropped before
    // comparing. Missing one within the limit, or changing the order, is an error.
    Crossings kept;
    for (const auto& c : near)
      if (c.second <= q.distance) kept.push_back(c);
    EXPECT_EQ(kept, want) << "segment " << i;
    ++compared;
  }
  // Only segments with at least one crossing are counted, so this makes sure enough of the 2000
  // really met the mesh.
  EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace ks2::round_checks
