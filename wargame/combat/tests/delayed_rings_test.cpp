// The delayed-effect rings: posting order, capacity, due times and entries
// that outlive their battle.
#include <gtest/gtest.h>

#include <memory>

#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/delayed_rings.h"
#include "wargame/combat/tests/battle_fakes.h"

namespace hf4::test {
namespace delayed_rings_checks {

// Both sides: a squad (men 0..5) and a tank crew (men 6..9) with tank 0.
class RingTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    BuildSides();
    BattleTime = 100;
    ClearDelayedRings();
  }
  void TearDown() override {
    ClearDelayedRings();
    BattleTime = 0;
    RosterTest::TearDown();
  }
  void BuildSides() {
    for (int side = 0; side < 2; ++side) {
      ForceBlock f = EmptyForce(side);
      for (int i = 0; i < 6; ++i) AddSoldier(f, i, kRifleman, 1);
      AddTeam(f, 0, kSquad, {0, 1, 2, 3, 4, 5});
      for (int i = 6; i < 10; ++i) AddSoldier(f, i, kCrewman, 2);
      AddVehicle(f, 0, kTank);
      AddTeam(f, 1, kTankCrew, {6, 7, 8, 9}, 0);
      ASSERT_EQ(Build(side, f), 1);
      for (int i = 0; i < Sides[side].soldierCount; ++i) S(side, i).healthState = 1;
    }
  }
  std::vector<int> SoundsPlayed() {
    std::vector<int> played;
    for (const auto& s : fake.rec.sounds) played.push_back(s[0]);
    fake.rec.sounds.clear();
    return played;
  }
  FakeBattle fake;
};

TEST_F(RingTest, HoldsFortyNineEntriesAndTakesANewOneOnceOneHasRun) {
  for (int i = 1; i <= 50; ++i) PostDelayedSound(i, i == 1 ? 100 : 200, 0, 0);
  RunDueSounds();
  EXPECT_EQ(SoundsPlayed(), std::vector<int>{1});
  PostDelayedSound(51, 200, 0, 0);  // room again
  PostDelayedSound(52, 200, 0, 0);  // full again: dropped
  BattleTime = 200;
  RunDueSounds();
  std::vector<int> expected;
  for (int i = 2; i <= 49; ++i) expected.push_back(i);
  expected.push_back(51);
  EXPECT_EQ(SoundsPlayed(), expected);
  // Head and tail have wrapped past the last slot; the ring still works.
  EXPECT_EQ(SoundRing.head, SoundRing.tail);
  EXPECT_LT(SoundRing.head, 49);
  PostDelayedSound(53, 200, 0, 0);
  RunDueSounds();
  EXPECT_EQ(SoundsPlayed(), std::vector<int>{53});
}

TEST_F(RingTest, AnEntryNotYetDueHoldsBackTheOnesBehindIt) {
  PostDelayedDamage(kDelayedSoldier, 0, 1, 112, 2);
  PostDelayedDamage(kDelayedSoldier, 1, 1, 110, 3);
  PostDelayedDamage(kDelayedSoldier, 2, 1, 111, 4);
  for (BattleTime = 110; BattleTime < 112; ++BattleTime) {
    RunDueDamage();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(S(1, i).healthState, 1) << BattleTime;
  }
  RunDueDamage();
  EXPECT_EQ(S(1, 0).healthState, 2);
  EXPECT_EQ(S(1, 1).healthState, 3);
  EXPECT_EQ(S(1, 2).healthState, 4);
}

TEST_F(RingTest, AWoundNeverMakesAManBetter) {
  S(0, 3).healthState = 3;
  PostDelayedDamage(kDelayedSoldier, 3, 0, 100, 2);
  RunDueDamage();
  EXPECT_EQ(S(0, 3).healthState, 3);
}

