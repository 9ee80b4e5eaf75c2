// The cover search, the point score and value, the position radius and the
// in-position test on a small open map.
#include "wargame/combat/cover_search.h"

#include <gtest/gtest.h>

#include <limits>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_start.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/tests/battle_fakes.h"

namespace hf4::test {
namespace {

constexpr int kCentre = 12 * 6 + 6;  // column 6, row 6

class CoverSearchTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 5; ++i) AddSoldier(f0, i, kRifleman, 0);
    AddTeam(f0, 0, kSquad, {0, 1, 2, 3, 4});
    for (int i = 0; i < 4; ++i) AddSoldier(f1, i, kCrewman, 2);
    AddTeam(f1, 0, kTankCrew, {0, 1, 2, 3}, 0);
    AddVehicle(f1, 0, kTank);
    ASSERT_EQ(Build(0, f0), 1);
    ASSERT_EQ(Build(1, f1), 1);
    for (int i = 0; i < 5; ++i) {
      Soldier& s = S(0, i);
      s.tile = -1;
      s.subCell = 255;
      s.moraleState = 4;
      s.suppressionState = 1;
    }
    Team& t = T(0, 0);
    t.destination = MapPoint{kCentre, 5};
    t.facing = 0;
    BattleSetupPass = 0;
    PlacementRetries = 0;
    // Ground with a roof over it, so that points score well above 1.
    ElementTypes[kOpen].overheadProtection = 400;
    // The terrain tables the start-up fills: the cell rings and each
    // sub-cell's neighbours within its tile.
    FillTerrainTables();
  }
  void TearDown() override {
    Fakes() = StandInFakes{};
    BattleSetupPass = 0;
    PlacementRetries = 0;
    BattleTime = 0;
    FreeCurrentOperation();
    FreeGameSettingsRecord();
    RosterTest::TearDown();
  }
  // Side `side` alone holds every block (or none).
  void Control(int side) {
    for (Megatile& m : Megatiles) {
      m.controlFlag[0] = side == 0 ? 1 : 0;
      m.controlFlag[1] = side == 1 ? 1 : 0;
    }
  }
  int32_t Search(Soldier* s, int16_t& tile, int8_t& sub, int placement = 0, int beside = 0, int weight = 0) {
    return CoverSearch(&T(0, 0), s, nullptr, tile, sub, kCentre, 5, 0, 0, weight, nullptr, -1, placement, beside);
  }
  FakeBattle fake;
};

