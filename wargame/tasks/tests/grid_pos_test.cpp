#include "wargame/tasks/grid_pos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "tools/lib/hf4_map_writer.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace {

GridPos Cell(int c, int r, int sub = -1) {
  GridPos p;
  p.InitCell(c, r, sub);
  return p;
}
GridPos Tile(int x, int y, int subCell = 5) {
  GridPos p;
  p.InitTile(x, y, subCell);
  return p;
}
bool IsInvalid(const GridPos& p) {
  return p.column == -1 && p.row == -1 && p.subPosition == -1 && p.subCell == 5 && p.tileX == -1 && p.tileY == -1 &&
         p.tileIndex == -1;
}

class GridPosTest : public ::testing::Test {
 protected:
  void SetUp() override { scope.battle.SetMap(74, 74); }
  FakeBattleScope scope;
};

TEST_F(GridPosTest, SubPositionsAndTileOffsetsRoundTrip) {
  struct Case {
    int sub, dx, dy;
  };
  const Case cases[] = {{-1, 1, 1}, {0, 1, 0}, {1, 2, 0}, {2, 2, 1}, {3, 2, 2},
                        {4, 1, 2},  {5, 0, 2}, {6, 0, 1}, {7, 0, 0}};
  for (const Case& c : cases) {
    const GridPos p = Cell(5, 7, c.sub);
    EXPECT_EQ(p.tileX, 15 + c.dx) << c.sub;
    EXPECT_EQ(p.tileY, 21 + c.dy) << c.sub;
    EXPECT_EQ(p.tileIndex, p.tileY * 74 + p.tileX) << c.sub;
    const GridPos back = Tile(p.tileX, p.tileY);
    EXPECT_EQ(back.column, 5);
    EXPECT_EQ(back.row, 7);
    EXPECT_EQ(back.subPosition, c.sub);
    GridPos byIndex;
    byIndex.SetTileIndex(p.tileIndex, 9);
    EXPECT_EQ(byIndex.subPosition, c.sub);
    EXPECT_EQ(byIndex.subCell, 9);
  }
}

TEST_F(GridPosTest, InvalidPositions) {
  EXPECT_TRUE(IsInvalid(GridPos()));
  EXPECT_TRUE(IsInvalid(Cell(3, 3, 8)));
  EXPECT_TRUE(IsInvalid(Cell(24, 0)));
  EXPECT_TRUE(IsInvalid(Cell(0, -1)));
  EXPECT_TRUE(IsInvalid(Tile(74, 0)));
  GridPos p;
  p.SetTileIndex(74 * 74, 5, new GridPos);  // off the map: the given chain is dropped
  EXPECT_TRUE(IsInvalid(p));
  EXPECT_EQ(p.next, nullptr);
  // The leftover columns 72 and 73 of a 74-wide map belong to no cell.
  for (int x : {72, 73}) {
    const GridPos t = Tile(x, 10);
    EXPECT_EQ(t.column, 24);
    EXPECT_FALSE(t.HasCell());
  }
  // A bare cell has no tile fields; a sub-position on an invalid cell invalidates.
  const GridPos bare = BareCell(4, 4);
  EXPECT_EQ(bare.tileIndex, -1);
  EXPECT_TRUE(bare.HasCell());
  GridPos off = Cell(30, 30);
  off.SetSubPosition(2);
  EXPECT_TRUE(IsInvalid(off));
}

TEST_F(GridPosTest, EveryTileOfTheDemoMapAgreesWithTheBattleMapsCells) {
  const demo::MapSpec spec = demo::DemoLargeMap();
  ASSERT_EQ(spec.columns, 74);
  const MapHeader saved = Map;
  Map.columns = static_cast<int16_t>(spec.columns);
  Map.rows = static_cast<int16_t>(spec.rows);
  Map.tileCount = static_cast<int16_t>(spec.columns * spec.rows);
  const ScopedNeighbours real(RealNeighbours());
  for (int tile = 0; tile < spec.columns * spec.rows; ++tile) {
    GridPos p;
    p.SetTileIndex(tile);
    ASSERT_EQ(p.subPosition, SubPositionOfTile(tile)) << tile;
    ASSERT_EQ(CellIndex(p.column, p.row, p.subPosition), tile) << tile;
  }
  Map = saved;
}

