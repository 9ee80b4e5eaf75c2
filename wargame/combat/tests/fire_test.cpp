// Fire: the hit roll, the damage and blast rules, the delayed blasts, the
// weapon actions and the fire choice, on the small roster world.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/fire_resolution.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/target_choice.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/combat/weapon_actions.h"

namespace hf4::test {
namespace fire_checks {

// The grades of HitRoll over every pair of rolls, against the table that
// tools/hit_roll_fixture.py works out in single precision.
TEST(HitRollTest, GradesOverEveryPairOfRollsMatchTheSinglePrecisionTable) {
  std::ifstream in(std::string(HFKS_SOURCE_DIR) + "/wargame/combat/tests/hit_roll_cases.txt");
  ASSERT_TRUE(in) << "hit_roll_cases.txt";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    int toHit = 0, cover = 0;
    std::array<int, 5> expected{};
    ASSERT_TRUE(row >> toHit >> cover >> expected[0] >> expected[1] >> expected[2] >> expected[3] >> expected[4]);
    std::array<int, 5> counts{};
    for (int a = 1; a <= 511; ++a)
      for (int b = 1; b <= 511; ++b) ++counts[static_cast<size_t>(HitGrade(a, b, toHit, cover))];
    EXPECT_EQ(counts, expected) << line;
    ++rows;
  }
  EXPECT_GE(rows, 10);
}

class FireTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 6; ++i) AddSoldier(f0, i, kRifleman, 1);
    AddTeam(f0, 0, kSquad, {0, 1, 2, 3, 4, 5});
    for (int i = 6; i < 10; ++i) AddSoldier(f0, i, kCrewman, 2);
    AddVehicle(f0, 0, kTank);
    AddTeam(f0, 1, kTankCrew, {6, 7, 8, 9}, 0);
    for (int i = 0; i < 6; ++i) AddSoldier(f1, i, kRifleman, 1);
    AddTeam(f1, 0, kSquad, {0, 1, 2, 3, 4, 5});
    for (int i = 6; i < 10; ++i) AddSoldier(f1, i, kCrewman, 2);
    AddVehicle(f1, 0, kTank);
    AddTeam(f1, 1, kTankCrew, {6, 7, 8, 9}, 0);
    ASSERT_EQ(Build(0, f0), 1);
    ASSERT_EQ(Build(1, f1), 1);
    for (int side = 0; side < 2; ++side) {
      for (int t = 0; t < Sides[side].teamCount; ++t) {
        Team& team = Sides[side].teams[t];
        team.state = 0;
        team.menExperience = 0;
        team.position = MapPoint{static_cast<int16_t>(TileAt(2 + 6 * side, 2 + 4 * t)), 5};
      }
      for (int i = 0; i < Sides[side].soldierCount; ++i) {
        Soldier& s = S(side, i);
        s.moraleState = 4;
        s.suppressionState = 1;
        s.healthState = 1;
        s.stance = 2;
        s.data.physical = 300;
        s.data.experience = 256;
        Place(s, TileAt(2 + 6 * side, 2 + 4 * (i / 6)), i % 6);
      }
    }
    BattleTime = 1000;
    ClearDelayedBlasts();
  }
  void TearDown() override {
    Fakes() = StandInFakes{};
    ExplosionListener() = nullptr;
    ClearDelayedBlasts();
    BattleTime = 0;
    RosterTest::TearDown();
  }
  void Place(Soldier& s, int tile, int sub) {
    if (s.tile >= 0 && s.tile < static_cast<int>(MapTiles.size())) VacateSubCell(s.tile, s.subCell, 1);
    s.tile = static_cast<int16_t>(tile);
    s.subCell = static_cast<uint8_t>(sub);
    OccupySubCell(tile, sub, 1, s.side);
  }
  void Draws(std::initializer_list<int> values) { fake.rec.draws = values; }
  // Every sub-cell of the tile becomes a stand of trees that blocks lines through it.
  static void Trees(int tile) { MapTiles[static_cast<size_t>(tile)].subCellElement.fill(static_cast<int16_t>(kForest)); }
  // Man `i` of side 1 is put out of the fight.
  void Out(int i) { S(1, i).healthState = 3; }
  // A weapon type whose rounds of kind 0 reach far, pierce `penetration` at
  // every range, burst nowhere and are worth firing at men, a shot each 5 units.
  static void PiercingKindZero(int type, int penetration) {
    WeaponType& t = WeaponTypes[static_cast<size_t>(type)];
    t.fireFlags = 0x01;
    t.fireTime = 5;
    t.fireMode[0] = 0;
    t.accuracy[0] = 200;
    t.blastValue[0] = -1;
    for (auto& b : t.bandLimit) b[0] = 500;
    for (auto& p : t.penetration) p[0] = static_cast<int16_t>(penetration);
  }
  // A direct shot of kind 0 from the weapon slot at a soldier, vehicle and
  // team of side 1, coming from direction 2, nothing in the way.
  static void AimDirect(Soldier& f, int slot, int range, int soldier, int vehicle, int team) {
    f.weaponSlot = static_cast<int8_t>(slot);
    f.ammoKind = 0;
    f.fireMode = 0;
    f.targetRange = static_cast<int16_t>(range);
    f.fireDirection = 2;
    f.hitPenalty = 0;
    f.targetSoldier = static_cast<int16_t>(soldier);
    f.targetVehicle = static_cast<int8_t>(vehicle);
    f.targetTeam = static_cast<int16_t>(team);
    f.targetSide = 1;
  }
  // The squads of both sides face each other on row 6: the Allied one in
  // column 0, the Axis one in the column given.
  void FaceEnemy(int column) {
    T(0, 0).position = MapPoint{static_cast<int16_t>(TileAt(0, 6)), 5};
    T(1, 0).position = MapPoint{static_cast<int16_t>(TileAt(column, 6)), 5};
    for (int i = 0; i < 6; ++i) {
      Place(S(0, i), TileAt(0, 6), 5);
      Place(S(1, i), TileAt(column, 6), 5);
    }
  }
  // The rifle of the Allied squad's last man becomes a weapon of type
  // `type` at a post of the Allied tank, chambered with rounds of a kind.
  WeaponInstance& MountOnTank(int type, int mount, int position, int kind, int rounds) {
    WeaponInstance& w = WeaponPool[static_cast<size_t>(S(0, 5).weapon[0])];
    w.weaponType = static_cast<int8_t>(type);
    w.vehicle = 0;
    w.mount = static_cast<uint8_t>(mount);
    w.position = static_cast<uint8_t>(position);
    w.flags = kWeaponChambered;
    w.loadedKind = static_cast<uint8_t>(kind);
    w.rounds = static_cast<int16_t>(rounds);
    return w;
  }
  // The man's fire block aimed at team `team` of side 1, at none of its men yet.
  static FireBlock AtTeam(const Soldier& s, int team) {
    FireBlock block = s;
    block.targetTeam = static_cast<int16_t>(team);
    block.targetSide = 1;
    block.targetSoldier = -1;
    return block;
  }
  FakeBattle fake;
};

// ---- damage ----

TEST_F(FireTest, PenetrationTenAgainstProtectionHundredNeverWounds) {
  for (int draw : {0, 1, 3, 6, 100, 127, 32000}) {
    Draws({draw, draw, draw, draw});
    EXPECT_EQ(PenetrationRoll(10, 100, 10, 0, 2), 0) << draw;
    Draws({draw, draw, draw, draw});
    EXPECT_EQ(PenetrationRoll(10, 100, 10, 1, 2), 0) << draw;
  }
  // A penetration far above the protection with the lowest draws kills.
  Draws({});
  EXPECT_EQ(PenetrationRoll(300, 0, 10, 0, 2), 3);
}

