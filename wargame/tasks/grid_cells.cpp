/*
 * Keeps one record for each 3 x 3-tile block of the battle map, with move costs, exposure,
 * crossing data, fire alerts and sight bitsets, and answers queries from it. LoadVisibilityFile
 * drops the old table, sizes a new one, fills it from the terrain through BuildGridCells and then
 * reads or generates the bitsets, so the grid size is set before a cell is built. Later queries go
 * through CellAt, which gives null off the grid, and they turn that into a fixed fallback such as
 * 0 or false. RefreshCellTerrainValues updates the stored costs and exposure of a single changed
 * tile.
 */
#include "wargame/tasks/grid_cells.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "wargame/battle_data/battle_map.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/visibility_table.h"

namespace hf4 {

int8_t GridColumns = 0;
int8_t GridRows = 0;
std::vector<GridCell> GridCells;

// The table runs row by row, so with 10 columns the cell at column 3, row 2 has index 23. The
// pointer holds only until LoadVisibilityFile or FreeGridCells replaces the table.
GridCell* CellAt(int column, int row) {
  if (column < 0 || column >= GridColumns || row < 0 || row >= GridRows) return nullptr;
  const size_t index = static_cast<size_t>(row) * static_cast<size_t>(GridColumns) + static_cast<size_t>(column);
  return index < GridCells.size() ? &GridCells[index] : nullptr;
}

GridCell* CellAt(const GridPos& position) { return CellAt(position.column, position.row); }

// Rounds up to whole bytes: 100 cells give 107 / 8 = 13 bytes, with the last four bits unused.
int CellBitsetBytes() { return (GridRows * GridColumns + 7) / 8; }

CellBitset NewCellBitset() { return CellBitset(static_cast<size_t>(CellBitsetBytes()), 0); }

int ClassGroupOfClass(int teamClass) {
  if (teamClass < 0 || teamClass > 20) return 255;
  if (teamClass <= 7 || teamClass == 17) return 0;
  if ((teamClass >= 11 && teamClass <= 13) || teamClass == 19) return 1;
  if (teamClass >= 14 && teamClass <= 16) return 3;
  return 2;
}

// Each representative lies in its own group, so ClassGroupOfClass(ClassGroupRepresentative(g))
// gives g back for 0 to 3. Keep that true when changing either function.
int ClassGroupRepresentative(int group) {
  switch (group) {
    case 0: return 1;
    case 1: return 12;
    case 2: return 10;
    case 3: return 15;
    default: return -1;
  }
}

namespace {

constexpr uint32_t kStateKeptBits = 0xFF800000u;  // the cell load, bits 23-31
constexpr uint32_t kOccupantNone = 3u << 5;
constexpr uint32_t kThreatKeptBits = 0xF0000000u;
constexpr uint32_t kThreatSuppressed = kCellThreatSuppressed;

// Position index 0 is the centre (sub-position -1), 1..8 sub-positions 0..7.
int PositionIndex(const GridPos& p) { return p.subPosition + 1; }

GridPos CellPosition(int column, int row, int subPosition) {
  GridPos p;
  p.InitCell(column, row, subPosition);
  return p;
}

// These are exactly the classes of groups 1 and 2, and CrossingCost sends only them to
// vehicleLineCost.
bool IsVehicleRuleClass(int c) { return (c >= 8 && c <= 13) || (c >= 18 && c <= 20); }

// The division drops the fraction, and an impassable position counts with its full 2000. Eight
// positions at 10 and one impassable give 2080 / 9 = 231.
int32_t Mean9(const int32_t (&values)[kCellPositions][kClassGroups], int group) {
  int32_t sum = 0;
  for (int p = 0; p < kCellPositions; ++p) sum += values[p][group];
  return sum / kCellPositions;
}

// Ratings of 0 give 128, the value AreaExposure also uses for a cell off the map. Higher cover or
// protection lowers the result.
int ExposureValue(int teamClass, int tile) {
  return (256 - CombatOps().tileCoverRating(teamClass, tile, -1) - CombatOps().tileProtectionRating(teamClass, tile, -1)) /
         2;
}

// The group 255 that ClassGroupOfClass gives for an unknown class fails the range check here, so
// such a class has exposure 0.
int32_t PositionExposure(const GridPos& p, int group) {
  const GridCell* cell = CellAt(p);
  if (!cell || group < 0 || group >= kClassGroups || p.subPosition < -1 || p.subPosition > 7) return 0;
  return cell->exposure[PositionIndex(p)][group];
}

// Two bits per direction and sixteen per side fill the 32-bit word exactly: side 1, direction 3
// sits at bit 22. A third side or a level above 3 would not fit.
uint32_t AlertShift(int side, int direction) { return static_cast<uint32_t>(side * 16 + 2 * direction); }
int AlertLevel(const GridCell& cell, int side, int direction) {
  return static_cast<int>((cell.fireAlert >> AlertShift(side, direction)) & 3u);
}
void PutAlert(GridCell& cell, int side, int direction, int level) {
  const uint32_t shift = AlertShift(side, direction);
  cell.fireAlert = (cell.fireAlert & ~(3u << shift)) | (static_cast<uint32_t>(level & 3) << shift);
}
GridCell* AlertCell(int side, const GridPos& position) { return side == 0 || side == 1 ? CellAt(position) : nullptr; }

// CrossingCost without the vehicle rule, for one class of each group at once.
void CrossingCosts(const int (&classes)[kClassGroups], const GridPos& from, const GridPos& to,
                   int32_t (&costs)[kClassGroups]) {
  // BuildCell reads a cost of 0 as closed, so a start without a tile closes the line for all four
  // groups.
  if (!from.HasCell() || from.tileIndex < 0) {
    std::fill(std::begin(costs), std::end(costs), 0);
    return;
  }
  const bool usable = to.tileIndex >= 0;
  CombatOps().tileLineMoveCosts(classes, kClassGroups, from.tileIndex, usable ? to.tileIndex : from.tileIndex,
                                from.subCell, usable ? to.subCell : from.subCell, costs);
}

// Fills everything taken from terrain and resets the battle state of one cell. Of its neighbours
// it uses only their existence and their tiles, not their stored values, so the cells can be built
// in any order once GridColumns and GridRows are set.
void BuildCell(GridCell& cell, int column, int row) {
  cell.threatWord &= kThreatKeptBits;
  cell.reach.fill(100);
  cell.fireAlert = 0;
  // The load in the top bits survives a rebuild. All lower bits are cleared, and then bits 5 and 6
  // are both set as the mark for no occupant.
  cell.stateWord = (cell.stateWord & kStateKeptBits) | kOccupantNone;
  cell.flagWord &= ~kThreatSuppressed;
  cell.victoryFlag = 0;
  for (int g = 0; g < kClassGroups; ++g) {
    const int r = ClassGroupRepresentative(g);
    for (int p = 0; p < kCellPositions; ++p) {
      // A cost of 0 means no passage. It is stored as kImpassableCost so that a closed position
      // compares as dear, not as free, and also weighs on the mean.
      const int32_t cost = OwnTileMoveCost(r, CellPosition(column, row, p - 1), -1);
      cell.moveCost[p][g] = cost == 0 ? kImpassableCost : cost;
    }
    cell.moveCostMean[static_cast<size_t>(g)] = Mean9(cell.moveCost, g);
    for (int p = 0; p < kCellPositions; ++p) {
      const int tile = CellPosition(column, row, p - 1).tileIndex;
      int value = ExposureValue(r, tile);
      if ((g == 1 || g == 2) && CombatOps().tileFeatureValue(tile) >= 0) value *= 2;
      cell.exposure[p][g] = value;
    }
    cell.exposureMean[static_cast<size_t>(g)] = Mean9(cell.exposure, g);
  }
  // Each line across a side is traced once for the four groups.
  int representatives[kClassGroups];
  for (int g = 0; g < kClassGroups; ++g) representatives[g] = ClassGroupRepresentative(g);
  for (int j = 0; j < 8; ++j) {
    const int nc = column + kGridStepColumn[j], nr = row + kGridStepRow[j];
    // The edge of the map counts as fully closed for each group, so a reader of the crossing
    // arrays needs no bounds check of its own.
    if (!CellAt(nc, nr)) {
      for (int g = 0; g < kClassGroups; ++g) {
        cell.crossingBlocked[j][g] = 1;
        cell.crossingPartial[j][g] = 1;
        cell.crossingCost[j][g] = kImpassableCost;
      }
      continue;
    }
    // The line through the centre across direction j, in both cells.
    const int line[3] = {-1, (j + 6) % 8, (j + 2) % 8};
    GridPos here[3], there[3];
    // For direction 0 the line is sub-positions 6, -1 and 2, the middle row of tiles in both
    // cells.
    for (int i = 0; i < 3; ++i) {
      here[i] = CellPosition(column, row, line[i]);
      there[i] = CellPosition(nc, nr, line[i]);
    }
    bool anyOpen[kClassGroups] = {}, anyClosed[kClassGroups] = {};
    int32_t best[kClassGroups] = {};
    // Tries all nine pairs of a tile here and a tile there. A best cost of 0 means that no open
    // pair has been found yet, which works because only costs above 0 are taken.
    for (const GridPos& a : here)
      for (const GridPos& b : there) {
        int32_t costs[kClassGroups];
        CrossingCosts(representatives, a, b, costs);
        for (int g = 0; g < kClassGroups; ++g) {
          const int32_t c = costs[g];
          if (c > 0) {
            anyOpen[g] = true;
            if (best[g] == 0 || c < best[g]) best[g] = c;
          } else {
            anyClosed[g] = true;
          }
        }
      }
    // One open pair is enough to leave the side unblocked, and one closed pair is enough to mark
    // it partial. With costs 0, 40 and 25 among the pairs the side is unblocked and partial, and
    // costs 25.
    for (int g = 0; g < kClassGroups; ++g) {
      cell.crossingBlocked[j][g] = anyOpen[g] ? 0 : 1;
      cell.crossingPartial[j][g] = anyClosed[g] ? 1 : 0;
      cell.crossingCost[j][g] = anyOpen[g] ? best[g] : kImpassableCost;
    }
  }
  cell.difficultAny = 0;
  cell.difficultCount = 0;
  cell.denseCover = 0;
  for (int p = 0; p < kCellPositions; ++p) {
    const int tile = CellPosition(column, row, p - 1).tileIndex;
    cell.difficult[static_cast<size_t>(p)] = BattleDataOps().tileDifficult(tile) ? 1 : 0;
    cell.difficultCount += cell.difficult[static_cast<size_t>(p)];
    if (CombatOps().tileIsDenseCover(tile)) cell.denseCover = 1;
  }
  cell.difficultAny = cell.difficultCount > 0 ? 1 : 0;
  cell.searchNode = -1;
}

}  // namespace

int16_t regenerateVisibility = 0;

std::string VisibilityFileName(std::string_view baseName) { return std::string(baseName) + ".los"; }

// Only whole blocks become cells: a map 100 tiles wide gets 33 columns, and its last tile column
// belongs to no cell. On an early failure the grid stays empty, because it was freed first.
bool LoadVisibilityFile(std::string_view baseName) {
  FreeGridCells();
  const MapHeader& map = BattleDataOps().map();
  const int columns = map.columns > 0 ? map.columns / 3 : 0;
  const int rows = map.rows > 0 ? map.rows / 3 : 0;
  // The grid's coordinates are 8-bit; no map comes near this.
  if (columns > 127 || rows > 127) return false;
  try {
    GridCells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), GridCell{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The size is stored only after the allocation has succeeded, and before BuildGridCells, whose
  // loops and CellAt calls depend on it.
  GridColumns = static_cast<int8_t>(columns);
  GridRows = static_cast<int8_t>(rows);
  BuildGridCells();
  const std::string fileName = VisibilityFileName(baseName);
  if (regenerateVisibility) return GenerateVisibilityFile(fileName);
  std::vector<uint8_t> bytes;
  // A missing file gives false but leaves the built cells in place. Their bitsets are still empty,
  // so CellSeesCell then finds that a cell sees only itself.
  if (!ShellOps().readWholeFile(fileName.c_str(), bytes)) return false;
  return ReadCellBitsets(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), rows, columns);
}

void FreeGridCells() {
  GridCells.clear();
  // Clearing alone would keep the capacity, so this asks for the memory back as well.
  GridCells.shrink_to_fit();
  GridColumns = 0;
  GridRows = 0;
}

void BuildGridCells() {
  for (int row = 0; row < GridRows; ++row)
    for (int column = 0; column < GridColumns; ++column) BuildCell(*CellAt(column, row), column, row);
}

// The file is a plain run of bitsets without a header: four pairings for each cell, in cell index
// order. On a 10 x 10 grid each takes 13 bytes, so cell 2, pairing 1 starts at (4 * 2 + 1) * 13 =
// 117. The size given must match the table, or nothing is read.
bool ReadCellBitsets(std::string_view fileBytes, int rows, int columns) {
  if (rows < 0 || columns < 0 || static_cast<size_t>(rows) * static_cast<size_t>(columns) != GridCells.size())
    return false;
  const size_t bitsetBytes = (static_cast<size_t>(rows) * static_cast<size_t>(columns) + 7) / 8;
  size_t at = 0;
  try {
    for (GridCell& cell : GridCells)
      for (CellBitset& bits : cell.visibility) {
        bits.assign(bitsetBytes, 0);
        // A short file leaves the rest of the bitsets 0: those cells are not seen.
        const size_t take = at < fileBytes.size() ? std::min(bitsetBytes, fileBytes.size() - at) : 0;
        for (size_t i = 0; i < take; ++i) bits[i] = static_cast<uint8_t>(fileBytes[at + i]);
        // Moves on by the full bitset size even when less was copied, so once the file has run out
        // each later bitset takes 0 bytes.
        at += bitsetBytes;
      }
  } catch (const std::bad_alloc&) {
    // Swapping with an empty bitset releases the storage, and no half-read set of bitsets stays
    // behind.
    for (GridCell& cell : GridCells)
      for (CellBitset& bits : cell.visibility) CellBitset().swap(bits);
    return false;
  }
  return true;
}

// Changes a in place and returns it. Only the bytes both bitsets have are combined, so both should
// come from the same grid.
CellBitset& IntersectCellBitsets(CellBitset& a, const CellBitset& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) a[i] &= b[i];
  return a;
}

