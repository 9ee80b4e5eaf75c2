// Positions on the coarse grid of 3 x 3-tile cells that the task layer, the
// path search and the computer opponent reason on. A GridPos names a cell, one
// of its nine tiles (sub-position -1 the centre, 0..7 the neighbour tile in
// that direction), that tile's coordinates and index, and a sub-cell. Through
// `next` a GridPos owns the chain behind it, so a chain is a route or a list
// of waypoints.
#pragma once

#include <cstdint>

namespace hf4 {

inline constexpr uint8_t kDirectionNone = 255;

// Column and row steps of the eight grid directions (0 toward lower rows,
// then clockwise).
inline constexpr int8_t kGridStepColumn[8] = {0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr int8_t kGridStepRow[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
inline int LeftOf(int d) { return (d + 6) % 8; }
inline int RightOf(int d) { return (d + 2) % 8; }
inline int Behind(int d) { return (d + 4) % 8; }

struct GridPos {
  int8_t column = -1;
  int8_t row = -1;
  int8_t subPosition = -1;
  uint8_t subCell = 5;
  int16_t tileX = -1;
  int16_t tileY = -1;
  int16_t tileIndex = -1;
  GridPos* next = nullptr;  // owned: the rest of the chain

  // Every field but the chain, for comparing places exactly.
  struct Key {
    int8_t column = -1, row = -1, subPosition = -1;
    uint8_t subCell = 5;
    int16_t tileX = -1, tileY = -1, tileIndex = -1;
    bool operator==(const Key&) const = default;
  };
  Key PlaceKey() const { return {column, row, subPosition, subCell, tileX, tileY, tileIndex}; }

  // The invalid position.
  GridPos() = default;
  // A copy never takes the chain: the copy's `next` is null.
  GridPos(const GridPos& other);
  GridPos(GridPos&& other) noexcept;
  GridPos& operator=(const GridPos& other);
  GridPos& operator=(GridPos&& other) noexcept;
  ~GridPos();

  // The setters below take over the chain passed as `chain` (the old chain,
  // when it is another, is destroyed).
  void InitCell(int column, int row, int subPosition, int subCell = 5, GridPos* chain = nullptr);
  void SetCell(int column, int row, int subPosition, int subCell = 5, GridPos* chain = nullptr) {
    InitCell(column, row, subPosition, subCell, chain);
  }
  void InitTile(int x, int y, int subCell = 5, GridPos* chain = nullptr);
  void SetTile(int x, int y, int subCell = 5, GridPos* chain = nullptr) { InitTile(x, y, subCell, chain); }
  // An index off the map gives the invalid position without a chain.
  void SetTileIndex(int index, int subCell = 5, GridPos* chain = nullptr);
  // The bare cell: sub-position -1, sub-cell 5, tile fields unset, no chain.
  void InitCellOnly(int column, int row);
  void CopyConstruct(const GridPos& other) { *this = GridPos(other); }
  // Copies all fields but `next`, destroys our chain; null gives the invalid
  // position. Assigning a position to itself changes nothing.
  void Assign(const GridPos* other);
  void AssignCell(const GridPos& other);
  // The invalid position; the chain stays.
  void Invalidate();
  // Destroys the chain behind this position; with `deleteSelf` also this
  // position, which must then have been made with new.
  void DeleteChain(bool deleteSelf = false);
  void SetSubPosition(int subPosition);

  void DeriveCellFromTile();
  void DeriveTileFromCell();

  bool HasCell() const;  // 0 <= column < columns and 0 <= row < rows
  bool HasTile() const { return tileX >= 0 && tileY >= 0; }
  bool SameCell(const GridPos& other) const { return column == other.column && row == other.row; }

  int TileDistance(const GridPos& other) const;
  int CellDistance(const GridPos& other) const;
  bool WithinTiles(const GridPos& other, int n) const;
  bool WithinCells(const GridPos& other, int n) const;
  // 0..7, 255 for the same place.
  int DirectionTo(const GridPos& other) const;
  // Degrees in steps of 15 (0 toward the top of the map, clockwise); -1 for the same tile.
  int16_t BearingTo(const GridPos& other) const;
  int StepCellToward(const GridPos& other);
  int StepTileToward(const GridPos& other);

  int32_t FeatureValue() const;
  int32_t NeighbourFeatureValue(int subPosition) const;
  int32_t CellFeatureMax() const;
  int CountCellFeatures(int32_t& max) const;

  bool TileOnLeft(const GridPos& other, int d) const;
  bool TileOnRight(const GridPos& other, int d) const;
  bool TileAhead(const GridPos& other, int d) const;
  bool TileBehind(const GridPos& other, int d) const;
  bool TileOnRay(const GridPos& other, int d) const;
  bool CellsLeftBeyond(const GridPos& other, int d) const;
  bool CellsRightBeyond(const GridPos& other, int d) const;
  bool CellInLateralBand(const GridPos& other, int d) const;
  int LateralZone(const GridPos& other, int d) const;
  bool CellsAheadBeyond(const GridPos& other, int d) const;
  bool CellsBehindBeyond(const GridPos& other, int d) const;
  bool CellInDepthBand(const GridPos& other, int d) const;
  int DepthZone(const GridPos& other, int d) const;
  bool IsAheadBy(const GridPos& other, int d, int n) const;
  bool IsBehindBy(const GridPos& other, int d, int n) const;
  bool IsLeftOfBy(const GridPos& other, int d, int n) const;
  bool IsRightOfBy(const GridPos& other, int d, int n) const;

  void ShiftCellsLeft(int d, int n);
  void ShiftCellsRight(int d, int n);
  void ShiftCellsAhead(int d, int n);
  void ShiftTilesLeft(int d, int n);
  void ShiftTilesRight(int d, int n);
  void ShiftTilesAhead(int d, int n);
  void ShiftTilesBehind(int d, int n);

  // Cells to the grid edge on the left (side 0) or right (side 2) of d; 25 otherwise.
  int CellsToEdge(int d, int side) const;

  int32_t VictoryValueNear(int n) const;
  int32_t VictoryValueNearForSide(int n, int side) const;
  int32_t VictoryValueBehind(int d) const;

 private:
  void ShiftCells(int d, int n);
  void ShiftTiles(int d, int n);
  void Fields(const GridPos& other);
  void TakeChain(GridPos* chain);
};

// A flank for GridPos::CellsToEdge: 0 (left) on an even random number, 2 (right) on an odd one.
int RandomFlank();

}  // namespace hf4