TEST_F(GridPosTest, DirectionToFollowsTheDiagonalRule) {
  EXPECT_EQ(BareCell(2, 5).DirectionTo(BareCell(9, 1)), 1);
  EXPECT_EQ(BareCell(2, 5).DirectionTo(BareCell(12, 1)), 2);
  EXPECT_EQ(BareCell(2, 5).DirectionTo(BareCell(2, 5)), 255);
  EXPECT_EQ(BareCell(2, 5).DirectionTo(BareCell(2, 9)), 4);
  EXPECT_EQ(BareCell(9, 9).DirectionTo(BareCell(2, 2)), 7);
  // Same tile and sub-cell.
  EXPECT_EQ(Tile(10, 10, 3).DirectionTo(Tile(10, 10, 3)), 255);
  // Far apart on tiles: by the tile differences.
  EXPECT_EQ(Tile(10, 10).DirectionTo(Tile(20, 13)), 2);
}

TEST_F(GridPosTest, BearingTo) {
  const GridPos from = Tile(10, 10);
  EXPECT_EQ(from.BearingTo(Tile(11, 9)), 45);
  EXPECT_EQ(from.BearingTo(Tile(10, 3)), 0);
  EXPECT_EQ(from.BearingTo(Tile(2, 11)), 270);
  EXPECT_EQ(from.BearingTo(Tile(3, 11)), 255);
  EXPECT_EQ(from.BearingTo(Tile(10, 12)), 180);
  EXPECT_EQ(from.BearingTo(Tile(10, 10)), -1);
}

// Against libm: the thresholds are floor(tan(15k + 7.5 degrees) x 10^4) - 1,
// so only ratios within 10^-4 below a boundary may round the other way.
TEST_F(GridPosTest, BearingToAgreesWithAtan2) {
  std::set<std::pair<int, int>> differing;
  for (int dx = -80; dx <= 80; ++dx)
    for (int dy = -80; dy <= 80; ++dy) {
      if (dx == 0 && dy == 0) continue;
      GridPos a, b;
      a.tileX = 100;
      a.tileY = 100;
      b.tileX = static_cast<int16_t>(100 + dx);
      b.tileY = static_cast<int16_t>(100 + dy);
      double degrees = std::atan2(dx, -dy) * 180.0 / M_PI;
      if (degrees < 0) degrees += 360;
      int expected = static_cast<int>(std::lround(degrees / 15.0)) * 15 % 360;
      if (a.BearingTo(b) != expected) differing.emplace(dx, dy);
    }
  // A ratio |dy| / |dx| of at most 80 / 1 could fall into such a window only
  // just below a boundary's tangent (e.g. 0.13165 for 7.5 degrees); none
  // does within +-80, so the rule agrees with libm everywhere here.
  const std::set<std::pair<int, int>> known = {};
  EXPECT_EQ(differing, known);
}

TEST_F(GridPosTest, Stepping) {
  GridPos p = BareCell(0, 0);
  EXPECT_EQ(p.StepCellToward(BareCell(5, 1)), 2);
  EXPECT_EQ(p.column, 1);
  EXPECT_EQ(p.row, 0);
  // Both axes when neither difference is twice the other.
  GridPos q = Cell(4, 4, 3);
  EXPECT_EQ(q.StepCellToward(Cell(7, 6)), 3);
  EXPECT_EQ(q.column, 5);
  EXPECT_EQ(q.row, 5);
  EXPECT_EQ(q.subPosition, 3);
  EXPECT_EQ(q.tileX, 17);
  // A step off the grid restores the position.
  GridPos edge = BareCell(0, 0);
  GridPos outside;
  outside.column = -3;
  outside.row = 0;
  EXPECT_EQ(edge.StepCellToward(outside), 255);
  EXPECT_EQ(edge.column, 0);
  EXPECT_EQ(BareCell(3, 3).StepCellToward(BareCell(3, 3)), 255);
  GridPos t = Tile(10, 10);
  EXPECT_EQ(t.StepTileToward(Tile(10, 4)), 0);
  EXPECT_EQ(t.tileY, 9);
  EXPECT_EQ(t.row, 3);
  EXPECT_EQ(t.subPosition, 0);
}

