// Blasts: the step's list, the reach of each table, the damage to people by
// distance band and sight, friendly fire, stun and sting, and the damage to
// objects by kind, class and blast resistance with the buildings' rules.
#include <gtest/gtest.h>

#include "shooter/net/server.h"
#include "shooter/world/tests/effects_world.h"

namespace ks2 {
namespace blast_test_checks {
namespace {

using effects_world::E;
using round_world::kUnit;
using round_world::Units;

class BlastTest : public effects_world::EffectsWorld {};

TEST_F(BlastTest, TheThirtyFirstBlastOfAStepIsLostAndKindZeroDoesNothing) {
  DCB* p = PutPerson(0, 0, 0);
  for (int i = 0; i < 31; ++i) world_QueueBlast(4, Units(0.5), 0, 0, nullptr);
  EXPECT_EQ(world_Blasts.count, 30);
  world_ApplyBlasts();
  EXPECT_EQ(p->hitPoints, 70);
  EXPECT_EQ(world_Blasts.count, 0);
  world_QueueBlast(0, Units(0.5), 0, 0, nullptr);
  world_ApplyBlasts();
  EXPECT_EQ(p->hitPoints, 70);
  world_QueueBlast(6, 0, 0, 0, nullptr);  // refused outright
  world_QueueBlast(-1, 0, 0, 0, nullptr);
  EXPECT_EQ(world_Blasts.count, 0);
}

TEST_F(BlastTest, PeopleTakeDamageByDistanceBand) {
  struct Case {
    int32_t kind;
    double distance;
    int16_t loss;
  } const cases[] = {{1, 3.0, 8}, {1, 6.0, 4}, {1, 9.0, 2}, {1, 11.5, 0}, {5, 3.0, 32}, {5, 6.0, 16},
                     {5, 10.0, 8}, {3, 4.0, 8}, {3, 8.0, 4}, {3, 10.5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " at " << c.distance);
    DCB* p = PutPerson(0, 0, 0);
    DCB* thrower = PutPerson(1, 50, 50, 2);
    E().local = p;
    E().lines.clear();
    E().events.clear();
    world_QueueBlast(c.kind, Units(c.distance), 0, 0, thrower);
    world_ApplyBlasts();
    EXPECT_EQ(100 - p->hitPoints, c.loss);
    if (c.loss == 0) {
      EXPECT_TRUE(E().events.empty());
      continue;
    }
    EXPECT_EQ(p->attacker, thrower);
    EXPECT_TRUE(p->flags & kPersonHitReaction);
    // The blast is straight ahead: the reaction of the front quarter.
    EXPECT_TRUE(p->life == 170 + 2 * 4 || p->life == 170 + 3 * 4) << p->life;
    ASSERT_EQ(E().events.size(), 1u);
    EXPECT_EQ(E().events[0].second, kAiBlast);
    EXPECT_EQ(E().lines, std::vector<std::string>{"flash"});
  }
}

TEST_F(BlastTest, BehindAWallAGrenadeSparesAPersonWhileAnImpactBlastCountsDoubleDistance) {
  const auto wall = round_world::Wall(kMaterialArmour, 4, 3);
  Put(kDecorations, 0, round_world::kWallDef, {0, 0, 0}, wall.get());
  for (const auto& [kind, loss] : {std::pair{1, 0}, std::pair{3, 2}}) {
    DCB* p = PutPerson(0, -3, 0);
    world_QueueBlast(kind, Units(3), 0, 0, nullptr);
    world_ApplyBlasts();
    EXPECT_EQ(100 - p->hitPoints, loss) << "kind " << kind;
  }
  // In the open the same impact blast counts its own distance.
  world_Tables.count[kDecorations] = 0;
  DCB* p = PutPerson(0, -3, 0);
  world_QueueBlast(3, Units(3), 0, 0, nullptr);
  world_ApplyBlasts();
  EXPECT_EQ(100 - p->hitPoints, 4);
}

TEST_F(BlastTest, WithFriendlyFireOffAGrenadeHurtsItsThrowerAndNoMate) {
  for (const bool off : {true, false}) {
    game_Setup.gameFlags = off ? 0x200 : 0;
    DCB* thrower = PutPerson(0, -2, 0, 1);
    DCB* mate = PutPerson(1, 2, 0, 1);
    DCB* enemy = PutPerson(2, 0, 2, 2);
    world_QueueBlast(1, 0, 0, 0, thrower);
    world_ApplyBlasts();
    EXPECT_EQ(thrower->hitPoints, 92);
    EXPECT_EQ(mate->hitPoints, off ? 100 : 92);
    EXPECT_EQ(enemy->hitPoints, 92);
  }
}

TEST_F(BlastTest, PeopleAreHurtOnlyOnTheHostAndOnlyWhileAlive) {
  DCB* p = PutPerson(0, 0, 0);
  game_Setup.isHost = 0;
  world_QueueBlast(1, Units(1), 0, 0, nullptr);
  world_ApplyBlasts();
  EXPECT_EQ(p->hitPoints, 100);
  game_Setup.isHost = 1;
  p->flags |= kDcbDestroyed;
  world_QueueBlast(1, Units(1), 0, 0, nullptr);
  world_ApplyBlasts();
  EXPECT_EQ(p->hitPoints, 100);
}

TEST_F(BlastTest, StunAndStingMarkTheirVictimsAndSpareTheirSource) {
  struct Case {
    int32_t kind;
    bool person;
    int32_t itemId;
    int16_t loss;
    uint32_t flags;
    int32_t event;
  } const cases[] = {{2, true, 0, 8, 0x10400, kAiStun},   {4, true, 0, 1, 0x100400, kAiSting},
                     {2, false, 4048, 8, 0x10000, kAiStun}, {4, false, 4048, 0, 0, -1},
                     {2, false, 3003, 0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " item " << c.itemId);
    E().events.clear();
    DCB* sender = PutPerson(1, 0, 0);
    DCB* victim = c.person ? PutPerson(0, 0.5, 0) : Put(kItems, 0, IndexOf(c.itemId), {Units(0.5), 0, 0});
    const Blast b{Units(0.5), 0, 0, c.kind, sender};
    (c.kind == 2 ? blast_Stun : blast_Sting)(victim, b);
    (c.kind == 2 ? blast_Stun : blast_Sting)(sender, b);
    EXPECT_EQ(sender->hitPoints, 100);
    EXPECT_EQ(100 - victim->hitPoints, c.loss);
    EXPECT_EQ(victim->flags, c.flags);
    if (c.event < 0) {
      EXPECT_TRUE(E().events.empty());
      continue;
    }
    EXPECT_EQ(victim->attacker, sender);
    ASSERT_EQ(E().events.size(), 1u);
    EXPECT_EQ(E().events[0].second, c.event);
    if (c.person) {
      EXPECT_EQ(victim->life, 230);  // the front quarter's stagger
    }
  }
}

TEST_F(BlastTest, BreakablePartsWithinTheRadiusBreakOff) {
  const auto building = round_world::Building();
  DCB* b = Put(kDecorations, 0, round_world::kBuildingDef, {0, 0, 0}, building.get());
  // Far off: the door's centre is more than the radius away on one axis.
  world_QueueBlast(1, Units(-12), 0, Units(1), nullptr);
  world_ApplyBlasts();
  EXPECT_EQ(b->partsGone, 0u);
  world_QueueBlast(1, Units(-3), 0, Units(1), nullptr);
  world_ApplyBlasts();
  EXPECT_EQ(b->partsGone, 2u);
  EXPECT_EQ(CountTemps({7047, 7048, 7049}), 80);  // the 2 x 2 door
  EXPECT_EQ(std::count(E().lines.begin(), E().lines.end(), "at 800"), 1);
  ASSERT_GE(world_EventBoxes.count, 1);
  // A second blast finds nothing left to break.
  world_QueueBlast(1, Units(-3), 0, Units(1), nullptr);
  world_ApplyBlasts();
  EXPECT_EQ(CountTemps({7047, 7048, 7049}), 80);
}

// An object of type 6 with a blast resistance, struck from inside or outside
// its model's box.
TEST_F(BlastTest, ObjectsTakeDamageByKindAndClassAgainstTheirBlastResistance) {
  const auto wall = round_world::Wall(kMaterialArmour, 2, 3);
  struct Case {
    int32_t kind;
    int32_t resistance;
    double x;  // the blast at (x, 0, 1); the wall spans -2..2 on y
    int16_t loss;
  } const cases[] = {
      {1, 0, -1, 27},  {1, 1, -1, 27},  {1, 1, -5, 0},  {1, 2, -1, 0},    {3, 3, -1, 107},
      {3, 3, -5, 0},   {5, 3, -5, 427}, {5, 4, -5, 0},  {5, 4, -1, 491},  {1, 0, -10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " resistance " << c.resistance << " at " << c.x);
    E().events.clear();
    const int32_t def = round_world::kNoAkDef;
    defs_[def].hitPoints[2] = c.resistance;
    DCB* o = Put(kItems, 0, def, {0, 0, 0}, wall.get());
    DCB* source = PutPerson(0, 40, 40);
    world_QueueBlast(c.kind, Units(c.x), 0, Units(1), source);
    world_ApplyBlasts();
    EXPECT_EQ(100 - o->hitPoints, c.loss);
    const bool reached = c.loss > 0 || c.x == -10;  // negative damage still counts as a blow of 0
    EXPECT_EQ(o->attacker, reached ? source : nullptr);
    EXPECT_EQ(E().events.size(), reached ? 1u : 0u);
  }
}

TEST_F(BlastTest, BuildingsFollowTheSettingAndTheTeamAndClientsDamageNothing) {
  const auto wall = round_world::Wall(kMaterialArmour, 2, 3);
  struct Case {
    int network, host, gameType, destroyBuild;
    int16_t buildingTeam, sourceTeam;
    bool damaged;
  } const cases[] = {
      {0, 1, 0, 0, 1, 2, true},  {1, 1, 1, 1, 1, 2, true},  {1, 1, 1, 0, 1, 2, false},
      {1, 1, 0, 0, 1, 2, true},  {1, 1, 0, 1, 2, 2, false}, {1, 0, 0, 1, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "network " << c.network << " host " << c.host << " type " << c.gameType
                                      << " destroy " << c.destroyBuild << " teams " << c.buildingTeam << "/"
                                      << c.sourceTeam);
    game_Setup.networkGame = c.network;
    game_Setup.isHost = c.host;
    game_Setup.gameType = c.gameType;
    server_Options.destroyBuild = c.destroyBuild;
    DCB* b = Put(kDecorations, 0, round_world::kBuildingDef, {0, 0, 0}, wall.get());
    b->team = c.buildingTeam;
    DCB* source = PutPerson(0, 40, 40, c.sourceTeam);
    world_QueueBlast(1, Units(-1), 0, Units(1), source);
    world_ApplyBlasts();
    EXPECT_EQ(b->hitPoints < 100, c.damaged);
  }
}

TEST_F(BlastTest, AStepsBlastsSeeAsTheWholeTablesDo) {
  // Crates turned every way among people, some off the ground: each person
  // loses to a step's blast (which looks for cover only among the objects
  // about it) what the blast applied to that person alone, looking across
  // both whole tables, takes. A grenade does nothing behind cover and an
  // impact blast counts double distance, so the loss shows the sight test.
  demo::MeshBuilder b;
  b.AddPart(-1, {0, 0, 0});
  b.AddCuboid({-0.5, -0.5, 0}, {0.5, 0.5, 1}, b.AddMaterial(demo::MakeMaterial("crate", kMaterialWood, 1, 2, 3)));
  const round_world::BuiltModel crate(b.Finish(), parts_rigid);
  math_SetSeed(4321);
  const auto across = [] { return Units((math_Random() - 16384) / 1300.0); };  // within 12.6 units
  const auto turn = [](bool on) { return on ? static_cast<uint32_t>(math_Random()) << 17 : 0u; };
  for (int i = 0; i < 160; ++i) {
    DCB* o = Put(i % 2 ? kItems : kDecorations, i / 2, round_world::kWallDef,
                 {across(), across(), i % 5 == 0 ? Units(math_Random() / 65536.0) : 0}, &crate);
    o->heading = turn(true), o->pitch = turn(i % 3 == 0), o->roll = turn(i % 7 == 0);
  }
  std::vector<DCB*> people;
  for (int i = 0; i < 40; ++i) people.push_back(PutPerson(i, 0, 0));
  int hurt = 0, spared = 0;
  for (int round = 0; round < 12; ++round) {
    const Blast blast{across() / 2, across() / 2, round % 3 == 0 ? Units(0.25) : 0, round % 2 ? 3 : 1, nullptr};
    for (DCB* p : people) p->x = across(), p->y = across();
    const auto reset = [&] {
      for (DCB* p : people) p->hitPoints = 100, p->flags = 0;
    };
    reset();
    world_QueueBlast(blast.kind, blast.x, blast.y, blast.z, nullptr);
    world_ApplyBlasts();
    std::vector<int16_t> stepLoss;
    for (DCB* p : people) stepLoss.push_back(static_cast<int16_t>(100 - p->hitPoints));
    reset();
    const int32_t radius = blast_Radius(blast.kind), reach = radius + kUnit;
    for (size_t i = 0; i < people.size(); ++i) {
      DCB* p = people[i];
      const int32_t ax = std::abs(p->x - blast.x), ay = std::abs(p->y - blast.y), az = std::abs(p->z - blast.z);
      if (ax > reach || ay > reach || az > reach || math_Distance3(ax, ay, az) > reach) continue;
      blast_Damage(p, blast, math_Distance3(ax, ay, az), radius);
      EXPECT_EQ(100 - p->hitPoints, stepLoss[i]) << "blast " << round << ", person " << i;
      if (blast.kind == 1) (p->hitPoints == 100 ? spared : hurt)++;
    }
  }
  // Grenades both found and missed their people often.
  EXPECT_GT(hurt, 10);
  EXPECT_GE(spared, 8);
}

}  // namespace
}  // namespace blast_test_checks
}  // namespace ks2
