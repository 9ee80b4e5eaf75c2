// A man's cover and protection, his step times, firepower, surrender,
// leaving the battle and the panels' queries.
#include "wargame/combat/soldier_cover.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/combat/value_scales.h"

namespace hf4::test {
namespace {

constexpr int kTile = 12 * 6 + 6;

class SoldierCoverTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 3; ++i) AddSoldier(f0, i, kRifleman, i == 0 ? 1 : 0);
    AddTeam(f0, 0, kSquad, {0, 1, 2});
    for (int i = 0; i < 4; ++i) AddSoldier(f1, i, kCrewman, 2);
    AddTeam(f1, 0, kTankCrew, {0, 1, 2, 3}, 0);
    AddVehicle(f1, 0, kTank);
    ASSERT_EQ(Build(0, f0), 1);
    ASSERT_EQ(Build(1, f1), 1);
    for (int i = 0; i < 3; ++i) {
      Soldier& s = S(0, i);
      s.tile = kTile;
      s.subCell = static_cast<uint8_t>(i);
      s.suppressionState = 1;
      s.moraleState = 4;
      s.healthState = 1;
      s.data.experience = 256;  // neither better nor worse cover
    }
    Team& t = T(0, 0);
    t.position = t.destination = MapPoint{kTile, 0};
  }
  void TearDown() override {
    Fakes() = StandInFakes{};
    BattleTime = 0;
    RosterTest::TearDown();
  }
  FakeBattle fake;
};

TEST_F(SoldierCoverTest, DiagonalsAreSmoothedFromTheirSidesOnly) {
  // The tank crew's driver rides exposed in the hull: his cover is the hull's
  // crew cover by aspect (north 0 the hull's own direction).
  Vehicle& v = V(1, 0);
  Soldier& driver = S(1, 1);
  v.crewPost.fill(-1);
  v.crewPost[1] = driver.index;
  v.crewExposed[1] = 1;
  v.mounts[0].facing = 0;
  VehicleType& tank = VehicleTypes[kTank];
  tank.crewProtection[0][0] = 100;  // north
  tank.crewProtection[0][1] = 0;    // north-east and north-west
  tank.crewProtection[0][2] = 200;  // east and west
  tank.crewProtection[0][5] = 33;   // from above
  tank.armour[0][2][0] = 70;
  UpdateSoldierCover(&driver);
  EXPECT_EQ(driver.cover[0], 100);
  EXPECT_EQ(driver.cover[1], 160);  // 0.8 x 200 beats 0.8 x 100 and 0
  EXPECT_EQ(driver.cover[2], 200);
  EXPECT_EQ(driver.cover[7], 160);
  EXPECT_EQ(driver.cover[8], 33);
  EXPECT_EQ(driver.protection[2], 70);
  EXPECT_EQ(driver.protection[1], 56);
  tank.crewProtection[0][1] = 300;
  UpdateSoldierCover(&driver);
  EXPECT_EQ(driver.cover[1], 300);
  EXPECT_EQ(driver.cover[0], 100);
  // Unexposed he has full cover, raised by the vehicle's own cover.
  v.crewExposed[1] = 0;
  v.cover[4] = 100;
  UpdateSoldierCover(&driver);
  EXPECT_EQ(driver.cover[4], 511);
}

