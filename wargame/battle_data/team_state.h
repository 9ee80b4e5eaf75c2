// Team state and formation: posts, men, orders and the walk over a team's
// fit men.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// The next fit man of the team from the slot cursor (prisoners included),
// moving the cursor behind him; null (cursor 10) after the last.
Soldier* NextTeamSoldier(const Team& team, uint8_t& cursor);

}  // namespace hf4
