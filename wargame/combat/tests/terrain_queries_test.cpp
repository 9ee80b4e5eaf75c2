// Crossing values, open sides, tile ratings and the fire effect rating on
// small maps whose per-tile summaries the checks set directly.
#include "wargame/combat/terrain_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/tests/map_fixture.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/tasks/task_neighbours.h"

namespace hf4::test {
namespace {


class TerrainTest : public MapTest {
 protected:
  void SetUp() override {
    InstallOpenMap(kColumns, kColumns);
    // Every tile open, costing 10 x (mode + 1) in a movement mode and 7 on foot.
    for (MapTile& t : MapTiles) {
      for (int m = 0; m < 5; ++m) t.moveCostAverage[m] = 10 * (m + 1);
      t.moveBlockedDirs.fill(0);
      t.fireBlockedDirs = 0;
      t.blockingAverage = 7;
      t.valueSumA = t.valueSumB = 0;
      t.markerFlag = 0;
      t.vehicleMask = 0;
    }
  }
  MapTile& At(int tile) { return MapTiles[static_cast<size_t>(tile)]; }
};

TEST_F(TerrainTest, EachCategoryCrossesInItsOwnMode) {
  const int a = TileAt(3, 3), b = TileAt(4, 3);  // side by side: 2 x A's cost + B's
  struct Case {
    int category;
    int mode;  // -1 on foot
  } cases[] = {{8, 1},  {9, 2},  {10, 3}, {18, 3}, {20, 3}, {11, 4}, {12, 4}, {13, 4}, {19, 4},
               {14, 0}, {15, 0}, {16, 0}, {0, -1}, {1, -1}, {5, -1}, {17, -1}, {21, -1}};
  for (const Case& c : cases) {
    const int cost = c.mode < 0 ? 7 : 10 * (c.mode + 1);
    EXPECT_EQ(TileCoverFrom(c.category, a, b, -1, -1), 3 * cost) << c.category;
    // Only the category's own blocked directions close the way east.
    for (int m = -1; m < 5; ++m) {
      if (m < 0) At(a).fireBlockedDirs = 0x04;
      else At(a).moveBlockedDirs[static_cast<size_t>(m)] = 0x04;
      EXPECT_EQ(TileCoverFrom(c.category, a, b, 5, 5) == 0, m == c.mode) << c.category << " mode " << m;
      At(a).fireBlockedDirs = 0;
      At(a).moveBlockedDirs.fill(0);
    }
  }
  // The value sums raise a movement mode's cost, not the foot cost.
  At(a).valueSumA = 3;
  At(a).valueSumB = 1;
  At(b).valueSumA = 3;
  At(b).valueSumB = 1;
  EXPECT_EQ(TileCoverFrom(14, a, b, 5, 5), 3 * (10 + 20 + 3));
  EXPECT_EQ(TileCoverFrom(1, a, b, 5, 5), 3 * 7);
}

TEST_F(TerrainTest, CategoriesSixAndSevenPayAFifthMoreExceptOnTheirOwnTile) {
  const int a = TileAt(3, 3), b = TileAt(4, 3);
  At(a).blockingAverage = At(b).blockingAverage = 9;  // 1.2 x 9 = 10.8 -> 10
  EXPECT_EQ(TileCoverFrom(6, a, b, 5, 5), 30);
  EXPECT_EQ(TileCoverFrom(7, a, b, 5, 5), 30);
  EXPECT_EQ(TileCoverFrom(1, a, b, 5, 5), 27);
  // The same tile: its own cost, without the factor or the mine factor.
  At(a).markerFlag = 1;
  EXPECT_EQ(TileCoverFrom(6, a, a, 5, 5), 9);
  EXPECT_EQ(TileCoverFrom(13, a, a, -1, 255), 50);
  At(a).fireBlockedDirs = 0xFF;
  EXPECT_EQ(TileCoverFrom(6, a, a, 5, 5), 0);
  At(a).moveBlockedDirs[4] = 0xFF;
  EXPECT_EQ(TileCoverFrom(13, a, a, 5, 5), 0);
  // A mined tile's share of a longer crossing counts eight times.
  At(a).fireBlockedDirs = 0;
  EXPECT_EQ(TileCoverFrom(1, a, b, 5, 5), 8 * 18 + 9);
  // Off the map nothing is crossed.
  EXPECT_EQ(TileCoverFrom(1, -1, b, 5, 5), 0);
  EXPECT_EQ(TileCoverFrom(1, a, kColumns * kColumns, 5, 5), 0);
}

TEST_F(TerrainTest, LinesOfTwoAndTenTilesStraightAndDiagonal) {
  // Ten tiles east: the start counts twice, each tile between once, and the
  // goal nothing, as the walk's counter has run out there.
  for (int c = 0; c <= 10; ++c) At(TileAt(c, 0)).blockingAverage = c == 0 ? 7 : c == 10 ? 1000 : c;
  EXPECT_EQ(TileCoverFrom(1, TileAt(0, 0), TileAt(10, 0), 5, 5), 14 + 45);
  for (MapTile& t : MapTiles) t.blockingAverage = 48;
  EXPECT_EQ(TileCoverFrom(1, TileAt(0, 0), TileAt(2, 0), 5, 5), 96 + 48);
  // Diagonals: one step, and ten steps down the diagonal tiles.
  EXPECT_EQ(TileCoverFrom(1, TileAt(0, 0), TileAt(1, 1), 5, 5), 144);
  EXPECT_EQ(TileCoverFrom(1, TileAt(0, 0), TileAt(10, 10), 5, 5), 784);
  // A tile beside the diagonal plays no part; one on it closed ends the crossing.
  At(TileAt(5, 4)).fireBlockedDirs = 0xFF;
  EXPECT_EQ(TileCoverFrom(1, TileAt(0, 0), TileAt(10, 10), 5, 5), 784);
  At(TileAt(5, 5)).fireBlockedDirs = 0xFF;
  EXPECT_EQ(TileCoverFrom(1, TileAt(0, 0), TileAt(10, 10), 5, 5), 0);
}

// The crossing walked probe by probe on the map's own geometry, as plainly
// as the rules put it: the model the traced and reused line shapes of
// TileCoverFrom must match.
int32_t WalkedCrossing(int category, int fromTile, int toTile, int fromSub, int toSub) {
  int mode = -1;
  switch (category) {
    case 8: mode = 1; break;
    case 9: mode = 2; break;
    case 10: case 18: case 20: mode = 3; break;
    case 11: case 12: case 13: case 19: mode = 4; break;
    case 14: case 15: case 16: mode = 0; break;
    default: break;
  }
  const auto cost = [&](const MapTile& t) -> int64_t {
    if (mode >= 0) return int64_t{t.moveCostAverage[static_cast<size_t>(mode)]} + 20 * int64_t{t.valueSumB} + t.valueSumA;
    if (category == 6 || category == 7) return static_cast<int16_t>(static_cast<int32_t>(1.2 * t.blockingAverage));
    return t.blockingAverage;
  };
  const auto share = [](const MapTile& t, int64_t c, int n) -> int64_t {
    if (n < 1) return 0;
    return t.markerFlag == 1 ? c * 8 / n * 8 : c * 8 / n;
  };
  const auto open = [&](int d, int tile, int sub) { return TileSideOpen(d, -1, tile, sub, mode); };
  const int sA = fromSub >= 0 && fromSub <= 15 ? fromSub : 5, sB = toSub >= 0 && toSub <= 15 ? toSub : 5;
  const int distance = MapDistanceExact(fromTile, sA, toTile, sB, 0);
  int step = std::min(distance, 8), n = step;
  const auto next = [&](int on, int16_t& tile, int8_t& sub) {
    for (;;) {
      RayStepPoint(fromTile, sA, toTile, sB, std::min(step, distance), tile, sub);
      if (tile != on) return;
      if (step >= distance) {
        tile = static_cast<int16_t>(toTile);
        sub = static_cast<int8_t>(sB);
        return;
      }
      step += 4;
      n += 4;
    }
  };
  int16_t tile = 0;
  int8_t sub = 0;
  next(fromTile, tile, sub);
  int half = 1;
  const int e1 = DirectionBetween(fromTile, 5, tile, 5, half);
  const int e2 = DirectionBetween(fromTile, sA, tile, sub, half);
  if (!open(e1, fromTile, sA) || !open(e2, fromTile, sA)) return 0;
  if (mode < 0) {
    const int back = ReverseDirection(e1);
    for (int side : {back, (back + 1) & 7, (back + 7) & 7}) {
      if (!SubCellOnTileSide(side, sA)) continue;
      if (!TileSideOpen(side, half, fromTile, 5, -1)) return 0;
      break;
    }
  }
  const MapTile& a = MapTiles[static_cast<size_t>(fromTile)];
  int64_t total = cost(a) * 8 / 4 * (a.markerFlag == 1 ? 8 : 1);
  step += 8;
  int current = tile, currentSub = sub;
  int in1 = ReverseDirection(e1), in2 = ReverseDirection(e2);
  while (current != toTile) {
    next(current, tile, sub);
    const int out1 = DirectionBetween(current, 5, tile, 5, half);
    const int out2 = DirectionBetween(current, currentSub, tile, sub, half);
    if (!open(out1, current, -1) || !open(in1, current, -1) || !open(out2, current, -1) || !open(in2, current, -1))
      return 0;
    total += share(MapTiles[static_cast<size_t>(current)], cost(MapTiles[static_cast<size_t>(current)]), n);
    current = tile;
    currentSub = sub;
    in1 = ReverseDirection(out1);
    in2 = ReverseDirection(out2);
    step += 8;
    n = step > distance ? distance - step + 8 : 8;
  }
  if (!open(in1, toTile, sB) || !open(in2, toTile, sB)) return 0;
  if (n >= 1) total += share(MapTiles[static_cast<size_t>(toTile)], cost(MapTiles[static_cast<size_t>(toTile)]), n);
  return static_cast<int32_t>(total);
}

TEST_F(TerrainTest, EveryLineCostsWhatWalkingItProbeByProbeCosts) {
  // Rough ground: blocked sides, costs and markers scattered over the map.
  uint32_t seed = 12345;
  const auto roll = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (MapTile& t : MapTiles) {
    for (int m = 0; m < 5; ++m) {
      t.moveBlockedDirs[static_cast<size_t>(m)] = roll(4) == 0 ? static_cast<uint8_t>(1u << roll(8)) : 0;
      t.moveCostAverage[static_cast<size_t>(m)] = static_cast<int16_t>(1 + roll(200));
    }
    t.fireBlockedDirs = roll(5) == 0 ? static_cast<uint8_t>(1u << roll(8) | 1u << roll(8)) : 0;
    t.blockingAverage = static_cast<int16_t>(1 + roll(300));
    t.valueSumA = static_cast<int16_t>(roll(3));
    t.markerFlag = roll(40) == 0 ? 1 : 0;
  }
  const int categories[] = {1, 6, 8, 9, 10, 12, 15};
  int lines = 0, closed = 0;
  // Every line from the tiles of one corner block to every tile within six
  // columns and rows, from and to the centre and a corner sub-cell: the same
  // shapes start again and again at other places.
  for (int fromRow = 0; fromRow < 6; ++fromRow)
    for (int fromColumn = 0; fromColumn < 6; ++fromColumn)
      for (int toRow = 0; toRow < kColumns; ++toRow)
        for (int toColumn = 0; toColumn < kColumns; ++toColumn)
          for (const auto& [sa, sb] : {std::pair{5, 5}, std::pair{-1, 12}, std::pair{3, 0}}) {
            const int a = TileAt(fromColumn, fromRow), b = TileAt(toColumn, toRow);
            int32_t together[std::size(categories)];
            TileCoversFrom(categories, static_cast<int>(std::size(categories)), a, b, sa, sb, together);
            for (size_t i = 0; i < std::size(categories); ++i) {
              const int32_t walked = a == b ? TileCoverFrom(categories[i], a, b, sa, sb)
                                            : WalkedCrossing(categories[i], a, b, sa, sb);
              ASSERT_EQ(TileCoverFrom(categories[i], a, b, sa, sb), walked)
                  << categories[i] << ": " << a << "/" << sa << " to " << b << "/" << sb;
              ASSERT_EQ(together[i], walked) << categories[i];
              ++lines;
              closed += walked == 0;
            }
          }
  // The ground closes some of the lines and leaves most open.
  EXPECT_GT(closed, lines / 20);
  EXPECT_LT(closed, lines / 2);
}

TEST_F(TerrainTest, AStartOnTheSideOfTravelIsNotStoppedByItsBlockedBit) {
  const int a = TileAt(3, 3), b = TileAt(4, 3);
  At(a).moveBlockedDirs[4] = 0x04;  // east
  EXPECT_EQ(TileCoverFrom(13, a, b, 5, 5), 0);
  EXPECT_EQ(TileCoverFrom(13, a, b, -1, 5), 0);
  EXPECT_GT(TileCoverFrom(13, a, b, 7, 5), 0);  // sub-cell 7 lies on the east side
  EXPECT_TRUE(TileSideOpen(2, -1, a, 7, 4));
  EXPECT_FALSE(TileSideOpen(2, -1, a, 6, 4));
  // A half step toward the next direction also asks for its bit.
  At(a).moveBlockedDirs[4] = 0x08;  // south-east
  EXPECT_TRUE(TileSideOpen(2, -1, a, 6, 4));
  EXPECT_FALSE(TileSideOpen(2, 2, a, 6, 4));
  EXPECT_TRUE(TileSideOpen(2, 0, a, 6, 4));
}

TEST_F(TerrainTest, AFootCornerIsCutWhenBothWaysRoundAreOpen) {
  // A tile closed toward the north-east: on foot the corner is cut when
  // sub-cells 2 and 7 let a man lie down and both L-shaped ways are open.
  const int a = TileAt(3, 3);
  At(a).fireBlockedDirs = 0x02;
  At(a).moveBlockedDirs[4] = 0x02;
  EXPECT_TRUE(TileSideOpen(1, -1, a, -1, -1));
  EXPECT_FALSE(TileSideOpen(1, -1, a, -1, 4));  // never in a movement mode
  At(TileAt(4, 3)).fireBlockedDirs = 0x01;      // the east neighbour closed north
  EXPECT_FALSE(TileSideOpen(1, -1, a, -1, -1));
  At(TileAt(4, 3)).fireBlockedDirs = 0;
  At(a).subCellElement[7] = kBlock;  // a man cannot lie beside the corner
  EXPECT_FALSE(DiagonalCornerOpen(1, a, -1));
  At(a).subCellElement[7] = kOpen;
  EXPECT_TRUE(DiagonalCornerOpen(1, a, -1));
  EXPECT_FALSE(DiagonalCornerOpen(1, a, 5));  // only for the whole tile
  EXPECT_FALSE(DiagonalCornerOpen(2, a, -1));
  // At the map's top edge the missing neighbour anticlockwise (north) is not
  // needed; at its right edge the missing one clockwise (east) closes the corner.
  EXPECT_TRUE(DiagonalCornerOpen(1, TileAt(3, 0), -1));
  EXPECT_FALSE(DiagonalCornerOpen(1, TileAt(kColumns - 1, 3), -1));
}

TEST_F(TerrainTest, VehicleTileShareFollowsTheFootprintAtTheGoal) {
  const int t = TileAt(5, 5);
  EXPECT_EQ(VehicleTileCost(t, 4, 8, 0, 5, TileAt(9, 9), 5), 50);  // no vehicle: the tile cost
  EXPECT_EQ(VehicleTileCost(t, 4, 0, 0, 5, t, 5), 0);
  At(t).vehicleMask = 0x777;  // a vehicle standing at sub-cell 5
  struct Case {
    int goalTile, goalSub;
    int32_t share;
  } cases[] = {
      {t, 5, 50},               // its own footprint clears every centre bit
      {t, 6, 50},               // so does one a sub-cell east (exclusive-or)
      {t, 0, 0},                // one centre bit is left
      {TileAt(6, 5), 4, 0},     // 8 away: the footprint does not reach the centre
      {TileAt(7, 5), 5, 0},     // 16 away
      {TileAt(7, 6), 5, 0},     // 20 away
  };
  for (const Case& c : cases)
    EXPECT_EQ(VehicleTileCost(t, 4, 8, 0, 5, c.goalTile, c.goalSub), c.share) << c.goalTile << "/" << c.goalSub;
  At(t).markerFlag = 2;
  EXPECT_EQ(VehicleTileCost(t, 4, 16, 0, 5, t, 5), 8 * 25);
}

TEST_F(TerrainTest, AVehicleProbesEveryLaterTileAgainFromThePointThatFoundIt) {
  for (MapTile& t : MapTiles) t.moveCostAverage[4] = 48;
  // Straight: A 4, the first tile 8, the later ones 16, the goal 8.
  EXPECT_EQ(VehicleCrossingCost(13, TileAt(0, 0), TileAt(10, 0), 5, 5), 96 + 48 + 8 * 24 + 48);
  EXPECT_EQ(TileCoverFrom(13, TileAt(0, 0), TileAt(10, 0), 5, 5), 96 + 9 * 48);
  EXPECT_EQ(VehicleCrossingCost(13, TileAt(0, 0), TileAt(10, 10), 5, 5), 333);
  // A tile on the way whose centre holds another vehicle ends the crossing;
  // the start's own share of 0 does not.
  At(TileAt(0, 0)).vehicleMask = 0x660;
  EXPECT_EQ(VehicleCrossingCost(13, TileAt(0, 0), TileAt(10, 0), 5, 5), 48 + 8 * 24 + 48);
  At(TileAt(4, 0)).vehicleMask = 0x660;
  EXPECT_EQ(VehicleCrossingCost(13, TileAt(0, 0), TileAt(10, 0), 5, 5), 0);
  // Two tiles on: where the foot walk's counter has run out at the goal, the
  // vehicle's, probed again, still counts the goal.
  EXPECT_EQ(VehicleCrossingCost(13, TileAt(0, 1), TileAt(2, 1), 5, 5), 96 + 48 + 48);
  EXPECT_EQ(TileCoverFrom(13, TileAt(0, 1), TileAt(2, 1), 5, 5), 96 + 48);
}

TEST_F(TerrainTest, RatingsReadTheBetterNeighbourAndNothingOffTheMap) {
  const int t = TileAt(0, 0);
  At(t).coverByClass[0] = 300;
  At(t).protectionByClass[0] = 150;
  At(TileAt(1, 0)).coverByClass[0] = 400;
  EXPECT_EQ(TileCoverRating(1, t, -1), COM_AttributeToScale128(300));
  EXPECT_EQ(TileCoverRating(1, t, 2), COM_AttributeToScale128(400));
  EXPECT_EQ(TileCoverRating(1, t, 6), COM_AttributeToScale128(300));  // off the map: the tile itself
  EXPECT_EQ(TileCoverRating(1, t, 7), COM_AttributeToScale128(300));
  EXPECT_EQ(TileProtectionRating(1, t, 0), COM_AttributeToScale128(150));
  // Guns read class 1; a mined tile rates a quarter.
  At(t).protectionByClass[1] = 200;
  At(t).markerFlag = 1;
  EXPECT_EQ(TileProtectionRating(15, t, -1), COM_AttributeToScale128(50));
  At(t).coverByClass[0] = 3;
  EXPECT_EQ(TileCoverRating(17, t, 8), 0);
  // A tile outside the map rates 0 in both.
  for (int tile : {-1, kColumns * kColumns, 30000}) {
    EXPECT_EQ(TileCoverRating(1, tile, 2), 0) << tile;
    EXPECT_EQ(TileProtectionRating(1, tile, 2), 0) << tile;
  }
}

TEST_F(TerrainTest, VehicleCoverIsZeroWhateverTheValueSum) {
  const int t = TileAt(4, 4);
  At(t).valueSumB = -1;
  At(t).coverByClass[2] = 0;
  At(TileAt(5, 4)).valueSumB = -1;
  EXPECT_EQ(TileCoverRating(20, t, -1), COM_AttributeToScale128(0));
  EXPECT_EQ(TileCoverRating(20, t, 2), COM_AttributeToScale128(0));
}

TEST_F(TerrainTest, BuildingsAndFeatures) {
  const int t = TileAt(2, 2);
  ElementTypes[kWall].losFlags |= kLosBuilding;
  for (int sc = 0; sc < 7; ++sc) At(t).subCellElement[static_cast<size_t>(sc)] = kWall;
  EXPECT_FALSE(TileIsBuilding(t));
  At(t).subCellElement[7] = kWall;
  EXPECT_TRUE(TileIsBuilding(t));
  EXPECT_FALSE(TileIsBuilding(-1));
  At(t).tileBuildingHeight = 3;
  At(t).terrainCode = 0;
  EXPECT_EQ(TileFeatureValue(t), -1);
  At(t).terrainCode = 256;
  EXPECT_EQ(TileFeatureValue(t), 3);
  EXPECT_EQ(TileFeatureValue(kColumns * kColumns), -1);
}

TEST_F(TerrainTest, ThePlannerReachesTheRealQueries) {
  const CombatServices& ops = RealNeighbours().combat;
  const int a = TileAt(3, 3), b = TileAt(4, 3);
  EXPECT_EQ(ops.tileLineMoveCost(1, a, b, 255, 255), TileCoverFrom(1, a, b, -1, -1));
  EXPECT_EQ(ops.vehicleLineCost(13, a, b, 5, 5), VehicleCrossingCost(13, a, b, 5, 5));
  At(a).terrainCode = 256;
  At(a).tileBuildingHeight = 2;
  EXPECT_EQ(ops.tileFeatureValue(a), 2);
  At(a).protectionByClass[0] = 300;
  EXPECT_EQ(ops.tileProtectionRating(1, a, -1), COM_AttributeToScale128(300));
  EXPECT_EQ(ops.fireEstimate(nullptr, 1, b, nullptr, 1, a), FireEffectRating(nullptr, 1, b, nullptr, 1, a));
}

class FireEffectTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 3; ++i) AddSoldier(f0, i, kRifleman, 0);
    AddTeam(f0, 0, kSquad, {0, 1, 2});
    for (int i = 0; i < 3; ++i) AddSoldier(f1, i, kRifleman, 0);
    AddTeam(f1, 0, kSquad, {0, 1, 2});
    // A rifle that does something against both men and armour.
    WeaponType& rifle = WeaponTypes[kRifle];
    rifle.fireFlags = 0x01;
    rifle.fireTime = 10;
    rifle.accuracy = {200, 200, 200, 0, 200};
    for (auto& band : rifle.bandLimit)
      for (auto& v : band) v = 100;
    for (auto& band : rifle.penetration)
      for (int k = 0; k < kAmmoKinds; ++k) band[k] = k == 3 ? 0 : 200;
    ASSERT_EQ(Build(0, f0), 1);
    ASSERT_EQ(Build(1, f1), 1);
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < 3; ++i) {
        Soldier& s = S(side, i);
        s.tile = static_cast<int16_t>(side == 0 ? TileAt(2, 2) : TileAt(2, 6));
        s.subCell = static_cast<uint8_t>(i);
        s.moraleState = 4;
        s.suppressionState = 1;
      }
  }
};