// A perfect hit (quality 4) on a vehicle strikes half as hard again only
// when the first draw (mod 5) is 0; else it counts as a clean hit (3).
TEST_F(FireTest, QualityFourOnAVehicleStaysFourOneTimeInFive) {
  Vehicle& v = V(1, 0);
  v.damage |= kDamageImmobilised;  // no driver to evade
  for (int draw = 0; draw < 10; ++draw) {
    Draws({draw});
    int p = 100, q = 0;
    ResolveVehicleHit(&v, &S(0, 0), 0, p, q, 2, 4, 0, 0, 1, kRifle);
    EXPECT_EQ(p, draw % 5 == 0 ? 150 : 100) << draw;
  }
}

TEST_F(FireTest, KillLevelsRiseWithEveryManPutOutAndStopAtThree) {
  Soldier& firer = S(0, 0);
  Team& own = T(0, 0);
  own.flags = 0;
  for (int i = 0; i < 5; ++i) {
    Draws({});  // the lowest draws: a wound that kills
    int p = 400, q = 0;
    EXPECT_EQ(DamageSoldier(&S(1, i), &firer, p, q, 2, 2, 1), 1) << i;
    EXPECT_EQ(S(1, i).healthState, 4);
    EXPECT_EQ((own.flags >> 6) & 3u, static_cast<uint32_t>(std::min(i + 1, 3))) << i;
  }
  EXPECT_GE(firer.tallies[0] + firer.tallies[1], 5);
  // Nobody credits himself.
  int p = 400, q = 0;
  EXPECT_EQ(DamageSoldier(&firer, &firer, p, q, 2, 2, 1), 0);
}

// A blast of radius 0 harms only the man on its point; a larger one reaches
// men on the tiles of every ring, three tiles out.
TEST_F(FireTest, BlastRadiusReachesTheCentreOnlyOrEveryRing) {
  WeaponType& w = WeaponTypes[kBomb];
  w.blastValue[1] = 5;
  w.fireMode[1] = 0;
  w.penetration[0][1] = 400;
  for (auto& e : w.blastEffect) e[1] = 400;
  for (auto& b : w.bandLimit) b[1] = 500;
  WeaponInstance& bomb = WeaponPool[2];
  bomb.weaponType = kBomb;
  ElementTypes[kOpen].coverInPlace = 2;  // no shell bursts on this ground
  const int centre = TileAt(6, 6);
  Soldier& onPoint = S(1, 0);
  Soldier& beside = S(1, 1);
  Soldier& far = S(1, 2);
  Place(onPoint, centre, 5);
  Place(beside, centre, 6);
  Place(far, TileAt(9, 3), 0);
  w.blastRadius[1] = 0;
  Draws({});
  int hits = 0;
  EXPECT_EQ(Explode(&bomb, 0, 1, 8, centre, 5, 2, nullptr, hits, BattleTime, 0), 1);
  EXPECT_GE(onPoint.healthState, 3);
  EXPECT_EQ(beside.healthState, 1);
  EXPECT_EQ(far.healthState, 1);
  w.blastRadius[1] = 60;
  Draws({});
  Explode(&bomb, 0, 1, 8, centre, 5, 2, nullptr, hits, BattleTime, 0);
  EXPECT_GE(beside.healthState, 2);
  EXPECT_GE(far.healthState, 2);  // three tiles out, on the outer ring
}

// HT bursting against an element of obstacle height 1 harms nobody.
TEST_F(FireTest, AnHtBurstAgainstALowElementHarmsNobody) {
  WeaponType& w = WeaponTypes[kBomb];
  w.blastValue[2] = 5;
  w.blastRadius[2] = 20;
  w.penetration[0][2] = 400;
  for (auto& e : w.blastEffect) e[2] = 400;
  WeaponInstance& bomb = WeaponPool[2];
  bomb.weaponType = kBomb;
  const int centre = TileAt(6, 6);
  ElementTypes[kLow].obstacleHeight = 1;
  ElementTypes[kLow].coverInPlace = 2;
  ElementTypes[kOpen].coverInPlace = 2;
  MapTiles[centre].subCellElement[5] = kLow;
  Place(S(1, 0), centre, 6);
  Draws({});
  int hits = 0;
  Explode(&bomb, 0, 2, 8, centre, 5, 2, nullptr, hits, BattleTime, 0);
  EXPECT_EQ(S(1, 0).healthState, 1);
}

TEST_F(FireTest, DelayedBlastsAreDroppedNearAnotherOnTheTileFarWithTheSameDueOrPastOneHundredFifty) {
  // Two on a tile when they lie more than 3 apart; one within 3 is dropped.
  QueueDelayedBlast(2, 0, 1, TileAt(1, 1), 0, 9, 10);
  QueueDelayedBlast(2, 0, 1, TileAt(1, 1), 1, 9, 11);
  QueueDelayedBlast(2, 0, 1, TileAt(1, 1), 15, 9, 12);
  EXPECT_EQ(DelayedBlastCount, 2);
  // Farther than 8 with the same due time: dropped.
  QueueDelayedBlast(2, 0, 1, TileAt(8, 8), 0, 9, 10);
  EXPECT_EQ(DelayedBlastCount, 2);
  ClearDelayedBlasts();
  for (int i = 0; i < 151; ++i) QueueDelayedBlast(2, 0, 1, i / 2, i % 2 ? 15 : 0, 9, 100 + i);
  EXPECT_EQ(DelayedBlastCount, 150);
  EXPECT_EQ(DelayedBlasts[149].due, 249);
  // They run when due and leave the table.
  ElementTypes[kOpen].coverInPlace = 2;
  RunDueDelayedBlasts(149);
  EXPECT_EQ(DelayedBlastCount, 150);
  EXPECT_EQ(DelayedBlasts[0].weaponType, 255);
  RunDueDelayedBlasts(1000);
  EXPECT_EQ(DelayedBlastCount, 0);
}

// A blast on open ground queues secondary blasts, but those set off no more.
TEST_F(FireTest, SecondaryBlastsSetOffNoFurtherOnes) {
  WeaponType& shell = WeaponTypes[2];
  shell.blastValue[1] = 5;
  shell.blastRadius[1] = 8;
  WeaponInstance& bomb = WeaponPool[2];
  bomb.weaponType = 2;
  int hits = 0;
  Explode(&bomb, 0, 1, 8, TileAt(6, 6), 0, 2, nullptr, hits, BattleTime, 0);
  ASSERT_GT(DelayedBlastCount, 0);
  RunDueDelayedBlasts(BattleTime + 5);
  EXPECT_EQ(DelayedBlastCount, 0);
}

// ---- fire resolution ----

TEST_F(FireTest, HitRollOfFullToHitNeverMissesAndOfNoneAlwaysMisses) {
  for (int draw : {0, 255, 32000, 511}) {
    Draws({draw, draw, draw, draw});
    EXPECT_GT(HitRoll(511, 200), 0) << draw;
    Draws({draw, draw, draw, draw});
    EXPECT_EQ(HitRoll(0, 0), 0) << draw;
  }
}

