#include "wargame/battle_data/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "wargame/battle_data/tests/map_fixture.h"
#include "wargame/battle_view/directions.h"

namespace hf4::test {
namespace {

class GeometryTest : public MapTest {
 protected:
  void SetUp() override { InstallOpenMap(6, 5); }
};

struct StepCase {
  int direction, tile, sub, mode;
  int result, tileAfter, subAfter;
};

TEST_F(GeometryTest, StepCellAtEdgesAndCorners) {
  const StepCase cases[] = {
      // North from the top sub-row of a tile in map row 0 fails without moving.
      {0, 2, 1, 1, -1, 2, 1},
      // North-east from the top-left sub-cell of tile 0 fails but still moves east.
      {1, 0, 0, 1, -1, 0, 1},
      // Whole tiles: west from tile 0 fails, south-east moves to columns + 1.
      {6, 0, 0, 0, -1, 0, 0},
      {3, 0, 0, 0, 1, 7, 0},
      // Crossing tile borders in sub-cells.
      {0, 8, 2, 1, 1, 2, 14},
      {2, 0, 3, 1, 1, 1, 0},
      {4, 0, 13, 1, 1, 6, 1},
      {6, 1, 4, 1, 1, 0, 7},
      // South-east from the bottom-right sub-cell of the last tile: both axes fail.
      {3, 29, 15, 1, -1, 29, 15},
      // South-west from the bottom-left corner tile moves nowhere; west fails, south fails.
      {5, 24, 12, 1, -1, 24, 12},
      // Same cell, none, invalid.
      {8, 7, 5, 1, 1, 7, 5},
      {255, 7, 5, 1, 1, 7, 5},
      {9, 7, 5, 1, 0, 7, 5},
      {12, 7, 5, 1, -1, 7, 5},
  };
  for (const StepCase& c : cases) {
    int16_t tile = static_cast<int16_t>(c.tile);
    int8_t sub = static_cast<int8_t>(c.sub);
    EXPECT_EQ(StepCell(c.direction, tile, sub, c.mode), c.result) << "direction " << c.direction << " tile " << c.tile;
    EXPECT_EQ(tile, c.tileAfter) << "direction " << c.direction << " tile " << c.tile;
    EXPECT_EQ(sub, c.subAfter) << "direction " << c.direction << " tile " << c.tile;
  }
}

TEST_F(GeometryTest, MapDistance) {
  EXPECT_EQ(MapDistance(0, 0, 0, 15, 0), 9);   // 6 + 3
  EXPECT_EQ(MapDistance(0, 5, 1, 5, 0), 8);    // one tile apart
  EXPECT_EQ(MapDistance(0, -1, 1, 5, 0), 8);   // whole tile reads as sub-cell 5
  EXPECT_EQ(MapDistance(-1, 0, 1, 5, 0), 0);
  EXPECT_EQ(MapDistance(0, 0, Map.tileCount, 5, 0), 0);
  EXPECT_EQ(MapDistance(0, 0, 29, 15, 0), 23 * 2 + 19);  // dx 46, dy 38
  EXPECT_EQ(MapDistanceExact(0, 0, 0, 15, 0), 8);        // sqrt(72) = 8.49
  MapTiles[1].subCellHeight[5] = 40;
  EXPECT_EQ(MapDistance(0, 5, 1, 5, 1), 8 + 10);
}

TEST_F(GeometryTest, DirectionBetweenAndItsCanonicalForms) {
  int none = -1;
  EXPECT_EQ(DirectionBetween(7, 5, 7, 5, none), 8);
  // Three sub-cells east and one north.
  EXPECT_EQ(DirectionBetween(7, 5, 8, 0, none), 2);
  // Exact axes and diagonals leave the half-step state at 1.
  const int axes[][3] = {{7, 1, 0}, {7, 6, 2}, {7, 9, 4}, {7, 4, 6}, {7, 2, 1}, {7, 10, 3}, {7, 8, 5}, {7, 0, 7}};
  for (const auto& a : axes) {
    int state = 0;
    EXPECT_EQ(DirectionBetween(a[0], 5, a[0], a[1], state), a[2]);
    EXPECT_EQ(state, 1);
  }
  // Half-way headings come out in canonical form: east of north a (d, 2)
  // past the boundary becomes (d + 1, 0).
  int state = 1;
  EXPECT_EQ(DirectionBetween(13, 5, 2, 2, state), 1);  // dx 5, dy -9: v 46 past 38
  EXPECT_EQ(state, 0);
  state = 1;
  EXPECT_EQ(DirectionBetween(13, 5, 8, 4, state), 1);  // dx 3, dy -4: v 65, two half steps
  EXPECT_EQ(state, 1);

}

TEST_F(GeometryTest, DirectionBetweenTable) {
  // {tile A, sub A, tile B, sub B, direction whole, direction 16, state 16}
  const int cases[][7] = {
      // dx 3, dy -4: v 65, past one bound of 79 and two of 39.
      {7, 5, 2, 4, 1, 1, 1},
      // dx -5, dy -9: v 46, on the west side (7, 0) past 38 becomes (7, 2).
      {13, 5, 0, 0, 7, 7, 2},
      // dx -3, dy -4: v 65 anticlockwise.
      {13, 5, 6, 6, 7, 7, 1},
      // dx 1, dy 3: the rounded root 3 makes the arcsine whole, v 314.
      {13, 5, 19, 2, 4, 4, 1},
  };
  for (const auto& c : cases) {
    int whole = -1;
    EXPECT_EQ(DirectionBetween(c[0], c[1], c[2], c[3], whole), c[4]) << c[0] << ":" << c[1] << " " << c[2] << ":" << c[3];
    EXPECT_EQ(whole, -1);
    int state = 0;
    EXPECT_EQ(DirectionBetween(c[0], c[1], c[2], c[3], state), c[5]) << c[0] << ":" << c[1] << " " << c[2] << ":" << c[3];
    EXPECT_EQ(state, c[6]) << c[0] << ":" << c[1] << " " << c[2] << ":" << c[3];
  }
}

TEST_F(GeometryTest, ClockwiseWithinHalfTurn) {
  // {from dir, from state, to dir, to state, result}
  const int cases[][5] = {
      {0, 1, 4, 1, 1},    // exactly half a turn
      {0, 1, 4, 2, 0},    // one half step past it
      {0, -1, 3, -1, 1},  // states of -1 count as 1
      {0, 1, 7, 1, 0},
      {7, 2, 0, 0, 1},    // the same half-way heading
      {6, 1, 1, 0, 1},    // across north
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsClockwiseWithinHalfTurn(c[0], c[1], c[2], c[3]), c[4]) << c[0] << "," << c[1] << " " << c[2] << "," << c[3];
}

TEST_F(GeometryTest, FineAndExactDistances) {
  EXPECT_DOUBLE_EQ(MapDistanceFine(7, 5, 0, 0, 7, 5, 5, 0, 0), 1.0);  // 0.2 unit per fine unit
  EXPECT_DOUBLE_EQ(MapDistanceFine(7, 5, 0, 0, 7, 5, 0, 9, 0), 1.8);
  EXPECT_DOUBLE_EQ(MapDistanceFine(7, 5, 0, 0, 8, 5, 0, 0, 0), 8.0);
  EXPECT_DOUBLE_EQ(MapDistanceFine(7, 5, 0, 0, 8, 5, 5, 0, 0), 9.0);
  EXPECT_DOUBLE_EQ(MapDistanceFine(7, 0, 0, 0, 7, 5, 0, 0, 0), std::sqrt(8.0));
  EXPECT_DOUBLE_EQ(MapDistanceFine(-1, 0, 0, 0, 7, 5, 0, 0, 0), 0.0);
  // Height enters as half the height difference: 12 gives 6.
  MapTiles[8].subCellHeight[5] = 12;
  EXPECT_DOUBLE_EQ(MapDistanceFine(7, 5, 0, 0, 8, 5, 0, 0, 1), 10.0);
  EXPECT_EQ(MapDistanceExact(7, 5, 8, 5, 1), 10);
  EXPECT_EQ(MapDistanceExact(7, 5, 8, 5, 0), 8);
  MapTiles[8].subCellHeight[5] = 13;  // 13 / 2 = 6 all the same
  EXPECT_EQ(MapDistanceExact(7, 5, 8, 5, 1), 10);
  EXPECT_EQ(MapDistance(7, 5, 8, 5, 1), 8 + 3);
  EXPECT_EQ(MapDistanceExact(7, 5, Map.tileCount, 5, 0), 0);
}

TEST_F(GeometryTest, SubCellTerrainCode) {
  InstallTestMap(3, 3, [](std::vector<MapTile>& tiles) {
    tiles[0].subCellElement.fill(kWall);  // a solid block with exits east and south
    tiles[8].subCellElement[6] = kDoor;   // no exit: 512
  });
  ASSERT_EQ(MapTiles[0].terrainCode, 0x1C);
  EXPECT_EQ(SubCellTerrainCode(4, 5), 0);
  EXPECT_EQ(SubCellTerrainCode(8, 6), 512);
  // Inside a building only sub-cells with a roof keep its exit code.
  EXPECT_EQ(SubCellTerrainCode(0, 5), 512);
  ElementTypes[kWall].overheadProtection = 3;
  EXPECT_EQ(SubCellTerrainCode(0, 5), 0x1C);
  EXPECT_EQ(SubCellTerrainCode(0, -1), 0x1C);
  InstallTestMap(3, 3, [](std::vector<MapTile>& tiles) {
    for (auto& t : tiles) t.subCellElement.fill(kWall);
  });
  EXPECT_EQ(SubCellTerrainCode(4, 5), 256);
}

TEST_F(GeometryTest, TurningAndAngles) {
  int state = -1;
  EXPECT_EQ(TurnDirection(7, state, 1), 0);
  state = 1;
  EXPECT_EQ(TurnDirection(0, state, 1), 0);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(TurnDirection(0, state, 1), 1);
  EXPECT_EQ(state, 1);
  state = 1;
  EXPECT_EQ(TurnDirection(0, state, 0), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(TurnDirection(0, state, 0), 7);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(TurnDirection(-3, state, 1), 0);
  EXPECT_EQ(TurnDirection(12, state, 1), 9);
  EXPECT_EQ(AngleToDirection(120), 0);
  EXPECT_EQ(AngleToDirection(8), 1);
  EXPECT_EQ(ReverseDirection(8), 9);
  EXPECT_EQ(ReverseDirection(3), 7);
  EXPECT_EQ(ReverseDirection(-1), 255);
  EXPECT_EQ(ReverseAngle(100), 36);
  EXPECT_EQ(ReverseAngle(128), -1);
  EXPECT_EQ(AddAngle(120, 10, 1), 2);
  EXPECT_EQ(AddAngle(5, 10, 0), 123);
  int out = 0;
  EXPECT_EQ(StepAngleToward(10, 120, out), 18);
  EXPECT_EQ(out, 9);
  EXPECT_EQ(StepAngleToward(100, 36, out), 64);  // directly, downward
  EXPECT_EQ(out, 99);
  EXPECT_EQ(StepAngleToward(36, 100, out), 64);  // directly, upward
  EXPECT_EQ(out, 37);
  EXPECT_EQ(StepAngleToward(7, 7, out), 0);
  EXPECT_EQ(out, 7);
  int firstDir = 0, firstHalf = 0;
  EXPECT_EQ(CountTurnSteps(0, -1, 2, -1, firstDir, firstHalf), 2);
  EXPECT_EQ(firstDir, 1);
  EXPECT_EQ(CountTurnSteps(0, 1, 7, 1, firstDir, firstHalf), 2);  // half steps anticlockwise
  EXPECT_EQ(firstDir, 0);
  EXPECT_EQ(firstHalf, 0);
  EXPECT_EQ(CountTurnSteps(0, 2, 1, 0, firstDir, firstHalf), 0);  // the same half-way heading
  EXPECT_EQ(CountTurnSteps(9, 1, 1, 1, firstDir, firstHalf), 0);
  EXPECT_EQ(firstDir, 9);
}

TEST_F(GeometryTest, Masks) {
  const int mask234 = (1 << 2) | (1 << 3) | (1 << 4);
  EXPECT_EQ(CentralDirectionOfMask(mask234, 0), 3);
  EXPECT_EQ(CentralDirectionOfMask((1 << 1) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 6), 0), 2);
  EXPECT_EQ(CentralDirectionOfMask(1 << 5, 0), 5);
  EXPECT_EQ(CentralDirectionOfMask((1 << 1) | (1 << 5), 0), 5);  // single bits: the last one
  EXPECT_EQ(CentralDirectionOfMask((1 << 7) | (1 << 0) | (1 << 1), 0), 0);  // a run across north
  EXPECT_EQ(CentralDirectionOfMask(0, 0), 255);
  EXPECT_EQ(CentralDirectionOfMask(0xFF, 0), 2);  // side 1's home edge before the battle set-up
  EXPECT_EQ(CentralDirectionOfMask(0xFF, 1), 6);
  EXPECT_EQ(DirectionMask(0, 0), 0x81);
  EXPECT_EQ(DirectionMask(7, 2), 0x81);
  EXPECT_EQ(DirectionMask(3, 1), 0x08);
  EXPECT_EQ(DirectionMask(8, 2), 0);
  EXPECT_EQ(DifferenceClass(5, 4), 0);
  EXPECT_EQ(DifferenceClass(6, 4), 1);
  EXPECT_EQ(DifferenceClass(8, 4), 2);
  EXPECT_EQ(DifferenceClass(3, 4), 3);  // wraps below 0: large
  EXPECT_EQ(SubCellOnTileSide(2, 11), 1);
  EXPECT_EQ(SubCellOnTileSide(5, 12), 1);
  EXPECT_EQ(SubCellOnTileSide(5, 13), 0);
}

TEST_F(GeometryTest, CoarseCells) {
  InstallOpenMap(9, 9);
  EXPECT_EQ(CellIndex(1, 1, -1), 4 * 9 + 4);
  EXPECT_EQ(CellIndex(1, 1, 0), 3 * 9 + 4);
  EXPECT_EQ(CellIndex(0, 0, 3), 2 * 9 + 2);
  EXPECT_EQ(SubPositionOfTile(4 * 9 + 4), -1);
  EXPECT_EQ(SubPositionOfTile(5 * 9 + 3), 5);
  EXPECT_EQ(NeighbourGridCell(-1, 4), 4);
  EXPECT_EQ(NeighbourGridCell(2, 4), 5);
  EXPECT_EQ(NeighbourGridCell(7, 0), -1);
  bool clamped = false;
  EXPECT_EQ(ClampColumnStep(7, 5, clamped), 8);
  EXPECT_TRUE(clamped);
  EXPECT_EQ(ClampRowStep(2, -1, clamped), 1);
  EXPECT_FALSE(clamped);
}

TEST_F(GeometryTest, OccupancyOfMenAndVehicles) {
  OccupySubCell(7, 5, 0, 1);
  OccupySubCell(7, 5, 0, 1);
  OccupySubCell(7, 5, 0, 1);  // a third man changes nothing
  EXPECT_EQ(SubCellOccupancy(7, 5, -1, 0, 0), 2);
  EXPECT_EQ(SubCellOccupancy(7, 5, 7, 5, 0), 1);
  EXPECT_TRUE(SubCellSideBit(7, 5));
  VacateSubCell(7, 5, 0);
  EXPECT_EQ(SubCellOccupancy(7, 5, -1, 0, 0), 1);
  VacateSubCell(7, 5, 0);
  EXPECT_EQ(SubCellOccupancy(7, 5, -1, 0, 0), 0);

  // A vehicle at the map corner: its footprint stays on the map.
  OccupySubCell(0, 0, 3, 0);
  int bits = 0;
  for (int t = 0; t < Map.tileCount; ++t) bits += __builtin_popcount(MapTiles[t].vehicleMask);
  EXPECT_EQ(bits, 4);  // the sub-cell and its three neighbours inside the map
  EXPECT_EQ(SubCellOccupancy(0, 1, -1, 0, 0), 3);
  EXPECT_EQ(SubCellOccupancy(0, 0, 0, 0, 1), 0);
  VacateSubCell(0, 0, 3);
  for (int t = 0; t < Map.tileCount; ++t) EXPECT_EQ(MapTiles[t].vehicleMask, 0);

  // In the open a vehicle covers nine sub-cells, and removes all nine.
  OccupySubCell(8, 0, 3, 1);
  bits = 0;
  for (int t = 0; t < Map.tileCount; ++t) bits += __builtin_popcount(MapTiles[t].vehicleMask);
  EXPECT_EQ(bits, 9);
  MoveOccupancy(9, 5, 8, 0, 3, 1);
  EXPECT_EQ(__builtin_popcount(MapTiles[9].vehicleMask), 9);
  VacateSubCell(9, 5, 3);
  for (int t = 0; t < Map.tileCount; ++t) EXPECT_EQ(MapTiles[t].vehicleMask, 0);
  OccupySubCell(-1, 0, 0, 0);  // nothing happens
}

TEST(FacingTest, FacingFromDeltaByItsRule) {
  InitDirectionTables();
  const int cases[][3] = {{0, 0, 0},    {3, -3, 16},   {-5, 0, 96},  {10, -1, 30}, {1, -100, 1},
                          {100, -1, 31}, {0, 7, 64},    {4, 4, 48},   {-4, -4, 112}, {-4, 4, 80},
                          {1, 100, 63},  {-1, -100, 127}, {100, 1, 33}};
  for (const auto& c : cases) EXPECT_EQ(FacingFromDelta(c[0], c[1]), c[2]) << c[0] << "," << c[1];
  // Straight up, right and down in eight steps.
  EXPECT_EQ(FacingFromPoint(0, -10), 0);
  EXPECT_EQ(FacingFromPoint(10, 0), 2);
  EXPECT_EQ(FacingFromPoint(0, 10), 4);
  ScreenPoint p;
  PointAtFacing(0, 0, 32, 100, p);
  EXPECT_EQ(p.x, 99);
  EXPECT_EQ(p.y, -1);
  EXPECT_EQ(PointDistance(0, 0, 3, 4), 5);
  int16_t x = 0, y = 0;
  ScaleVector(3, 4, 0, x, y);
  EXPECT_EQ(x, 0);
  ScaleVector(30, 40, 2, x, y);
  EXPECT_NEAR(x, 60, 1);
  EXPECT_NEAR(y, 80, 1);
}

TEST_F(GeometryTest, FacingBetweenPointsUsesFineUnits) {
  // One sub-cell east and one north in fine units: 45 degrees.
  EXPECT_EQ(FacingBetweenPoints(7, 5, 5, 5, 7, 2, 5, 5), 16);
  EXPECT_EQ(FacingBetweenPoints(7, 5, 0, 0, 7, 5, 9, 0), 32);
}

}  // namespace
}  // namespace hf4::test
