// Off-map fire missions: aiming the barrage and the air strike, the strike's
// lines and bombs, and what one strike weapon does to a map point.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/delayed_rings.h"
#include "wargame/combat/offmap_fire.h"
#include "wargame/combat/tests/battle_fakes.h"

namespace hf4::test {
namespace offmap_fire_checks {

// The approach and line offsets for every direction, against the table
// Python's math module made (strike_offsets.txt).
TEST(StrikeGeometryTest, OffsetsOfEveryDirectionMatchTheTruncatedTable) {
  std::ifstream in(std::string(HFKS_SOURCE_DIR) + "/wargame/combat/tests/strike_offsets.txt");
  ASSERT_TRUE(in) << "strike_offsets.txt";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    int d = 0, want[6]{};
    ASSERT_TRUE(row >> d >> want[0] >> want[1] >> want[2] >> want[3] >> want[4] >> want[5]);
    int got[6]{};
    AirStrikeOffset(d, 64, 30, got[0], got[1]);
    AirStrikeOffset(d, 96, 30, got[2], got[3]);
    AirStrikeOffset(d, 160, 450, got[4], got[5]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << "direction " << d << " value " << i;
    ++rows;
  }
  EXPECT_EQ(rows, 128);
}

// A square open map; side 0 a squad and a tank crew and, when asked, its
// aircraft; side 1 a squad. The operation is the current one.
class StrikeTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    op = CreateOperation();
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->gameMode = 1;
    GetGameSettingsRecord()->playerSide = 0;
    BattleTime = 1000;
    ClearDelayedRings();
    ExplosionListener() = [this](const ExplosionNote& n) { blasts.push_back(n); };
  }
  void TearDown() override {
    ExplosionListener() = nullptr;
    ClearDelayedRings();
    ClearDelayedBlasts();
    FreeCurrentOperation();
    FreeGameSettingsRecord();
    BattleTime = 0;
    RosterTest::TearDown();
  }
  // `guns` machine guns at mount 1 (100 rounds of kind 0 each), `bombs`
  // bombs of kind 1 at mount 0 position 0 (none: no bomb position).
  void Build(int size, int guns, int bombs) {
    InstallOpenMap(size, size);
    VehicleType& plane = VehicleTypes[kAlliedPlane];
    for (int g = 0; g < 3; ++g) {
      plane.weaponType[1][g] = 255;
      plane.ammo[1][g][0] = 0;
    }
    for (int g = 0; g < guns; ++g) {
      plane.weaponType[1][g] = kMachineGun;
      plane.ammo[1][g][0] = 100;
    }
    plane.weaponType[0][0] = bombs > 0 ? kBomb : 255;
    plane.ammo[0][0][1] = static_cast<int16_t>(bombs);
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 6; ++i) AddSoldier(f0, i, kRifleman, 1);
    AddTeam(f0, 0, kSquad, {0, 1, 2, 3, 4, 5});
    for (int i = 6; i < 10; ++i) AddSoldier(f0, i, kCrewman, 2);
    AddVehicle(f0, 0, kTank);
    AddTeam(f0, 1, kTankCrew, {6, 7, 8, 9}, 0);
    for (int i = 0; i < 6; ++i) AddSoldier(f1, i, kRifleman, 1);
    AddTeam(f1, 0, kSquad, {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(RosterTest::Build(0, f0, 128, 1), 1);
    ASSERT_EQ(RosterTest::Build(1, f1), 1);
  }
  // The side's strike ready, its barrage ready.
  void Ready(int side) {
    op->airStrikeReady[static_cast<size_t>(side)] = 1;
    op->artilleryReady[static_cast<size_t>(side)] = 1;
  }
  std::vector<ExplosionNote> Blasts(int kind) const {
    std::vector<ExplosionNote> out;
    for (const ExplosionNote& n : blasts)
      if (n.kind == kind) out.push_back(n);
    return out;
  }
  Operation* op = nullptr;
  std::vector<ExplosionNote> blasts;
  FakeBattle fake;
};

TEST_F(StrikeTest, ABarrageIsAimedOnceAndOnlyAtAPointOnTheMap) {
  Build(12, 0, 0);
  COM_OrderBarrage(1, 100, 100);
  EXPECT_EQ(op->artilleryTarget[1], -1) << "not ready";
  Ready(1);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-1, 5}, {480, 5}, {5, 480}, {5, -40}, {100000, 7}}) {
    COM_OrderBarrage(1, x, y);
    EXPECT_EQ(op->artilleryTarget[1], -1) << x << "," << y;
  }
  COM_OrderBarrage(1, 479, 85);
  EXPECT_EQ(op->artilleryTarget[1], 2 * 12 + 11);
  EXPECT_EQ(op->artilleryLastFire[1], 1000);
  BattleTime = 1010;
  COM_OrderBarrage(1, 5, 5);
  EXPECT_EQ(op->artilleryTarget[1], 2 * 12 + 11);
  EXPECT_EQ(op->artilleryLastFire[1], 1000);
}

