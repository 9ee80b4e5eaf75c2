/*
 * Owns the one operation in play and answers questions about it for the rest of the program.
 * CreateOperation replaces the held object and FreeCurrentOperation drops it; while none is held,
 * the setters do nothing and the map queries return a fallback. BattleEntrySides joins the
 * definition's map states with the turn manager's current battle to tell who may enter.
 */
#include <memory>

#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/combat/roster_hooks.h"

namespace hf4 {

namespace {

std::unique_ptr<Operation> g_current;

// Map state 1 (side 1 holds the map) lets side 0 enter, 0 side 1, else both.
int EntrySidesFromState(int state) { return state == 1 ? 1 : state == 0 ? 2 : 3; }

int MapState(const Operation& op, int map) {
  return map >= 0 && map < kOperationMaps ? op.definition.mapState[size_t(map)] : -1;
}

}  // namespace

OwnedFortifications& OwnedFortifications::operator=(const OwnedFortifications& other) {
  if (this == &other) return *this;
  if (!other.list_) {
    list_.reset();
    return *this;
  }
  // The copy is complete before the old list is released, and the two operations never share one
  // list.
  auto copy = std::make_unique<FortificationList>(other.list_->side);
  copy->CopyFrom(*other.list_);
  list_ = std::move(copy);
  return *this;
}

Operation::Operation() {
  for (auto& grid : grids) grid.fill(2);
  battle.value = -1;
  battle.map = -1;
  battle.summary.columns = -1;
  battle.summary.rows = -1;
  for (VictoryLocation& l : battle.locations) {
    l.column = 0xFF;
    l.row = 0xFF;
    l.raw[0] = 0xFF;
    l.raw[1] = 0xFF;
  }
  battle.controlGrid.fill(2);
}

int Operation::FirstBattleMap() const { return FirstDefinitionMap(definition); }

Operation* CurrentOperation() { return g_current.get(); }

Operation* CreateOperation() {
  // The old operation is destroyed before the new one is built, so pointers taken earlier from
  // CurrentOperation end here.
  g_current.reset();
  g_current = std::make_unique<Operation>();
  g_current->endCode = 0;
  return g_current.get();
}

void FreeCurrentOperation() { g_current.reset(); }

void SetBattleEndCode(int code) {
  if (g_current) g_current->endCode = static_cast<uint8_t>(code);
}

void SetMapLocationOwner(int location, int owner, int map) {
  Operation* op = g_current.get();
  // MapState also answers -1 for an index outside 0..42, so this test guards the indexing below
  // too.
  if (!op || location < 0 || location >= kVictoryLocations || MapState(*op, map) == -1) return;
  op->owners[size_t(map)][size_t(location)] = static_cast<uint8_t>(owner);
  op->hasOwners[size_t(map)] = 1;
}

int FirstOperationMap() { return g_current ? g_current->FirstBattleMap() : kOperationMaps; }

// The result is a bit set: 1 for side 0, 2 for side 1, 3 for both, 0 for neither.
int BattleEntrySides() {
  const Operation* op = g_current.get();
  if (!op) return 0;
  if (op->definition.kind == 1) return EntrySidesFromState(MapState(*op, op->FirstBattleMap()));
  OperationTurnManager* manager = GetOperationTurnManager();
  uint8_t entry1 = 255, entry0 = 255;
  if (manager) manager->BattleSupport(&entry1, &entry0, nullptr, nullptr);
  if (entry0 != 255 && entry1 != 255) return 3;
  if (entry0 != 255) return 1;
  if (entry1 != 255) return 2;
  // Without an entry from the manager, only the very first phase falls back to the next contested
  // area's map state.
  if (op->settings.turn != 0 || op->settings.phase != 0) return 0;
  int map = -1, own = -1, enemy = -1;
  if (!manager || !manager->NextContestedArea(&map, &own, &enemy)) return 0;
  return EntrySidesFromState(MapState(*op, map));
}

bool SideFacingOption(int side) {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game && side >= 0 && side <= 1 && game->facingOption[size_t(side)] != 0;
}

}  // namespace hf4
