#include "wargame/battle_data/line_of_sight.h"

#include <gtest/gtest.h>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/tests/map_fixture.h"

namespace hf4::test {
namespace {

struct Sight {
  uint8_t seen = 0;
  int32_t obscuration = -1;
  int16_t firstTile = 0, endTile = 0;
  int8_t firstSub = 0, endSub = 0;
  std::array<int16_t, kTileListLength> tiles{};
};

// A man at tile a looking at a man at tile b along a row of a 10 x 1 map.
Sight Look(int tileA, int subA, int tileB, int subB, int stance = 2) {
  Sight s;
  s.seen = LineOfSight(tileA, subA, stance, 0, 0, tileB, subB, stance, 0, 0, s.obscuration, s.firstTile,
                       s.firstSub, s.endTile, s.endSub, s.tiles.data());
  return s;
}

class SightTest : public MapTest {
 protected:
  template <typename Edit>
  void Row(Edit edit) {
    InstallTestMap(10, 1, edit);
  }
};

TEST_F(SightTest, SamePointIsSeenWithoutObscuration) {
  Row([](auto&) {});
  const Sight s = Look(4, 5, 4, 5);
  EXPECT_EQ(s.seen, 1);
  EXPECT_EQ(s.obscuration, 0);
  EXPECT_EQ(s.firstTile, 4);
  EXPECT_EQ(s.endTile, 4);
  EXPECT_EQ(s.tiles[0], -1);
}

TEST_F(SightTest, SmokeLevelThreeGivesThreeHundredTen) {
  Row([](std::vector<MapTile>& tiles) { tiles[5].effectLevel = 3; });
  const Sight s = Look(0, 5, 9, 5);
  EXPECT_EQ(s.seen, 1);
  EXPECT_EQ(s.obscuration, 310);
  EXPECT_EQ(s.firstTile, 5);  // where the obscuration first passed 300
  EXPECT_EQ(s.endTile, 9);
  EXPECT_EQ(TileSmokeLevel(5), 192);
}

TEST_F(SightTest, ObscurationAboveFourHundredFiftyBlocks) {
  Row([](std::vector<MapTile>& tiles) {
    for (int t = 3; t <= 6; ++t) tiles[t].subCellElement.fill(kThicket);
  });
  const Sight s = Look(0, 5, 9, 5);
  EXPECT_EQ(s.seen, 0);
  EXPECT_GT(s.obscuration, 450);
  EXPECT_GE(s.endTile, 3);
  EXPECT_LE(s.endTile, 6);
  EXPECT_LE(s.firstTile, s.endTile);
}

TEST_F(SightTest, VehicleBlocksOnlyLowEyesAndNeverBeforeTheBattle) {
  Row([](auto&) {});
  OccupySubCell(5, 5, 3, 0);
  EXPECT_EQ(Look(0, 5, 9, 5).seen, 0);
  PreBattle = 1;
  EXPECT_EQ(Look(0, 5, 9, 5).seen, 1);
  PreBattle = 0;
  // Eyes more than 4 above the vehicle's point height look over it.
  MapTiles[0].subCellHeight.fill(10);
  MapTiles[9].subCellHeight.fill(10);
  EXPECT_EQ(Look(0, 5, 9, 5).seen, 1);
  MapTiles[0].subCellHeight.fill(1);
  MapTiles[9].subCellHeight.fill(1);
  EXPECT_EQ(Look(0, 5, 9, 5).seen, 0);  // eye 3 <= 0 + 4
}

TEST_F(SightTest, MidLineObstacleAndEyeHeightsByStance) {
  Row([](std::vector<MapTile>& tiles) {
    tiles[4].subCellElement.fill(kLow);  // top 3
    tiles[0].subCellElement[5] = kRaised;
    tiles[9].subCellElement[5] = kRaised;
    tiles[0].subCellElement[6] = kFoxhole;
    tiles[9].subCellElement[6] = kFoxhole;
  });
  // Standing on open ground he looks crouched: eye 2 is below the top.
  Sight s = Look(0, 7, 9, 7, 2);
  EXPECT_EQ(s.seen, 0);
  EXPECT_EQ(s.endTile, 4);
  // On a raised element he looks standing: eye 4 clears it.
  EXPECT_EQ(Look(0, 5, 9, 5, 0).seen, 1);
  // In a foxhole he looks prone.
  EXPECT_EQ(Look(0, 6, 9, 6, 2).seen, 0);
}

TEST_F(SightTest, WholeTileTargetEndsOnEnteringIt) {
  Row([](auto&) {});
  const Sight toTile = Look(0, 5, 9, -1);
  EXPECT_EQ(toTile.seen, 1);
  const Sight toPoint = Look(0, 5, 9, 5);
  int lastTile = -1, lastPoint = -1;
  for (int16_t t : toTile.tiles) if (t >= 0) lastTile = t;
  for (int16_t t : toPoint.tiles) if (t >= 0) lastPoint = t;
  EXPECT_EQ(lastTile, 8);
  EXPECT_EQ(lastPoint, 9);
  EXPECT_EQ(toPoint.tiles[0], 0);
  EXPECT_EQ(toPoint.tiles[1], 1);
}

TEST_F(SightTest, RayStepPoint) {
  Row([](auto&) {});
  int16_t tile;
  int8_t sub;
  RayStepPoint(0, 5, 9, 5, 2, tile, sub);
  EXPECT_EQ(tile, 0);
  EXPECT_EQ(sub, 6);
  RayStepPoint(0, 5, 9, 5, 16, tile, sub);
  EXPECT_EQ(tile, 2);
  EXPECT_EQ(sub, 5);
  RayStepPoint(3, 5, 3, 5, 4, tile, sub);
  EXPECT_EQ(tile, 3);
  EXPECT_EQ(sub, 5);
  EXPECT_EQ(InterpolateAlongLine(0, 5, 10, 4, 5, 30, 2, 5), 20);
  EXPECT_EQ(InterpolateAlongLine(0, 5, 30, 4, 5, 10, 1, 5), 25);
}

TEST_F(SightTest, PointCoverAndProtection) {
  Row([](std::vector<MapTile>& tiles) {
    tiles[3].subCellElement.fill(kLow);
    tiles[5].subCellElement[4] = kLow;
  });
  int32_t cover = -1, protection = -1;
  EXPECT_EQ(PointCoverAndProtection(3, 5, 1, 8, 0, cover, protection), 0);
  EXPECT_EQ(cover, 80);
  EXPECT_EQ(protection, 7);
  PointCoverAndProtection(3, 5, 1, 9, 0, cover, protection);
  EXPECT_EQ(cover, 0);
  EXPECT_EQ(protection, 0);
  // Own kind-1 element gives its own values in full.
  PointCoverAndProtection(3, 5, 2, 2, 0, cover, protection);
  EXPECT_EQ(cover, 60);
  EXPECT_EQ(protection, 6);
  // On open ground beside an obstacle to the east, the obstacle counts, but
  // a kind-1 neighbour gives nothing unless the own element is kind 3.
  PointCoverAndProtection(5, 5, 1, 6, 0, cover, protection);
  EXPECT_EQ(cover, 0);
  // At the map edge the walk stops at the first failing step.
  EXPECT_EQ(PointCoverAndProtection(0, 4, 1, 6, 0, cover, protection), 0);
  EXPECT_EQ(cover, 0);
  // A vehicle of the given side on a looked-at sub-cell answers 1.
  OccupySubCell(6, 6, 3, 1);
  EXPECT_EQ(PointCoverAndProtection(5, 7, 1, 2, 1, cover, protection), 1);
  EXPECT_EQ(PointCoverAndProtection(5, 7, 1, 2, 0, cover, protection), 0);
}

TEST_F(SightTest, HeightAdvantageAndCombinedCover) {
  Row([](auto&) {});
  int16_t slope = 0;
  EXPECT_EQ(HeightAdvantageModifier(3, 2, 1, 5, 0, slope), -100);  // eye 1 above 0 + 2
  EXPECT_EQ(slope, 10);
  EXPECT_EQ(HeightAdvantageModifier(2, 2, 1, 5, 10, slope), 0);
  EXPECT_EQ(HeightAdvantageModifier(0, 2, 1, 5, 9, slope), 50);  // -2 x 10 / 10
  EXPECT_EQ(CombineCoverProtection(300, 0), 0);
  EXPECT_EQ(CombineCoverProtection(100, 256), 300);
  EXPECT_FALSE(TileHasScreeningElement(2));
}

}  // namespace
}  // namespace hf4::test