TEST_F(SoldierCoverTest, PointCoverModifiers) {
  Soldier& s = S(0, 0);
  const int sub = 5;
  MapTiles[kTile].subCellElement[sub] = kLow;  // a low obstacle gives some cover
  auto cover = [&](int direction, int32_t& p) {
    int32_t c = 0;
    SoldierPointCover(&s, 1, kTile, sub, s.stance, direction, 0, c, p);
    return c;
  };
  // A plain man: standing, moving, unsuppressed, of middling experience and normal morale.
  s.stance = 2;
  s.legAction.code = 20;
  s.facing = 2;
  s.suppressionState = 0;
  const Soldier plain = s;
  struct Case {
    const char* name;
    std::function<void()> set;
    int direction;
    int32_t delta;  // one MoraleAdd step on the plain value
  } cases[] = {
      {"suppressed", [&] { s.suppressionState = 2; }, 0, 60},
      {"hiding", [&] { s.fireInfo = 15; }, 0, 150},
      {"prone at rest, facing", [&] { s.stance = 0; s.legAction.code = 1; }, 2, 100},
      {"prone at rest, one step left", [&] { s.stance = 0; s.legAction.code = 1; }, 1, 100},
      {"prone at rest, one step right", [&] { s.stance = 0; s.legAction.code = 1; }, 3, 100},
      {"prone at rest, behind", [&] { s.stance = 0; s.legAction.code = 1; }, 6, 0},
      {"prone but moving", [&] { s.stance = 0; }, 2, 0},
      {"experienced", [&] { s.data.experience = 456; }, 0, 100},
      {"green", [&] { s.data.experience = 56; }, 0, -100},
      {"heroic", [&] { s.moraleState = 5; }, 0, 102},
      {"fanatic", [&] { s.moraleState = 6; }, 0, 204},
      {"from above", [&] { s.suppressionState = 3; s.moraleState = 6; }, 8, 0},
  };
  for (const auto& c : cases) {
    c.set();
    const int stance = s.stance;
    s = plain;
    s.stance = static_cast<int8_t>(stance);
    int32_t p = 0, pBase = 0;
    const int32_t base = cover(c.direction, pBase);  // the plain man in that stance and direction
    c.set();
    EXPECT_EQ(cover(c.direction, p), MoraleAdd(base, c.delta)) << c.name;
    EXPECT_EQ(p, pBase) << c.name;
    s = plain;
  }
  int32_t p0 = 0, p = 0;
  const int32_t c0 = cover(0, p0);
  EXPECT_GT(c0, 50);
  // A stance the element does not allow gives nothing.
  ElementTypes[kLow].stanceAllowed[2] = 0;
  p = 7;
  EXPECT_EQ(cover(0, p), 0);
  EXPECT_EQ(p, 0);
  ElementTypes[kLow].stanceAllowed[2] = 1;
  // Concealing works: a regular team's byte x 25, any other team -50.
  ElementTypes[kLow].worksFlags = kWorksConcealing;
  TeamTypes[0][kSquad].worksConcealment = 3;
  EXPECT_EQ(cover(0, p), MoraleAdd(c0, 75));
  TeamTypes[0][kSquad].regularFlag = 0;
  EXPECT_EQ(cover(0, p), MoraleAdd(c0, -50));
  ElementTypes[kLow].worksFlags = 0;
  // A friendly vehicle beside the point: (3 - stance) x 200 and protection + 50.
  OccupySubCell(kTile, 6, 3, 0);
  int32_t pNear = 0;
  EXPECT_EQ(cover(0, pNear), MoraleAdd(c0, 200));
  EXPECT_EQ(pNear, p0 + 50);
}

class StepTimeTest : public SoldierCoverTest {
 protected:
  void SetUp() override {
    SoldierCoverTest::SetUp();
    for (auto& e : ElementTypes) e.stanceAllowed = {20, 20, 20};
    Soldier& s = S(0, 0);
    s.stance = 2;
    s.subCell = 5;
    s.moveTarget = MapPoint{0, 0};
    T(0, 0).position = T(0, 0).destination = MapPoint{kTile, 5};
    for (int i = 1; i < 3; ++i) S(0, i).tile = 0;
  }
  int Step(int action, int tile, int sub) {
    int hint = -1;
    int16_t t = 0;
    int8_t sc = 0;
    const int r = StepTime(&S(0, 0), action, tile, sub, hint, t, sc);
    lastHint = hint;
    return r;
  }
  int lastHint = 0;
};

