// The cover search, the point score and value, the position radius and the
// in-position test on a small open map.
#include "wargame/combat/cover_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_start.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/standin_fakes.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/terrain_queries.h"
#include "wargame/combat/value_scales.h"
#include "wargame/combat/tests/battle_fakes.h"

namespace hf4::test {
namespace {

// Tiles are numbered row by row, twelve to a row, so this is tile 78; taking 12 away goes one row
// north and adding 1 goes one column east.
constexpr int kCentre = 12 * 6 + 6;  // column 6, row 6

// Puts a foot squad of five on side 0 and a tank crew with its vehicle on side 1; the tests then
// change the battle globals and call the search, the score and the position tests directly.
// Sub-cells are numbered row by row, four to a row, and neighbouring ones lie 2 units apart, so a
// tile is 8 wide and sub-cell 5 has 0, 1, 2, 4, 6, 8, 9 and 10 around it.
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
    // The men start off the map, so they fill no sub-cell and have no current point. Morale 4 is
    // the highest state that adds nothing to cover, and suppression 1 adds 30 in each of the eight
    // directions.
    for (int i = 0; i < 5; ++i) {
      Soldier& s = S(0, i);
      s.tile = -1;
      s.subCell = 255;
      s.moraleState = 4;
      s.suppressionState = 1;
    }
    // The squad's goal is the point the searches are centred on. For a team that has taken no fire
    // the facing counts as a threatened direction, here bit 0 of the mask.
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
  // These globals outlive the fixture. A set-up pass or a retry count left behind would change the
  // radii and the random draws of the next test.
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
  // `tile` and `sub` go in as the man's current point and come out as the winner, but only if some
  // point scores above 0. There is no threat team, no threat tile and no sight sought; `beside` 1
  // fixes the radius at 3, which takes in sub-cell 5 and its eight neighbours, 2 away straight and
  // 3 diagonally.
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
  // The radius starts at 3, 5 or 9, gains 6 for a side that is not the player's outside a network
  // game, and 10 for each retry; a lone man stays at 3. On the last leg the 9 of a full squad
  // becomes 4 along the facing, 9 + 4 = 13 across it, and stays 9 between. Half of that plus the
  // five men gives 7, 11 and 9.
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
  // The rows share two teams, so each field a row varies is written again on every pass; otherwise
  // a result would depend on the row before it.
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
    // The row that expects 15 is the one that wants the extra 6 on top of 9. The other crew rows
    // switch it off through the network flag, and the foot rows belong to side 0, the player's
    // side.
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
  // The terrain code that counts is the centre tile's, not the point's. The spread of 13 shrinks
  // to 13 * 5 / 8 = 8, and half of it plus five men gives 9 in place of 11.
  MapTiles[kCentre].terrainCode = 256;
  EXPECT_EQ(InPositionRadius(&foot, kCentre, 5, east, 5, 0), 13 * 5 / 8 / 2 + 5);
  MapTiles[kCentre].terrainCode = 0;
  // A team whose destination is in its exit zone has no radius there.
  Operation* op = CreateOperation();
  // The zone spans columns and rows 0 to 11, the whole map, so the destination lies in it.
  op->entryZones[0] = EntryZone{0, 11, 0, 11};
  for (int i = 0; i < 5; ++i) S(0, i).moraleState = 1;
  foot.destination = MapPoint{kCentre, 5};
  PlacementRetries = 3;
  EXPECT_EQ(InPositionRadius(&foot, kCentre, 5, kCentre, 5, 0), 0);
  // The zero holds only while the centre tile is the team's destination tile. With the centre one
  // tile east, the point lies west of it, across the facing, so the usual sum is back: 6 + 5, and
  // 30 for three retries.
  EXPECT_EQ(InPositionRadius(&foot, kCentre + 1, 5, kCentre, 5, 0), 13 / 2 + 5 + 30);
}

TEST_F(CoverSearchTest, AnAttackerJustArrivedStaysInPositionFor49Units) {
  Team& t = T(0, 0);
  Soldier& s = S(0, 0);
  t.menCount = 5;
  t.destination = MapPoint{kCentre, 5};
  CreateGameSettingsRecord();
  // This is past the widest radius the five men can have here, 11 on the last leg or 17 with the
  // extra for a side that is not the player's. So only the time since the last step can put him in
  // position.
  const int far = kCentre + 3;  // 24 away
  s.tile = static_cast<int16_t>(far);
  s.subCell = 5;
  BattleTime = 1000;
  t.givenOrder.code = t.currentOrder.code = 14;
  // The two times sit on either side of the limit: 49 units after the last step still counts as
  // just arrived, 50 does not.
  t.lastStepTime = 1000 - 49;
  EXPECT_TRUE(SoldierInPosition(&t, &s, far, 5));
  EXPECT_FALSE(SoldierInPosition(&t, &s, far, 6));  // he is not there
  t.lastStepTime = 1000 - 50;
  EXPECT_FALSE(SoldierInPosition(&t, &s, far, 5));
  // Sub-cell 6 is 2 away from the destination, so the radius alone admits it, although the time
  // has run out and he does not stand there.
  EXPECT_TRUE(SoldierInPosition(&t, &s, kCentre, 6));
  // The first assistant keeps within 3 of the gunner's target.
  t.gunner = 1;
  t.assistants[0] = 2;
  S(0, 1).moveTarget = MapPoint{static_cast<int16_t>(far), 5};
  // The assistant is measured from the gunner's target, not from the team's goal: sub-cell 6 is 2
  // away from it and passes, while the team's own destination, 24 away, fails.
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
  // The product is 4 * 10^18, which fits 64 bits but not 32. Even divided by 512 it is about 7.8 *
  // 10^15, so it is held at the top of the range.
  EXPECT_EQ(CoverPointValue(2000000000, 2000000000, 0, -1, 255, kCentre, 5, 0, 0, 0, 0, 0, 0, 0), kMax);
  Megatiles[static_cast<size_t>(MegatileOfTile(kCentre))].threat[0] = 30000;
  // A long way through a threatened block outweighs even the largest cover. The result must end at
  // 0 or below and not wrap round to a large positive value.
  EXPECT_LE(CoverPointValue(2000000000, 2000000000, 30000, -1, 255, kCentre, 5, 0, 0, 0, 0, 0, 0, 0), 0);
  // Ordinary figures: a x b / 512, at least 1 for a positive a, less the
  // threat of the block by distance, doubled when sight is what is sought.
  Megatiles[static_cast<size_t>(MegatileOfTile(kCentre))].threat[0] = 64;
  // 100 / 512 is 0 in whole numbers; the floor lifts it to 1, since a score of 0 would mean that
  // the point cannot be used at all.
  EXPECT_EQ(CoverPointValue(10, 10, 0, -1, 255, kCentre, 5, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(CoverPointValue(1024, 256, 0, -1, 255, kCentre, 5, 0, 0, 0, 0, 0, 0, 0), 512);
  // A way of 8 through a threat of 64 takes off 256 and leaves 256. In the line before, the same
  // threat costs nothing because the distance is 0.
  EXPECT_EQ(CoverPointValue(1024, 256, 8, -1, 255, kCentre, 5, 0, 0, 0, 0, 0, 0, 0), 512 - 32 * 2 * 512 / 128);
  // The scored point is also the current one and has the sight that is sought: 512 grows to 768
  // and then to 1536. In the next line hiding is sought, so a point in sight gains nothing and
  // stays at 512.
  EXPECT_EQ(CoverPointValue(1024, 256, 0, kCentre, 5, kCentre, 5, 1, 0, 1, 0, 0, 0, 0), 512 * 3 / 2 * 2);
  EXPECT_EQ(CoverPointValue(1024, 256, 0, -1, 255, kCentre, 5, 0, 1, 1, 0, 0, 0, 0), 512);
}

TEST_F(CoverSearchTest, ASearchYieldsOnceAndTheRandomPartIsTheDrawModuloAThirtySecond) {
  Soldier& s = S(0, 0);
  int16_t tile = kCentre;
  // Starting from 15, a search that left its outputs alone could not pass for one that chose 5.
  int8_t sub = 15;
  // In set-up: no random part, ties keep the earlier point; the search
  // yields once, whatever the number of points it scores.
  BattleSetupPass = 1;
  const uint32_t before = SimTiming.count;
  const int32_t best = Search(&s, tile, sub, 0, 1);
  EXPECT_EQ(SimTiming.count - before, 1u);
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
  // Outside set-up every point with a score draws once: s + draw % (s / 32 + 1);
  // the points within the radius (3: beside mode) are sub-cell 5 and its
  // eight neighbours.
  BattleSetupPass = 0;
  // The centre's score before the random part, with no penalty because it is no distance from the
  // centre of the search. It must exceed 32, so that s / 32 + 1 is at least 2 and a draw is able
  // to change the result.
  const int32_t s5 = CoverPointScore(&s, nullptr, kCentre, 15, kCentre, 5, 1, 0, MapDistance(kCentre, 5, kCentre, 15, 1),
                                     0, 0, 0, 0, 0, 0);
  ASSERT_GT(s5, 32);
  // Points are scored in the order 0, 1, 2, 4, 5, 6, 8, 9, 10, so the large draw falls to sub-cell
  // 5 and the zeros leave the others as they are. Nine draws for nine points leave the queue
  // empty.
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
  // Each man beside a point costs weight * 20 / 512, so at 512 sub-cell 10, with three men beside
  // it, pays 60. At INT32_MAX the product for three men is about 129 billion and needs 64 bits.
  // Sub-cell 5 touches none of them, so its score must not move.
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
  // A score of 0 means that no point was allowed, and then the outputs keep what the caller passed
  // in. Callers must look at the score before they use the point.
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
  ElementTypes[kScreen].losFlags |= kLosBuilding;  // a building element at ground height
  for (int k : {0, 1, 2, 4, 6, 8, 9, 10}) MapTiles[kCentre].subCellElement[static_cast<size_t>(k)] = kScreen;
  // The element under the team's destination decides whether building sub-cells are open, not the
  // centre of the search, which stays on the tile with the building.
  T(0, 0).destination = MapPoint{kCentre + 1, 5};
  // Each point scored draws once outside set-up.
  BattleSetupPass = 0;
  // The number of draws used up tells how many points were scored. Zeros leave the scores
  // unchanged, and 16 is more than the nine points within the radius can use.
  const auto scored = [&] {
    fake.rec.draws.assign(16, 0);
    int16_t tile = -1;
    int8_t sub = -1;
    EXPECT_GT(Search(&s, tile, sub, 0, 1), 0);
    return std::make_pair(16 - fake.rec.draws.size(), static_cast<int>(sub));
  };
  EXPECT_EQ(scored(), std::make_pair(size_t{1}, 5));  // only the open sub-cell 5
  T(0, 0).destination = MapPoint{kCentre, 0};  // into the building
  EXPECT_EQ(scored().first, 9u);
}

TEST_F(CoverSearchTest, ATeammateMakingForAPointQuartersItsScore) {
  Soldier& s = S(0, 0);
  BattleSetupPass = 1;
  int16_t tile = -1;
  int8_t sub = -1;
  const int32_t alone = Search(&s, tile, sub, 0, 1);
  ASSERT_EQ(sub, 5);  // no penalty for distance at the centre
  S(0, 1).moveTarget = MapPoint{kCentre, 5};
  // If he were counted too, the centre would be quartered twice and fall to a sixteenth.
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
  // Only the score is checked. Sub-cells 1 and 4 give (alone - 2) / 4, which in whole numbers can
  // equal alone / 4, and then the earlier sub-cell 1 would be kept instead of the centre.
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
  // Side 0 was built without vehicles, so one is put in by hand, and the count must follow the
  // list.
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
  // Only the points within 10 are capped. Sub-cell 5 is farther from the tank than that, so the
  // best score may well stay the same, hence no strict comparison.
  EXPECT_LE(ten, free);
  // Just west of the points, it caps every one at 1, outside placement only.
  enemy.position = FinePoint{static_cast<int16_t>(kCentre - 1), 7, 5, 5};
  // The farthest of the nine points is now 7 away, so none escapes the cap. The random part cannot
  // lift a score of 1 either: 1 / 32 + 1 is 1, and any draw modulo 1 is 0.
  EXPECT_EQ(CoverSearch(&crew, nullptr, &v, tile, sub, kCentre, 5, 0, 0, 256, nullptr, -1, 0, 1), 1);
  Control(1);
  EXPECT_GT(CoverSearch(&crew, nullptr, &v, tile, sub, kCentre, 5, 0, 0, 256, nullptr, -1, 1, 1), 1);
  // Knocked out, it is nothing to fear.
  enemy.damage = 8;
  EXPECT_GT(CoverSearch(&crew, nullptr, &v, tile, sub, kCentre, 5, 0, 0, 256, nullptr, -1, 0, 1), 1);
}


// ---- The search on a demo map against its earlier form.

// The earlier form of the point cover, a man's cover, the point score, the
// position radius and the search (for a man of a team on foot), which
// stepped and looked up every direction of every point on its own; the
// faster form must give the same results bit for bit.
namespace earlier {

// An element number that is negative or past the table gives an element of default values, so
// callers may read its fields without a check. It is static, so the reference stays valid after
// the return.
const ElementType& Element(int tile, int subCell) {
  static const ElementType none{};
  const int e = ElementAt(tile, subCell);
  return e >= 0 && e < static_cast<int>(ElementTypes.size()) ? ElementTypes[static_cast<size_t>(e)] : none;
}

// Sums are formed in 64 bits and brought back here, so a sum that is too large stops at the limit
// instead of wrapping.
int32_t Clamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// What an element beside the man adds. An element without height gives nothing. From own ground of
// kind 3 the neighbour's figures are taken as they are, negative ones too, and quartered if the
// neighbour is also of kind 3. From other ground a neighbour of kind 1 gives nothing and the rest
// are floored at 0.
void NeighbourCover(int ownElement, int neighbourElement, int stance, int32_t& cover, int32_t& protection) {
  cover = protection = 0;
  const int count = static_cast<int>(ElementTypes.size());
  if (ownElement < 0 || ownElement >= count || neighbourElement < 0 || neighbourElement >= count) return;
  if (stance < 0 || stance > 3) return;
  const ElementType& own = ElementTypes[static_cast<size_t>(ownElement)];
  const ElementType& n = ElementTypes[static_cast<size_t>(neighbourElement)];
  if (n.obstacleHeight == 0) return;
  if (own.elementKind == 3) {
    cover = n.coverByStance[static_cast<size_t>(stance)];
    protection = n.protectionByStance[static_cast<size_t>(stance)];
    if (n.elementKind == 3) {
      cover /= 4;
      protection /= 4;
    }
    return;
  }
  if (n.elementKind == 1) return;
  cover = std::max(0, n.coverByStance[static_cast<size_t>(stance)]);
  protection = std::max(0, n.protectionByStance[static_cast<size_t>(stance)]);
}

// Starts from the cover of the man's own sub-cell and walks up to three sub-cells in the
// direction, keeping the larger of what it has and what each step offers: full at the first, three
// quarters at the second, half at the third. A cover of 200 thus counts as 200, 150 or 100, while
// protection is not reduced. Returns 1 if a vehicle of the asking side was met on the way.
uint8_t PointCover(int tile, int subCell, int stance, int direction, int side, int32_t& cover, int32_t& protection) {
  cover = protection = 0;
  if (!IsValidTile(tile) || stance < 0 || stance > 3) return 0;
  subCell = PointSubCell(subCell) & 15;
  const MapTile& t = MapTiles[static_cast<size_t>(tile)];
  const int ownIndex = t.subCellElement[static_cast<size_t>(subCell)];
  const ElementType& own = Element(tile, subCell);
  if (direction == kDirSame) {
    cover = own.coverInPlace * 40;
    protection = own.overheadProtection;
    return 0;
  }
  if (direction < 0 || direction > 7) return 0;
  const auto st = static_cast<size_t>(stance);
  int32_t ownCover = 0, ownProtection = 0;
  // Kinds 1 and 2 shelter a man in them fully and kind 4 by three quarters; on other kinds he
  // depends on what lies around him.
  if (own.elementKind == 1 || own.elementKind == 2) {
    ownCover = own.coverByStance[st];
    ownProtection = own.protectionByStance[st];
  } else if (own.elementKind == 4) {
    ownCover = (own.coverByStance[st] * 3) >> 2;
    ownProtection = (own.protectionByStance[st] * 3) >> 2;
  }
  cover = ownCover;
  protection = ownProtection;
  uint8_t vehicleSeen = 0;
  int16_t nt = static_cast<int16_t>(tile);
  int8_t ns = static_cast<int8_t>(subCell);
  for (int n = 1; n <= 3; ++n) {
    // StepCell moves `nt` and `ns` along in place. At the edge of the map the walk ends and the
    // cover found so far stands.
    if (StepCell(direction, nt, ns, 1) != 1) break;
    const MapTile& nTile = MapTiles[static_cast<size_t>(nt)];
    const bool sideBit = (nTile.sideMask >> ns) & 1;
    // A set bit in the side mask stands for side 1, so the test holds for vehicles of the asking
    // side and passes over those of the other.
    if (((nTile.vehicleMask >> ns) & 1) && sideBit == (side == 1)) vehicleSeen = 1;
    int32_t nc, np;
    NeighbourCover(ownIndex, nTile.subCellElement[static_cast<size_t>(ns)], stance, nc, np);
    if (n == 1) {
      cover = std::max(cover, nc);
      protection = std::max(protection, np);
      const ElementType& ne = Element(nt, ns);
      const bool trench = (own.losFlags & kLosFoxhole) && (ne.losFlags & kLosFoxhole);
      // Between two foxhole elements, or towards kind 5 ground no higher than his own, the man
      // keeps only half of his own cover. The walk ends there, so neither cover nor vehicles
      // farther out count.
      if (trench || (ne.elementKind == 5 && nTile.subCellHeight[static_cast<size_t>(ns)] <=
                                                t.subCellHeight[static_cast<size_t>(subCell)])) {
        cover = ownCover / 2;
        protection = ownProtection / 2;
        break;
      }
    } else if (n == 2) {
      // With enough cover already the step adds none, but the walk goes on, because a vehicle on
      // the third sub-cell must still be noticed.
      if (cover >= 350) continue;
      if (nc > 0) {
        cover = std::max(cover, nc * 3 / 4);
        protection = std::max(protection, np);
      }
    } else {
      if (cover >= 250) continue;
      if (nc > 0) {
        cover = std::max(cover, nc / 2);
        protection = std::max(protection, np);
      }
    }
  }
  return vehicleSeen;
}

Team* TeamOfSide(int side, int index) {
  auto& teams = Sides[static_cast<size_t>(side & 1)].teams;
  return index >= 0 && index < static_cast<int>(teams.size()) ? &teams[static_cast<size_t>(index)] : nullptr;
}
const Team* TeamOfMan(const Soldier& s) { return TeamOfSide(s.side, s.team); }

// Adds the man's own state to the cover of the point. Stances run from 0 to 2 here, while
// PointCover also takes 3. A stance the element does not allow gives zero for both figures.
void ManCover(const Soldier* soldier, int tile, int subCell, int stance, int direction, int32_t& cover,
              int32_t& protection) {
  cover = protection = 0;
  if (!soldier || stance < 0 || stance > 2) return;
  const Soldier& s = *soldier;
  if (ElementAt(tile, subCell) < 0 || !IsValidTile(tile) || subCell < 0 || subCell > 15) return;
  const ElementType& e = Element(tile, subCell);
  if (e.stanceAllowed[static_cast<size_t>(stance)] == 0) return;
  int32_t c = 0, p = 0;
  const int near = PointCover(tile, subCell, stance, direction, s.side & 1, c, p);
  // This comes before the test of the direction, so it also changes the cover in place, which the
  // adjustments below leave alone.
  if (e.worksFlags & kWorksConcealing) {
    const Team* team = TeamOfMan(s);
    const TeamType* tt = team ? TeamTypeOf(team->side & 1, team->forceData.teamType) : nullptr;
    c = tt && tt->regularFlag ? MoraleAdd(c, 25 * tt->worksConcealment) : MoraleAdd(c, -50);
  }
  if (direction >= 0 && direction < 8) {
    c = MoraleAdd(c, 30 * s.suppressionState);
    if (s.fireInfo == 15) c = MoraleAdd(c, 150);
    // In stance 0 with leg action 1 he gains 100, but only towards his facing and the two
    // directions that TurnDirection gives on either side.
    if (s.stance == 0 && s.legAction.code == 1) {
      int half = -1;
      const int a = TurnDirection(s.facing, half, 0), b = TurnDirection(s.facing, half, 1);
      if (direction == s.facing || direction == a || direction == b) c = MoraleAdd(c, 100);
    }
    // Experience 256 is neutral: 0 costs 128 and 511 adds 127.
    c = MoraleAdd(c, (s.data.experience >> 1) - 128);
    if (s.moraleState > 4) c = MoraleAdd(c, 102 * (s.moraleState - 4));
    // A friendly vehicle close by helps most in the lowest stance number: 600 in stance 0, 400 in
    // 1 and 200 in 2.
    c = MoraleAdd(c, (3 - s.stance) * near * 200);
    p = Clamp(int64_t{p} + near * 50);
  }
  cover = c;
  protection = p;
}

// Adds up cover and protection over the eight directions, has CoverPointValue turn the two sums
// into one value, and takes off the penalty. Returns 0 for a point that cannot be used: off the
// map, occupied, not allowing the stance, or for a man without a team.
int32_t PointScore(const Soldier* soldier, int curTile, int curSub, int tile, int subCell, uint8_t threatMask,
                   uint8_t fullMask, int curDistance, int seekSight, int seekHidden, int hasSight, int penalty,
                   int stance, int homeFlag) {
  if (!IsValidTile(tile) || subCell < 0 || subCell > 15) return 0;
  const ElementType& element = Element(tile, subCell);
  // The current point is passed along so that the man himself does not make his own sub-cell count
  // as taken.
  if (SubCellOccupancy(tile, subCell, curTile, curSub, 0) != 0) return 0;
  if (element.stanceAllowed[static_cast<size_t>(std::clamp(stance, 0, 2))] == 0) return 0;
  const Team* team = TeamOfMan(*soldier);
  int setupWeapon = 0;
  if (const WeaponInstance* w = PoolWeapon(soldier->weapon[0]))
    if (w->weaponType >= 0 && w->weaponType < static_cast<int>(WeaponTypes.size()))
      setupWeapon = WeaponTypes[static_cast<size_t>(w->weaponType)].setUpTime;
  // The time to set up the weapon is left out for a team that has been fired on or was given order
  // 4 or 11.
  if (team && (team->firedOnDirections != 0 || team->givenOrder.code == 11 || team->givenOrder.code == 4))
    setupWeapon = 0;
  if (!team) return 0;
  int range = 0;
  const bool buildingPenalty =
      FindTeamWeaponRole(team, 2, range, 0) && homeFlag == 0 && (element.losFlags & kLosBuildingPart);
  // Building parts are marked down by shifts for a team with a weapon of role 2: by 1 where the
  // sub-cell's terrain code is 0, otherwise by 3, and by 2 more while it has not been fired on. A
  // cover of 320 can so fall to 40 and then to 10.
  const int buildingShift = SubCellTerrainCode(tile, subCell) == 0 ? 1 : 3;
  int64_t coverSum = 0, protectionSum = 0;
  for (int d = 0; d < 8; ++d) {
    int32_t c32 = 0, p32 = 0;
    ManCover(soldier, tile, subCell, stance, d, c32, p32);
    int64_t c = c32, p = p32;
    if (buildingPenalty) {
      c >>= buildingShift;
      p >>= buildingShift;
      if (team->firedOnDirections == 0) {
        c >>= 2;
        p >>= 2;
      }
    }
    // Threatened directions count double, those in the full mask once and the rest a quarter, so a
    // cover of 100 gives 200, 100 or 25.
    if (threatMask & (1u << d)) {
      c *= 2;
      p *= 2;
    } else if (!(fullMask & (1u << d))) {
      c /= 4;
      p /= 4;
    }
    coverSum += c;
    protectionSum += p;
  }
  const int64_t overhead = element.overheadProtection;
  int64_t v = CoverPointValue(Clamp(overhead + coverSum), Clamp(protectionSum + 3 * overhead), curDistance,
                              curTile, curSub, tile, subCell, seekSight, seekHidden, hasSight, homeFlag,
                              team->facing, team->side, setupWeapon);
  // A value below the penalty still gives 1, so a poor point can win when there is no better one.
  v = v < penalty ? 1 : v - penalty;
  // Favours staying put under order 14 where the sight is already there. Only the low byte is
  // compared, so that -1 and 255 mean the same sub-cell.
  if (tile == curTile && (subCell & 0xFF) == (curSub & 0xFF) && team->firedOnDirections == 0 &&
      team->currentOrder.code == 14 && hasSight == 1)
    v *= 2;
  return Clamp(v);
}

// How far from the centre a point may lie, by the kind of team, its men and, on the last leg, the
// direction of the point against the facing.
int16_t Radius(const Team* team, int centreTile, int centreSub, int tile, int subCell) {
  const Team& t = *team;
  int r;
  const bool foot = !IsVehicleBorne(t);
  if (!foot) {
    r = BattleSetupPass || TeamOnFinalLeg(team) ? 5 : 9;
  } else if (t.menCount == 1) {
    // A held order narrows the radius only on the way; on the last leg the team spreads out by its
    // facing as usual.
    r = 3;
  } else if (t.currentOrder.flag == 1 && !TeamOnFinalLeg(team)) {
    r = 3;
  } else if ((t.menCount < 4 && t.gunner >= 0) || t.menCount < 3) {
    r = 5;
  } else {
    r = 9;
  }
  if (foot && TeamOnFinalLeg(team)) {
    const int e = DirectionBetween(centreTile, centreSub, tile, subCell);
    const int f = t.facing & 7, h = r / 2, f2 = (f + 2) & 7;
    int q = r;
    if (e == f || e == ReverseDirection(f)) {
      q = h;
    } else if (e == f2 || e == ReverseDirection(f2)) {
      q = r + h;
      if (IsValidTile(centreTile) && MapTiles[static_cast<size_t>(centreTile)].terrainCode != 0) q = (r + h) * 5 / 8;
    }
    r = q / 2 + t.menCount;
  }
  const GameSettingsRecord* game = GetGameSettingsRecord();
  const bool network = game && game->networkGame;
  if (t.side != (game ? game->playerSide : 0) && !network) r += 6;
  // The order of the last returns matters: the exit zone comes first, so even a lone man gets 0
  // there, and his fixed 3 comes before the retries are added.
  if (t.destination.tile == centreTile && TeamInExitZone(team, t.destination.tile)) return 0;
  if (t.menCount == 1) return 3;
  return static_cast<int16_t>(r + 10 * PlacementRetries);
}

// The search for a man of a team on foot.
int32_t Search(Team* team, Soldier* soldier, int16_t& tile, int8_t& subCell, int centreTile, int centreSub,
               int seekSight, int seekHidden, int weight, const Team* threatTeam, int threatTile, int placement,
               int besideMode) {
  const bool setUp = BattleSetupPass != 0;
  // Copied before the loops, since `tile` and `subCell` are overwritten with each new best point
  // and the distances must be measured from where he stood. In set-up he has no current point, and
  // moving costs nothing.
  const int curTile = setUp ? -1 : tile;
  const int curSub = setUp ? 255 : static_cast<uint8_t>(subCell);
  int32_t best = 0;
  uint8_t threatMask = team->firedOnDirections;
  // Fire taken settles the threatened directions by itself. Without it they are the spotted
  // directions and the facing; a facing of 8 or more adds no bit.
  if (threatMask == 0) {
    threatMask = team->spottedEnemyDirs;
    if (team->facing < 8) threatMask |= static_cast<uint8_t>(1u << team->facing);
  }
  const Vehicle* threatVehicle = threatTeam && IsVehicleBorne(*threatTeam) ? TeamVehicle(*threatTeam) : nullptr;
  const int threatSize = threatVehicle && threatVehicle->forceData.type >= 0 &&
                                 threatVehicle->forceData.type < static_cast<int>(VehicleTypes.size())
                             ? VehicleTypes[static_cast<size_t>(threatVehicle->forceData.type)].sizeClass
                             : 0;
  uint8_t fullMask = soldier->flags;
  if (fullMask == 0) {
    int front = 0;
    fullMask = FindFrontDirections(team, front);
  }
  const int centreCode = SubCellTerrainCode(centreTile, centreSub);
  const int homeFlag = centreCode == 256 && team->firstOrder == 1 ? 1 : 0;
  const int stance = centreCode != 0 ? 1 : 0;
  const TeamType* type = TeamTypeOf(team->side & 1, team->forceData.teamType);
  const int category = type ? type->category : 1;
  const bool buildingGoal = (Element(team->destination.tile, team->destination.subCell).losFlags & kLosBuilding) != 0;
  const int centreColumn = centreTile % Map.columns, centreRow = centreTile / Map.columns;
  for (int ring = 0; ring <= 1; ++ring) {
    const CellRing& cells = CellRingOffsets[static_cast<size_t>(ring)];
    for (int o = 0; o < cells.count; ++o) {
      const int column = centreColumn + cells.offsets[static_cast<size_t>(o)][0];
      const int row = centreRow + cells.offsets[static_cast<size_t>(o)][1];
      if (column < 0 || column >= Map.columns || row < 0 || row >= Map.rows) continue;
      const int t = row * Map.columns + column;
      const MapTile& mt = MapTiles[static_cast<size_t>(t)];
      if (mt.effectLevel & 0x10) continue;
      if (placement && !COM_SideControlsMegatile(column / 3, row / 3, team->side & 1)) continue;
      for (int k = 0; k < 16; ++k) {
        const int curDistance = setUp ? 0 : MapDistance(t, k, curTile, curSub, 1);
        // The cheap tests come first and leave the sub-cell without a draw, so a filter that lets
        // one more point through would shift the draws of those after it.
        if ((Element(t, k).losFlags & kLosBuilding) && !buildingGoal) continue;
        const int dist = MapDistance(t, k, centreTile, centreSub, 1);
        const int radius = besideMode ? 3 : Radius(team, centreTile, centreSub, t, k);
        if (dist > radius) continue;
        if (setUp && TileCoverFrom(category, t, centreTile, k, centreSub) == 0) continue;
        int hasSight = 0;
        // The line of sight is looked up only when sight or hiding is sought. Without a threat
        // team it runs to the threat tile as a whole; on the threat's own tile sight is taken for
        // granted.
        if (seekSight || seekHidden) {
          int32_t obscuration = 0;
          int16_t firstTile = -1, endTile = -1;
          int8_t firstSub = -1, endSub = -1;
          if (t == threatTile) {
            hasSight = 1;
          } else if (!threatTeam) {
            hasSight = LineOfSight(t, -1, 1, 0, 0, threatTile, -1, 2, threatSize, 0, obscuration, firstTile,
                                   firstSub, endTile, endSub, nullptr) != 0;
          } else if (t == threatTeam->position.tile) {
            hasSight = 1;
          } else {
            hasSight = LineOfSight(t, k, 1, 0, 0, threatTeam->position.tile, threatTeam->position.subCell,
                                   threatTeam->stance, threatSize, IsVehicleBorne(*threatTeam), obscuration,
                                   firstTile, firstSub, endTile, endSub, nullptr) != 0;
          }
        }
        int extra = 0;
        // Crowding: each man beside the point adds weight * 20 / 512 to the penalty, so two men at
        // weight 256 add 20. On the tile where he stands one man fewer is counted.
        if (soldier->status != 2) {
          int n = std::popcount(static_cast<unsigned>(SubCellNeighbourMasks[static_cast<size_t>(k)] & mt.soldierMask1));
          if (t == curTile && n > 0) --n;
          extra = Clamp(int64_t{n} * weight * 20 / 512);
        }
        int32_t s = PointScore(soldier, curTile, curSub, t, k, threatMask, fullMask, curDistance, seekSight,
                               seekHidden, hasSight, Clamp(int64_t{dist} + extra), stance, homeFlag);
        uint8_t cursor = 0;
        while (const Soldier* man = NextTeamSoldier(*team, cursor))
          if (man != soldier && man->moveTarget.tile == t && man->moveTarget.subCell == k) s /= 4;
        // Points without a score draw nothing. The draw adds at most s / 32, about three per cent,
        // enough to vary the choice between similar points.
        if (!setUp && s > 0) s += Battle().shell.random() % (s / 32 + 1);
        // Strictly greater, so of equal points the first one tried is kept.
        if (s > best) {
          best = s;
          tile = static_cast<int16_t>(t);
          subCell = static_cast<int8_t>(k);
        }
      }
    }
  }
  return best;
}

}  // namespace earlier

// Both forces of the demo data on the large demo map, every man standing on
// a point of his own.
class DemoMapCoverTest : public RosterTest {
 protected:
  // Builds the demo tables, map and rosters in place of the small ones, then scatters men, smoke
  // and vehicles with the fixed generator below, so a failing trial comes back under the same
  // number.
  void SetUp() override {
    RosterTest::SetUp();
    ElementTypes = demo::DemoElementTypes();
    WeaponTypes = demo::DemoWeaponTypes();
    SoldierTypes = demo::DemoSoldierTypes();
    VehicleTypes = demo::DemoVehicleTypes();
    TeamTypes[0] = demo::DemoTeamTypes(0);
    TeamTypes[1] = demo::DemoTeamTypes(1);
    Map.elementCount = static_cast<int16_t>(ElementTypes.size());
    ParsedMap map;
    int error = 0;
    ASSERT_TRUE(ParseMapText(demo::BuildMapText(demo::DemoLargeMap()), Map.elementCount, map, error));
    InstallMap(std::move(map));
    FillTerrainTables();
    std::array<ForceBlock, 2> forces;
    int soldiers = 0, vehicles = 0;
    for (int side = 0; side < 2; ++side) {
      const std::vector<uint8_t> bytes = demo::BuildForceBlock(demo::DemoForce(side));
      plat::ByteReader r(bytes);
      ASSERT_TRUE(ReadForceBlock(r, forces[static_cast<size_t>(side)]));
      soldiers += forces[static_cast<size_t>(side)].soldierCount;
      vehicles += forces[static_cast<size_t>(side)].vehicleCount;
    }
    // Both forces are read before this, because the size of the pool depends on the soldiers and
    // vehicles of the two sides together.
    ASSERT_EQ(CreateWeaponPool(3 + 6 * (vehicles + 2) + 3 * soldiers), 1);
    for (int side = 0; side < 2; ++side)
      ASSERT_EQ(BuildSideRoster(side, &forces[static_cast<size_t>(side)], 103, 1), 1);
    CreateGameSettingsRecord();
    CreateOperation();
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < Sides[static_cast<size_t>(side)].soldierCount; ++i) {
        Soldier& s = Sides[static_cast<size_t>(side)].soldiers[static_cast<size_t>(i)];
        if (s.data.soldierType < 0) continue;
        // Drawn again until the sub-cell is free. OccupySubCell then marks it, so the next man
        // cannot land on it.
        do {
          s.tile = static_cast<int16_t>(Next(Map.tileCount));
          s.subCell = static_cast<uint8_t>(Next(16));
        } while (SubCellOccupancy(s.tile, s.subCell, -1, 255, 0) != 0);
        OccupySubCell(s.tile, s.subCell, 1, side);
        // The pointers lead into the side's list of soldiers, so that list must not grow or be
        // rebuilt while the test runs.
        men.push_back(&s);
      }
    // Smoke, fire and vehicles here and there, threat on every block.
    for (MapTile& t : MapTiles) {
      if (Next(20) == 0) t.effectLevel = static_cast<uint8_t>(Next(32));
      if (Next(30) == 0) {
        t.vehicleMask = static_cast<uint16_t>(Next(65536));
        t.sideMask = static_cast<uint16_t>(Next(65536));
      }
    }
    // Values in braces are evaluated from left to right, so the two draws come in a fixed order
    // and the sequence is the same with every compiler.
    for (Megatile& m : Megatiles) m.threat = {static_cast<int16_t>(Next(300)), static_cast<int16_t>(Next(300))};
  }
  void TearDown() override {
    BattleSetupPass = 0;
    PlacementRetries = 0;
    FreeCurrentOperation();
    FreeGameSettingsRecord();
    RosterTest::TearDown();
  }
  // A linear congruential generator whose 64-bit product wraps on purpose. The low bits of such a
  // generator repeat quickly, so the upper ones are used. `below` must be above 0.
  int Next(int below) {
    random = random * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((random >> 33) % static_cast<uint64_t>(below));
  }
  // A point within `reach` tiles of the man, on the map.
  MapPoint Near(const Soldier& s, int reach) {
    // With a reach of 2 the offset runs from -2 to 2 on each axis. Clamping keeps the tile on the
    // map and makes points on the edge more frequent.
    const int column = std::clamp(s.tile % Map.columns + Next(2 * reach + 1) - reach, 0, Map.columns - 1);
    const int row = std::clamp(s.tile / Map.columns + Next(2 * reach + 1) - reach, 0, Map.rows - 1);
    return MapPoint{static_cast<int16_t>(row * Map.columns + column), static_cast<uint8_t>(Next(16))};
  }
  // The man and his team in a state drawn at random.
  void Shake(Soldier& s) {
    // The ranges reach both sides of the branches: morale up to 6 passes the 4 above which cover
    // grows, and zero flags make the search ask for the front directions itself.
    s.stance = static_cast<uint8_t>(Next(3));
    s.suppressionState = static_cast<uint8_t>(Next(4));
    s.fireInfo = Next(4) == 0 ? 15 : 0;
    s.legAction.code = static_cast<int16_t>(Next(2));
    s.facing = static_cast<uint8_t>(Next(8));
    s.moraleState = static_cast<uint8_t>(Next(7));
    s.data.experience = Next(512);
    s.flags = Next(2) ? static_cast<uint8_t>(Next(256)) : 0;
    s.status = static_cast<uint8_t>(Next(3));
    Team& team = *earlier::TeamOfSide(s.side, s.team);
    // Facing 8 is no direction; it covers the case in which the facing adds nothing to the threat
    // mask.
    team.facing = static_cast<uint8_t>(Next(9));
    team.firedOnDirections = Next(3) == 0 ? static_cast<uint8_t>(Next(256)) : 0;
    team.spottedEnemyDirs = static_cast<uint8_t>(Next(256));
    team.givenOrder.code = static_cast<int16_t>(std::array{0, 4, 11, 14}[static_cast<size_t>(Next(4))]);
    team.currentOrder.code = static_cast<int16_t>(Next(2) ? 14 : 0);
    team.currentOrder.flag = static_cast<uint8_t>(Next(2));
    team.firstOrder = static_cast<uint8_t>(Next(2));
    // Goals this close to the man put teammates' targets among the points searched, so that the
    // quartering takes place.
    team.destination = Near(s, 2);
    uint8_t cursor = 0;
    while (Soldier* man = NextTeamSoldier(team, cursor)) man->moveTarget = Near(s, 1);
  }
  uint64_t random = 0x9E3779B97F4A7C15ull;
  std::vector<Soldier*> men;
  FakeBattle fake;
};

TEST_F(DemoMapCoverTest, TheSearchPointScoresAndCoverMatchTheirEarlierForm) {
  ASSERT_GT(men.size(), 20u);
  CreateGameSettingsRecord();
  int searched = 0, found = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    Soldier& s = *men[static_cast<size_t>(Next(static_cast<int>(men.size())))];
    Shake(s);
    GetGameSettingsRecord()->playerSide = static_cast<int8_t>(Next(2));
    GetGameSettingsRecord()->networkGame = static_cast<uint8_t>(Next(4) == 0);
    const MapPoint point = Near(s, 2);
    // From -1 to 3: a man's cover refuses both ends, while the cover of a point refuses only -1.
    const int stance = Next(5) - 1;
    // Each direction's cover, and all eight at once.
    std::array<int32_t, 8> fanCover{}, fanProtection{};
    SoldierPointCoverFan(&s, point.tile, point.subCell, stance, fanCover, fanProtection);
    PointCoverValues fan;
    PointCoverFan(point.tile, point.subCell, stance, s.side & 1, fan);
    // Goes past the eight directions at both ends, so that the cover in place and the refused
    // values are compared as well.
    for (int d = -1; d <= 10; ++d) {
      int32_t c = 0, p = 0, rc = 0, rp = 0;
      SoldierPointCover(&s, 1, point.tile, point.subCell, stance, d, 1, c, p);
      earlier::ManCover(&s, point.tile, point.subCell, stance, d, rc, rp);
      ASSERT_EQ(std::make_pair(c, p), std::make_pair(rc, rp)) << trial << " direction " << d;
      const uint8_t near = PointCoverAndProtection(point.tile, point.subCell, stance, d, s.side & 1, c, p);
      const uint8_t refNear = earlier::PointCover(point.tile, point.subCell, stance, d, s.side & 1, rc, rp);
      ASSERT_EQ(std::make_tuple(near, c, p), std::make_tuple(refNear, rc, rp)) << trial << " direction " << d;
      if (d < 0 || d > 7) continue;
      const auto i = static_cast<size_t>(d);
      ASSERT_EQ(std::make_tuple(fan.near[i], fan.cover[i], fan.protection[i]), std::make_tuple(refNear, rc, rp));
      // `rc` and `rp` were overwritten by the cover of the point just above, so the man's figures
      // are worked out again for the comparison.
      earlier::ManCover(&s, point.tile, point.subCell, stance, d, rc, rp);
      ASSERT_EQ(std::make_pair(fanCover[i], fanProtection[i]), std::make_pair(rc, rp)) << trial;
    }
    // The man's own cover where he stands, the diagonals smoothed from their sides.
    if (!IsVehicleBorne(*earlier::TeamOfMan(s))) {
      std::array<int32_t, 10> cover{}, protection{};
      for (size_t d = 0; d < 10; ++d)
        earlier::ManCover(&s, s.tile, s.subCell, s.stance, static_cast<int>(d), cover[d], protection[d]);
      for (auto* values : {&cover, &protection}) {
        const std::array<int32_t, 10> before = *values;
        // Each diagonal takes the largest of its own value and 0.8 of the two straight directions
        // beside it: 30 between 100 and 50 becomes 80. The modulo joins direction 7 to 0, and
        // entries 8 and 9 are left alone.
        for (size_t k = 1; k < 8; k += 2)
          (*values)[k] = std::max({before[k], static_cast<int32_t>(0.8 * before[k - 1]),
                                   static_cast<int32_t>(0.8 * before[(k + 1) % 8])});
      }
      UpdateSoldierCover(&s);
      ASSERT_EQ(s.cover, cover) << trial;
      ASSERT_EQ(s.protection, protection) << trial;
    }
    // One point's score.
    const uint8_t threatMask = static_cast<uint8_t>(Next(256)), fullMask = static_cast<uint8_t>(Next(256));
    const int hasSight = Next(2), penalty = Next(60), homeFlag = Next(2), seekSight = Next(2);
    const int stanceArg = Next(3), curDistance = Next(40);
    ASSERT_EQ(CoverPointScore(&s, nullptr, s.tile, s.subCell, point.tile, point.subCell, threatMask, fullMask,
                              curDistance, seekSight, 1 - seekSight, hasSight, penalty, stanceArg, homeFlag),
              earlier::PointScore(&s, s.tile, s.subCell, point.tile, point.subCell, threatMask, fullMask, curDistance,
                                  seekSight, 1 - seekSight, hasSight, penalty, stanceArg, homeFlag))
        << trial;
    // The whole search, for a man of a team on foot.
    Team& team = *earlier::TeamOfSide(s.side, s.team);
    if (IsVehicleBorne(team)) continue;
    BattleSetupPass = Next(4) == 0 ? 1 : 0;
    PlacementRetries = Next(3);
    const int placement = Next(5) == 0 ? 1 : 0;
    if (placement)
      for (Megatile& m : Megatiles) m.controlFlag = {static_cast<uint8_t>(Next(2)), static_cast<uint8_t>(Next(2))};
    // Half of the searches have a threat team, which may ride in a vehicle; the others fall back
    // on the threat tile.
    const Team* threatTeam = Next(2) ? earlier::TeamOfSide(s.side ^ 1, Next(Sides[static_cast<size_t>((s.side & 1) ^ 1)].teamCount)) : nullptr;
    const int threatTile = Next(4) == 0 ? point.tile : Near(s, 8).tile;
    const int sight = Next(3);  // none, seek sight, seek being hidden
    const int weight = Next(600), beside = Next(4) == 0 ? 1 : 0;
    const MapPoint centre = Near(s, 1);
    // Both searches get the same draws. Reading them from one running queue would give the second
    // search other numbers and other scores.
    std::deque<int> draws;
    for (int i = 0; i < 200; ++i) draws.push_back(Next(32768));
    // Each search writes over the point it is given, so each one needs its own copy of the man's
    // position.
    int16_t tile = s.tile, refTile = s.tile;
    int8_t sub = static_cast<int8_t>(s.subCell), refSub = static_cast<int8_t>(s.subCell);
    fake.rec.draws = draws;
    const int32_t best = CoverSearch(&team, &s, nullptr, tile, sub, centre.tile, centre.subCell, sight == 1,
                                     sight == 2, weight, threatTeam, threatTile, placement, beside);
    const size_t left = fake.rec.draws.size();
    fake.rec.draws = draws;
    const int32_t refBest = earlier::Search(&team, &s, refTile, refSub, centre.tile, centre.subCell, sight == 1,
                                            sight == 2, weight, threatTeam, threatTile, placement, beside);
    // The number of draws left is compared too: outside set-up it shows that both searches scored
    // equally many points, even where the winner is the same.
    ASSERT_EQ(std::make_tuple(best, tile, sub, left), std::make_tuple(refBest, refTile, refSub, fake.rec.draws.size()))
        << trial;
    ++searched;
    if (best > 0) ++found;
  }
  // The draws reached searches of every kind.
  EXPECT_GT(searched, 1000);
  EXPECT_GT(found, searched / 2);
}

}  // namespace
}  // namespace hf4::test
