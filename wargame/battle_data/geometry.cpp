/*
 * Turns map points (a tile index plus one of sixteen sub-cells) into coordinates, heights,
 * distances and headings, and keeps the occupancy bits of the sub-cells up to date. Queries read
 * the shared Map and MapTiles; only the occupancy writers change tile data. Distances and
 * directions between points start from GlobalSubX and GlobalSubY, where y grows downward and
 * direction 0 points to smaller y. A heading is one of eight directions, one of sixteen (a
 * direction with a half-step state 0..2) or one of 128 facings. TurnDirection is the single step
 * that both the heading search and the turn counter repeat.
 */
#include "wargame/battle_data/geometry.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/directions.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/trait_checks.h"

namespace hf4 {

bool IsValidTile(int tile) { return tile >= 0 && tile < Map.tileCount; }

// Sub-cells are numbered row by row, four to a row. On a map 30 columns wide, tile 32 with
// sub-cell 5 lies in column 2, so x is 2 * 4 + 1 = 9, and GlobalSubY gives 1 * 4 + 1 = 5.
int GlobalSubX(int tile, int subCell) {
  if (Map.columns <= 0) return 0;  // no map
  const int sc = PointSubCell(subCell);
  return (tile % Map.columns) * 4 + sc % 4;
}

int GlobalSubY(int tile, int subCell) {
  if (Map.columns <= 0) return 0;
  const int sc = PointSubCell(subCell);
  return (tile / Map.columns) * 4 + sc / 4;
}

uint8_t PointHeight(int tile, int subCell) {
  if (!IsValidTile(tile)) return 0;
  const int sc = PointSubCell(subCell) & 15;
  const MapTile& t = MapTiles[tile];
  const int element = t.subCellElement[sc];
  const int units = (element >= 0 && element < static_cast<int>(ElementTypes.size()))
                        ? ElementTypes[element].heightUnits : 0;
  // The sum wraps at 256: 20 units over a ground height of 30 make 270, returned as 14.
  return static_cast<uint8_t>(units * 12 + t.subCellHeight[sc]);
}

// ---- steps ----

int StepCell(int direction, int16_t& tile, int8_t& subCell, int mode) {
  if (direction == kDirSame || direction == 255 || direction == -1) return 1;
  if (direction == kDirNone) return 0;
  if (direction < 0 || direction > 7) return -1;
  const bool sub = mode == 1;
  int t = tile;
  int sc = subCell;
  if (!IsValidTile(t) || (sub && (sc < 0 || sc > 15))) return -1;
  const bool ok = StepToward(direction, Map.columns, Map.tileCount, t, sc, sub);
  // The point is written back even when the step fails. A diagonal is two axis moves and one may
  // succeed alone: north-east from the top row of tiles, with whole-tile steps, still moves one
  // tile east and returns -1. A caller that needs the old point must keep a copy.
  tile = static_cast<int16_t>(t);
  if (sub) subCell = static_cast<int8_t>(sc);
  return ok ? 1 : -1;
}

// A position outside 0..7 gives the middle tile of the coarse cell. With 30 columns, coarse column
// 2, coarse row 1 and position 2 (east) make row 4 and column 8, so tile 128. The result isn't
// checked against the map's edge.
int16_t CellIndex(int coarseColumn, int coarseRow, int subPosition) {
  int dc = 0, dr = 0;
  if (subPosition >= 0 && subPosition <= 7) {
    dc = DirectionOffsets[subPosition][0];
    dr = DirectionOffsets[subPosition][1];
  }
  return static_cast<int16_t>((coarseRow * 3 + 1 + dr) * Map.columns + coarseColumn * 3 + 1 + dc);
}

// Inverts CellIndex by trying the middle (-1) and then the eight places around it; 8 means that
// none matched.
int8_t SubPositionOfTile(int tile) {
  if (Map.columns <= 0 || tile < 0) return 8;
  const int cc = (tile % Map.columns) / 3;
  const int cr = (tile / Map.columns) / 3;
  for (int sub = -1; sub <= 7; ++sub)
    if (CellIndex(cc, cr, sub) == tile) return static_cast<int8_t>(sub);
  return 8;
}

int NeighbourGridCell(int direction, int cellIndex) {
  const int cols = Map.columns / 3;
  const int rows = Map.rows / 3;
  if (cols <= 0 || cellIndex < 0 || cellIndex >= cols * rows) return -1;
  if (direction == -1) return cellIndex;
  if (direction < 0 || direction > 7) return -1;
  // Column and row are checked apart, so a step east from the last column is refused instead of
  // landing at the start of the next row.
  const int c = cellIndex % cols + DirectionOffsets[direction][0];
  const int r = cellIndex / cols + DirectionOffsets[direction][1];
  if (c < 0 || c >= cols || r < 0 || r >= rows) return -1;
  return r * cols + c;
}

namespace {
int16_t ClampStep(int value, int step, int limit, bool& clamped) {
  int v = value + step;
  clamped = false;
  if (v < 0) {
    v = 0;
    clamped = true;
  } else if (v > limit - 1) {
    v = limit - 1;
    clamped = true;
  }
  return static_cast<int16_t>(v);
}
}  // namespace

int16_t ClampColumnStep(int column, int step, bool& clamped) {
  return ClampStep(column, step, Map.columns, clamped);
}
int16_t ClampRowStep(int row, int step, bool& clamped) { return ClampStep(row, step, Map.rows, clamped); }

// ---- distances ----

int16_t MapDistance(int tileA, int subA, int tileB, int subB, int withHeight) {
  if (!IsValidTile(tileA) || !IsValidTile(tileB)) return 0;
  const int dx = std::abs(GlobalSubX(tileA, subA) - GlobalSubX(tileB, subB)) * 2;
  const int dy = std::abs(GlobalSubY(tileA, subA) - GlobalSubY(tileB, subB)) * 2;
  // The longer axis plus half the shorter one stands in for the square root. Three sub-cells
  // across and two down are dx 6 and dy 4, so 8, where MapDistanceExact turns 7.2 into 7.
  int d = dx > dy ? dx + dy / 2 : dy + dx / 2;
  if (withHeight) d += std::abs(PointHeight(tileA, subA) - PointHeight(tileB, subB)) / 4;
  return static_cast<int16_t>(d);
}

int16_t MapDistanceExact(int tileA, int subA, int tileB, int subB, int withHeight) {
  if (!IsValidTile(tileA) || !IsValidTile(tileB)) return 0;
  const double dx = (GlobalSubX(tileB, subB) - GlobalSubX(tileA, subA)) * 2;
  const double dy = (GlobalSubY(tileB, subB) - GlobalSubY(tileA, subA)) * 2;
  const double h = withHeight ? std::abs(PointHeight(tileA, subA) - PointHeight(tileB, subB)) / 2 : 0;
  return static_cast<int16_t>(std::sqrt(dx * dx + dy * dy + h * h) + 0.5);
}

double MapDistanceFine(int tileA, int subA, int fineXA, int fineYA, int tileB, int subB, int fineXB,
                       int fineYB, int withHeight) {
  if (!IsValidTile(tileA) || !IsValidTile(tileB)) return 0;
  // A sub-cell counts as 2 and a fine unit is a tenth of it, hence the factor 0.2.
  const double dx = (GlobalSubX(tileB, subB) - GlobalSubX(tileA, subA)) * 2 + (fineXB - fineXA) * 0.2;
  const double dy = (GlobalSubY(tileB, subB) - GlobalSubY(tileA, subA)) * 2 + (fineYB - fineYA) * 0.2;
  const double h = withHeight ? std::abs(PointHeight(tileA, subA) - PointHeight(tileB, subB)) / 2 : 0;
  return std::sqrt(dx * dx + dy * dy + h * h);
}

// ---- directions ----

int TurnDirection(int d, int& halfStep, int clockwise) {
  if (d < 0) return 0;
  if (d == 8 || d == 9) return d;
  if (d >= 10) return 9;
  // A state outside 0..2 asks for whole steps and is left unchanged.
  if (halfStep < 0 || halfStep > 2) {
    d += clockwise ? 1 : -1;
  } else if (clockwise) {
    // State 2 of one direction and state 0 of the next are the same heading, so the turn skips the
    // duplicate and goes on to state 1. Clockwise from 0/1 the headings run 0/2, 1/1, 1/2, 2/1.
    if (halfStep == 2) {
      d += 1;
      halfStep = 1;
    } else {
      halfStep += 1;
    }
  } else {
    if (halfStep == 0) {
      d -= 1;
      halfStep = 1;
    } else {
      halfStep -= 1;
    }
  }
  if (d > 7) d = 0;
  if (d < 0) d = 7;
  return d;
}

namespace {

// The heading between two points that are dx, dy sub-cells apart, in whole
// steps or (sixteen) in half steps carried in halfStep.
int DirectionFromDelta(int dx, int dy, bool sixteen, int& halfStep) {
  if (sixteen) halfStep = 1;
  if (dx == 0 && dy == 0) return 8;
  if (dx == 0) return dy < 0 ? 0 : 4;
  if (dy == 0) return dx > 0 ? 2 : 6;
  if (dx == -dy && dy < 0) return 1;
  if (dx == dy && dx > 0) return 3;
  if (dy == -dx && dx < 0) return 5;
  if (dx == dy && dx < 0) return 7;
  const int s = static_cast<int>(IntegerSquareRoot(static_cast<uint32_t>(dx * dx + dy * dy)));
  const int v = ArcSineHundredths(dy, s) + 157;
  const bool clockwise = dx >= 0;
  int d = 0;
  int bound = sixteen ? 19 : 39;
  // Each bound passed turns the heading by one step. In whole steps, v = 100 passes 39 but not
  // 118, which gives direction 1 on the east side and 7 on the west.
  while (v > bound) {
    d = TurnDirection(d, halfStep, clockwise ? 1 : 0);
    bound += sixteen ? 39 : 79;
  }
  if (sixteen) {
    // A heading halfway between two directions has two names, and this picks the one of the nearer
    // direction. On the east side v = 120 leaves the loop at 1/2; it is above kBoundary[1] = 117,
    // so it becomes 2/0.
    static constexpr int kBoundary[8] = {38, 117, 196, 275, 315, 275, 196, 117};
    if (clockwise && halfStep == 2 && v > kBoundary[d]) {
      d = (d + 1) & 7;
      halfStep = 0;
    } else if (!clockwise && halfStep == 0 && v > kBoundary[d]) {
      d = (d + 7) & 7;
      halfStep = 2;
    }
  }
  return d;
}

// The headings of every nearby delta, worked out once: the line walks of
// the grid build and the sight tests ask for them by the hundred thousand.
class DirectionTable {
 public:
  static constexpr int kReach = 63;
  DirectionTable() {
    for (int dy = -kReach; dy <= kReach; ++dy)
      for (int dx = -kReach; dx <= kReach; ++dx) {
        const size_t i = Index(dx, dy);
        // A state of -1 keeps TurnDirection on whole steps. The sixteen-way call writes its state
        // back into half, so half_ can be stored only after it.
        int half = -1;
        whole_[i] = static_cast<uint8_t>(DirectionFromDelta(dx, dy, false, half));
        half = 1;
        sixteen_[i] = static_cast<uint8_t>(DirectionFromDelta(dx, dy, true, half));
        half_[i] = static_cast<uint8_t>(half);
      }
  }
  static bool Covers(int dx, int dy) { return dx >= -kReach && dx <= kReach && dy >= -kReach && dy <= kReach; }
  int Whole(int dx, int dy) const { return whole_[Index(dx, dy)]; }
  int Sixteen(int dx, int dy, int& halfStep) const {
    const size_t i = Index(dx, dy);
    halfStep = half_[i];
    return sixteen_[i];
  }