TEST_F(StepTimeTest, StepTimes) {
  Soldier& s = S(0, 0);
  MapTile& tile = MapTiles[kTile];
  // physical 300: (512 - 300) / 64 = 3; C = 3 + v + draw + 5; the time is C / 2.
  EXPECT_EQ(Step(20, kTile, 6), 14);  // v 20
  EXPECT_EQ(Step(20, kTile, 10), 18);  // diagonal: v 28
  for (auto& e : ElementTypes) e.stanceAllowed = {1, 1, 1};
  EXPECT_EQ(Step(20, kTile, 10), Step(20, kTile, 6));  // 1 x 1.412 stays 1
  for (auto& e : ElementTypes) e.stanceAllowed = {20, 20, 20};
  s.encumbrance = 61;  // his load doubles C (physical 300): 14 + (56 - 28) / 2
  EXPECT_EQ(Step(20, kTile, 7), 28);
  s.encumbrance = 0;
  s.healthState = 2;
  EXPECT_EQ(Step(20, kTile, 6), 21);  // wounded: 3C / 2
  s.healthState = 1;
  // Occupied: two men refuse, one man refuses only at his move target, a vehicle triples.
  OccupySubCell(kTile, 6, 1, 0);
  EXPECT_EQ(Step(20, kTile, 6), 14);
  s.moveTarget = MapPoint{kTile, 6};
  EXPECT_EQ(Step(20, kTile, 6), 0);
  OccupySubCell(kTile, 6, 1, 0);
  tile.soldierMask2 |= 1u << 6;
  s.moveTarget = MapPoint{0, 0};
  EXPECT_EQ(Step(20, kTile, 6), 0);
  OccupySubCell(kTile + 2, 6, 3, 0);
  EXPECT_EQ(SubCellOccupancy(kTile + 2, 6, s.tile, s.subCell, 0), 3);
  // (the vehicle's tile is two tiles east; the step's direction is east)
  EXPECT_EQ(Step(20, kTile + 2, 6), 34);  // v 60
  // A prone man on a mine takes four times as long.
  ElementTypes[kLow].worksFlags = kWorksMine;
  MapTiles[kTile].subCellElement[9] = kLow;
  s.stance = 0;
  EXPECT_EQ(Step(19, kTile, 9), 44);  // v 80
  s.stance = 2;
  EXPECT_EQ(Step(19, kTile, 9), 14);
  MapTiles[kTile].subCellElement[9] = kOpen;
  // A stance the sub-cell does not allow: 0 and a hint, crouched first.
  struct Hint {
    std::array<int32_t, 3> allowed;
    int stance, hint;
  } hints[] = {{{5, 5, 0}, 2, 1}, {{5, 0, 0}, 2, 0}, {{0, 0, 5}, 0, 2}, {{0, 0, 0}, 1, 255}};
  for (const auto& h : hints) {
    ElementTypes[kOpen].stanceAllowed = h.allowed;
    s.stance = static_cast<int8_t>(h.stance);
    EXPECT_EQ(Step(20, kTile, 4), 0);
    EXPECT_EQ(lastHint, h.hint) << h.stance;
  }
  ElementTypes[kOpen].stanceAllowed = {20, 20, 20};
  s.stance = 2;
  // Heights in 8 bits: up 2 adds half of 2 v, down 8 adds an eighth of 8 v;
  // a wall of height units 1 on ground 250 reads 6, far below 250.
  tile.subCellHeight[4] = 2;
  EXPECT_EQ(Step(20, kTile, 4), 24);
  tile.subCellHeight[4] = 0;
  tile.subCellHeight[5] = 8;
  EXPECT_EQ(Step(20, kTile, 4), 24);
  tile.subCellHeight[5] = 250;
  tile.subCellHeight[4] = 250;
  ElementTypes[kLow].heightUnits = 1;
  MapTiles[kTile].subCellElement[4] = kLow;
  EXPECT_EQ(Step(20, kTile, 4), 319);  // v = 20 + 244 x 20 / 8
  tile.subCellHeight[5] = tile.subCellHeight[4] = 0;
  MapTiles[kTile].subCellElement[4] = kOpen;
  // A burning tile that is not his own refuses; his own burning tile does not.
  MapTiles[kTile + 1].effectLevel = 0x13;
  EXPECT_EQ(Step(20, kTile + 1, 4), 0);
  tile.effectLevel = 0x12;
  EXPECT_EQ(Step(20, kTile + 1, 4), 14);
  tile.effectLevel = MapTiles[kTile + 1].effectLevel = 0;
  // Running: a third, a quarter under fire or routed, never below 3.
  EXPECT_EQ(Step(21, kTile, 4), 4);
  T(0, 0).firedOnDirections = 0x10;
  EXPECT_EQ(Step(21, kTile, 4), 3);
  for (auto& e : ElementTypes) e.stanceAllowed = {1, 1, 1};
  EXPECT_EQ(Step(21, kTile, 4), 3);  // 4 / 4 = 1, raised to 3
  T(0, 0).firedOnDirections = 0;
  // A man lagging behind his team: a short step becomes 10.
  EXPECT_EQ(Step(20, kTile, 4), 4);
  T(0, 0).position = MapPoint{kTile - 12, 5};   // the team is north of him
  T(0, 0).destination = MapPoint{kTile + 12, 5};  // and goes south
  EXPECT_EQ(Step(20, kTile, 4), 10);
  T(0, 0).destination = MapPoint{kTile - 24, 5};  // it goes north: he keeps up
  EXPECT_EQ(Step(20, kTile, 4), 4);
}

TEST_F(SoldierCoverTest, FirepowerFallsWithMoraleAndSuppression) {
  Soldier& s = S(0, 0);
  WeaponType& rifle = WeaponTypes[kRifle];
  rifle.fireFlags = 0x01;
  rifle.fireMode[0] = 0;
  rifle.accuracy[0] = 160;
  rifle.loadTime = 20;
  rifle.fireTime = 5;
  for (int i = 0; i < 4; ++i) {
    rifle.bandLimit[i][0] = 100;
    rifle.penetration[i][0] = 100;
  }
  s.ammo[0][0] = 5;
  s.data.experience = 340;
  // rate(160 / 16 + 100 / 2) = 60 x 1 x 10 / 25 = 24.
  EXPECT_EQ(SoldierFirepowerAtRange(&s, 10, 0), 24);
  EXPECT_EQ(SoldierTypeFirepower(&s.data, 10, 0), 24);
  s.suppressionState = 3;
  EXPECT_EQ(SoldierFirepowerAtRange(&s, 10, 0), 8);
  s.moraleState = 3;
  EXPECT_EQ(SoldierFirepowerAtRange(&s, 10, 0), 0);
  s.moraleState = 4;
  EXPECT_EQ(SoldierFirepowerAtRange(&s, 200, 0), 0);  // out of range
  // Ammunition: none left in the row and nothing loaded.
  for (auto& row : s.ammo)
    for (auto& n : row) n = 0;
  WeaponPool[static_cast<size_t>(s.weapon[0])].loadedKind = 255;
  EXPECT_FALSE(SoldierHasAmmo(&s, 0));
  EXPECT_EQ(SoldierFirepowerAtRange(&s, 10, 0), 0);
  WeaponPool[static_cast<size_t>(s.weapon[0])].loadedKind = 0;
  WeaponPool[static_cast<size_t>(s.weapon[0])].rounds = 3;
  EXPECT_TRUE(SoldierHasAmmo(&s, 0));
  WeaponPool[static_cast<size_t>(s.weapon[0])].flags |= kWeaponOutOfAction;
  EXPECT_FALSE(SoldierHasAmmo(&s, -1));
}