TEST_F(StrikeTest, AStrikeNearTheEdgeComesInOnlyOverTheMap) {
  Build(40, 0, 0);
  for (int seed = 0; seed < 40; ++seed) {
    std::deque<int> draws;
    for (int i = 0; i < 200; ++i) draws.push_back((seed * 37 + i * 11) % 32767);
    fake.rec.draws = draws;
    Ready(0);
    op->airStrikeTarget[0] = -1;
    const int d = COM_OrderAirStrike(0, 30, 1570);
    ASSERT_GE(d, 0);
    int dx = 0, dy = 0;
    AirStrikeOffset(d, 160, 450, dx, dy);
    EXPECT_GE(30 + dx, 0) << d;
    EXPECT_LT(1570 + dy, 1600) << d;
    EXPECT_EQ(op->airStrikeHeading[0], d);
    EXPECT_EQ(op->airStrikeTarget[0], 39 * 40);
    EXPECT_EQ(op->airStrikeReady[0], 0);
  }
  EXPECT_EQ(COM_OrderAirStrike(0, 30, 1570), -1) << "already aimed";
  op->airStrikeTarget[0] = -1;
  EXPECT_EQ(COM_OrderAirStrike(0, 30, 1570), -1) << "not ready";
  Ready(0);
  EXPECT_EQ(COM_OrderAirStrike(0, 1600, 30), -1) << "off the map";
  EXPECT_EQ(op->airStrikeTarget[0], -1);
}

// Where no approach point can lie on the map the strike comes in from the
// direction nearest the map, drawing nothing (redrawing would never end).
TEST_F(StrikeTest, OnASmallMapTheStrikeTakesTheNearestApproachAtOnce) {
  struct Case {
    int size, x, y;
  };
  for (const Case c : {Case{7, 5, 5}, Case{7, 275, 275}, Case{7, 140, 140}, Case{15, 300, 300}}) {
    Build(c.size, 0, 0);
    Ready(0);
    fake.rec.draws = {1, 2, 3};
    const int d = COM_OrderAirStrike(0, c.x, c.y);
    ASSERT_GE(d, 0) << c.size << " " << c.x;
    EXPECT_EQ(fake.rec.draws.size(), 3u) << c.size << " " << c.x;
    const int edge = c.size * 40;
    auto outside = [&](int k) {
      int dx = 0, dy = 0;
      AirStrikeOffset(k, 160, 450, dx, dy);
      const int ax = c.x + dx, ay = c.y + dy;
      const int64_t ox = ax < 0 ? -ax : std::max(0, ax - edge + 1), oy = ay < 0 ? -ay : std::max(0, ay - edge + 1);
      EXPECT_GT(ox + oy, 0) << "no approach point lies on this map";
      return ox * ox + oy * oy;
    };
    const int64_t chosen = outside(d);
    for (int k = 0; k < 128; ++k) EXPECT_LE(chosen, outside(k)) << c.size << " " << c.x << " direction " << k;
    FreeBattleData();
    ClearDelayedRings();
    op->airStrikeTarget[0] = -1;
  }
}

