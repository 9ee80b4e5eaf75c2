// Map geometry: map points (tile, sub-cell), the eight directions and the
// 128 facings, distances in half sub-cells, one-step moves, the coarse cells
// of 3 x 3 tiles and the per-sub-cell occupancy bits. All functions work on
// the battle map (battle_map.h) and allocate nothing.
#pragma once

#include <array>
#include <cstdint>

namespace hf4 {

inline constexpr int kDirSame = 8;   // the same cell, or from above
inline constexpr int kDirNone = 9;

// Column and row step of directions 0..7 (north first, clockwise).
inline constexpr std::array<std::array<int, 2>, 8> DirectionOffsets = {{
    {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

// A sub-cell of -1 (the whole tile) is read as sub-cell 5 by the distance
// and direction operations.
inline int PointSubCell(int subCell) { return subCell < 0 ? 5 : subCell; }

// Global sub-cell coordinates of a map point.
int GlobalSubX(int tile, int subCell);
int GlobalSubY(int tile, int subCell);
// Point height: element height units x 12 + ground height, in 8 bits.
uint8_t PointHeight(int tile, int subCell);
bool IsValidTile(int tile);

// Steps and coarse cells.
int StepCell(int direction, int16_t& tile, int8_t& subCell, int mode);

namespace step_detail {
// One step along an axis on a map of `columns` and `tiles` tiles: within the
// tile for a sub-cell step that stays inside it, else to the next tile;
// false at the map's edge.
inline bool North(int columns, int& tile, int& sc, bool sub) {
  if (sub && sc >= 4) {
    sc -= 4;
    return true;
  }
  if (tile < columns) return false;
  tile -= columns;
  if (sub) sc += 12;
  return true;
}
inline bool East(int columns, int& tile, int& sc, bool sub) {
  if (sub && sc % 4 != 3) {
    sc += 1;
    return true;
  }
  if (tile % columns == columns - 1) return false;
  tile += 1;
  if (sub) sc -= 3;
  return true;
}
inline bool South(int columns, int tiles, int& tile, int& sc, bool sub) {
  if (sub && sc < 12) {
    sc += 4;
    return true;
  }
  if (tile + columns >= tiles) return false;
  tile += columns;
  if (sub) sc -= 12;
  return true;
}
inline bool West(int columns, int& tile, int& sc, bool sub) {
  if (sub && sc % 4 != 0) {
    sc -= 1;
    return true;
  }
  if (tile % columns == 0) return false;
  tile -= 1;
  if (sub) sc += 3;
  return true;
}
}  // namespace step_detail

// StepCell's move toward a direction 0..7 from a tile on a map of `columns`
// and `tiles` tiles (sub-cell 0..15 for a sub-cell step), inline for the
// loops that step thousands of times: false when the step leaves the map
// (the point then moved as far as StepCell moves it).
inline bool StepToward(int direction, int columns, int tiles, int& tile, int& sc, bool sub) {
  using namespace step_detail;
  bool ok = true;
  switch (direction) {
    case 0: ok = North(columns, tile, sc, sub); break;
    case 1: ok = North(columns, tile, sc, sub); ok = East(columns, tile, sc, sub) && ok; break;
    case 2: ok = East(columns, tile, sc, sub); break;
    case 3: ok = East(columns, tile, sc, sub); ok = South(columns, tiles, tile, sc, sub) && ok; break;
    case 4: ok = South(columns, tiles, tile, sc, sub); break;
    case 5: ok = South(columns, tiles, tile, sc, sub); ok = West(columns, tile, sc, sub) && ok; break;
    case 6: ok = West(columns, tile, sc, sub); break;
    case 7: ok = West(columns, tile, sc, sub); ok = North(columns, tile, sc, sub) && ok; break;
    default: break;
  }
  return ok;
}
int16_t CellIndex(int coarseColumn, int coarseRow, int subPosition);
int8_t SubPositionOfTile(int tile);
int NeighbourGridCell(int direction, int cellIndex);
int16_t ClampColumnStep(int column, int step, bool& clamped);
int16_t ClampRowStep(int row, int step, bool& clamped);

// Distances (0 when either tile is off the map).
int16_t MapDistance(int tileA, int subA, int tileB, int subB, int withHeight);
int16_t MapDistanceExact(int tileA, int subA, int tileB, int subB, int withHeight);
double MapDistanceFine(int tileA, int subA, int fineXA, int fineYA, int tileB, int subB,
                       int fineXB, int fineYB, int withHeight);

// Directions and angles. A half-step state of 0..2 selects 16 headings;
// -1 (or anything outside 0..2) means whole steps.
int DirectionBetween(int tileA, int subA, int tileB, int subB, int& halfStep);
// DirectionBetween for two points dx, dy global sub-cells apart.
int DirectionOfDelta(int dx, int dy, int& halfStep);
int DirectionBetween(int tileA, int subA, int tileB, int subB);
int FacingBetweenPoints(int tileA, int subA, int fineXA, int fineYA, int tileB, int subB,
                        int fineXB, int fineYB);
int AngleToDirection(int facing);
int ReverseDirection(int d);
int ReverseAngle(int a);
int TurnDirection(int d, int& halfStep, int clockwise);
int AddAngle(int a, int amount, int add);
int16_t StepAngleToward(int a, int target, int& out);
int AngleTurnSense(int a, int b);
int16_t CountTurnSteps(int fromDir, int fromHalf, int toDir, int toHalf, int& firstDir,
                       int& firstHalf);
int IsClockwiseWithinHalfTurn(int fromDir, int fromHalf, int toDir, int toHalf);

// Masks.
uint8_t DirectionMask(int d, int side);
int CentralDirectionOfMask(uint8_t mask, int side);
int SubCellOnTileSide(int d, int subCell);
int DifferenceClass(uint8_t a, uint8_t b);

int16_t SubCellTerrainCode(int tile, int subCell);

// Occupancy. Unit kind 3 is a vehicle; every other kind is a man.
int SubCellOccupancy(int tile, int subCell, int ownTile, int ownSubCell, int vehicleAsking);
bool SubCellSideBit(int tile, int subCell);
void OccupySubCell(int tile, int subCell, int unitKind, int side);
void VacateSubCell(int tile, int subCell, int unitKind);
void MoveOccupancy(int newTile, int newSubCell, int oldTile, int oldSubCell, int unitKind, int side);

}  // namespace hf4