TEST_F(FireTest, AMissWalkingOffTheMapIsLostAndAnExactHitLandsOnTheAimedPoint) {
  Soldier& s = S(0, 0);
  WeaponInstance* w = &WeaponPool[static_cast<size_t>(s.weapon[0])];
  s.fireMode = 1;  // indirect
  s.targetRange = 400;
  int16_t tile = static_cast<int16_t>(TileAt(0, 0));
  int8_t sub = 0;
  int rounds = 3;
  Draws({0, 0});  // both offsets (0 - 50) x spread: off the map's north-west corner
  PlaceMiss(&s, 0, tile, sub, w, 0, rounds, nullptr);
  EXPECT_EQ(rounds, 0);
  s.fireMode = 0;
  s.targetRange = 30;
  tile = static_cast<int16_t>(TileAt(6, 6));
  sub = 7;
  rounds = 1;
  PlaceMiss(&s, 3, tile, sub, w, 300, rounds, nullptr);
  EXPECT_EQ(tile, TileAt(6, 6));
  EXPECT_EQ(sub, 7);
  EXPECT_EQ(rounds, 1);
}

// The hit quality of a shot at a man, seen through the penetration it
// brings: the man's team is too steady to be wounded, so the whole of it
// goes into his suppression (a clean or better hit meets no protection, a
// grazing one half of it, a perfect one strikes half as hard again).
TEST_F(FireTest, PointBlankRaisesAShotAtAManAndHandToHandOnAProneManIsPerfect) {
  PiercingKindZero(kRifle, 200);  // halved for a rifleman without a second weapon: 100
  PiercingKindZero(0, 200);
  Soldier& f = S(0, 0);
  Soldier& man = S(1, 0);
  T(1, 0).menExperience = 1100;  // every hit only shakes
  const int graze = 100 - 40 / 2, clean = 100, perfect = 150;
  const struct {
    int slot, range, toHit, stance, penetration;
  } cases[] = {
      {0, 20, 50, 2, graze},     // grazing (1)
      {0, 8, 50, 2, clean},      // point blank: 1 becomes 2
      {0, 20, 250, 2, clean},    // clean (3)
      {0, 8, 250, 2, perfect},   // point blank: 3 becomes 4
      {0, 8, 450, 2, perfect},   // 4 stays 4
      {4, 20, 50, 0, perfect},   // hand-to-hand against a prone man
      {4, 20, 50, 2, clean},     // and against a standing one
  };
  for (const auto& c : cases) {
    AimDirect(f, c.slot, c.range, 0, -1, 0);
    man.stance = static_cast<int8_t>(c.stance);
    man.cover.fill(0);
    man.protection.fill(40);
    man.suppressionValue = 0;
    man.healthState = 1;
    Draws({});  // rolls of 1 and 1: the grade follows the to-hit alone
    EXPECT_EQ(FireAtSoldier(&f, &WeaponPool[static_cast<size_t>(f.weapon[static_cast<size_t>(c.slot)])], 1, c.toHit, 4), man.tile)
        << "slot " << c.slot << " range " << c.range << " to-hit " << c.toHit;
    EXPECT_EQ(man.suppressionValue, c.penetration)
        << "slot " << c.slot << " range " << c.range << " to-hit " << c.toHit << " stance " << c.stance;
  }
}

// A shot at a tank whose armour only a perfect hit of the rifle pierces:
// one round can be perfect, the best of three never is, and point blank
// raises nothing at a vehicle.
TEST_F(FireTest, OnlyASingleRoundAtAVehicleCanBePerfectAndPointBlankRaisesNothing) {
  PiercingKindZero(kRifle, 200);
  VehicleType& tank = VehicleTypes[kTank];
  for (auto& part : tank.armour)
    for (auto& aspect : part)
      for (int& elevation : aspect) elevation = 250;
  Soldier& f = S(0, 0);
  const struct {
    int rounds, range, hitValue;
    bool pierced;
  } cases[] = {
      {1, 20, 511, true},   // perfect, kept by the first draw
      {3, 20, 511, false},  // the best of three is at most clean
      {1, 8, 210, false},   // clean at point blank stays clean
  };
  for (const auto& c : cases) {
    Vehicle& v = V(1, 0);
    v.damage = kDamageImmobilised;  // no driver to dodge
    v.cover.fill(0);
    v.protection.fill(0);
    AimDirect(f, 0, c.range, -1, 0, 1);
    Draws({});
    FireAtVehicle(&f, &WeaponPool[static_cast<size_t>(f.weapon[0])], c.rounds, c.hitValue, 4);
    EXPECT_EQ(v.damage != kDamageImmobilised, c.pierced) << c.rounds << " rounds at " << c.range;
  }
}

// ---- weapon actions ----

TEST_F(FireTest, ReloadTimesFollowTheTeamAndAGunTeamWithoutACrewCountAddsNothing) {
  Soldier& s = S(0, 0);
  WeaponType& t = WeaponTypes[kRifle];
  t.reloadTime = 40;
  s.weaponSlot = 0;
  s.ammoKind = 0;
  s.data.experience = 512;  // no time for inexperience
  WeaponPool[static_cast<size_t>(s.weapon[0])].lastKind = 0;
  Draws({0});
  StartReload(&s, kRifle);
  EXPECT_EQ(s.handAction.code, 15);
  EXPECT_EQ(s.handAction.duration, 40);
  EXPECT_EQ(s.fireInfo, 2);
  // A gun team (kind 14, a vehicle) missing men: their share of the crew count again three times.
  Team& team = T(0, 0);
  team.kind = 14;
  team.forceData.vehicle = 0;
  TeamTypes[0][kSquad].fullMen = 6;
  team.menCount = 4;
  Draws({0});
  StartReload(&s, kRifle);
  EXPECT_EQ(s.handAction.duration, 40 + 40 * 2 * 3 / 6);
  TeamTypes[0][kSquad].fullMen = 0;
  Draws({0});
  StartReload(&s, kRifle);
  EXPECT_EQ(s.handAction.duration, 40);
  // A vehicle crew: twice for anyone but the gunner, three times for a gunner without a loader.
  Soldier& crewman = S(0, 6);
  crewman.weapon[0] = S(0, 1).weapon[0];
  crewman.weaponSlot = 0;
  crewman.ammoKind = 0;
  crewman.data.experience = 512;
  WeaponPool[static_cast<size_t>(crewman.weapon[0])].lastKind = 0;
  Team& crew = T(0, 1);
  crew.gunner = -1;
  const int type = WeaponPool[static_cast<size_t>(crewman.weapon[0])].weaponType;
  WeaponTypes[static_cast<size_t>(type)].reloadTime = 40;
  Draws({0});
  StartReload(&crewman, type);
  EXPECT_EQ(crewman.handAction.duration, 80);
  crew.gunner = crewman.index;
  crew.assistants[0] = -1;
  Draws({0});
  StartReload(&crewman, type);
  EXPECT_EQ(crewman.handAction.duration, 120);
  // In the first 30 units a reload into another kind takes 2.
  BattleTime = 10;
  crewman.ammoKind = 1;
  StartReload(&crewman, type);
  EXPECT_EQ(crewman.handAction.duration, 2);
}

