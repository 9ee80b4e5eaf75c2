// The coarse grid's cells: what the computer opponent and the path search know
// of each 3 x 3-tile block without looking at tiles again, and the per-map
// visibility file ".los" of cell bitsets. The table lives from battle start
// (LoadVisibilityFile) until the grid is reset after the battle.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wargame/tasks/grid_pos.h"
#include "wargame/tasks/task_services.h"  // RefreshCellTerrainValues

namespace hf4 {

struct Team;

// One bit per grid cell: cell k at bit k mod 8 of byte k / 8.
using CellBitset = std::vector<uint8_t>;

inline constexpr int32_t kImpassableCost = 2000;
inline constexpr int kClassGroups = 4;
inline constexpr int kCellPositions = 9;  // centre, then sub-positions 0..7
// GridCell::flagWord: the cell's threat values are kept at 0.
inline constexpr uint32_t kCellThreatSuppressed = 1u << 4;
// GridCell::stateWord bits 23-30: the men of a side standing in or heading
// for the cell (MarkFriendlyCellLoads).
inline constexpr int kCellLoadShift = 23;
inline constexpr uint32_t kCellLoadMask = 0xFFu << kCellLoadShift;

struct GridCell {
  uint32_t threatWord = 0;
  std::array<uint8_t, 8> reach{};
  uint32_t fireAlert = 0;
  uint32_t stateWord = 0;
  uint32_t flagWord = 0;
  uint8_t crossingBlocked[8][kClassGroups]{};
  uint8_t crossingPartial[8][kClassGroups]{};
  int32_t crossingCost[8][kClassGroups]{};
  std::array<int32_t, kClassGroups> moveCostMean{};
  int32_t moveCost[kCellPositions][kClassGroups]{};
  std::array<int32_t, kClassGroups> exposureMean{};
  int32_t exposure[kCellPositions][kClassGroups]{};
  uint8_t denseCover = 0;
  int16_t searchNode = -1;
  std::array<uint8_t, kCellPositions> difficult{};
  uint8_t difficultAny = 0;
  int32_t difficultCount = 0;
  uint8_t victoryFlag = 0;
  // Index 2 x viewer heavy + target heavy.
  std::array<CellBitset, 4> visibility;
};

// The program-wide switch that makes LoadVisibilityFile compute the map's
// visibility file instead of reading it (and the combat code keep the test
// moves free of side effects). Nothing in the program turns it on; the
// hf4grid tool does for its own run.
extern int16_t regenerateVisibility;

// Grid size in cells (0 while no grid is built) and the table, in cell index
// order (row x columns + column).
extern int8_t GridColumns;
extern int8_t GridRows;
extern std::vector<GridCell> GridCells;

// The cell of a position, or null off the grid.
GridCell* CellAt(const GridPos& position);
GridCell* CellAt(int column, int row);
int CellBitsetBytes();

// 0 for classes 0-7 and 17, 1 for 11-13 and 19, 2 for 8-10, 18 and 20, 3 for
// 14-16; 255 otherwise.
int ClassGroupOfClass(int teamClass);
// The class whose values stand for a group: 1, 12, 10, 15; -1 otherwise.
int ClassGroupRepresentative(int group);

// `baseName` is the battle map text file's path without ".txt".
bool LoadVisibilityFile(std::string_view baseName);
void FreeGridCells();
void BuildGridCells();
// Reads every cell's four bitsets from the file's bytes: a short file leaves
// the missing bits 0, extra bytes are ignored. False only when a bitset
// cannot be allocated (the bitsets read so far are freed again).
bool ReadCellBitsets(std::string_view fileBytes, int rows, int columns);
// The visibility file's name: the base name followed by ".los".
std::string VisibilityFileName(std::string_view baseName);
// C sees D for the pairing: D's bit in C's bitset or C's bit in D's.
bool CellSeesCell(const GridPos& viewer, const GridPos& target, int pairing);
bool BitsetHas(const CellBitset& bits, int cell);
CellBitset NewCellBitset();
CellBitset& IntersectCellBitsets(CellBitset& a, const CellBitset& b);
CellBitset IntersectCellBitsets(const CellBitset& a, const CellBitset& b, bool makeNew);
CellBitset& UniteCellBitsets(CellBitset& a, const CellBitset& b);
CellBitset UniteCellBitsets(const CellBitset& a, const CellBitset& b, bool makeNew);
int GridCell_GetReach(const GridPos& position, int direction);
void GridCell_SetReach(const GridPos& position, int direction, int value);
void GridCell_SetAlert(int side, const GridPos& position, int direction, int level);
void GridCell_DecayAlert(int side, const GridPos& position, int direction);
bool GridCell_HasAlert(int side, const GridPos& position, int direction);
void GridCell_SetAllAlerts(int side, const GridPos& position, int level);
int CellOccupantSide(const GridPos& position);
int32_t CrossingCost(int teamClass, const GridPos& from, const GridPos& to, int vehicleRule);
int32_t OwnTileMoveCost(int teamClass, const GridPos& position, int direction);
int32_t StepExposureCost(int teamClass, const GridPos& from, const GridPos& to);
int PositionProtection(int teamClass, const GridPos& position, int direction);
int PositionCover(int teamClass, const GridPos& position, int direction);
int AreaExposure(const GridPos& position);
bool TeamsSightMatch(const Team* team, const Team* other);

}  // namespace hf4
