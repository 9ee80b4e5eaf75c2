// The grid layer's own list of the battle's victory locations: where each lies
// on the coarse grid, what it is worth and which side holds it. Battle start
// adds them, the combat layer updates their owners, the planner and the side
// commander read them; the list is freed when the grid is reset.
#pragma once

#include <cstdint>
#include <memory>

#include "wargame/tasks/grid_pos.h"

namespace hf4 {

struct BattleLocation {
  std::unique_ptr<GridPos> position;  // the cell: sub-position -1, sub-cell 5
  int32_t points = 0;
  int8_t owner = -1;  // 0 or 1 the holding side, -1 none or contested
  std::unique_ptr<BattleLocation> next;
};

// Adds a location at the grid cell, newest first, and marks the cell. Off the
// grid nothing happens; 50 points count as 100 in operation battles (game
// modes 2 and 3); an owner outside 0..1 is stored as -1.
void AddBattleLocation(int owner, int column, int row, int32_t points);
// Sets the owner of the first location in the cell; false off the grid, for
// an owner outside -1..1 or when no location lies there.
bool SetBattleLocationOwner(int column, int row, int owner);
// The location after `location`; the head of the list for null.
const BattleLocation* NextBattleLocation(const BattleLocation* location);
const BattleLocation* FindBattleLocationInCell(const GridPos& position);
const BattleLocation* FindBattleLocationNear(const GridPos& position, int cells);
void FreeBattleLocations();

}  // namespace hf4