// Loading takes the load time (the reload time for smoke) and up to one
// more unit by the draw, and 1 more per 128 of experience short of 512; a
// reload the reload time, up to 4 more by the draw, 1 more per 64 short.
// In a team of kind 5 a reload takes twice as long without the loader at
// work, except for a class-4 weapon, which takes two thirds of it with him.
TEST_F(FireTest, LoadAndReloadTimesByExperienceAndTheLoader) {
  Soldier& s = S(0, 0);
  Team& team = T(0, 0);
  WeaponType& t = WeaponTypes[kRifle];
  t.loadTime = 10;
  t.reloadTime = 40;
  WeaponInstance& w = WeaponPool[static_cast<size_t>(s.weapon[0])];
  w.rounds = 3;
  w.lastKind = 0;
  s.weaponSlot = 0;
  const struct {
    int kind, experience, draw;
    bool reload;
    int expected;
  } cases[] = {
      {0, 512, 0, false, 10}, {0, 512, 1, false, 11}, {0, 0, 0, false, 14}, {0, 300, 1, false, 12},
      {3, 512, 0, false, 40},  // smoke loads in the reload time
      {0, 512, 0, true, 40},  {0, 512, 4, true, 44},  {0, 0, 0, true, 48},  {0, 300, 2, true, 45},
  };
  for (const auto& c : cases) {
    s.ammoKind = static_cast<uint8_t>(c.kind);
    s.data.experience = c.experience;
    Draws({c.draw});
    EXPECT_EQ(c.reload ? StartReload(&s, kRifle) : StartLoad(&s, kRifle), 1);
    EXPECT_EQ(s.handAction.code, c.reload ? 15 : 14);
    EXPECT_EQ(s.handAction.duration, c.expected)
        << (c.reload ? "reload" : "load") << " kind " << c.kind << " experience " << c.experience;
  }
  // Kind 5: the loader (first assistant) at work or not.
  team.kind = 5;
  team.assistants[0] = S(0, 1).index;
  s.ammoKind = 0;
  s.data.experience = 512;
  const struct {
    int weaponClass, loaderAction, expected;
  } loaders[] = {{0, 1, 80}, {0, 7, 40}, {4, 7, 26}, {4, 1, 40}};
  for (const auto& c : loaders) {
    t.weaponClass = c.weaponClass;
    S(0, 1).handAction.code = c.loaderAction;
    Draws({0});
    StartReload(&s, kRifle);
    EXPECT_EQ(s.handAction.duration, c.expected) << "class " << c.weaponClass << " loader " << c.loaderAction;
  }
  // No rounds in the magazine: nothing to load, the hands rest.
  w.rounds = 0;
  EXPECT_EQ(StartLoad(&s, kRifle), 0);
  EXPECT_EQ(s.handAction.code, 1);
}

// A tank's crew with a smoke discharger loaded lays smoke toward a threat
// aimed at it that neither its hull nor its turret faces, out to the
// first tile beyond the discharge range, once for that threat angle.
TEST_F(FireTest, UpkeepLaysVehicleSmokeOncePerThreatAngle) {
  Team& crew = T(0, 1);
  Vehicle& v = V(0, 0);
  v.position.tile = static_cast<int16_t>(TileAt(2, 6));
  v.position.subCell = 5;
  Soldier& s = S(0, 6);
  WeaponType& t = WeaponTypes[kHullGun];
  t.fireMode = {-1, -1, -1, 0, -1};
  t.accuracy[3] = 100;
  for (auto& b : t.bandLimit) b[3] = 500;
  t.smokeRange = 20;
  t.fireTime = 5;
  WeaponInstance& w = MountOnTank(kHullGun, 0, 1, 3, 2);  // a smoke discharger
  s.weapon = {w.index, -1, -1, -1, -1};
  const int east = 32;  // the angle of direction 2
  const struct {
    int targetsTeam, hullFacing;
    bool laid;
  } cases[] = {{1, 0, true}, {0, 0, false}, {1, east, false}};
  for (const auto& c : cases) {
    v.smokeLaid = 0;
    v.threatAngle = east;
    v.threatTargetsTeam = static_cast<uint8_t>(c.targetsTeam);
    v.mounts[0].fireDirection = static_cast<int16_t>(c.hullFacing);
    crew.firedOnDirections = 0;
    s.handAction = ActionSlot{1, 0, 10};
    s.legAction = ActionSlot{1, 0, 10};
    EXPECT_EQ(WeaponUpkeep(&crew, &s, &s, 0), c.laid ? 1 : 0) << c.targetsTeam << " " << c.hullFacing;
    EXPECT_EQ(v.smokeLaid, c.laid ? 1 : 0);
    if (!c.laid) continue;
    EXPECT_EQ(s.handAction.code, 12);
    EXPECT_EQ(s.ammoKind, 3);
    EXPECT_EQ(s.targetPoint.tile, TileAt(5, 6));  // east, the first tile beyond the range of 20
    // The same threat again: no more smoke.
    s.handAction = ActionSlot{1, 0, 10};
    EXPECT_EQ(WeaponUpkeep(&crew, &s, &s, 0), 0);
    EXPECT_EQ(s.handAction.code, 1);
  }
}

TEST_F(FireTest, FireShowsFiringFiringAreaOrFiringBlind) {
  Soldier& s = S(0, 0);
  WeaponType& t = WeaponTypes[kRifle];
  t.fireMode[0] = 0;
  t.accuracy[0] = 200;
  for (auto& b : t.bandLimit) b[0] = 200;
  for (auto& p : t.penetration) p[0] = 50;
  t.fireTime = 6;
  s.weaponSlot = 0;
  s.ammoKind = 0;
  s.fireMode = 0;
  s.targetRange = 20;
  s.handAction.code = 1;
  const struct {
    int team;
    uint8_t blind;
    int code;
  } cases[] = {{0, 0, 4}, {-1, 0, 5}, {-1, 1, 6}, {0, 1, 4}};
  for (const auto& c : cases) {
    s.targetTeam = static_cast<int16_t>(c.team);
    s.targetSide = 1;
    s.blindFire = c.blind;
    EXPECT_EQ(FireNow(&s, kRifle), 1);
    EXPECT_EQ(s.handAction.code, 12);
    EXPECT_EQ(s.handAction.duration, 6);
    EXPECT_EQ(s.fireInfo, c.code);
  }
  // Out of reach: the hands rest.
  s.targetRange = 300;
  EXPECT_EQ(FireNow(&s, kRifle), 0);
  EXPECT_EQ(s.handAction.code, 1);
}

TEST_F(FireTest, AWeaponIsSetUpInCoverByTheFireButWhateverTheLegsByUpkeep) {
  Soldier& s = S(0, 0);
  WeaponType& t = WeaponTypes[kRifle];
  t.setUpTime = 30;
  WeaponInstance& w = WeaponPool[static_cast<size_t>(s.weapon[0])];
  w.flags = 0;
  s.weaponSlot = 0;
  s.ammoKind = 0;
  s.legMode = 2;
  s.handAction.code = 1;
  EXPECT_EQ(WeaponActionStep(&s), 1);
  EXPECT_EQ(s.handAction.code, 1);
  s.legMode = 5;
  Draws({0});
  s.data.experience = 512;
  EXPECT_EQ(WeaponActionStep(&s), 1);
  EXPECT_EQ(s.handAction.code, 10);
  EXPECT_EQ(s.handAction.duration, 30);
  EXPECT_EQ(s.fireInfo, 27);
  // Upkeep repairs first, then sets up, whatever the leg mode.
  s.handAction.code = 1;
  s.legMode = 2;
  w.flags = kWeaponJammed;
  EXPECT_EQ(WeaponUpkeep(&T(0, 0), &s, &s, 0), 1);
  EXPECT_EQ(s.handAction.code, 16);
  EXPECT_EQ(s.fireInfo, 20);
  w.flags = 0;
  EXPECT_EQ(WeaponUpkeep(&T(0, 0), &s, &s, 0), 1);
  EXPECT_EQ(s.handAction.code, 10);
  EXPECT_EQ(WeaponUpkeep(&T(0, 0), &s, &s, 1), 0);  // not on the move
}