// A "hit twice" entry is a quiet hit on the turret followed by a loud one; a
// plain vehicle entry is the loud hit alone. Both are checked against the
// same hits dealt directly from the same generator state.
TEST_F(RingTest, AVehicleEntryHitsTheTurretOnceOrTwice) {
  for (int kind : {kDelayedVehicle, kDelayedVehicleTwice}) {
    for (int level : {1, 8, 16}) {
      SetRandomState(777);
      const Vehicle before = V(1, 0);
      const std::vector<Soldier> crewBefore = Sides[1].soldiers;
      const std::vector<WeaponInstance> poolBefore = WeaponPool;
      PostDelayedDamage(kind, 0, 1, 100, level);
      RunDueDamage();
      const uint8_t ringDamage = V(1, 0).damage;
      const int32_t ringState = RandomState();
      const std::vector<WeaponInstance> ringPool = WeaponPool;

      V(1, 0) = before;
      Sides[1].soldiers = crewBefore;
      WeaponPool = poolBefore;
      SetRandomState(777);
      if (kind == kDelayedVehicleTwice) DamageVehicle(&V(1, 0), 1, level, 1);
      DamageVehicle(&V(1, 0), 1, level, 0);
      EXPECT_EQ(ringDamage, V(1, 0).damage) << kind << " " << level;
      EXPECT_EQ(ringState, RandomState()) << kind << " " << level;
      for (size_t w = 0; w < WeaponPool.size(); ++w)
        EXPECT_EQ(ringPool[w].flags, WeaponPool[w].flags) << kind << " " << level << " weapon " << w;
      V(1, 0) = before;
      Sides[1].soldiers = crewBefore;
      WeaponPool = poolBefore;
    }
  }
}

// Entries naming a soldier, team or vehicle the arrays do not hold are
// dropped, and entries left pending when a battle's data are freed or a
// new battle is prepared never run in the next.
TEST_F(RingTest, EntriesOutsideTheRosterOrFromAnotherBattleAreDropped) {
  PostDelayedDamage(kDelayedSoldier, 140, 1, 100, 4);
  PostDelayedDamage(kDelayedSoldier, -3, 1, 100, 4);
  PostDelayedDamage(kDelayedVehicle, 9, 0, 100, 16);
  PostDelayedDamage(kDelayedSoldier, 0, 7, 100, 4);
  S(1, 5).team = 12;
  PostDelayedDamage(kDelayedSoldier, 5, 1, 100, 4);
  PostDelayedSound(5, 100, -1, 0);
  PostDelayedSound(5, 100, 12 * 12, 0);
  RunDueDamage();
  RunDueSounds();
  EXPECT_EQ(DamageRing.head, DamageRing.tail);
  EXPECT_TRUE(fake.rec.sounds.empty());
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 10; ++i) EXPECT_LE(S(side, i).healthState, 1) << side << " " << i;
  EXPECT_EQ(V(0, 0).damage, 0);

  // Pending at the end of a battle: freed with its data.
  PostDelayedDamage(kDelayedSoldier, 2, 0, 150, 4);
  PostDelayedSound(5, 150, 0, 0);
  FreeBattleData();
  InstallOpenMap(12, 12);
  BuildSides();
  BattleTime = 150;
  RunDueDamage();
  RunDueSounds();
  EXPECT_EQ(S(0, 2).healthState, 1);
  EXPECT_TRUE(fake.rec.sounds.empty());

  // Pending when the next battle is prepared: emptied by the set-up pass.
  PostDelayedDamage(kDelayedSoldier, 2, 0, 150, 4);
  auto op = std::make_unique<Operation>();
  BattleSetupPass = 1;
  BattleTick(op.get(), 0);
  BattleSetupPass = 0;
  RunDueDamage();
  EXPECT_EQ(S(0, 2).healthState, 1);
}

TEST_F(RingTest, ASoundPlaysAtItsSubCellCentre) {
  PostDelayedSound(54, 100, 12 * 3 + 2, 6);
  RunDueSounds();
  ASSERT_EQ(fake.rec.sounds.size(), 1u);
  EXPECT_EQ(fake.rec.sounds[0], (std::array<int, 3>{54, 2 * 40 + 2 * 10 + 5, 3 * 40 + 10 + 5}));
}

}  // namespace delayed_rings_checks
}  // namespace hf4::test