CellBitset IntersectCellBitsets(const CellBitset& a, const CellBitset& b, bool makeNew) {
  (void)makeNew;  // a const `a` always gives a new bitset
  CellBitset result = a;
  return IntersectCellBitsets(result, b);
}

// Like the intersection, this works in place on the common bytes, and a does not grow when b is
// longer.
CellBitset& UniteCellBitsets(CellBitset& a, const CellBitset& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) a[i] |= b[i];
  return a;
}

CellBitset UniteCellBitsets(const CellBitset& a, const CellBitset& b, bool makeNew) {
  (void)makeNew;  // a const `a` always gives a new bitset
  CellBitset result = a;
  return UniteCellBitsets(result, b);
}

// Cell 13 is bit 5 of byte 1. A cell past the end, or an empty bitset, gives false.
bool BitsetHas(const CellBitset& bits, int cell) {
  if (cell < 0) return false;
  const size_t byte = static_cast<size_t>(cell) / 8;
  return byte < bits.size() && (bits[byte] >> (cell % 8)) & 1u;
}

// Looks at both cells' bitsets under the same pairing, so a bit stored on one side is enough and
// swapping viewer and target gives the same answer.
bool CellSeesCell(const GridPos& viewer, const GridPos& target, int pairing) {
  const GridCell* v = CellAt(viewer);
  const GridCell* t = CellAt(target);
  if (!v || !t || pairing < 0 || pairing > 3) return false;
  // A cell always sees itself, with or without bitsets.
  if (v == t) return true;
  const int vi = viewer.row * GridColumns + viewer.column;
  const int ti = target.row * GridColumns + target.column;
  return BitsetHas(v->visibility[static_cast<size_t>(pairing)], ti) ||
         BitsetHas(t->visibility[static_cast<size_t>(pairing)], vi);
}

