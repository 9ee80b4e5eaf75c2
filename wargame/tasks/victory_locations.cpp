/*
 * Holds the battle's victory locations as a singly linked chain in which g_head owns the first
 * record and each record owns the next. New records go in at the head, so the searches meet the
 * newest first. The search functions hand out plain pointers into the chain, which stay valid only
 * until it is freed.
 */
#include "wargame/tasks/victory_locations.h"

#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_neighbours.h"

namespace hf4 {
namespace {

std::unique_ptr<BattleLocation> g_head;

}  // namespace

void AddBattleLocation(int owner, int column, int row, int32_t points) {
  GridCell* cell = CellAt(column, row);
  if (!cell) return;
  const int mode = CampaignOps().gameMode();
  if (points == 50 && (mode == 2 || mode == 3)) points = 100;
  auto location = std::make_unique<BattleLocation>();
  location->position = std::make_unique<GridPos>();
  location->position->InitCellOnly(column, row);
  location->points = points;
  location->owner = static_cast<int8_t>(owner == 0 || owner == 1 ? owner : -1);
  // The old chain must move into the new record first; assigning g_head before that would destroy
  // it.
  location->next = std::move(g_head);
  g_head = std::move(location);
  cell->victoryFlag = 1;
}

bool SetBattleLocationOwner(int column, int row, int owner) {
  if (!CellAt(column, row) || owner < -1 || owner > 1) return false;
  for (BattleLocation* l = g_head.get(); l; l = l->next.get())
    if (l->position && l->position->column == column && l->position->row == row) {
      l->owner = static_cast<int8_t>(owner);
      return true;
    }
  return false;
}

const BattleLocation* NextBattleLocation(const BattleLocation* location) {
  return location ? location->next.get() : g_head.get();
}

const BattleLocation* FindBattleLocationInCell(const GridPos& position) {
  for (const BattleLocation* l = g_head.get(); l; l = l->next.get())
    if (l->position && l->position->SameCell(position)) return l;
  return nullptr;
}

const BattleLocation* FindBattleLocationNear(const GridPos& position, int cells) {
  for (const BattleLocation* l = g_head.get(); l; l = l->next.get())
    if (l->position && l->position->WithinCells(position, cells)) return l;
  return nullptr;
}

// Pointers obtained from the Find and Next functions are dead after this call. The victoryFlag
// marks on the grid cells are not taken back here.
void FreeBattleLocations() {
  // One record after the other, so a long list never recurses.
  while (g_head) g_head = std::move(g_head->next);
}

}  // namespace hf4
