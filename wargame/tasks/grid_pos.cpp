/*
 * Holds a place on the map in two linked forms, a 3 x 3-tile cell with a sub-position and a single
 * tile, and measures, compares and moves such places. Most setters check the input against the
 * grid or map size, store one form and derive the other, and invalidate the position when the
 * input is out of range. A position also owns a chain of further positions, which a move hands
 * over and a copy leaves behind. The facing tests rest on the projections Depth and Lateral, and
 * the shifts stop at the edge. Cell operations need the grid size to be set first.
 */
#include "wargame/tasks/grid_pos.h"

#include <algorithm>
#include <cstdlib>

#include "wargame/battle_data/battle_map.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/victory_locations.h"

namespace hf4 {
namespace {

// Tile offsets inside a cell by sub-position -1..7 (index + 1).
constexpr int8_t kSubTileX[9] = {1, 1, 2, 2, 2, 1, 0, 0, 0};
// Sub-positions run clockwise from 0 at the top middle: 2 is tile offset (2, 1), right of the
// centre. kSubOfTile must stay the exact inverse of these two tables, because positions are
// converted both ways.
constexpr int8_t kSubTileY[9] = {1, 0, 0, 1, 2, 2, 2, 1, 0};
// Sub-position by (x mod 3, y mod 3).
constexpr int8_t kSubOfTile[3][3] = {{7, 6, 5}, {0, -1, 4}, {1, 2, 3}};

int MapColumns() { return BattleDataOps().map().columns; }
int MapRows() { return BattleDataOps().map().rows; }
bool ValidDirection(int d) { return d >= 0 && d <= 7; }

// Depth and lateral offset of (dc, dr) seen along facing d.
int Depth(int dc, int dr, int d) { return dc * kGridStepColumn[d] + dr * kGridStepRow[d]; }
// Projects on the direction to the left of the facing, so left is positive and right negative. On
// a diagonal facing both axes count, and one diagonal step gives 2 instead of 1, which matters for
// the limits of 1 used below.
int Lateral(int dc, int dr, int d) { return dc * kGridStepColumn[LeftOf(d)] + dr * kGridStepRow[LeftOf(d)]; }

// Room for a clamped move of `step` (-1, 0, 1) from `at` on an axis of `size`.
int Room(int at, int step, int size) {
  if (step < 0) return at;
  if (step > 0) return size - 1 - at;
  // An axis that does not move sets no limit. The value only has to be larger than a map side, so
  // that the minimum ignores it.
  return 1 << 20;
}

void DestroyChain(GridPos* chain) {
  // One element after the other, so a long chain never recurses.
  while (chain) {
    // The element is cut off from the rest before it is deleted, because its destructor would
    // otherwise destroy the remaining chain as well.
    GridPos* rest = chain->next;
    chain->next = nullptr;
    delete chain;
    chain = rest;
  }
}

}  // namespace

// Copies the place but not the chain, since two positions owning the same elements would both
// delete them.
GridPos::GridPos(const GridPos& other) { Fields(other); }

GridPos::GridPos(GridPos&& other) noexcept {
  Fields(other);
  next = other.next;
  other.next = nullptr;
}

GridPos& GridPos::operator=(const GridPos& other) {
  Assign(&other);
  return *this;
}

GridPos& GridPos::operator=(GridPos&& other) noexcept {
  if (this == &other) return *this;
  // The source may be an element of our own chain. Its tail and fields are therefore taken before
  // DestroyChain frees it, and its next is cleared so that the tail survives.
  GridPos* theirs = other.next;
  other.next = nullptr;
  Fields(other);
  DestroyChain(next);
  next = theirs;
  return *this;
}

GridPos::~GridPos() { DestroyChain(next); }

void GridPos::Fields(const GridPos& other) {
  column = other.column;
  row = other.row;
  subPosition = other.subPosition;
  subCell = other.subCell;
  tileX = other.tileX;
  tileY = other.tileY;
  tileIndex = other.tileIndex;
}

// Takes ownership and frees the old chain. The new one must be the current head or lie outside the
// current chain, since elements further down are deleted here.
void GridPos::TakeChain(GridPos* chain) {
  if (chain == next) return;
  DestroyChain(next);
  next = chain;
}

// Tests against the current grid size, so without a grid no position has a cell, even one that was
// set earlier.
bool GridPos::HasCell() const { return column >= 0 && column < GridColumns && row >= 0 && row < GridRows; }

void GridPos::Invalidate() {
  column = row = subPosition = -1;
  subCell = 5;
  tileX = tileY = tileIndex = -1;
}

// The chain is taken over even when the cell is out of range, so the caller gives up ownership
// either way.
void GridPos::InitCell(int c, int r, int sub, int cellSub, GridPos* chain) {
  TakeChain(chain);
  if (c < 0 || c >= GridColumns || r < 0 || r >= GridRows || sub < -1 || sub > 7) {
    Invalidate();
    return;
  }
  column = static_cast<int8_t>(c);
  row = static_cast<int8_t>(r);
  subPosition = static_cast<int8_t>(sub);
  subCell = static_cast<uint8_t>(cellSub);
  DeriveTileFromCell();
}

// On a map whose width is no multiple of 3, a tile in the leftover strip is accepted but gets no
// cell. With 31 columns the grid has 10, and tile column 30 gives cell column 10, for which
// HasCell is false.
void GridPos::InitTile(int x, int y, int cellSub, GridPos* chain) {
  TakeChain(chain);
  if (x < 0 || x >= MapColumns() || y < 0 || y >= MapRows()) {
    Invalidate();
    return;
  }
  tileX = static_cast<int16_t>(x);
  tileY = static_cast<int16_t>(y);
  subCell = static_cast<uint8_t>(cellSub);
  tileIndex = static_cast<int16_t>(y * MapColumns() + x);
  DeriveCellFromTile();
}

// Tile indices run row by row: on a map 30 tiles wide, index 95 is tile (5, 3).
void GridPos::SetTileIndex(int index, int cellSub, GridPos* chain) {
  const int width = MapColumns();
  if (width <= 0 || index < 0 || index >= BattleDataOps().map().tileCount) {
    TakeChain(nullptr);
    DestroyChain(chain);
    Invalidate();
    return;
  }
  InitTile(index % width, index / width, cellSub, chain);
}

// Leaves the tile fields at -1, so the position names a whole cell. CrossingCost gives 0 for such
// a start.
void GridPos::InitCellOnly(int c, int r) {
  TakeChain(nullptr);
  Invalidate();
  if (c < 0 || c >= GridColumns || r < 0 || r >= GridRows) return;
  column = static_cast<int8_t>(c);
  row = static_cast<int8_t>(r);
}

void GridPos::Assign(const GridPos* other) {
  if (other == this) return;
  if (!other) {
    TakeChain(nullptr);
    Invalidate();
    return;
  }
  // Take the fields first: the other may lie in our own chain.
  const GridPos fields(*other);
  Fields(fields);
  TakeChain(nullptr);
}

void GridPos::AssignCell(const GridPos& other) {
  // Both values are read first because InitCellOnly resets this position and frees its chain, and
  // the argument may be either of them.
  const int c = other.column, r = other.row;
  InitCellOnly(c, r);
}

// With deleteSelf the object must come from new, and the caller must not touch it afterwards.
void GridPos::DeleteChain(bool deleteSelf) {
  TakeChain(nullptr);
  if (deleteSelf) delete this;
}

// Moves within the same cell and keeps subCell and the chain. Without a cell, or with a
// sub-position out of range, the whole position becomes invalid.
void GridPos::SetSubPosition(int sub) {
  if (!HasCell() || sub < -1 || sub > 7) {
    Invalidate();
    return;
  }
  subPosition = static_cast<int8_t>(sub);
  DeriveTileFromCell();
}

void GridPos::DeriveCellFromTile() {
  if (tileX < 0 || tileY < 0) {
    column = row = subPosition = -1;
    return;
  }
  // Tile (7, 5) gives cell (2, 1), and the remainders (1, 2) give sub-position 4, the bottom
  // middle.
  column = static_cast<int8_t>(tileX / 3);
  row = static_cast<int8_t>(tileY / 3);
  subPosition = kSubOfTile[tileX % 3][tileY % 3];
}

void GridPos::DeriveTileFromCell() {
  if (column < 0 || row < 0 || subPosition < -1 || subPosition > 7) {
    tileX = tileY = -1;
    return;
  }
  // The reverse step: cell (2, 1) with sub-position 4 gives tile (6 + 1, 3 + 2) = (7, 5).
  tileX = static_cast<int16_t>(3 * column + kSubTileX[subPosition + 1]);
  tileY = static_cast<int16_t>(3 * row + kSubTileY[subPosition + 1]);
  tileIndex = BattleDataOps().cellIndex(column, row, subPosition);
}

// The longer axis decides, so a diagonal step counts as one, like a straight step.
int GridPos::TileDistance(const GridPos& o) const { return std::max(std::abs(o.tileX - tileX), std::abs(o.tileY - tileY)); }
int GridPos::CellDistance(const GridPos& o) const { return std::max(std::abs(o.column - column), std::abs(o.row - row)); }
bool GridPos::WithinTiles(const GridPos& o, int n) const {
  return std::abs(o.tileX - tileX) <= n && std::abs(o.tileY - tileY) <= n;
}
bool GridPos::WithinCells(const GridPos& o, int n) const {
  return std::abs(o.column - column) <= n && std::abs(o.row - row) <= n;
}

// Directions run clockwise in eighths from 0, toward row 0, so 2 points to higher columns. Tile
// offsets are used when both positions have a tile and cell offsets otherwise. Identical offsets
// give kDirectionNone in the arithmetic below.
int GridPos::DirectionTo(const GridPos& o) const {
  const bool tiles = HasTile() && o.HasTile();
  if (tiles && o.tileX - tileX <= 2 && o.tileY - tileY <= 2) {
    const int d = BattleDataOps().directionBetween(tileIndex, subCell, o.tileIndex, o.subCell);
    return ValidDirection(d) ? d : kDirectionNone;
  }
  int dx = tiles ? o.tileX - tileX : o.column - column;
  int dy = tiles ? o.tileY - tileY : o.row - row;
  // Splits the offset into m diagonal steps and a straight rest. For (5, 3) that is three diagonal
  // steps and a rest of 2.
  const int m = std::min(std::abs(dx), std::abs(dy));
  int diagonal = kDirectionNone;
  if (dx > 0 && dy < 0) diagonal = 1;
  else if (dx > 0 && dy > 0) diagonal = 3;
  else if (dx < 0 && dy > 0) diagonal = 5;
  else if (dx < 0 && dy < 0) diagonal = 7;
  if (diagonal != kDirectionNone) {
    dx += dx > 0 ? -m : m;
    dy += dy > 0 ? -m : m;
  }
  int axis = kDirectionNone;
  if (dy < 0) axis = 0;
  else if (dx > 0) axis = 2;
  else if (dy > 0) axis = 4;
  else if (dx < 0) axis = 6;
  if (axis == kDirectionNone) return diagonal;
  if (diagonal == kDirectionNone) return axis;
  // The straight direction wins only when its part is longer than the diagonal one. Offset (5, 3)
  // has a rest of 2 against 3 and gives diagonal 3, while (7, 3) has a rest of 4 and gives 2.
  return std::abs(dx) + std::abs(dy) > m ? axis : diagonal;
}

// Bearing in degrees, clockwise from 0 toward row 0, rounded to steps of 15. The same tile gives
// -1.
int16_t GridPos::BearingTo(const GridPos& o) const {
  const int dx = o.tileX - tileX, dy = o.tileY - tileY;
  if (dx == 0) return static_cast<int16_t>(dy < 0 ? 0 : dy > 0 ? 180 : -1);
  // The slope times 10000 is compared with the tangents halfway between the steps, such as 4141
  // for 22.5 degrees. Offset (2, -1) gives 5000, so f is 30 and the bearing 90 - 30 = 60.
  const int r = std::abs(dy * 10000 / dx);
  int f = 90;
  if (r <= 1315) f = 0;
  else if (r <= 4141) f = 15;
  else if (r <= 7672) f = 30;
  else if (r <= 13031) f = 45;
  else if (r <= 24141) f = 60;
  else if (r < 75957) f = 75;
  int bearing;
  if (dx > 0) bearing = dy <= 0 ? 90 - f : 90 + f;
  else bearing = dy >= 0 ? 270 - f : 270 + f;
  // A steep slope up and to the left adds 90 to 270. That 360 is folded to 0 so that one bearing
  // has one value.
  return static_cast<int16_t>(bearing == 360 ? 0 : bearing);
}

namespace {
// One step of each axis toward the target by the stepping rule.
void StepAxes(int dx, int dy, int& sx, int& sy) {
  // Goes diagonally only while neither axis is at least twice the other: (3, 2) steps on both
  // axes, (4, 2) only on the first.
  const int ax = std::abs(dx), ay = std::abs(dy);
  sx = (dx > 0) - (dx < 0);
  sy = (dy > 0) - (dy < 0);
  if (ax >= 2 * ay) sy = 0;
  else if (ay >= 2 * ax) sx = 0;
}
}  // namespace

// Moves one cell and returns the direction taken. In the same cell, or when the step would leave
// the grid, nothing changes and the result is kDirectionNone.
int GridPos::StepCellToward(const GridPos& o) {
  if (SameCell(o)) return kDirectionNone;
  int sx, sy;
  StepAxes(o.column - column, o.row - row, sx, sy);
  const int c = column + sx, r = row + sy;
  if (c < 0 || c >= GridColumns || r < 0 || r >= GridRows) return kDirectionNone;
  const GridPos old(*this);
  column = static_cast<int8_t>(c);
  row = static_cast<int8_t>(r);
  // The sub-position is kept, so the tile moves along by three. A position that named only a cell
  // goes on without a tile.
  if (old.HasTile()) DeriveTileFromCell();
  return old.DirectionTo(*this);
}

// Moves a single tile and derives the cell again, so the sub-position changes with each step and
// the cell only when a block border is crossed.
int GridPos::StepTileToward(const GridPos& o) {
  if (!HasTile() || !o.HasTile() || (tileX == o.tileX && tileY == o.tileY)) return kDirectionNone;
  int sx, sy;
  StepAxes(o.tileX - tileX, o.tileY - tileY, sx, sy);
  const int x = tileX + sx, y = tileY + sy;
  if (x < 0 || x >= MapColumns() || y < 0 || y >= MapRows()) return kDirectionNone;
  const GridPos old(*this);
  tileX = static_cast<int16_t>(x);
  tileY = static_cast<int16_t>(y);
  tileIndex = static_cast<int16_t>(y * MapColumns() + x);
  DeriveCellFromTile();
  return old.DirectionTo(*this);
}

int32_t GridPos::FeatureValue() const { return tileIndex < 0 ? -1 : CombatOps().tileFeatureValue(tileIndex); }

int32_t GridPos::NeighbourFeatureValue(int sub) const {
  if (sub < -1 || sub > 7 || column < 0 || row < 0) return -1;
  return CombatOps().tileFeatureValue(BattleDataOps().cellIndex(column, row, sub));
}

// Counts the tiles of the cell whose value is not -1. The first one found replaces the starting 0,
// so max is a real tile value whenever the count is above 0.
int GridPos::CountCellFeatures(int32_t& max) const {
  max = 0;
  int count = 0;
  for (int sub = -1; sub <= 7; ++sub) {
    const int32_t v = NeighbourFeatureValue(sub);
    if (v == -1) continue;
    max = count == 0 ? v : std::max(max, v);
    ++count;
  }
  return count;
}

// A single tile with a feature is not enough: fewer than two give -1.
int32_t GridPos::CellFeatureMax() const {
  int32_t max = 0;
  return CountCellFeatures(max) < 2 ? -1 : max;
}

bool GridPos::TileOnLeft(const GridPos& o, int d) const {
  return ValidDirection(d) && Lateral(o.tileX - tileX, o.tileY - tileY, d) > 0;
}
bool GridPos::TileOnRight(const GridPos& o, int d) const {
  return ValidDirection(d) && Lateral(o.tileX - tileX, o.tileY - tileY, d) < 0;
}
bool GridPos::TileAhead(const GridPos& o, int d) const {
  return ValidDirection(d) && Depth(o.tileX - tileX, o.tileY - tileY, d) > 0;
}
bool GridPos::TileBehind(const GridPos& o, int d) const {
  return ValidDirection(d) && Depth(o.tileX - tileX, o.tileY - tileY, d) < 0;
}

// Here the other position is the origin, the reverse of TileAhead: true when this tile lies on the
// ray from it in direction d. From (4, 4) in direction 1, tile (6, 2) is on the ray with k = 2.
// The origin itself has k = 0 and is not.
bool GridPos::TileOnRay(const GridPos& o, int d) const {
  if (!ValidDirection(d)) return false;
  const int dx = tileX - o.tileX, dy = tileY - o.tileY;
  const int sx = kGridStepColumn[d], sy = kGridStepRow[d];
  const int k = sx != 0 ? dx * sx : dy * sy;
  return k >= 1 && dx == k * sx && dy == k * sy;
}

// The cell tests leave a band of one around the line of the facing, so a neighbouring column
// counts as neither left nor right. On a diagonal facing one step straight to the side already
// gives 2 and lies beyond the band.
bool GridPos::CellsLeftBeyond(const GridPos& o, int d) const {
  return ValidDirection(d) && Lateral(o.column - column, o.row - row, d) > 1;
}
bool GridPos::CellsRightBeyond(const GridPos& o, int d) const {
  return ValidDirection(d) && Lateral(o.column - column, o.row - row, d) < -1;
}
bool GridPos::CellInLateralBand(const GridPos& o, int d) const {
  return ValidDirection(d) && std::abs(Lateral(o.column - column, o.row - row, d)) <= 1;
}
// Gives 0 for left, 1 for the middle band and 2 for right, or 255 for a direction out of range.
int GridPos::LateralZone(const GridPos& o, int d) const {
  if (!ValidDirection(d)) return 255;
  const int l = Lateral(o.column - column, o.row - row, d);
  return l > 1 ? 0 : l < -1 ? 2 : 1;
}
bool GridPos::CellsAheadBeyond(const GridPos& o, int d) const {
  return ValidDirection(d) && Depth(o.column - column, o.row - row, d) > 1;
}
bool GridPos::CellsBehindBeyond(const GridPos& o, int d) const {
  return ValidDirection(d) && Depth(o.column - column, o.row - row, d) < -1;
}
bool GridPos::CellInDepthBand(const GridPos& o, int d) const {
  return ValidDirection(d) && std::abs(Depth(o.column - column, o.row - row, d)) <= 1;
}
// Same scheme along the facing: 0 ahead, 1 level with this cell, 2 behind.
int GridPos::DepthZone(const GridPos& o, int d) const {
  if (!ValidDirection(d)) return 255;
  const int depth = Depth(o.column - column, o.row - row, d);
  return depth > 1 ? 0 : depth < -1 ? 2 : 1;
}

// This cell must lie exactly n steps from the other one. The three variants below only turn the
// direction first, so they share this test.
bool GridPos::IsAheadBy(const GridPos& o, int d, int n) const {
  return ValidDirection(d) && column == o.column + n * kGridStepColumn[d] && row == o.row + n * kGridStepRow[d];
}
bool GridPos::IsBehindBy(const GridPos& o, int d, int n) const { return ValidDirection(d) && IsAheadBy(o, Behind(d), n); }
bool GridPos::IsLeftOfBy(const GridPos& o, int d, int n) const { return ValidDirection(d) && IsAheadBy(o, LeftOf(d), n); }
bool GridPos::IsRightOfBy(const GridPos& o, int d, int n) const { return ValidDirection(d) && IsAheadBy(o, RightOf(d), n); }

void GridPos::ShiftCells(int d, int n) {
  if (!HasCell()) {
    TakeChain(nullptr);
    Invalidate();
    return;
  }
  if (!ValidDirection(d) || n <= 0) return;
  const int sx = kGridStepColumn[d], sy = kGridStepRow[d];
  // One amount is used for both axes, so a diagonal shift stays on its diagonal when it meets an
  // edge. From cell (2, 5) in direction 7 with n = 4 there is room for 2, and it ends at (0, 3).
  const int amount = std::min({n, Room(column, sx, GridColumns), Room(row, sy, GridRows)});
  column = static_cast<int8_t>(column + amount * sx);
  row = static_cast<int8_t>(row + amount * sy);
  if (HasTile()) DeriveTileFromCell();
}

void GridPos::ShiftTiles(int d, int n) {
  if (!HasTile() || tileX >= MapColumns() || tileY >= MapRows()) {
    TakeChain(nullptr);
    Invalidate();
    return;
  }
  if (!ValidDirection(d) || n <= 0) return;
  const int sx = kGridStepColumn[d], sy = kGridStepRow[d];
  const int amount = std::min({n, Room(tileX, sx, MapColumns()), Room(tileY, sy, MapRows())});
  tileX = static_cast<int16_t>(tileX + amount * sx);
  tileY = static_cast<int16_t>(tileY + amount * sy);
  // The index must be renewed from the new tile before the position is used again, because costs
  // and features are looked up by it.
  tileIndex = static_cast<int16_t>(tileY * MapColumns() + tileX);
  DeriveCellFromTile();
}

// A direction out of range is passed on unturned, so ShiftCells can reject it while still
// invalidating a position without a cell.
void GridPos::ShiftCellsLeft(int d, int n) { ShiftCells(ValidDirection(d) ? LeftOf(d) : d, n); }
void GridPos::ShiftCellsRight(int d, int n) { ShiftCells(ValidDirection(d) ? RightOf(d) : d, n); }
void GridPos::ShiftCellsAhead(int d, int n) { ShiftCells(d, n); }
void GridPos::ShiftTilesLeft(int d, int n) { ShiftTiles(ValidDirection(d) ? LeftOf(d) : d, n); }
void GridPos::ShiftTilesRight(int d, int n) { ShiftTiles(ValidDirection(d) ? RightOf(d) : d, n); }
void GridPos::ShiftTilesAhead(int d, int n) { ShiftTiles(d, n); }
void GridPos::ShiftTilesBehind(int d, int n) { ShiftTiles(ValidDirection(d) ? Behind(d) : d, n); }

// Side uses the values of RandomFlank, 0 for left and 2 for right. Other sides, and directions out
// of range, give 25.
int GridPos::CellsToEdge(int d, int side) const {
  if (!ValidDirection(d) || (side != 0 && side != 2)) return 25;
  const int c = column, r = row, cs = GridColumns, rs = GridRows;
  const bool left = side == 0;
  switch (d) {
    case 0: return left ? c : cs - c;
    case 2: return left ? r : rs - r;
    case 4: return left ? cs - c : c;
    case 6: return left ? rs - r : r;
    // The flank of a diagonal facing is itself diagonal, so the nearer of the two edges it runs
    // toward decides.
    case 1: return left ? std::min(r, c) : std::min(rs - r, cs - c);
    case 3: return left ? std::min(r, cs - c) : std::min(rs - r, c);
    case 5: return left ? std::min(rs - r, cs - c) : std::min(r, c);
    default: return left ? std::min(rs - r, c) : std::min(r, cs - c);
  }
}

int RandomFlank() { return ShellOps().randomNumber() % 2 == 0 ? 0 : 2; }

namespace {
// The points of the locations within n cells; with a side, those the side
// does not hold count twice.
int32_t PointsNear(const GridPos& at, int n, const int* side) {
  // The area is a square of n cells each way, and n = 0 covers just the own cell. With a side
  // given, a location worth 30 adds 30 when that side holds it and 60 otherwise.
  if (n < 0 || !at.HasCell()) return 0;
  int32_t sum = 0;
  for (const BattleLocation* l = NextBattleLocation(nullptr); l; l = NextBattleLocation(l))
    if (l->position && at.WithinCells(*l->position, n))
      sum += side && l->owner != *side ? 2 * l->points : l->points;
  return sum;
}
}  // namespace

int32_t GridPos::VictoryValueNear(int n) const { return PointsNear(*this, n, nullptr); }

int32_t GridPos::VictoryValueNearForSide(int n, int side) const { return PointsNear(*this, n, &side); }

// Adds the points in a strip to the rear that reaches to the map edge. On a straight facing it is
// three cells wide and starts two cells back, because both cell tests leave out or allow an offset
// of one.
int32_t GridPos::VictoryValueBehind(int d) const {
  if (!ValidDirection(d) || !HasCell()) return 0;
  int32_t sum = 0;
  for (const BattleLocation* l = NextBattleLocation(nullptr); l; l = NextBattleLocation(l))
    if (l->position && CellsBehindBeyond(*l->position, d) && CellInLateralBand(*l->position, d)) sum += l->points;
  return sum;
}

}  // namespace hf4