TEST_F(CoverSearchTest, ThePositionRadius) {
  Team& foot = T(0, 0);
  Team& crew = T(1, 0);
  CreateGameSettingsRecord();
  GameSettingsRecord& game = *GetGameSettingsRecord();
  game.playerSide = 0;
  game.networkGame = 0;
  const int north = kCentre - 12, east = kCentre + 1, northEast = kCentre - 11;
  struct Case {
    const char* what;
    Team* team;
    int menCount, gunner, orderFlag, hold, setUp, leg, retries, network, facing, point;
    int16_t radius;
  } cases[] = {
      {"vehicle-borne in set-up", &crew, 4, -1, 0, 0, 1, 0, 0, 1, 0, kCentre, 5},
      {"vehicle-borne on its last leg", &crew, 4, -1, 0, 0, 0, 1, 0, 1, 0, kCentre, 5},
      {"vehicle-borne on the way", &crew, 4, -1, 0, 0, 0, 0, 0, 1, 0, kCentre, 9},
      {"the computer's side outside a network game", &crew, 4, -1, 0, 0, 0, 0, 0, 0, 0, kCentre, 15},
      {"one man", &foot, 1, -1, 0, 0, 0, 0, 0, 0, 0, kCentre, 3},
      {"one man with retries", &foot, 1, -1, 0, 0, 0, 0, 2, 0, 0, kCentre, 3},
      {"a held order", &foot, 5, -1, 1, 0, 0, 0, 0, 0, 0, kCentre, 3},
      {"asked to hold", &foot, 5, -1, 0, 1, 0, 0, 0, 0, 0, kCentre, 3},
      {"three men with a crew weapon", &foot, 3, 0, 0, 0, 0, 0, 0, 0, 0, kCentre, 5},
      {"two men", &foot, 2, -1, 0, 0, 0, 0, 0, 0, 0, kCentre, 5},
      {"three men", &foot, 3, -1, 0, 0, 0, 0, 0, 0, 0, kCentre, 9},
      {"five men, a retry", &foot, 5, -1, 0, 0, 0, 0, 1, 0, 0, kCentre, 19},
      {"last leg: along the facing", &foot, 5, -1, 1, 0, 0, 1, 0, 0, 0, north, 4 / 2 + 5},
      {"last leg: across the facing", &foot, 5, -1, 0, 0, 0, 1, 0, 0, 0, east, 13 / 2 + 5},
      {"last leg: between", &foot, 5, -1, 0, 0, 0, 1, 0, 0, 0, northEast, 9 / 2 + 5},
      {"last leg: across, facing east", &foot, 5, -1, 0, 0, 0, 1, 0, 0, 2, north, 13 / 2 + 5},
  };
  for (const Case& c : cases) {
    Team& t = *c.team;
    t.menCount = static_cast<int16_t>(c.menCount);
    t.gunner = static_cast<int16_t>(c.gunner);
    t.currentOrder.flag = static_cast<uint8_t>(c.orderFlag);
    t.facing = static_cast<uint8_t>(c.facing);
    BattleSetupPass = static_cast<uint8_t>(c.setUp);
    // A team without a task is on its last leg once its route index reaches the last leg.
    t.routeLength = 4;
    t.routeIndex = static_cast<int16_t>(c.leg != 0 ? 3 : 2);
    PlacementRetries = static_cast<int16_t>(c.retries);
    game.networkGame = c.network;
    game.playerSide = static_cast<int8_t>(c.team == &crew && c.network == 0 && c.radius != 15 ? 1 : 0);
    EXPECT_EQ(InPositionRadius(&t, kCentre, 5, c.point, 5, c.hold), c.radius) << c.what;
  }
  // A building tile narrows the spread across the facing.
  foot.menCount = 5;
  foot.facing = 0;
  foot.currentOrder.flag = 0;
  BattleSetupPass = 0;
  PlacementRetries = 0;
  foot.routeIndex = 3;  // the last leg
  MapTiles[kCentre].terrainCode = 256;
  EXPECT_EQ(InPositionRadius(&foot, kCentre, 5, east, 5, 0), 13 * 5 / 8 / 2 + 5);
  MapTiles[kCentre].terrainCode = 0;
  // A team whose destination is in its exit zone has no radius there.
  Operation* op = CreateOperation();
  op->entryZones[0] = EntryZone{0, 11, 0, 11};
  for (int i = 0; i < 5; ++i) S(0, i).moraleState = 1;
  foot.destination = MapPoint{kCentre, 5};
  PlacementRetries = 3;
  EXPECT_EQ(InPositionRadius(&foot, kCentre, 5, kCentre, 5, 0), 0);
  EXPECT_EQ(InPositionRadius(&foot, kCentre + 1, 5, kCentre, 5, 0), 13 / 2 + 5 + 30);
}

TEST_F(CoverSearchTest, AnAttackerJustArrivedStaysInPositionFor49Units) {
  Team& t = T(0, 0);
  Soldier& s = S(0, 0);
  t.menCount = 5;
  t.destination = MapPoint{kCentre, 5};
  CreateGameSettingsRecord();
  const int far = kCentre + 3;  // 24 away
  s.tile = static_cast<int16_t>(far);
  s.subCell = 5;
  BattleTime = 1000;
  t.givenOrder.code = t.currentOrder.code = 14;
  t.lastStepTime = 1000 - 49;
  EXPECT_TRUE(SoldierInPosition(&t, &s, far, 5));
  EXPECT_FALSE(SoldierInPosition(&t, &s, far, 6));  // he is not there
  t.lastStepTime = 1000 - 50;
  EXPECT_FALSE(SoldierInPosition(&t, &s, far, 5));
  EXPECT_TRUE(SoldierInPosition(&t, &s, kCentre, 6));
  // The first assistant keeps within 3 of the gunner's target.
  t.gunner = 1;
  t.assistants[0] = 2;
  S(0, 1).moveTarget = MapPoint{static_cast<int16_t>(far), 5};
  EXPECT_TRUE(SoldierInPosition(&t, &S(0, 2), far, 6));
  EXPECT_FALSE(SoldierInPosition(&t, &S(0, 2), kCentre, 5));
  // A man without a destination (tile -1) is in no position, however near
  // the team's destination he stands.
  t.assistants[0] = -1;
  S(0, 3).tile = static_cast<int16_t>(kCentre);
  S(0, 3).subCell = 5;
  EXPECT_FALSE(SoldierInPosition(&t, &S(0, 3), -1, 255));
}