int GridCell_GetReach(const GridPos& position, int direction) {
  const GridCell* cell = CellAt(position);
  return cell && direction >= 0 && direction < 8 ? cell->reach[static_cast<size_t>(direction)] : 0;
}

// The value is cut to 8 bits, so 300 would be stored as 44. Callers must stay within 0 to 255.
void GridCell_SetReach(const GridPos& position, int direction, int value) {
  GridCell* cell = CellAt(position);
  if (cell && direction >= 0 && direction < 8) cell->reach[static_cast<size_t>(direction)] = static_cast<uint8_t>(value);
}

// Also writes the two directions beside the given one: direction 0 sets 7, 0 and 1. The level
// replaces the old one even when it is lower, and a level of 4 wraps to 0 and clears the alert.
void GridCell_SetAlert(int side, const GridPos& position, int direction, int level) {
  GridCell* cell = AlertCell(side, position);
  if (!cell || direction < 0 || direction > 7) return;
  for (int d : {(direction + 7) % 8, direction, (direction + 1) % 8}) PutAlert(*cell, side, d, level % 4);
}

// Lowers by one level and stops at 0. Direction 255 stands for all eight.
void GridCell_DecayAlert(int side, const GridPos& position, int direction) {
  GridCell* cell = AlertCell(side, position);
  if (!cell) return;
  for (int d = 0; d < 8; ++d) {
    if (direction != 255 && direction != d) continue;
    const int level = AlertLevel(*cell, side, d);
    if (level > 0) PutAlert(*cell, side, d, level - 1);
  }
}