// ---- the fire choice ----

TEST_F(FireTest, BusyHandsKeepTheirActionAndNoWeaponShowsNoWeapon) {
  Soldier& s = S(0, 0);
  s.handAction.code = 14;
  s.handAction.progress = 3;
  s.handAction.duration = 20;
  EXPECT_EQ(ChooseFireAction(&s), 1);
  EXPECT_EQ(s.handAction.code, 14);
  EXPECT_EQ(s.handAction.progress, 3);
  // No weapon at all.
  s.weapon = {-1, -1, -1, -1, -1};
  EXPECT_EQ(ChooseWeaponAndTarget(&T(0, 0), &s, 0), 0);
  EXPECT_EQ(s.fireInfo, 19);
  // A broken weapon is never tried: it leaves code 25 when nothing else fires.
  s.weapon[0] = S(0, 1).weapon[0];
  WeaponPool[static_cast<size_t>(s.weapon[0])].flags = kWeaponBroken;
  EXPECT_EQ(ChooseWeaponAndTarget(&T(0, 0), &s, 0), 0);
  EXPECT_EQ(s.fireInfo, 25);
  // Running with a weapon that cannot fire on the move: code 17.
  WeaponPool[static_cast<size_t>(s.weapon[0])].flags = 0;
  WeaponTypes[kRifle].flags = 0;
  EXPECT_EQ(ChooseWeaponAndTarget(&T(0, 0), &s, 2), 0);
  EXPECT_EQ(s.fireInfo, 17);
}

// A man who has no line to the enemy team named by the order shows No LOS,
// and his team, standing at its destination, moves it to the point of its
// man firing nearest his target.
TEST_F(FireTest, NoLineOfFireMovesTheTeamsDestinationToItsFiringMan) {
  Team& team = T(0, 0);
  for (int row = 0; row < 12; ++row) Trees(TileAt(5, row));
  team.currentOrder.code = 11;
  team.currentOrder.targetTeam = 0;
  team.currentOrder.targetSide = 1;
  team.destination = team.position;
  for (int i = 0; i < 6; ++i) S(1, i).statusByte = 3;
  Soldier& firing = S(0, 1);
  firing.fireInfo = 4;
  firing.targetPoint = MapPoint{static_cast<int16_t>(TileAt(8, 2)), 0};
  Soldier& s = S(0, 0);
  FireBlock block = s;
  block.weaponSlot = 0;
  EXPECT_EQ(PickTarget(&team, &s, &block), 8);
  EXPECT_EQ(team.destination.tile, firing.tile);
  EXPECT_EQ(team.destination.subCell, firing.subCell);
  // A team that has not reached its destination keeps it.
  const MapPoint ahead{static_cast<int16_t>(TileAt(3, 3)), 5};
  team.destination = ahead;
  block = s;
  block.weaponSlot = 0;
  EXPECT_EQ(PickTarget(&team, &s, &block), 8);
  EXPECT_EQ(team.destination.tile, ahead.tile);
}

// The target of one weapon slot: the team the order names (not one out of
// action, which asks for a new order), else area fire at the order's point
// unless the team is in position around it or its own men stand on it; a
// named team out of sight makes the order in execution a Defend, and a given
// Attack on it is rejected.
TEST_F(FireTest, PickTargetTakesTheOrdersTeamOrAreaFireAtItsPoint) {
  PiercingKindZero(kRifle, 200);
  Team& team = T(0, 0);
  Team& enemy = T(1, 0);
  Soldier& s = S(0, 0);
  for (int i = 0; i < 6; ++i) S(1, i).statusByte = 3;
  auto pick = [&](int order, int targetTeam, int tile) {
    team.currentOrder.code = team.givenOrder.code = order;
    team.currentOrder.targetTeam = static_cast<int16_t>(targetTeam);
    team.currentOrder.targetSide = 1;
    team.currentOrder.tile = static_cast<int16_t>(tile);
    team.currentOrder.subCell = 5;
    FireBlock block = s;
    block.weaponSlot = 0;
    const int code = PickTarget(&team, &s, &block);
    return std::make_pair(code, block);
  };
  auto [named, onTeam] = pick(11, 0, -1);
  EXPECT_EQ(named, 4);
  EXPECT_EQ(onTeam.targetTeam, 0);
  EXPECT_EQ(S(1, onTeam.targetSoldier).team, 0);
  EXPECT_EQ(onTeam.targetPoint.tile, S(1, onTeam.targetSoldier).tile);
  // Out of action: nothing to shoot at, and the team wants a new order.
  enemy.state = 4;
  team.stressFlags = 0;
  EXPECT_EQ(pick(11, 0, -1).first, 10);
  EXPECT_NE(team.stressFlags & kOrderPassWanted, 0u);
  enemy.state = 0;
  // Area fire under an Attack without a target team.
  const int far = TileAt(9, 9);
  auto [area, atPoint] = pick(14, -1, far);
  EXPECT_EQ(area, 5);
  EXPECT_EQ(atPoint.targetPoint.tile, far);
  EXPECT_EQ(atPoint.targetTeam, -1);
  EXPECT_EQ(pick(14, -1, TileAt(3, 2)).first, 9);  // the team is in position around the point
  Place(S(0, 5), far, 3);
  EXPECT_EQ(pick(14, -1, far).first, 9);  // own men stand on it
  EXPECT_EQ(pick(11, -1, far).first, 10);  // no area fire under a Defend
  // The named team behind trees: the order in execution becomes a Defend
  // with a step now; a given Attack on it is rejected.
  for (int row = 0; row < 12; ++row) Trees(TileAt(5, row));
  team.executingOrder.code = 14;
  team.lastStepTime = BattleTime - 60;
  team.stressFlags = 0;
  team.givenOrder.targetTeam = 0;
  team.givenOrder.targetSide = 1;
  EXPECT_EQ(pick(14, 0, -1).first, 8);
  EXPECT_EQ(team.executingOrder.code, 11);
  EXPECT_EQ(team.lastStepTime, BattleTime);
  EXPECT_NE(team.stressFlags & kOrderPassWanted, 0u);
}