TEST_F(FireEffectTest, AFirerAloneSumsItsMenAgainstTheTargetKind) {
  const int from = TileAt(2, 2), to = TileAt(2, 6);
  const int r = MapDistance(from, 5, to, 5, 1);
  int soft = 0, armour = 0;
  for (int i = 0; i < 3; ++i) {
    soft += SoldierFirepowerAtRange(&S(0, i), r, 0);
    armour += SoldierFirepowerAtRange(&S(0, i), r, 1);
  }
  ASSERT_NE(COM_AttributeToScale128(soft), COM_AttributeToScale128(armour));
  EXPECT_EQ(FireEffectRating(&T(0, 0), 1, from, nullptr, 1, to), COM_AttributeToScale128(soft));
  EXPECT_EQ(FireEffectRating(&T(0, 0), 1, from, nullptr, 11, to), COM_AttributeToScale128(armour));
  // With a target team the team rule answers.
  EXPECT_EQ(FireEffectRating(&T(0, 0), 1, from, &T(1, 0), 1, to),
            COM_AttributeToScale128(TeamFireEffect(&T(0, 0), from, &T(1, 0), to)));
}

TEST_F(FireEffectTest, HeldRatingsAgainstGroundAreKeptPerTeamAndKindUntilLetGo) {
  const int from = TileAt(2, 2), to = TileAt(2, 6);
  S(1, 0).moraleState = 0;  // the other team rates lower
  const int soft = FireEffectRating(&T(0, 0), 1, from, nullptr, 1, to);
  const int armour = FireEffectRating(&T(0, 0), 1, from, nullptr, 11, to);
  const int other = FireEffectRating(&T(1, 0), 1, from, nullptr, 1, to);
  ASSERT_GT(soft, other);
  ASSERT_GT(other, 0);
  ASSERT_NE(soft, armour);
  HoldFireEstimates(true);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(FireEffectRating(&T(0, 0), 1, from, nullptr, 1, to), soft);
    EXPECT_EQ(FireEffectRating(&T(0, 0), 1, from, nullptr, 11, to), armour);
    EXPECT_EQ(FireEffectRating(&T(1, 0), 1, from, nullptr, 1, to), other);
  }
  // What was rated is kept while held (nothing was to change); holds nest,
  // and the last one let go forgets.
  EXPECT_EQ(FireEffectRating(&T(1, 0), 1, from, nullptr, 1, to), other);
  S(1, 1).moraleState = 0;
  EXPECT_EQ(FireEffectRating(&T(1, 0), 1, from, nullptr, 1, to), other);
  HoldFireEstimates(true);
  HoldFireEstimates(false);
  EXPECT_EQ(FireEffectRating(&T(1, 0), 1, from, nullptr, 1, to), other);
  HoldFireEstimates(false);
  EXPECT_LT(FireEffectRating(&T(1, 0), 1, from, nullptr, 1, to), other);
}

TEST_F(FireEffectTest, WithoutAFirerTheGroundAndDistanceRateAtMostTwenty) {
  const int from = TileAt(2, 2), to = TileAt(2, 6);  // 32 apart: 6 more protection
  MapTiles[static_cast<size_t>(to)].protectionByClass[0] = 300;  // 90 toward the firer
  EXPECT_EQ(FireEffectRating(nullptr, 1, from, nullptr, 1, to), COM_AttributeToScale128(128 - 96));
  // An armoured firer halves the target's protection.
  EXPECT_EQ(FireEffectRating(nullptr, 11, from, nullptr, 1, to), COM_AttributeToScale128(128 - 51));
  MapTiles[static_cast<size_t>(to)].protectionByClass[0] = 0;
  EXPECT_EQ(FireEffectRating(nullptr, 1, to, nullptr, 1, to), 20);
  MapTiles[static_cast<size_t>(to)].protectionByClass[0] = 1000;
  EXPECT_EQ(FireEffectRating(nullptr, 1, from, nullptr, 1, to), 0);
}

}  // namespace
}  // namespace hf4::test