// Directions 8, 254 and 255 count as alerted before the cell is looked up, so they give true even
// off the grid.
bool GridCell_HasAlert(int side, const GridPos& position, int direction) {
  if (direction == 8 || direction == 254 || direction == 255) return true;
  const GridCell* cell = AlertCell(side, position);
  return cell && direction >= 0 && direction < 8 && AlertLevel(*cell, side, direction) > 0;
}

void GridCell_SetAllAlerts(int side, const GridPos& position, int level) {
  GridCell* cell = AlertCell(side, position);
  if (!cell) return;
  for (int d = 0; d < 8; ++d) PutAlert(*cell, side, d, level % 4);
}

// Walks the list of all team controls and skips those without a position. Gives 255 for an empty
// cell, the side when only one is there, and 2 as soon as two different sides are found.
int CellOccupantSide(const GridPos& position) {
  int result = 255;
  for (const TeamControl* c = FirstTeamControl(); c; c = c->nextAll) {
    if (!c->position || !c->position->SameCell(position)) continue;
    if (result == 255) result = c->side;
    else if (result != c->side) return 2;
  }
  return result;
}

// Class 255 is priced as class 1. A target without a tile turns the line into one from the start
// tile to itself, which OwnTileMoveCost uses for its direction -1. A start without a cell or tile
// costs 0, which the grid treats as closed.
int32_t CrossingCost(int teamClass, const GridPos& from, const GridPos& to, int vehicleRule) {
  if (teamClass == 255) teamClass = 1;
  if (!from.HasCell() || from.tileIndex < 0) return 0;
  const bool usable = to.tileIndex >= 0;
  const int toTile = usable ? to.tileIndex : from.tileIndex;
  const int toSub = usable ? to.subCell : from.subCell;
  if (vehicleRule && IsVehicleRuleClass(teamClass))
    return CombatOps().vehicleLineCost(teamClass, from.tileIndex, toTile, from.subCell, toSub);
  return CombatOps().tileLineMoveCost(teamClass, from.tileIndex, toTile, from.subCell, toSub);
}