TEST_F(GridPosTest, RelativePositionsWithADiagonalFacing) {
  const GridPos me = Cell(10, 10);
  // Facing 1 (toward higher columns and lower rows): left means dc + dr < 0.
  EXPECT_TRUE(me.TileOnLeft(Cell(10, 9), 1));
  EXPECT_TRUE(me.TileOnRight(Cell(10, 11), 1));
  EXPECT_TRUE(me.TileAhead(Cell(11, 10), 1));
  EXPECT_TRUE(me.TileBehind(Cell(9, 10), 1));
  EXPECT_FALSE(me.TileOnLeft(Cell(11, 9), 1));  // straight ahead
  EXPECT_EQ(me.LateralZone(Cell(10, 8), 1), 0);
  EXPECT_EQ(me.LateralZone(Cell(11, 9), 1), 1);
  EXPECT_EQ(me.LateralZone(Cell(11, 12), 1), 2);
  EXPECT_EQ(me.DepthZone(Cell(12, 10), 1), 0);
  EXPECT_EQ(me.DepthZone(Cell(8, 10), 1), 2);
  EXPECT_EQ(me.DepthZone(Cell(8, 10), 9), 255);
  EXPECT_FALSE(me.TileOnLeft(Cell(10, 9), 8));
  EXPECT_TRUE(Cell(13, 7).IsAheadBy(me, 1, 3));
  EXPECT_TRUE(Cell(7, 13).IsBehindBy(me, 1, 3));
  EXPECT_TRUE(Cell(8, 8).IsLeftOfBy(me, 1, 2));
  EXPECT_TRUE(Cell(12, 12).IsRightOfBy(me, 1, 2));
  // This tile on the ray from the other in direction d.
  EXPECT_TRUE(Tile(13, 7).TileOnRay(Tile(10, 10), 1));
  EXPECT_FALSE(Tile(13, 8).TileOnRay(Tile(10, 10), 1));
  EXPECT_FALSE(Tile(10, 10).TileOnRay(Tile(10, 10), 1));
  EXPECT_FALSE(Tile(7, 13).TileOnRay(Tile(10, 10), 1));
}

TEST_F(GridPosTest, ClampedShifts) {
  GridPos p = Cell(22, 1, 4);
  p.ShiftCellsAhead(1, 3);
  EXPECT_EQ(p.column, 23);
  EXPECT_EQ(p.row, 0);
  EXPECT_EQ(p.tileX, 70);
  EXPECT_EQ(p.tileY, 2);
  GridPos q = Cell(5, 5);
  q.ShiftCellsLeft(0, 9);  // left of north is west
  EXPECT_EQ(q.column, 0);
  q.ShiftCellsRight(0, 30);
  EXPECT_EQ(q.column, 23);
  GridPos t = Tile(70, 3);
  t.ShiftTilesBehind(0, 5);
  EXPECT_EQ(t.tileY, 8);
  t.ShiftTilesRight(0, 9);
  EXPECT_EQ(t.tileX, 73);
  EXPECT_EQ(t.column, 24);
  GridPos invalid;
  invalid.next = new GridPos;
  invalid.ShiftCellsAhead(2, 1);
  EXPECT_TRUE(IsInvalid(invalid));
  EXPECT_EQ(invalid.next, nullptr);
}

TEST_F(GridPosTest, CellsToEdgeForEveryFacing) {
  scope.battle.SetMap(30, 24);  // 10 x 8 cells
  const GridPos p = BareCell(3, 2);
  const int expected[8][2] = {{3, 7}, {2, 6}, {2, 6}, {2, 3}, {7, 3}, {6, 2}, {6, 2}, {3, 2}};
  for (int d = 0; d < 8; ++d) {
    EXPECT_EQ(p.CellsToEdge(d, 0), expected[d][0]) << d;
    EXPECT_EQ(p.CellsToEdge(d, 2), expected[d][1]) << d;
  }
  EXPECT_EQ(p.CellsToEdge(0, 1), 25);
  EXPECT_EQ(p.CellsToEdge(8, 0), 25);
  scope.battle.randoms = {4, 7};
  EXPECT_EQ(RandomFlank(), 0);
  EXPECT_EQ(RandomFlank(), 2);
}