TEST_F(SoldierCoverTest, SurrenderCreditsTheCaptorsLeader) {
  Soldier& s = S(0, 1);
  Team& enemy = T(1, 0);
  enemy.leader = S(1, 0).index;
  Soldier* leader = SideSoldier(1, enemy.leader);
  ASSERT_NE(leader, nullptr);
  const int16_t before = leader->tallies[5];
  SurrenderSoldier(&s, 0, 0);
  EXPECT_EQ(s.status, 6);
  EXPECT_EQ(s.handAction.code, 13);
  EXPECT_EQ(s.weapon[0], -1);
  EXPECT_EQ(s.lastTargetTeam, 0);
  EXPECT_EQ(leader->tallies[5], before + 1);
  EXPECT_EQ((T(0, 0).stressFlags >> 24) & 0xF, 4u);
  EXPECT_EQ(T(0, 0).stressFlags & (0x1Fu << 18), 0x1Fu << 18);
  // A second time nothing happens; a captor team without a leader credits nobody.
  SurrenderSoldier(&s, 0, 0);
  EXPECT_EQ(leader->tallies[5], before + 1);
  enemy.leader = -1;
  SurrenderSoldier(&S(0, 2), 0, 1);
  EXPECT_EQ(S(0, 2).status, 6);
  EXPECT_EQ(leader->tallies[5], before + 1);
}

TEST_F(SoldierCoverTest, TheLastManLeavingBringsASplitManBack) {
  Team& team = T(0, 0);
  Team* split = SplitSoldierFromTeam(&team, &S(0, 2));
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(team.menCount, 2);
  SoldierLeavesBattle(&S(0, 0));
  EXPECT_EQ(S(0, 0).status, 7);
  SoldierLeavesBattle(&S(0, 1));
  EXPECT_EQ(team.menCount, 1);  // the split man came back
  EXPECT_NE(team.state, 4);
  EXPECT_EQ(S(0, 2).team, team.index);
  SoldierLeavesBattle(&S(0, 2));
  EXPECT_EQ(team.state, 4);
}

TEST_F(SoldierCoverTest, DisplayStatesFirstMatch) {
  struct Case {
    int health, morale, suppression, stress, expected;
  } cases[] = {{3, 1, 5, 0, 3},   {4, 4, 1, 0, 4},  {1, 1, 1, 0, 9},   {1, 3, 2, 0, 11}, {1, 7, 1, 0, 15},
               {1, 1, 5, 0, 8},   {1, 4, 2, 0, 5},  {1, 4, 4, 900, 7}, {1, 4, 1, 341, 16}, {2, 4, 1, 341, 16},
               {1, 4, 1, 170, 1}, {1, 4, 1, 171, 17}, {2, 4, 1, 0, 2}};
  Soldier& s = S(0, 0);
  for (const auto& c : cases) {
    s.healthState = c.health;
    s.moraleState = static_cast<int8_t>(c.morale);
    s.suppressionState = static_cast<int8_t>(c.suppression);
    s.stress = c.stress;
    EXPECT_EQ(SoldierDisplayState(&s), c.expected) << c.health << c.morale << c.suppression << " " << c.stress;
  }
  const int wounds[] = {0, 512, 283, 114, 0};
  for (int h = 0; h <= 4; ++h) {
    s.healthState = h;
    EXPECT_EQ(WoundFactor(&s), wounds[h]);
  }
}

TEST_F(SoldierCoverTest, SoldierAtPointOrTheErrorText) {
  EXPECT_EQ(SoldierAtPoint(kTile, 1), &S(0, 1));
  EXPECT_EQ(SoldierAtPoint(kTile, 9), nullptr);
  EXPECT_NE(std::string(ErrorText()).find(std::to_string(kTile) + "-9"), std::string::npos) << ErrorText();
}

}  // namespace
}  // namespace hf4::test
