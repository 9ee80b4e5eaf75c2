// Weapon bands, blast, fire values, cycle times and the map's effect levels.
#include "wargame/battle_data/weapon_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/tests/map_fixture.h"
#include "wargame/battle_data/unit_types.h"

namespace hf4::test {
namespace {

// One weapon of class 1 whose AP kind has limits 10, 20, 30, 40, base
// accuracy 160 and penetrations 100, 80, 60, 40.
WeaponType BandedWeapon() {
  WeaponType w;
  w.weaponClass = 1;
  w.secondClass = 2;
  w.fireMode = {0, -1, -1, 0, -1};
  w.accuracy = {160, 0, 0, 160, 0};
  for (int i = 0; i < 4; ++i) {
    w.bandLimit[i][0] = w.bandLimit[i][3] = static_cast<int16_t>(10 * (i + 1));
    w.penetration[i][0] = 100 - 20 * i;
  }
  w.roundsPerLoad = 10;
  w.roundsPerBurst = 2;
  w.loadTime = 20;
  w.reloadTime = 30;
  w.fireTime = 5;
  return w;
}

class WeaponRulesTest : public MapTest {
 protected:
  void SetUp() override {
    WeaponTypes.assign(2, BandedWeapon());
    InstallOpenMap(6, 6);
  }
  void TearDown() override {
    WeaponTypes.clear();
    MapEffectPool.clear();
    MapEffectCount = 0;
    MapTest::TearDown();
  }
  WeaponType& W() { return WeaponTypes[0]; }
  uint8_t Level(int tile) { return MapTiles[static_cast<size_t>(tile)].effectLevel; }
};

TEST_F(WeaponRulesTest, BandsInterpolateAccuracyAndPenetration) {
  struct Case {
    int weaponClass, kind, distance, accuracy, penetration;
    bool canFire;
  } cases[] = {
      {0, 0, 5, 160, 100, true},   // class 0: the base and each band's own value
      {0, 0, 25, 160, 60, true},
      {0, 0, 40, 160, 40, true},
      {1, 0, 10, 160, 100, true},  // band 0 keeps the base
      {1, 0, 20, 120, 80, true},   // exactly at the band-1 limit: six eighths and P[1]
      {1, 0, 15, 140, 90, true},   // half-way across band 1
      {1, 0, 40, 40, 40, true},    // the band-3 limit: two eighths
      {1, 0, 41, 0, 0, false},     // one past band 3
      {1, 1, 5, 0, 0, false},      // a kind the weapon does not have
      {1, 255, 5, 0, 0, false},
  };
  for (const auto& c : cases) {
    W().weaponClass = c.weaponClass;
    EXPECT_EQ(WeaponAccuracyAtRange(0, c.kind, c.distance), c.accuracy) << c.weaponClass << "@" << c.distance;
    EXPECT_EQ(WeaponPenetrationAtRange(0, c.kind, c.distance), c.penetration) << c.weaponClass << "@" << c.distance;
    EXPECT_EQ(WeaponCanFireAt(0, -1, c.kind, c.distance), c.canFire) << c.weaponClass << "@" << c.distance;
  }
  // Below the minimum range nothing reaches; a fire mode must match unless -1 or 2.
  W().minRange[0] = 6;
  EXPECT_EQ(WeaponAccuracyAtRange(0, 0, 5), 0);
  EXPECT_FALSE(WeaponCanFireAt(0, 2, 0, 5));
  EXPECT_TRUE(WeaponCanFireAt(0, 2, 0, 6));
  EXPECT_FALSE(WeaponCanFireAt(0, 1, 0, 6));
  EXPECT_EQ(FirstAmmoKind(0), 0);
  W().fireMode = {-1, -1, -1, -1, -1};
  EXPECT_EQ(FirstAmmoKind(0), 5);
  EXPECT_EQ(FirstAmmoKind(7), 5);
}

TEST_F(WeaponRulesTest, SmokeFiresWithoutPenetrationAndIsWorthNothing) {
  EXPECT_EQ(WeaponPenetrationAtRange(0, 3, 15), 0);
  EXPECT_TRUE(WeaponCanFireAt(0, -1, 3, 15));
  W().fireFlags = 0x01;
  for (int target : {0, 1, 2}) EXPECT_EQ(WeaponFireValue(W(), 15, target, 3, 1), 0);
}

TEST_F(WeaponRulesTest, BlastFallsInQuartersOfItsRadius) {
  W().fireMode[1] = 0;
  W().penetration[0][1] = 77;
  for (int q = 0; q < 4; ++q) W().blastEffect[q][1] = 10 * (q + 1);
  W().blastRadius[1] = 4;
  EXPECT_EQ(WeaponEffectAtRange(0, 1, 0), 77);
  const int radius4[] = {10, 20, 30, 30};
  for (int d = 1; d <= 4; ++d) EXPECT_EQ(WeaponEffectAtRange(0, 1, d), radius4[d - 1]) << d;
  EXPECT_EQ(WeaponEffectAtRange(0, 1, 5), 0);
  W().blastRadius[1] = 2;
  EXPECT_EQ(WeaponEffectAtRange(0, 1, 1), 20);
  EXPECT_EQ(WeaponEffectAtRange(0, 1, 2), 20);
  EXPECT_EQ(WeaponEffectRadius(W(), 1), 200);
  W().blastEffect[0][1] = 1;
  EXPECT_EQ(WeaponEffectRadius(W(), 1), 10);
  EXPECT_EQ(WeaponEffectRadius(W(), 255), 0);
}

TEST_F(WeaponRulesTest, FireValuesByTargetKind) {
  // At 10: A = 160, P = 100; blast B = radius x quarter-0 effect = 0.
  W().fireFlags = 0x01;
  // rate(160 / 16 + 100 / 2 = 60) = 60 x 2 x 10 / (20 + 5) = 48; without perTime 120.
  EXPECT_EQ(WeaponFireValue(W(), 10, 0, 0, 1), 48);
  EXPECT_EQ(WeaponFireValue(W(), 10, 0, 0, 0), 120);
  W().blastRadius[0] = 3;
  W().blastEffect[0][0] = 4;
  EXPECT_EQ(WeaponFireValue(W(), 10, 0, 0, 0), 132);
  W().fireFlags = 0x04;  // 100 / 64 + 160 / 64 + 2 x 12
  EXPECT_EQ(WeaponFireValue(W(), 10, 0, 0, 1), 1 + 2 + 24);
  W().fireFlags = 0;
  EXPECT_EQ(WeaponFireValue(W(), 10, 0, 0, 1), 0);
  // Other targets: rate(160 / 32 + 100 / 4 = 30) + 12 = 24 + 12.
  EXPECT_EQ(WeaponFireValue(W(), 10, 2, 0, 1), 36);
  // Armour: direct fire (100 - 10)^1.1; indirect P x 10 - 50.
  EXPECT_EQ(WeaponFireValue(W(), 10, 1, 0, 1), 141);
  W().fireMode[0] = 1;
  EXPECT_EQ(WeaponFireValue(W(), 10, 1, 0, 1), 950);
}

TEST_F(WeaponRulesTest, ValuesAgainstSoftTargetsAreCappedWithoutFlag1) {
  for (int i = 0; i < 4; ++i) W().penetration[i][0] = 300;
  EXPECT_EQ(WeaponValueAgainst(0, 0, 2, 10), 20);
  for (int i = 0; i < 4; ++i) W().penetration[i][0] = 900;
  EXPECT_EQ(WeaponValueAgainst(0, 0, 2, 10), 45);
  W().fireFlags = 0x01;
  EXPECT_EQ(WeaponValueAgainst(0, 0, 2, 10), 900);
  W().secondClass = 1;
  EXPECT_EQ(WeaponValueAgainst(0, 0, 0, 10), 450);
  W().secondClass = 0;
  for (int i = 0; i < 4; ++i) W().penetration[i][0] = 28;
  EXPECT_EQ(WeaponValueAgainst(0, 0, 1, 10), 7);
  // An HE blast shot: the blast at the point of impact times the radius.
  W().fireMode[1] = 0;
  W().accuracy[1] = 100;
  W().penetration[0][1] = 6;
  W().bandLimit[0][1] = 50;
  W().blastRadius[1] = 5;
  EXPECT_EQ(WeaponValueAgainst(0, 1, 0, 10), 30);
}

// Figures a damaged record may hold: no division by zero, no overflow, and
// the cycle time stays at least 1.
TEST_F(WeaponRulesTest, ZeroTimesAndZeroBurstsGiveCycleOneAndRateZero) {
  W().fireFlags = 0x01;
  W().loadTime = 0;
  W().fireTime = 0;
  EXPECT_EQ(WeaponFireValue(W(), 10, 0, 0, 1), 0);
  EXPECT_EQ(WeaponFireValue(W(), 10, 2, 0, 1), 0);
  W().roundsPerBurst = 0;
  EXPECT_EQ(WeaponCycleTime(0), 1);
  W().roundsPerBurst = 1;
  W().roundsPerLoad = 1;
  W().loadTime = 10;
  W().reloadTime = -10;  // 1 x (10 + 0 + 10) - 10 - 10 = 0
  EXPECT_EQ(WeaponCycleTime(0), 1);
  W().loadTime = W().fireTime = W().reloadTime = 2000000000;
  W().roundsPerBurst = 30000;
  W().accuracy[0] = 2000000000;
  for (int i = 0; i < 4; ++i) W().penetration[i][0] = 2000000000;
  EXPECT_GE(WeaponFireValue(W(), 10, 0, 0, 0), 0);
  EXPECT_GE(WeaponCycleTime(0), 1);
}

// The cycle times of the weapon figures listed in weapon_cycle_cases.txt,
// worked out by tools/weapon_cycle_fixture.py in single precision.
TEST_F(WeaponRulesTest, CycleTimesMatchTheSinglePrecisionTable) {
  std::ifstream in(std::string(HFKS_SOURCE_DIR) + "/wargame/battle_data/tests/weapon_cycle_cases.txt");
  ASSERT_TRUE(in) << "weapon_cycle_cases.txt";
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    int load = 0, burst = 0, loadTime = 0, reloadTime = 0, fireTime = 0, expected = 0;
    ASSERT_TRUE(row >> load >> burst >> loadTime >> reloadTime >> fireTime >> expected) << line;
    W().roundsPerLoad = static_cast<int16_t>(load);
    W().roundsPerBurst = static_cast<int16_t>(burst);
    W().loadTime = loadTime;
    W().reloadTime = reloadTime;
    W().fireTime = fireTime;
    EXPECT_EQ(WeaponCycleTime(0), expected) << line;
    EXPECT_GE(WeaponCycleTime(0), 1) << line;
    ++cases;
  }
  EXPECT_GT(cases, 10);
}

TEST_F(WeaponRulesTest, TileLevelsCapAtSevenAndStopAtZero) {
  const int tile = 2 * 6 + 2;
  MapTiles[tile].effectLevel = 0x20 | 6;
  AddTileEffectLevel(tile, 3, 0);
  EXPECT_EQ(Level(tile), 0x20 | 7);
  AddTileEffectLevel(tile, -1, 0);
  EXPECT_EQ(Level(tile), 0x20 | 6);
  AddTileEffectLevel(tile, 1, 1);
  EXPECT_EQ(Level(tile), 0x20 | 0x10 | 7);
  // Lowering by more than the level leaves 0 (and no fire), never a wrap to 15.
  AddTileEffectLevel(tile, -9, 1);
  EXPECT_EQ(Level(tile), 0x20);
  AddTileEffectLevel(tile, -1, 0);
  EXPECT_EQ(Level(tile), 0x20);
  AddTileEffectLevel(-1, 3, 0);  // off the map: ignored
  AddTileEffectLevel(36, 3, 0);
}

TEST_F(WeaponRulesTest, MapEffectsTakeSlotsSpreadNorthAndTime) {
  MapEffectPool.assign(kMapEffectSlots, MapEffect{});
  const int tile = 3 * 6 + 2;
  AddMapEffect(tile, 5, 1, 2, 9, 0);
  ASSERT_EQ(MapEffectCount, 1);
  EXPECT_EQ(MapEffectPool[0].total, 700);
  EXPECT_EQ(MapEffectPool[0].remaining, 700);
  EXPECT_EQ(MapEffectPool[0].extra, 9);
  EXPECT_EQ(Level(tile), 2);
  EXPECT_EQ(Level(tile - 6), 0);
  AddMapEffect(tile, 5, 3, 2, 0, 0);
  EXPECT_EQ(MapEffectPool[1].total, 1100);
  EXPECT_EQ(Level(tile), 4);
  EXPECT_EQ(Level(tile - 6), 2);
  EXPECT_EQ(Level(tile - 12), 2);
  EXPECT_EQ(Level(tile - 18), 0);
  // Spread 2 on the top row: the step north is off the map and skipped.
  AddMapEffect(1, 5, 2, 1, 0, 0);
  EXPECT_EQ(Level(1), 1);
  // Strength 8 raises the tile to 7 and takes no slot.
  AddMapEffect(4 * 6 + 4, 5, 0, 8, 0, 0);
  EXPECT_EQ(Level(4 * 6 + 4), 7);
  EXPECT_EQ(MapEffectCount, 3);
  EXPECT_EQ(MapEffectPool[3].strength, 0);
  // A fire on terrain code 0 keeps half its strength; its time follows the tile's feature value.
  MapTiles[5].featureValue = 2;
  AddMapEffect(5, 5, 0, 5, 0, 1);
  EXPECT_EQ(MapEffectPool[3].strength, 2);
  EXPECT_EQ(MapEffectPool[3].total, 2 * 2 * 500 + 100);
  EXPECT_EQ(Level(5), 0x10 | 5);
  MapTiles[6].terrainCode = 256;
  AddMapEffect(6, 5, 0, 5, 0, 1);
  EXPECT_EQ(MapEffectPool[4].strength, 5);
  // A full pool keeps the level change and drops the timer.
  for (auto& e : MapEffectPool) e.strength = 1;
  const MapEffect before = MapEffectPool[499];
  AddMapEffect(33, 5, 0, 3, 0, 0);
  EXPECT_EQ(Level(33), 3);
  EXPECT_EQ(MapEffectPool[499].tile, before.tile);
}

}  // namespace
}  // namespace hf4::test