 private:
  static size_t Index(int dx, int dy) {
    // Valid only for deltas that Covers accepts; a dx beyond the reach would land in another row
    // of the table.
    return static_cast<size_t>((dy + kReach) * (2 * kReach + 1) + dx + kReach);
  }
  static constexpr size_t kSize = (2 * kReach + 1) * (2 * kReach + 1);
  std::array<uint8_t, kSize> whole_{}, sixteen_{}, half_{};
};

const DirectionTable& Directions() {
  static const DirectionTable table;
  return table;
}

}  // namespace

// halfStep is both request and answer. A value of 0..2 asks for sixteen headings and is
// overwritten with the state found; any other value asks for eight and comes back unchanged.
int DirectionOfDelta(int dx, int dy, int& halfStep) {
  const bool sixteen = halfStep >= 0 && halfStep <= 2;
  if (!DirectionTable::Covers(dx, dy)) return DirectionFromDelta(dx, dy, sixteen, halfStep);
  return sixteen ? Directions().Sixteen(dx, dy, halfStep) : Directions().Whole(dx, dy);
}

int DirectionBetween(int tileA, int subA, int tileB, int subB, int& halfStep) {
  return DirectionOfDelta(GlobalSubX(tileB, subB) - GlobalSubX(tileA, subA),
                          GlobalSubY(tileB, subB) - GlobalSubY(tileA, subA), halfStep);
}

int DirectionBetween(int tileA, int subA, int tileB, int subB) {
  int whole = -1;
  return DirectionBetween(tileA, subA, tileB, subB, whole);
}

int FacingBetweenPoints(int tileA, int subA, int fineXA, int fineYA, int tileB, int subB, int fineXB,
                        int fineYB) {
  const int dx = (GlobalSubX(tileB, subB) - GlobalSubX(tileA, subA)) * 10 + fineXB - fineXA;
  const int dy = (GlobalSubY(tileB, subB) - GlobalSubY(tileA, subA)) * 10 + fineYB - fineYA;
  return FacingFromDelta(dx, dy);
}

int AngleToDirection(int facing) {
  // Rounds to the nearest direction, each 16 facings wide: 7 gives 0 and 8 gives 1. Facings from
  // 120 up round to 8, which is north again.
  const int d = (facing * 8 + 64) / 128;
  return d == 8 ? 0 : d;
}

int ReverseDirection(int d) {
  if (d >= 0 && d <= 7) return (d + 4) % 8;
  if (d == 8) return 9;
  if (d == 9) return 8;
  return 255;
}

int ReverseAngle(int a) {
  if (a < 0 || a >= 128) return -1;
  return (a + 64) % 128;
}

// Wraps only once, so a must be in 0..127 and amount in 0..128 for the result to stay in range.
int AddAngle(int a, int amount, int add) {
  int r = add ? a + amount : a - amount;
  if (r < 0) r += 128;
  else if (r >= 128) r -= 128;
  return r;
}

// The result fits AddAngle's add argument: 1 counts up, 0 counts down. For a half turn the order
// of the numbers decides, so 10 to 74 gives 1 and 74 to 10 gives 0.
int AngleTurnSense(int a, int b) {
  if (a == b) return 1;
  const int up = ((b - a) % 128 + 128) % 128;  // steps going up from a to b
  if (up == 64) return b > a ? 1 : 0;         // directly, not through 0
  return up < 64 ? 1 : 0;
}

// out gets the facing one step nearer, while the return value is the distance before that step.
// From 2 to 126 the way up is 124, so the turn goes down: out is 1 and the result is 4.
int16_t StepAngleToward(int a, int target, int& out) {
  const int up = ((target - a) % 128 + 128) % 128;
  const int diff = up <= 64 ? up : 128 - up;
  if (diff == 0) {
    out = target;
    return 0;
  }
  const int sense = AngleTurnSense(a, target);
  out = AddAngle(a, 1, sense);
  return static_cast<int16_t>(diff);
}

namespace {
// Position of a heading in half steps (0..15); state -1 counts as 1.
int HalfStepIndex(int d, int state) {
  if (state < 0 || state > 2) state = 1;
  // 0/0 gives -1, which wraps to 15, the index of 7/2; both name one heading.
  return ((d * 2 + state - 1) % 16 + 16) % 16;
}
bool SameHeading(int d1, int s1, int d2, int s2) {
  auto norm = [](int s) { return s == -1 ? 1 : s; };
  if (d1 == d2 && norm(s1) == norm(s2)) return true;
  if (s1 == 2 && s2 == 0 && ((d1 + 1) & 7) == d2) return true;
  if (s2 == 2 && s1 == 0 && ((d2 + 1) & 7) == d1) return true;
  return false;
}
}  // namespace

int IsClockwiseWithinHalfTurn(int fromDir, int fromHalf, int toDir, int toHalf) {
  const int diff = (HalfStepIndex(toDir, toHalf) - HalfStepIndex(fromDir, fromHalf) + 16) % 16;
  return diff <= 8 ? 1 : 0;
}

// Repeats TurnDirection until the headings match, and hands back the heading after the first step.
// From 0/1 to 1/1 the turn passes 0/2, so the count is 2 and the first heading 0/2. With no turn
// to make, or a direction outside 0..7, the start comes back with a count of 0.
int16_t CountTurnSteps(int fromDir, int fromHalf, int toDir, int toHalf, int& firstDir, int& firstHalf) {
  firstDir = fromDir;
  firstHalf = fromHalf;
  if (fromDir > 7 || fromDir < 0 || toDir > 7 || toDir < 0) return 0;
  const int clockwise = IsClockwiseWithinHalfTurn(fromDir, fromHalf, toDir, toHalf);
  // Whole steps when the target has no half state; the start's state then
  // plays no part either.
  const bool whole = toHalf == -1;
  int d = fromDir;
  int state = fromHalf;
  if (whole) {
    state = -1;
  } else if (fromHalf == -1) {
    state = 1;
  }
  const int target = whole ? -1 : toHalf;
  int steps = 0;
  while (!SameHeading(d, state, toDir, target)) {
    // The shorter way takes at most 8 half steps or 4 whole ones, so 10 is reached only when the
    // states can never match, and it ends the loop.
    if (steps == 10) return 10;
    d = TurnDirection(d, state, clockwise);
    ++steps;
    if (steps == 1) {
      firstDir = d;
      firstHalf = whole ? fromHalf : state;
    }
  }
  return static_cast<int16_t>(steps);
}

// ---- masks ----

uint8_t DirectionMask(int d, int side) {
  // Side 2 adds the next direction clockwise and side 0 the one before it: direction 0 gives bits
  // 0 and 1, or bits 0 and 7.
  if (d < 0 || d >= 8) return 0;
  uint8_t m = static_cast<uint8_t>(1u << d);
  if (side == 2) m |= static_cast<uint8_t>(1u << ((d + 1) & 7));
  else if (side == 0) m |= static_cast<uint8_t>(1u << ((d + 7) & 7));
  return m;
}

int CentralDirectionOfMask(uint8_t mask, int side) {
  if (mask == 0) return 255;
  if (mask == 0xFF) {
    const int other = COM_OtherSide(side);
    return other < 0 ? 255 : SideEdgeDirection[other];
  }
  int first = 0;
  while (mask & (1u << first)) ++first;
  int start = first;
  int run = 0;
  unsigned left = mask;
  for (int i = 0; i < 8; ++i) {
    const int pos = (first + i) & 7;
    if (left & (1u << pos)) {
      ++run;
      left &= ~(1u << pos);
      continue;
    }
    if (run >= 2) break;
    if (run == 1) {
      if (left == 0) break;
      run = 0;
    }
    start = pos;
  }
  const int n = run >= 2 ? run / 2 + 1 : 1;
  return (start + n) & 7;
}

// Sub-cells form rows of four, so a straight direction has four of them on its edge and a diagonal
// one a single corner. A sub-cell of -1 lies on no side.
int SubCellOnTileSide(int d, int subCell) {
  switch (d) {
    case 0: return subCell >= 0 && subCell <= 3;
    case 1: return subCell == 3;
    case 2: return subCell == 3 || subCell == 7 || subCell == 11 || subCell == 15;
    case 3: return subCell == 15;
    case 4: return subCell >= 12 && subCell <= 15;
    case 5: return subCell == 12;
    case 6: return subCell == 0 || subCell == 4 || subCell == 8 || subCell == 12;
    case 7: return subCell == 0;
    default: return 0;
  }
}

int DifferenceClass(uint8_t a, uint8_t b) {
  const uint8_t d = static_cast<uint8_t>(a - b);
  if (d <= 1) return 0;
  if (d == 2) return 1;
  if (d <= 4) return 2;
  return 3;
}

int16_t SubCellTerrainCode(int tile, int subCell) {
  if (!IsValidTile(tile)) return 0;
  const MapTile& t = MapTiles[tile];
  const int16_t code = t.terrainCode;
  // These three codes hold for the whole tile. Another code counts only at sub-cells whose element
  // gives overhead protection; elsewhere on the tile the answer is 512.
  if (code == 0 || code == 256 || code == 512) return code;
  const int element = t.subCellElement[PointSubCell(subCell) & 15];
  if (element >= 0 && element < static_cast<int>(ElementTypes.size()) &&
      ElementTypes[element].overheadProtection != 0)
    return code;
  return 512;
}

// ---- occupancy ----

namespace {
bool ValidPoint(int tile, int subCell) { return IsValidTile(tile) && subCell >= 0 && subCell <= 15; }
}  // namespace

int SubCellOccupancy(int tile, int subCell, int ownTile, int ownSubCell, int vehicleAsking) {
  if (!ValidPoint(tile, subCell)) return 0;
  const MapTile& t = MapTiles[tile];
  const uint16_t bit = static_cast<uint16_t>(1u << subCell);
  int count = (t.soldierMask1 & bit) ? 1 : 0;
  if (t.soldierMask2 & bit) count = count == 1 ? 2 : 1;
  // Men on the point hide a vehicle unless a vehicle asks: with one man and a vehicle there, a man
  // is told 1 and a vehicle 3.
  if ((t.vehicleMask & bit) && (vehicleAsking == 1 || count == 0)) count = 3;
  // The asker is taken out of the count, so it doesn't find its own point blocked by itself.
  if (tile == ownTile && subCell == ownSubCell) {
    if (count == 2) count = 1;
    else if (count == 1) count = 0;
    else if (count == 3 && vehicleAsking == 1) count = 0;
  }
  return count;
}

bool SubCellSideBit(int tile, int subCell) {
  if (!ValidPoint(tile, subCell)) return false;
  // Read this only for an occupied sub-cell, because VacateSubCell leaves the side bit as it was.
  return (MapTiles[tile].sideMask >> subCell) & 1;
}

namespace {
void SetSideBit(MapTile& t, uint16_t bit, int side) {
  if (side == 1) t.sideMask |= bit;
  else if (side == 0) t.sideMask &= static_cast<uint16_t>(~bit);
}
}  // namespace

// A vehicle fills its sub-cell and the eight around it, across tile borders where needed. The
// first man on a sub-cell takes soldierMask1 and the second soldierMask2; with both taken, neither
// mask changes. Everyone on a sub-cell shares one side bit, set by the last arrival.
void OccupySubCell(int tile, int subCell, int unitKind, int side) {
  if (!ValidPoint(tile, subCell)) return;
  MapTile& own = MapTiles[tile];
  const uint16_t bit = static_cast<uint16_t>(1u << subCell);
  if (unitKind == 3) {
    own.vehicleMask |= bit;
    for (int d = 0; d < 8; ++d) {
      int16_t t = static_cast<int16_t>(tile);
      int8_t sc = static_cast<int8_t>(subCell);
      StepCell(d, t, sc, 1);  // where a step fails, the point it stopped at
      MapTile& n = MapTiles[t];
      const uint16_t nbit = static_cast<uint16_t>(1u << sc);
      n.vehicleMask |= nbit;
      SetSideBit(n, nbit, side);
    }
  } else if (!(own.soldierMask1 & bit)) {
    own.soldierMask1 |= bit;
  } else if (!(own.soldierMask2 & bit)) {
    own.soldierMask2 |= bit;
  }
  SetSideBit(own, bit, side);
}

// Takes the same eight steps as OccupySubCell, so a vehicle's whole footprint is cleared. For men
// the second mask goes first, which leaves the remaining man in the first mask, where a man alone
// is kept.
void VacateSubCell(int tile, int subCell, int unitKind) {
  if (!ValidPoint(tile, subCell)) return;
  MapTile& own = MapTiles[tile];
  const uint16_t bit = static_cast<uint16_t>(1u << subCell);
  if (unitKind == 3) {
    own.vehicleMask &= static_cast<uint16_t>(~bit);
    for (int d = 0; d < 8; ++d) {
      int16_t t = static_cast<int16_t>(tile);
      int8_t sc = static_cast<int8_t>(subCell);
      StepCell(d, t, sc, 1);
      MapTiles[t].vehicleMask &= static_cast<uint16_t>(~(1u << sc));
    }
  } else if (own.soldierMask2 & bit) {
    own.soldierMask2 &= static_cast<uint16_t>(~bit);
  } else if (own.soldierMask1 & bit) {
    own.soldierMask1 &= static_cast<uint16_t>(~bit);
  }
}

void MoveOccupancy(int newTile, int newSubCell, int oldTile, int oldSubCell, int unitKind, int side) {
  // Vacating must come first. A vehicle moved one sub-cell sideways covers six of its old nine
  // points again, and the opposite order would erase them from the new footprint.
  VacateSubCell(oldTile, oldSubCell, unitKind);
  OccupySubCell(newTile, newSubCell, unitKind, side);
}

}  // namespace hf4