namespace hf4::test {
namespace {

class TeamSightTest : public MapTest {
 protected:
  void SetUp() override {
    // Forest across the middle row hides the lower-left corner from the
    // top-right one; the top row is open.
    InstallTestMap(10, 3, [](std::vector<MapTile>& tiles) {
      for (int c = 3; c <= 6; ++c) tiles[10 + c].subCellElement.fill(kForest);
    });
    auto& soldiers = Sides[0].soldiers;
    soldiers.assign(2, Soldier{});
    for (int i = 0; i < 2; ++i) {
      soldiers[i].index = static_cast<int16_t>(i);
      soldiers[i].healthState = 1;
      soldiers[i].stance = 2;
      soldiers[i].subCell = 5;
    }
    soldiers[0].tile = 0;
    soldiers[1].tile = 20;
    team_.kind = 3;
    team_.forceData.member.fill(-1);
    team_.forceData.member[0] = 0;
    team_.forceData.member[1] = 1;
    team_.menCount = 2;
    team_.gunner = 1;
    team_.position = {0, 5};
    team_.stance = 2;
  }
  void TearDown() override {
    Sides[0] = BattleSide{};
    MapTest::TearDown();
  }
  uint8_t Sees(int perSoldier, int gunnerOnly, int targetTile) {
    int16_t ft, et;
    int8_t fs, es;
    int32_t obscuration;
    return TeamLineOfSight(&team_, nullptr, -1, perSoldier, gunnerOnly, targetTile, 5, ft, fs, et, es, nullptr,
                           obscuration);
  }
  Team team_;
};

TEST_F(TeamSightTest, AnyManWhoSeesIsEnough) {
  EXPECT_EQ(Sees(1, 0, 9), 1);
  // Only the crew-weapon holder looks, and he is behind the forest.
  EXPECT_EQ(Sees(1, 1, 9), 0);
  // A third man without a first assistant makes every fit man look again.
  Sides[0].soldiers.push_back(Sides[0].soldiers[0]);
  Sides[0].soldiers[2].index = 2;
  team_.forceData.member[2] = 2;
  team_.menCount = 3;
  EXPECT_EQ(Sees(1, 1, 9), 1);
  // The team as a whole looks from its own point.
  EXPECT_EQ(Sees(0, 0, 9), 1);
  EXPECT_EQ(Sees(1, 0, -1), 0);
  // A man out of action does not look.
  Sides[0].soldiers[0].healthState = 3;
  Sides[0].soldiers[2].healthState = 3;
  EXPECT_EQ(Sees(1, 0, 9), 0);
}

}  // namespace
}  // namespace hf4::test