// Area fire whose point lies nearer than 10 to another team of the side in
// action is refused (Friendlies) with the targets cleared; farther off the
// man's hands take it up. Smoke is never refused.
TEST_F(FireTest, AreaFireNearAFriendlyTeamIsRefused) {
  PiercingKindZero(kRifle, 200);
  WeaponTypes[kRifle].blastValue[0] = 0;  // its burst can hurt those around the point
  Team& team = T(0, 0);
  Team& other = T(0, 1);
  Soldier& s = S(0, 0);
  const int point = TileAt(9, 9);
  team.currentOrder.code = team.givenOrder.code = 14;
  team.currentOrder.targetTeam = -1;
  team.currentOrder.tile = static_cast<int16_t>(point);
  team.currentOrder.subCell = 5;
  for (const bool near : {true, false}) {
    other.position = MapPoint{static_cast<int16_t>(near ? TileAt(9, 8) : TileAt(2, 6)), 5};
    s.handAction = ActionSlot{1, 0, 10};
    s.legAction = ActionSlot{1, 0, 10};
    EXPECT_EQ(ChooseFireAction(&s), near ? 0 : 1) << near;
    EXPECT_EQ(s.fireInfo, near ? 9 : 5) << near;
    EXPECT_EQ(s.handAction.code == 1, near) << near;
    EXPECT_EQ(s.targetPoint.tile, near ? -1 : point) << near;
  }
  // Smoke at the same point is never refused.
  WeaponType& rifle = WeaponTypes[kRifle];
  rifle.fireMode[3] = 0;
  rifle.blastValue[3] = 0;
  rifle.accuracy[3] = 200;
  for (auto& b : rifle.bandLimit) b[3] = 500;
  s.ammo[0][3] = 2;
  team.currentOrder.code = team.givenOrder.code = 7;
  other.position = MapPoint{static_cast<int16_t>(TileAt(9, 8)), 5};
  s.handAction = ActionSlot{1, 0, 10};
  s.legAction = ActionSlot{1, 0, 10};
  EXPECT_EQ(ChooseFireAction(&s), 1) << s.fireInfo;
  EXPECT_EQ(s.ammoKind, 3);
  EXPECT_EQ(s.targetPoint.tile, point);
  EXPECT_NE(s.handAction.code, 1);
}

// No rounds to fire (a type that counts none a load) shows No Ammo, but
// Bad Shot while the man still carries loads of the kind.
TEST_F(FireTest, NoAmmoIsShownAsBadShotWhileTheSlotCarriesRounds) {
  PiercingKindZero(kRifle, 200);
  WeaponTypes[kRifle].roundsPerLoad = 0;
  WeaponTypes[kRifle].fireMode = {0, -1, -1, -1, -1};  // kind 0 only
  Team& team = T(0, 0);
  Soldier& s = S(0, 0);
  WeaponPool[static_cast<size_t>(s.weapon[0])].flags = 0;
  WeaponPool[static_cast<size_t>(s.weapon[0])].rounds = 0;
  WeaponPool[static_cast<size_t>(s.weapon[0])].loadedKind = 255;
  s.weapon[3] = -1;
  team.currentOrder.code = team.givenOrder.code = 11;
  team.currentOrder.targetTeam = 0;
  team.currentOrder.targetSide = 1;
  for (int i = 0; i < 6; ++i) S(1, i).statusByte = 3;
  for (const int loads : {3, 0}) {
    s.ammo[0][0] = static_cast<int16_t>(loads);
    EXPECT_EQ(ChooseWeaponAndTarget(&team, &s, 0), 0);
    EXPECT_EQ(s.fireInfo, loads > 0 ? 16 : 26) << loads;
  }
}

// In a gun team the men other than the gunner and his first assistant show
// Assisting, unless they are Hiding.
TEST_F(FireTest, InAGunTeamTheOtherMenShowAssistingUnlessHiding) {
  Team& team = T(0, 0);
  team.kind = 14;
  team.forceData.vehicle = 0;
  team.gunner = S(0, 0).index;
  team.assistants[0] = S(0, 1).index;
  for (int i = 0; i < 3; ++i) {
    Soldier& s = S(0, i);
    s.handAction = ActionSlot{1, 0, 10};
    s.fireInfo = 0;
    ChooseFireAction(&s);
  }
  EXPECT_NE(S(0, 0).fireInfo, 3);
  EXPECT_NE(S(0, 1).fireInfo, 3);
  EXPECT_EQ(S(0, 2).fireInfo, 3);
  // A hiding man who hesitates over his aim (suppressed: the draw is not 0) keeps showing it.
  Soldier& hiding = S(0, 3);
  WeaponPool[static_cast<size_t>(hiding.weapon[0])].flags = kWeaponChambered;
  hiding.weaponSlot = 0;
  hiding.ammoKind = 0;
  hiding.handAction = ActionSlot{11, 0, 10};
  hiding.suppressionState = 3;
  hiding.fireInfo = 15;
  Draws({1});
  ChooseFireAction(&hiding);
  EXPECT_EQ(hiding.fireInfo, 15);
  // Outside a gun team nobody is made to assist.
  team.kind = 0;
  team.forceData.vehicle = -1;
  S(0, 2).fireInfo = 0;
  ChooseFireAction(&S(0, 2));
  EXPECT_NE(S(0, 2).fireInfo, 3);
}

// With equal weights w a later slot wins k - 1 times in k (k = w / 4 + 1),
// never below 4; a heavier one always wins, a lighter one never.
TEST_F(FireTest, ALaterSlotOfEqualWeightWinsByChance) {
  for (int w : {0, 3, 4, 20, 100}) {
    const int k = w / 4 + 1;
    int wins = 0;
    for (int draw = 0; draw < k; ++draw) {
      Draws({draw});
      wins += OutweighsBest(w, w) ? 1 : 0;
    }
    EXPECT_EQ(wins, k - 1) << w;
  }
  EXPECT_TRUE(OutweighsBest(10, 11));
  Draws({0, 1, 2, 3});
  EXPECT_FALSE(OutweighsBest(20, 4));
}

// Whether a man may open fire under his team's current order, with the
// team Hidden from the enemy or seen, at a distance from the enemy team.
TEST_F(FireTest, MayOpenFireByOrderVisibilityAndDistance) {
  Team& team = T(0, 0);
  Team& enemy = T(1, 0);
  Soldier& s = S(0, 0);
  const struct {
    int order, column;
    bool hidden;
    int enemyCover, expected;
  } cases[] = {
      {4, 7, true, 0, 14},  {4, 7, false, 0, 14},   // Hide: beyond 50
      {4, 5, true, 400, 14}, {4, 5, false, 400, 1}, // Hide: beyond 35, the enemy well covered
      {4, 5, true, 100, 1},
      {10, 7, false, 0, 14},                        // Sneak as Hide
      {5, 5, true, 0, 14},  {5, 5, false, 0, 1},    // Take Cover: beyond 30
      {5, 11, false, 0, 14},                        // and beyond 80
      {6, 7, true, 0, 14},  {6, 7, false, 0, 1},    // Observe: beyond 50, the enemy not attacking
      {11, 4, true, 0, 1},  {11, 7, true, 0, 14}, {11, 7, false, 0, 1},  // Defend
  };
  for (const auto& c : cases) {
    FaceEnemy(c.column);
    team.currentOrder.code = c.order;
    team.currentOrder.tile = static_cast<int16_t>(TileAt(0, 6));
    team.currentOrder.targetTeam = 0;
    team.currentOrder.targetSide = 1;
    team.givenOrder.code = c.order;
    team.spottedLevel = c.hidden ? 0 : 2;
    enemy.cover.fill(c.enemyCover);
    enemy.protection.fill(0);
    enemy.currentOrder.code = 11;
    s.fireInfo = 0;
    s.rushFlag = 0;
    const int result = MayOpenFire(&team, &s, 0);
    EXPECT_EQ(result == 1 ? 1 : s.fireInfo, c.expected)
        << "order " << c.order << " column " << c.column << " hidden " << c.hidden;
  }
  // Moving prone, and under a Break order.
  s.stance = 0;
  EXPECT_EQ(MayOpenFire(&team, &s, 1), 0);
  EXPECT_EQ(s.fireInfo, 11);
  s.stance = 2;
  team.currentOrder.code = 3;
  EXPECT_EQ(MayOpenFire(&team, &s, 0), 0);
  EXPECT_EQ(s.fireInfo, 12);
}