TEST_F(CoverSearchTest, PointValueProductsAreHeldToThe32BitRange) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(CoverPointValue(2000000000, 2000000000, 0, -1, 255, kCentre, 5, 0, 0, 0, 0, 0, 0, 0), kMax);
  Megatiles[static_cast<size_t>(MegatileOfTile(kCentre))].threat[0] = 30000;
  EXPECT_LE(CoverPointValue(2000000000, 2000000000, 30000, -1, 255, kCentre, 5, 0, 0, 0, 0, 0, 0, 0), 0);
  // Ordinary figures: a x b / 512, at least 1 for a positive a, less the
  // threat of the block by distance, doubled when sight is what is sought.
  Megatiles[static_cast<size_t>(MegatileOfTile(kCentre))].threat[0] = 64;
  EXPECT_EQ(CoverPointValue(10, 10, 0, -1, 255, kCentre, 5, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(CoverPointValue(1024, 256, 0, -1, 255, kCentre, 5, 0, 0, 0, 0, 0, 0, 0), 512);
  EXPECT_EQ(CoverPointValue(1024, 256, 8, -1, 255, kCentre, 5, 0, 0, 0, 0, 0, 0, 0), 512 - 32 * 2 * 512 / 128);
  EXPECT_EQ(CoverPointValue(1024, 256, 0, kCentre, 5, kCentre, 5, 1, 0, 1, 0, 0, 0, 0), 512 * 3 / 2 * 2);
  EXPECT_EQ(CoverPointValue(1024, 256, 0, -1, 255, kCentre, 5, 0, 1, 1, 0, 0, 0, 0), 512);
}

TEST_F(CoverSearchTest, EachScoredPointYieldsOnceAndTheRandomPartIsTheDrawModuloAThirtySecond) {
  Soldier& s = S(0, 0);
  int16_t tile = kCentre;
  int8_t sub = 15;
  // In set-up: no random part, ties keep the earlier point, every point
  // within the radius (3: beside mode) is scored once.
  BattleSetupPass = 1;
  const uint32_t before = SimTiming.count;
  const int32_t best = Search(&s, tile, sub, 0, 1);
  EXPECT_EQ(SimTiming.count - before, 9u);  // sub-cell 5 and its eight neighbours
  ASSERT_GT(best, 0);
  EXPECT_EQ(tile, kCentre);
  EXPECT_EQ(sub, 5);  // the centre has no distance penalty
  EXPECT_TRUE(fake.rec.draws.empty());
  // Points alike keep the earlier one: with the centre closed, sub-cell 1
  // beats 4, 6 and 9, each 2 away.
  MapTiles[kCentre].subCellElement[5] = kBlock;
  tile = kCentre;
  sub = 15;
  Search(&s, tile, sub, 0, 1);
  EXPECT_EQ(sub, 1);
  MapTiles[kCentre].subCellElement[5] = kOpen;
  // Outside set-up every point with a score draws once: s + draw % (s / 32 + 1).
  BattleSetupPass = 0;
  const int32_t s5 = CoverPointScore(&s, nullptr, kCentre, 15, kCentre, 5, 1, 0, MapDistance(kCentre, 5, kCentre, 15, 1),
                                     0, 0, 0, 0, 0, 0);
  ASSERT_GT(s5, 32);
  fake.rec.draws = {0, 0, 0, 0, 32766, 0, 0, 0, 0};  // the centre is the fifth point scored
  tile = kCentre;
  sub = 15;
  EXPECT_EQ(Search(&s, tile, sub, 0, 1), s5 + 32766 % (s5 / 32 + 1));
  EXPECT_EQ(sub, 5);
  EXPECT_TRUE(fake.rec.draws.empty());
}

TEST_F(CoverSearchTest, AWeightFarPastTheScaleOnlyCostsThePointsBesideMen) {
  Soldier& s = S(0, 0);
  BattleSetupPass = 1;
  // Men east and south of the searched sub-cells: 6, 9 and 10 lie beside them.
  for (int k : {11, 14, 15}) OccupySubCell(kCentre, k, 1, 0);
  int16_t tile = kCentre;
  int8_t sub = 15;
  const int32_t light = Search(&s, tile, sub, 0, 1, 0);
  ASSERT_EQ(sub, 5);
  for (int32_t weight : {512, INT32_MAX}) {
    tile = kCentre;
    sub = 15;
    EXPECT_EQ(Search(&s, tile, sub, 0, 1, weight), light) << weight;
    EXPECT_EQ(sub, 5) << weight;
  }
}

TEST_F(CoverSearchTest, PlacementTakesOnlyBlocksItsSideHoldsAlone) {
  Soldier& s = S(0, 0);
  BattleSetupPass = 1;
  int16_t tile = 5;
  int8_t sub = 3;
  Control(1);
  EXPECT_EQ(Search(&s, tile, sub, 1), 0);
  EXPECT_EQ(tile, 5);  // unchanged
  EXPECT_EQ(sub, 3);
  Megatiles[static_cast<size_t>(MegatileOfTile(kCentre))].controlFlag[0] = 1;  // contested
  EXPECT_EQ(Search(&s, tile, sub, 1), 0);
  Control(0);
  EXPECT_GT(Search(&s, tile, sub, 1), 0);
  EXPECT_EQ(MegatileOfTile(tile), MegatileOfTile(kCentre));
  // Outside placement control does not matter.
  Control(1);
  EXPECT_GT(Search(&s, tile, sub, 0), 0);
}

TEST_F(CoverSearchTest, ARidingTeamNeverTakesTheFirstOrLastRowInPlacement) {
  Team& crew = T(1, 0);
  Vehicle& v = V(1, 0);
  crew.destination = MapPoint{12 * 11 + 6, 5};
  BattleSetupPass = 1;
  Control(1);
  int16_t tile = -1;
  int8_t sub = -1;
  // From the bottom row's centre: only row 10 is allowed.
  const int32_t best = CoverSearch(&crew, nullptr, &v, tile, sub, 12 * 11 + 6, 5, 0, 0, 256, nullptr, -1, 1, 0);
  ASSERT_GT(best, 0);
  EXPECT_EQ(tile / 12, 10);
  // Outside placement the row is allowed.
  BattleSetupPass = 0;
  tile = -1;
  sub = -1;
  const int32_t free = CoverSearch(&crew, nullptr, &v, tile, sub, 12 * 11 + 6, 5, 0, 0, 256, nullptr, -1, 0, 0);
  EXPECT_GE(free, best);
}

TEST_F(CoverSearchTest, BuildingSubCellsOnlyForABuildingDestination) {
  Soldier& s = S(0, 0);
  BattleSetupPass = 1;
  ElementTypes[kScreen].losFlags |= kLosBuilding;  // a building element at ground height
  for (int k : {0, 1, 2, 4, 6, 8, 9, 10}) MapTiles[kCentre].subCellElement[static_cast<size_t>(k)] = kScreen;
  T(0, 0).destination = MapPoint{kCentre + 1, 5};
  int16_t tile = -1;
  int8_t sub = -1;
  uint32_t before = SimTiming.count;
  ASSERT_GT(Search(&s, tile, sub, 0, 1), 0);
  EXPECT_EQ(SimTiming.count - before, 1u);  // only the open sub-cell 5
  EXPECT_EQ(sub, 5);
  T(0, 0).destination = MapPoint{kCentre, 0};  // into the building
  before = SimTiming.count;
  ASSERT_GT(Search(&s, tile, sub, 0, 1), 0);
  EXPECT_EQ(SimTiming.count - before, 9u);
}

TEST_F(CoverSearchTest, ATeammateMakingForAPointQuartersItsScore) {
  Soldier& s = S(0, 0);
  BattleSetupPass = 1;
  int16_t tile = -1;
  int8_t sub = -1;
  const int32_t alone = Search(&s, tile, sub, 0, 1);
  ASSERT_EQ(sub, 5);  // no penalty for distance at the centre
  S(0, 1).moveTarget = MapPoint{kCentre, 5};
  s.moveTarget = MapPoint{kCentre, 5};  // his own does not count
  tile = -1;
  sub = -1;
  const int32_t next = Search(&s, tile, sub, 0, 1);
  EXPECT_EQ(sub, 1);  // the first point 2 away (a penalty of 2) beats a quarter
  EXPECT_LT(next, alone);
  EXPECT_GT(next, alone / 4);
  // Each teammate quarters the point he makes for: the first two points 2
  // away taken, the third wins at the same score.
  S(0, 2).moveTarget = MapPoint{kCentre, 1};
  S(0, 3).moveTarget = MapPoint{kCentre, 4};
  tile = -1;
  sub = -1;
  EXPECT_EQ(Search(&s, tile, sub, 0, 1), next);
  EXPECT_EQ(sub, 6);
  // With every point left taken, the centre's quarter is the best.
  for (int k : {0, 2, 6, 8, 9, 10}) MapTiles[kCentre].subCellElement[static_cast<size_t>(k)] = kBlock;
  tile = -1;
  sub = -1;
  EXPECT_EQ(Search(&s, tile, sub, 0, 1), alone / 4);
}

TEST_F(CoverSearchTest, AnEnemyVehicleWithinTenCapsARidingPointAtOneOutsidePlacement) {
  Team& crew = T(1, 0);
  Vehicle& v = V(1, 0);
  crew.destination = MapPoint{kCentre, 5};
  crew.facing = 0;
  BattleSetupPass = 0;
  // A side-0 vehicle to fear.
  Sides[0].vehicles.assign(1, Vehicle{});
  Sides[0].vehicleCount = 1;
  Vehicle& enemy = Sides[0].vehicles[0];
  enemy.forceData.type = kTank;
  enemy.side = 0;
  int16_t tile = kCentre;
  int8_t sub = 5;
  enemy.position = FinePoint{static_cast<int16_t>(kCentre + 1), 15, 5, 5};  // 11 from the nearest point
  const int32_t free = CoverSearch(&crew, nullptr, &v, tile, sub, kCentre, 5, 0, 0, 256, nullptr, -1, 0, 1);
  ASSERT_GT(free, 1);
  enemy.position = FinePoint{static_cast<int16_t>(kCentre + 1), 11, 5, 5};  // 10 from sub-cell 10
  tile = kCentre;
  sub = 5;
  const int32_t ten = CoverSearch(&crew, nullptr, &v, tile, sub, kCentre, 5, 0, 0, 256, nullptr, -1, 0, 1);
  EXPECT_LE(ten, free);
  // Just west of the points, it caps every one at 1, outside placement only.
  enemy.position = FinePoint{static_cast<int16_t>(kCentre - 1), 7, 5, 5};
  EXPECT_EQ(CoverSearch(&crew, nullptr, &v, tile, sub, kCentre, 5, 0, 0, 256, nullptr, -1, 0, 1), 1);
  Control(1);
  EXPECT_GT(CoverSearch(&crew, nullptr, &v, tile, sub, kCentre, 5, 0, 0, 256, nullptr, -1, 1, 1), 1);
  // Knocked out, it is nothing to fear.
  enemy.damage = 8;
  EXPECT_GT(CoverSearch(&crew, nullptr, &v, tile, sub, kCentre, 5, 0, 0, 256, nullptr, -1, 0, 1), 1);
}

}  // namespace
}  // namespace hf4::test
