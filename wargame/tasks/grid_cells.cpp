#include "wargame/tasks/grid_cells.h"

#include "wargame/battle_data/battle_map.h"
#include "wargame/tasks/task_neighbours.h"

namespace hf4 {

int8_t GridColumns = 0;
int8_t GridRows = 0;
std::vector<GridCell> GridCells;

GridCell* CellAt(int column, int row) {
  if (column < 0 || column >= GridColumns || row < 0 || row >= GridRows) return nullptr;
  const size_t index = static_cast<size_t>(row) * static_cast<size_t>(GridColumns) + static_cast<size_t>(column);
  return index < GridCells.size() ? &GridCells[index] : nullptr;
}

GridCell* CellAt(const GridPos& position) { return CellAt(position.column, position.row); }

int CellBitsetBytes() { return (GridRows * GridColumns + 7) / 8; }

CellBitset NewCellBitset() { return CellBitset(static_cast<size_t>(CellBitsetBytes()), 0); }

int ClassGroupOfClass(int teamClass) {
  if (teamClass < 0 || teamClass > 20) return 255;
  if (teamClass <= 7 || teamClass == 17) return 0;
  if ((teamClass >= 11 && teamClass <= 13) || teamClass == 19) return 1;
  if (teamClass >= 14 && teamClass <= 16) return 3;
  return 2;
}

int ClassGroupRepresentative(int group) {
  switch (group) {
    case 0: return 1;
    case 1: return 12;
    case 2: return 10;
    case 3: return 15;
    default: return -1;
  }
}

// Stand-in: the grid's terrain values and the ".los" file wait for the grid
// cells issue; the grid is sized from the map with zeroed cells and no bitsets.
bool LoadVisibilityFile(std::string_view) {
  FreeGridCells();
  const MapHeader& map = BattleDataOps().map();
  const int columns = map.columns > 0 ? map.columns / 3 : 0;
  const int rows = map.rows > 0 ? map.rows / 3 : 0;
  GridColumns = static_cast<int8_t>(columns);
  GridRows = static_cast<int8_t>(rows);
  GridCells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), GridCell{});
  return true;
}

void FreeGridCells() {
  GridCells.clear();
  GridCells.shrink_to_fit();
  GridColumns = 0;
  GridRows = 0;
}

}  // namespace hf4