// A Bad Shot: an enemy well dug in (cover x protection / 512, by each 32 of
// distance, above 90) who is busy with a target of his own and not
// attacking is left alone, unless the team's given order is an Attack.
// Suppressed: a man not in good order with the enemy within 10 holds fire
// unless the draw (mod his state + 1) is 0. A gun team holds fire beyond 80,
// and beyond 30 without high explosive.
TEST_F(FireTest, MayOpenFireLeavesABadShotAndHoldsSuppressedMenAndDistantGuns) {
  Team& team = T(0, 0);
  Team& enemy = T(1, 0);
  Soldier& s = S(0, 0);
  team.spottedLevel = 2;  // seen: the Hidden rules stay out of it
  team.currentOrder.targetTeam = 0;
  team.currentOrder.targetSide = 1;
  team.currentOrder.tile = static_cast<int16_t>(TileAt(0, 6));
  const struct {
    int column, cover, protection, enemyTarget, enemyOrder, given, expected;
  } badShot[] = {
      {11, 400, 300, 2, 11, 11, 16},  // v = 234, over 64 away
      {3, 400, 300, 2, 11, 11, 1},    // within 32
      {11, 400, 50, 2, 11, 11, 1},    // v = 39: at most 90 below 96 away
      {11, 400, 300, -1, 11, 11, 1},  // no target of his own
      {11, 400, 300, 2, 14, 11, 1},   // attacking
      {11, 400, 300, 2, 11, 14, 1},   // under a given Attack
  };
  for (const auto& c : badShot) {
    FaceEnemy(c.column);
    enemy.cover.fill(c.cover);
    enemy.protection.fill(c.protection);
    enemy.currentOrder.targetTeam = static_cast<int16_t>(c.enemyTarget);
    enemy.currentOrder.code = c.enemyOrder;
    team.currentOrder.code = 11;
    team.givenOrder.code = c.given;
    s.fireInfo = 0;
    const int result = MayOpenFire(&team, &s, 0);
    EXPECT_EQ(result == 1 ? 1 : s.fireInfo, c.expected) << "column " << c.column << " protection " << c.protection;
  }
  enemy.cover.fill(0);
  team.givenOrder.code = 11;
  const struct {
    int state, nearest, draw, expected;
  } suppressed[] = {{3, 5, 1, 13}, {3, 5, 0, 1}, {3, 11, 1, 1}, {1, 5, 1, 1}};
  for (const auto& c : suppressed) {
    FaceEnemy(3);
    s.suppressionState = static_cast<int8_t>(c.state);
    s.nearEnemyDistance = static_cast<int16_t>(c.nearest);
    s.fireInfo = 0;
    Draws({c.draw});
    const int result = MayOpenFire(&team, &s, 0);
    EXPECT_EQ(result == 1 ? 1 : s.fireInfo, c.expected) << "state " << c.state << " nearest " << c.nearest;
  }
  s.suppressionState = 1;
  // A gun team: its gunner's gun with or without rounds of kind 1.
  team.kind = 14;
  team.forceData.vehicle = 0;
  team.gunner = s.index;
  WeaponInstance& gun = WeaponPool[static_cast<size_t>(s.weapon[0])];
  gun.loadedKind = 255;
  gun.flags = 0;
  const struct {
    int column, heLoads, expected;
  } gun_cases[] = {{11, 3, 14}, {5, 0, 14}, {5, 3, 1}, {3, 0, 1}};
  for (const auto& c : gun_cases) {
    FaceEnemy(c.column);
    s.ammo[0][1] = static_cast<int16_t>(c.heLoads);
    s.fireInfo = 0;
    const int result = MayOpenFire(&team, &s, 0);
    EXPECT_EQ(result == 1 ? 1 : s.fireInfo, c.expected) << "column " << c.column << " loads " << c.heLoads;
  }
}

// ---- ammunition ----

// Rounds at hand: a carried weapon's loads of the kind times the rounds of
// a load, with the magazine and the chambered round when the kind is the
// one loaded; the shared thrown items without a magazine; the shared melee
// weapon always one; a mounted weapon the vehicle's stock for its post.
TEST_F(FireTest, RoundsAvailableForCarriedSharedAndMountedWeapons) {
  Soldier& s = S(0, 0);
  WeaponInstance& rifle = WeaponPool[static_cast<size_t>(s.weapon[0])];
  rifle.flags = kWeaponChambered;
  rifle.loadedKind = 0;
  rifle.rounds = 4;
  s.ammo[0][0] = 3;
  s.ammo[0][1] = 0;
  s.ammo[3][1] = 2;
  WeaponPool[1].loadedKind = 1;  // the shared instance's own state counts for nobody
  WeaponPool[1].rounds = 3;
  WeaponInstance& gun = MountOnTank(kMainGun, 1, 0, 1, 0);
  V(0, 0).mounts[1].mountAmmo[0][0] = 0;
  V(0, 0).mounts[1].mountAmmo[0][1] = 7;
  Soldier& gunner = S(0, 6);
  gunner.weapon[0] = gun.index;
  const struct {
    Soldier* man;
    int slot, kind, expected;
  } cases[] = {
      {&s, 0, 0, 3 * 5 + 4 + 1},  // loads, magazine, chamber
      {&s, 0, 1, 0},              // none of a kind not loaded
      {&s, 3, 1, 2 * 5},          // thrown items: loads only
      {&s, 4, 0, 1},              // bare hands
      {&gunner, 0, 1, 7 * 1 + 1}, // the mount's stock and the chambered shell
      {&gunner, 0, 0, 0},
  };
  for (const auto& c : cases) {
    FireBlock block = *c.man;
    block.weaponSlot = static_cast<int8_t>(c.slot);
    WeaponInstance* w = &WeaponPool[static_cast<size_t>(c.man->weapon[static_cast<size_t>(c.slot)])];
    EXPECT_EQ(RoundsAvailable(w, c.man, &block, c.kind), c.expected) << "slot " << c.slot << " kind " << c.kind;
  }
  FireBlock empty = s;
  empty.weaponSlot = 1;  // no weapon in the slot
  EXPECT_EQ(RoundsAvailable(&rifle, &s, &empty, 0), 0);
}

