#include "wargame/battle_data/team_state.h"

namespace hf4 {

// Stand-in: the team-state rules own this walk; it is complete so that sight between teams works meanwhile.
Soldier* NextTeamSoldier(const Team& team, uint8_t& cursor) {
  auto& soldiers = Sides[team.side & 1].soldiers;
  while (cursor < 10) {
    const int index = team.forceData.member[cursor++];
    if (index < 0 || index >= static_cast<int>(soldiers.size())) continue;
    Soldier& s = soldiers[index];
    if (s.healthState >= 3 || s.status == 7 || s.status == 8) continue;
    return &s;
  }
  cursor = 10;
  return nullptr;
}

}  // namespace hf4
