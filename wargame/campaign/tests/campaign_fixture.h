// What the campaign tests share: scripted random draws, battle-group
// definition rows as the database lays them out (0-20 side 1, 21-41 side 0),
// each worth one point unless a test says otherwise, and a valid two-map
// operation over them.
#pragma once

#include <deque>
#include <vector>

#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/op_definition.h"

namespace hf4::testing {

// Random draws scripted for the campaign layer's test seams (0 once they
// are used up), and how many were taken.
inline std::deque<int> g_draws;
inline int g_drawsTaken = 0;
inline int ScriptedDraw() {
  ++g_drawsTaken;
  if (g_draws.empty()) return 0;
  const int d = g_draws.front();
  g_draws.pop_front();
  return d;
}

inline void UseBattleGroupRows(int rows = 42) {
  BattleGroupDefs.assign(size_t(rows), BattleGroupDef{});
  for (int k = 0; k < rows; ++k) {
    BattleGroupDef& row = BattleGroupDefs[size_t(k)];
    row.id = k;
    row.side = static_cast<int8_t>(k <= 20 ? 1 : 0);
    row.teamKinds[0] = 3;  // one point
  }
}

inline OpDefinition ValidOperation() {
  OpDefinition d;
  d.name = "Two maps";
  d.kind = 2;
  d.turnCount = 4;
  d.startTurn = 2;
  d.mapCount = 2;
  d.mapState[0] = 0;
  d.mapStartOwner[0] = 0;
  d.mapState[1] = 2;
  d.mapStartOwner[1] = 1;
  d.placements[0] = {{21, 0, 2, -1}, {22, 1, 3, 0}};
  d.placements[1] = {{0, 1, 2, -1}, {1, 1, 5, 1}};
  d.supportLevel = {1, 2};
  d.resupplyLevel = {0, 3};
  return d;
}

}  // namespace hf4::testing