// Whether rounds may be spent: freely with two cycles of fire at hand or
// just after the team's order step; short of rounds beyond the kind's
// saving range a man saves them when the roll falls below his experience
// (not under an Attack with a target); short of rounds, a weapon kept for
// vehicles saves them four times in five on anything else; thrown items go
// by the draw against the items left.
TEST_F(FireTest, AmmoAllowsSavesRoundsByExperienceAndThrowsItemsByChance) {
  PiercingKindZero(kRifle, 200);
  WeaponType& rifle = WeaponTypes[kRifle];
  rifle.bandLimit[1][0] = rifle.bandLimit[2][0] = 50;  // the saving ranges
  Team& team = T(0, 0);
  Soldier& s = S(0, 0);
  WeaponInstance& w = WeaponPool[static_cast<size_t>(s.weapon[0])];
  w.flags = 0;
  w.rounds = 0;
  const int cycle = WeaponCycleTime(kRifle);
  ASSERT_GT(cycle, 5);
  const struct {
    int loads, experience, sinceStep, order, draw, flags, expected;
  } cases[] = {
      {cycle * 2 / 5 + 1, 512, 100, 11, 0, 0, 1},  // two cycles at hand
      {1, 512, 100, 11, 0, 0, 0},                   // short: saved by the seasoned
      {1, 0, 100, 11, 0, 0, 1},                     // not by the green
      {1, 512, 100, 14, 0, 0, 1},                   // not under an Attack at a team
      {1, 512, 20, 11, 0, 0, 1},                    // nor just after the order's step
      {1, 0, 100, 11, 1, 4, 0},                     // short, and kept for vehicles
      {1, 0, 100, 11, 0, 4, 1},                     // but one time in five
  };
  for (const auto& c : cases) {
    s.ammo[0][0] = static_cast<int16_t>(c.loads);
    s.data.experience = c.experience;
    team.lastStepTime = BattleTime - c.sinceStep;
    team.givenOrder.code = c.order;
    rifle.flags = static_cast<uint8_t>(c.flags);
    FireBlock block = s;
    block.weaponSlot = 0;
    block.ammoKind = 0;
    block.targetRange = 100;
    block.targetTeam = 0;
    block.targetSide = 1;
    block.targetVehicle = -1;
    Draws({c.draw});
    EXPECT_EQ(AmmoAllows(&s, &w, kRifle, &block, 0), c.expected)
        << "loads " << c.loads << " experience " << c.experience << " order " << c.order << " flags " << c.flags;
  }
  // Thrown items: kept when the draw (mod 5) exceeds the items left.
  WeaponTypes[1].roundsPerLoad = 1;
  s.data.experience = 0;
  s.ammo[3][1] = 2;
  for (const int draw : {2, 3}) {
    FireBlock block = s;
    block.weaponSlot = 3;
    block.ammoKind = 1;
    block.targetRange = 10;
    Draws({draw});
    EXPECT_EQ(AmmoAllows(&s, &WeaponPool[1], 1, &block, 0), draw > 2 ? 0 : 1) << draw;
  }
  s.ammo[3][1] = 0;
  FireBlock none = s;
  none.weaponSlot = 3;
  none.ammoKind = 1;
  EXPECT_EQ(AmmoAllows(&s, &WeaponPool[1], 1, &none, 0), -1);
}

// Fragmenting rounds (kind 2) at a man on open ground are wasted: Open
// Ground, the targets cleared; among the hedges and walls they are fired.
TEST_F(FireTest, PickAmmoKindRefusesFragmentsOnOpenGround) {
  PiercingKindZero(kRifle, 200);
  WeaponType& rifle = WeaponTypes[kRifle];
  rifle.weaponClass = 2;
  rifle.fireMode = {-1, -1, 0, -1, -1};  // kind 2 only
  rifle.accuracy[2] = 200;
  for (auto& b : rifle.bandLimit) b[2] = 500;
  for (auto& p : rifle.penetration) p[2] = 200;
  Team& team = T(0, 0);
  Soldier& s = S(0, 0);
  s.ammo[0][2] = 3;
  const int point = TileAt(8, 2);
  for (const bool screened : {false, true}) {
    if (screened) MapTiles[static_cast<size_t>(point)].subCellElement[15] = static_cast<int16_t>(kDoor);
    FireBlock block = s;
    block.weaponSlot = 0;
    block.targetSoldier = 0;
    block.targetTeam = 0;
    block.targetSide = 1;
    block.targetVehicle = -1;
    block.targetPoint = MapPoint{static_cast<int16_t>(point), 0};
    block.targetRange = 24;
    block.lastShot = {};
    const int code = PickAmmoKind(&team, &s, &block, 0);
    EXPECT_EQ(code, screened ? 0 : 21) << screened;
    EXPECT_EQ(block.targetTeam, screened ? 0 : -1) << screened;
  }
}

// ---- the target soldier ----

// Two men of the target team are left to choose from, A six tiles east and
// B six tiles south; the draw that picks one is scripted at the edge of A's
// weight: 512 less his cover, 500 / (distance + 1) more, four times as much
// as the current target, 30 a rank more for a kind-4 shooter, nothing
// without a line of fire.
TEST_F(FireTest, TargetSoldierWeightsByCoverLineDistanceCurrentTargetAndRank) {
  Soldier& s = S(0, 0);
  Soldier& a = S(1, 0);
  Soldier& b = S(1, 1);
  for (int i = 2; i < 6; ++i) Out(i);
  Place(a, TileAt(8, 2), 0);
  Place(b, TileAt(2, 8), 0);
  const struct {
    int coverA, coverB;
    bool aIsCurrent;
    int kind, rankA;
    bool treesBeforeB;
  } cases[] = {
      {0, 0, false, 0, 0, false},   {300, 0, false, 0, 0, false}, {300, 100, true, 0, 0, false},
      {200, 0, false, 4, 3, false}, {100, 0, false, 0, 0, true},
  };
  for (const auto& c : cases) {
    MapTiles[static_cast<size_t>(TileAt(2, 5))].subCellElement.fill(static_cast<int16_t>(kOpen));
    if (c.treesBeforeB) Trees(TileAt(2, 5));
    T(0, 0).kind = static_cast<uint8_t>(c.kind);
    a.cover.fill(c.coverA);
    b.cover.fill(c.coverB);
    a.data.rank = static_cast<int8_t>(c.rankA);
    a.statusByte = b.statusByte = 3;
    s.targetSoldier = c.aIsCurrent ? int16_t{0} : int16_t{-1};
    s.targetSide = 1;
    const int m = MapDistance(s.tile, s.subCell, a.tile, a.subCell, 1);
    int weightA = 512 - c.coverA + (m < 100 ? 500 / (m + 1) : 0);
    if (c.aIsCurrent) weightA *= 4;
    if (c.kind == 4) weightA += 30 * c.rankA;
    for (int draw : {weightA - 1, weightA}) {
      FireBlock block = AtTeam(s, 0);
      Draws({draw});
      ASSERT_EQ(PickTargetSoldier(&s, &block), 1) << draw;
      const int expected = draw < weightA || c.treesBeforeB ? 0 : 1;
      EXPECT_EQ(block.targetSoldier, expected) << "cover " << c.coverA << "/" << c.coverB << " draw " << draw;
      EXPECT_EQ(block.targetPoint.tile, expected == 0 ? a.tile : b.tile);
    }
  }
  // Nobody to aim at: none is picked.
  Out(0);
  Out(1);
  FireBlock block = AtTeam(s, 0);
  EXPECT_EQ(PickTargetSoldier(&s, &block), 0);
}

// Small arms pick a tank's crewmen only while they are closed up at their
// posts (weight 512, like a man without cover); a man riding exposed
// weighs nothing.
TEST_F(FireTest, TargetSoldierOfAVehicleCrewIsOnlyAClosedUpMan) {
  Soldier& s = S(0, 0);
  Vehicle& tank = V(1, 0);
  for (int i = 6; i < 10; ++i) {
    S(1, i).statusByte = 3;
    tank.crewPost[static_cast<size_t>(i - 6)] = S(1, i).index;
  }
  tank.crewExposed = {1, 1, 0, 1, 0, 0, 0};  // the man at post 2 alone is closed up
  for (const int draw : {0, 200, 511, 1000}) {
    FireBlock block = AtTeam(s, 1);
    Draws({draw});
    ASSERT_EQ(PickTargetSoldier(&s, &block), 1) << draw;
    EXPECT_EQ(block.targetSoldier, S(1, 8).index) << draw;
  }
  tank.crewExposed.fill(1);
  FireBlock block = AtTeam(s, 1);
  EXPECT_EQ(PickTargetSoldier(&s, &block), 0);
}

}  // namespace fire_checks
}  // namespace hf4::test