// A direction from 0 to 7 leads to the same sub-position in the next cell, which is three tiles
// away and not the adjacent tile. Off the grid the cost is 0.
int32_t OwnTileMoveCost(int teamClass, const GridPos& position, int direction) {
  if (direction == -1) return CrossingCost(teamClass, position, GridPos(), 0);
  if (direction < 0 || direction > 7) return 0;
  const GridPos neighbour = CellPosition(position.column + kGridStepColumn[direction],
                                         position.row + kGridStepRow[direction], position.subPosition);
  if (!neighbour.HasCell()) return 0;
  return CrossingCost(teamClass, position, neighbour, 0);
}

// Averages the exposure of both ends and weights a diagonal step by 10/7, close to the square root
// of 2. Exposures 60 and 81 average to 70, which stays 70 on a straight step and becomes 100 on a
// diagonal one.
int32_t StepExposureCost(int teamClass, const GridPos& from, const GridPos& to) {
  const int group = ClassGroupOfClass(teamClass == 255 ? 1 : teamClass);
  const int32_t e1 = PositionExposure(from, group);
  if (from.SameCell(to) && from.subPosition == to.subPosition && from.subCell == to.subCell) return e1;
  if (!to.HasCell()) return e1;
  const int32_t e2 = PositionExposure(to, group);
  const int d = from.DirectionTo(to);
  const int w = d >= 0 && d < 8 && d % 2 == 1 ? 10 : 7;
  return (e1 + e2) / 2 * w / 7;
}

