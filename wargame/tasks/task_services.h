// What the battle data model asks of the coarse grid and the planner.
#pragma once

namespace hf4 {

struct Operation;

// Recomputes the coarse-grid values of the tile's grid position after its
// derived data changed during play.
void RefreshCellTerrainValues(int tile, int notify);

}  // namespace hf4
