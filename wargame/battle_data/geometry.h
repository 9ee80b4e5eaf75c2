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