int PositionProtection(int teamClass, const GridPos& position, int direction) {
  return CombatOps().tileProtectionRating(teamClass == 255 ? 1 : teamClass, position.tileIndex, direction);
}

int PositionCover(int teamClass, const GridPos& position, int direction) {
  return CombatOps().tileCoverRating(teamClass == 255 ? 1 : teamClass, position.tileIndex, direction);
}

// Averages the cell and its eight neighbours, with 128 for each one off the grid. In a map corner
// with four cells at 20 that is (4 * 20 + 5 * 128) / 9 = 80.
int AreaExposure(const GridPos& position) {
  if (!position.HasCell()) return 129;
  int sum = 0;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc) {
      const GridCell* cell = CellAt(position.column + dc, position.row + dr);
      if (!cell) {
        sum += 128;
        continue;
      }
      int32_t means = 0;
      for (int32_t m : cell->exposureMean) means += m;
      sum += means / kClassGroups;
    }
  return sum / 9;
}

// Both values start at -1, so if the call leaves them alone they still compare equal and its
// result alone decides.
bool TeamsSightMatch(const Team* team, const Team* other) {
  int16_t first = -1, end = -1;
  return BattleDataOps().teamLineOfSight(team, other, first, end) != 0 && first == end;
}

}  // namespace hf4

// The tile derivation of the battle data model tells the grid of every
// changed tile; the wreck flag marks a vehicle wreck placed on it.
namespace hf4 {

// Updates only the position the tile belongs to and the means that include it. The crossing
// arrays, difficult counts and dense cover stay as BuildCell left them. A tile outside the map, or
// in the strip beyond the last whole cell, is ignored.
void RefreshCellTerrainValues(int tile, int wreck) {
  GridPos p;
  p.SetTileIndex(tile);
  GridCell* cell = CellAt(p);
  if (!cell || p.subPosition < -1 || p.subPosition > 7) return;
  const int at = PositionIndex(p);
  for (int g = 0; g < kClassGroups; ++g) {
    const int r = ClassGroupRepresentative(g);
    const bool wreckHere = wreck && (g == 1 || g == 2);
    const int32_t cost = OwnTileMoveCost(r, p, -1);
    const int32_t stored = wreckHere ? cost + 1000 : (cost == 0 ? kImpassableCost : cost);
    if (wreckHere || stored != cell->moveCost[at][g]) {
      cell->moveCost[at][g] = stored;
      cell->moveCostMean[static_cast<size_t>(g)] = Mean9(cell->moveCost, g);
    }
    const int value = ExposureValue(r, p.tileIndex);
    // A wreck adds to the exposure already stored, so each call with the wreck flag raises it
    // again. Call it once for each wreck.
    const int32_t exposure = wreckHere ? cell->exposure[at][g] + value + 512 : value;
    if (wreckHere || exposure != cell->exposure[at][g]) {
      cell->exposure[at][g] = exposure;
      cell->exposureMean[static_cast<size_t>(g)] = Mean9(cell->exposure, g);
    }
  }
}

}  // namespace hf4
