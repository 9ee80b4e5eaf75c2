#include "wargame/campaign/battle_groups.h"

namespace hf4 {

std::vector<BattleGroupDef> BattleGroupDefs;

namespace {
constexpr int kTeamKindPoints[39] = {2, 7, 14, 1, 1, 5, 1, 1, 2, 2, 3, 3, 1, 5, 6, 7, 6, 7, 8, 7,
                                     8, 9, 5, 6, 7, 8, 10, 11, 12, 13, 11, 12, 13, 12, 13, 14, 15, 5, 5};
}  // namespace

int BattleGroupDef::Points(const BattleGroupDef& definition) {
  int points = 0;
  for (int32_t kind : definition.teamKinds)
    if (kind >= 0 && kind < 39) points += kTeamKindPoints[kind];
  return points;
}

}  // namespace hf4