// The run over a 40-tile map from its west edge heading east (direction 32:
// steps of (30, 0), the lines 30 pixels north and south of the centre line).
TEST_F(StrikeTest, TheRunStrafesTwoLinesAndBombsTheCentreAtStepTen) {
  struct Case {
    const char* what;
    int guns, bombs, player, mode;
    size_t strafed, bombed;
    std::vector<int> voices;
  };
  const Case cases[] = {
      {"guns and bombs, the player's strike", 2, 3, 0, 1, 2 * 2 * 21, 3, {94}},
      {"no guns, the enemy's strike", 0, 3, 1, 1, 0, 3, {100}},
      {"no bombs, boot camp", 1, 0, 0, 4, 2 * 21, 0, {}},
      {"neither, the enemy's boot camp strike", 0, 0, 1, 4, 0, 0, {100}},
  };
  for (const Case& c : cases) {
    Build(40, c.guns, c.bombs);
    GetGameSettingsRecord()->playerSide = static_cast<int8_t>(c.player);
    GetGameSettingsRecord()->gameMode = c.mode;
    op->airStrikeHeading[0] = 32;
    op->bootCampTimer = 0;
    blasts.clear();
    fake.rec.voices.clear();
    fake.rec.draws = {};
    AirStrikeRun(0, 5, 800);
    EXPECT_EQ(fake.rec.voices, c.voices) << c.what;
    EXPECT_EQ(op->bootCampTimer, c.mode == 4 ? 1060 : 0) << c.what;
    const std::vector<ExplosionNote> strafed = Blasts(0), bombed = Blasts(1);
    EXPECT_EQ(strafed.size(), c.strafed) << c.what;
    EXPECT_EQ(bombed.size(), c.bombed) << c.what;
    // Step j strikes the lines at x = 5 + 150 + 30 j, 30 pixels either side of y = 800.
    for (size_t i = 0; i < strafed.size(); ++i) {
      const int j = static_cast<int>(i) / (2 * c.guns), line = (static_cast<int>(i) / c.guns) % 2;
      const int x = 155 + 30 * j, y = line == 0 ? 770 : 830;
      EXPECT_EQ(strafed[i].tile, (y / 40) * 40 + x / 40) << c.what << " " << i;
      EXPECT_EQ(strafed[i].subCell, ((y % 40) / 10) * 4 + (x % 40) / 10) << c.what << " " << i;
    }
    // With draws of 0 every bomb walks one row up and one column left.
    for (size_t l = 0; l < bombed.size(); ++l)
      EXPECT_EQ(bombed[l].tile, (20 - 1 - static_cast<int>(l)) * 40 + 11 - 1 - static_cast<int>(l)) << c.what << l;
    FreeBattleData();
    ClearDelayedRings();
  }
}

// The guns' shots wait in the delayed-sound ring and the bombs sound at
// once, each with its own weapon's fire sound (not its class).
TEST_F(StrikeTest, TheRunSoundsEachWeaponsOwnFireSound) {
  constexpr int kGunSound = 61, kBombSound = 67;
  Build(40, 2, 3);
  WeaponTypes[kMachineGun].fireSound = kGunSound;
  WeaponTypes[kBomb].weaponClass = 11;
  WeaponTypes[kBomb].fireSound = kBombSound;
  op->airStrikeHeading[0] = 32;
  fake.rec.sounds.clear();
  AirStrikeRun(0, 5, 800);
  // Two guns, the left line at every even step of 21: 22 shots.
  std::vector<int> queued;
  for (int p = SoundRing.tail; p != SoundRing.head; p = (p + 1) % DelayedSoundRing::kCapacity)
    queued.push_back(SoundRing.sound[static_cast<size_t>(p)]);
  EXPECT_EQ(queued, std::vector<int>(22, kGunSound));
  ASSERT_EQ(fake.rec.sounds.size(), 1u);
  EXPECT_EQ(fake.rec.sounds[0][0], kBombSound);
}