TEST_F(GridPosTest, TerrainFeatures) {
  const GridPos p = Cell(2, 2);
  scope.battle.features[p.tileIndex] = 7;
  EXPECT_EQ(p.FeatureValue(), 7);
  EXPECT_EQ(p.CellFeatureMax(), -1);  // one feature tile is not enough
  int32_t max = -5;
  EXPECT_EQ(p.CountCellFeatures(max), 1);
  EXPECT_EQ(max, 7);
  scope.battle.features[Cell(2, 2, 5).tileIndex] = 12;
  EXPECT_EQ(p.CellFeatureMax(), 12);
  EXPECT_EQ(p.NeighbourFeatureValue(5), 12);
  EXPECT_EQ(p.NeighbourFeatureValue(8), -1);
  EXPECT_EQ(BareCell(4, 4).CountCellFeatures(max), 0);
  EXPECT_EQ(max, 0);
}

// Chains: a position owns what follows it; copies never take a chain.
GridPos* Chain(int n) {
  GridPos* head = nullptr;
  for (int i = 0; i < n; ++i) {
    auto* p = new GridPos;
    p->InitCellOnly(i % 20, 1);
    p->next = head;
    head = p;
  }
  return head;
}

TEST_F(GridPosTest, ChainOwnership) {
  GridPos a = BareCell(1, 1);
  a.next = Chain(3);
  GridPos* const chain = a.next;
  GridPos& self = a;
  a = self;
  EXPECT_EQ(a.next, chain);  // self-assignment keeps the chain
  GridPos b = BareCell(5, 6);
  b.next = Chain(2);
  GridPos* const theirs = b.next;
  a = b;  // ours destroyed (ASan sees it), theirs not copied
  EXPECT_EQ(a.next, nullptr);
  EXPECT_EQ(a.column, 5);
  EXPECT_EQ(b.next, theirs);
  const GridPos copy(b);
  EXPECT_EQ(copy.next, nullptr);
  EXPECT_EQ(copy.row, 6);
  // Assigning from a position inside our own chain.
  GridPos c = BareCell(0, 0);
  c.next = Chain(2);
  c.Assign(c.next);
  EXPECT_EQ(c.column, 1);
  EXPECT_EQ(c.next, nullptr);
  c.Assign(nullptr);
  EXPECT_TRUE(IsInvalid(c));
  // Invalidate keeps the chain; AssignCell gives the bare cell.
  GridPos d = Cell(3, 4, 2);
  d.next = Chain(1);
  d.Invalidate();
  EXPECT_NE(d.next, nullptr);
  d.AssignCell(Cell(7, 8, 3));
  EXPECT_EQ(d.next, nullptr);
  EXPECT_EQ(d.subPosition, -1);
  EXPECT_EQ(d.tileIndex, -1);
  // A long chain is destroyed element by element.
  GridPos e;
  e.next = Chain(200000);
  GridPos* heap = Chain(3);
  heap->DeleteChain(true);
}

TEST_F(GridPosTest, VictoryValues) {
  AddBattleLocation(0, 5, 5, 200);
  AddBattleLocation(1, 7, 5, 100);
  AddBattleLocation(1, 5, 9, 30);
  const GridPos p = BareCell(5, 6);
  EXPECT_EQ(p.VictoryValueNear(0), 0);
  EXPECT_EQ(p.VictoryValueNear(1), 200);
  EXPECT_EQ(p.VictoryValueNear(2), 300);
  EXPECT_EQ(p.VictoryValueNear(-1), 0);
  EXPECT_EQ(GridPos().VictoryValueNear(5), 0);
  EXPECT_EQ(p.VictoryValueNearForSide(2, 1), 400 + 100);
  // Facing north, more than a cell behind and within the lateral band.
  EXPECT_EQ(BareCell(5, 6).VictoryValueBehind(0), 30);
  EXPECT_EQ(BareCell(6, 6).VictoryValueBehind(0), 30);
  EXPECT_EQ(BareCell(7, 6).VictoryValueBehind(0), 0);
  EXPECT_EQ(BareCell(5, 6).VictoryValueBehind(8), 0);
}

}  // namespace
}  // namespace hf4::testing