// Bombs walk by whole columns and rows from the centre line's point and only
// those on the map land; from a point off the map none lands.
TEST_F(StrikeTest, BombsStayOnTheMap) {
  Build(40, 0, 12);
  op->airStrikeHeading[0] = 32;
  // Every draw 2: each bomb one row down and one column right.
  for (int i = 0; i < 100; ++i) fake.rec.draws.push_back(2);
  AirStrikeRun(0, 1260, 1400);  // the centre at step 10: (1710, 1400), off the east edge
  EXPECT_TRUE(Blasts(1).empty());
  FreeBattleData();
  Build(40, 0, 12);
  op->airStrikeHeading[0] = 32;
  fake.rec.draws.clear();
  for (int i = 0; i < 12; ++i) fake.rec.draws.insert(fake.rec.draws.end(), {2, 1, 0});  // a row down, the column kept
  blasts.clear();
  AirStrikeRun(0, 1000, 1400);  // centre (1450, 1400): column 36, row 35
  const std::vector<ExplosionNote> bombed = Blasts(1);
  ASSERT_EQ(bombed.size(), 4u);  // rows 36..39
  for (size_t l = 0; l < bombed.size(); ++l) EXPECT_EQ(bombed[l].tile, (36 + static_cast<int>(l)) * 40 + 36) << l;
}

TEST_F(StrikeTest, AStrikeOnAnEmptyTileExplodesOnlyWhenItsKindHasABlast) {
  Build(12, 0, 0);
  WeaponInstance* gun = PoolWeapon(Sides[0].vehicles[0].mounts[1].mountWeapon[0]);
  ASSERT_NE(gun, nullptr);
  WeaponTypes[kMainGun].fireMode = {0, -1, 0, 0, 0};
  StrikeHitTile(100, 3, 1000, gun, 0, 0);
  StrikeHitTile(100, 3, 1000, gun, 1, 0);
  ASSERT_EQ(blasts.size(), 1u);
  EXPECT_EQ(blasts[0].tile, 100);
  EXPECT_EQ(blasts[0].subCell, 3);
  // A gun position without ammunition strikes with kind 5: nothing at all,
  // even on the men standing there.
  Soldier& man = S(1, 0);
  const int32_t suppression = man.suppressionValue;
  StrikeHitTile(man.tile, man.subCell, 1000, gun, 5, 0);
  EXPECT_EQ(blasts.size(), 1u);
  EXPECT_EQ(DamageRing.head, DamageRing.tail);
  EXPECT_EQ(man.suppressionValue, suppression);
}

// Wounds a strike decides wait in the ring until their due time.
TEST_F(StrikeTest, WoundsOfAStrikeLandAtTheirDueTime) {
  Build(12, 0, 0);
  WeaponTypes[kMainGun].penetration[0][0] = 5000;
  WeaponTypes[kMainGun].bandLimit[0][0] = 2000;
  WeaponInstance* gun = PoolWeapon(Sides[0].vehicles[0].mounts[1].mountWeapon[0]);
  const int tile = 50;
  for (int i = 0; i < 6; ++i) {
    Soldier& man = S(1, i);
    man.tile = tile;
    man.subCell = static_cast<uint8_t>(i);
    man.healthState = 1;
    OccupySubCell(tile, i, 1, 1);
  }
  SetRandomState(4242);
  for (int k = 0; k < 4; ++k) StrikeHitTile(tile, 0, 1005, gun, 0, 0);
  ASSERT_NE(DamageRing.head, DamageRing.tail);
  for (BattleTime = 1000; BattleTime <= 1005; ++BattleTime) {
    RunDueDamage();
    int hurt = 0;
    for (int i = 0; i < 6; ++i) hurt += S(1, i).healthState >= 2;
    if (BattleTime < 1005)
      EXPECT_EQ(hurt, 0) << BattleTime;
    else
      EXPECT_GT(hurt, 0);
  }
}

}  // namespace offmap_fire_checks
}  // namespace hf4::test
