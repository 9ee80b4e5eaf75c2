// Least bodies of the rules the battle tick, the battle start and the change
// hooks call before those rules are built: each keeps a battle running
// (no effect, a neutral answer, Rest).
#include <algorithm>
#include <cstdio>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/combat/action_completion.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/morale.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/team_placement.h"
#include "wargame/combat/team_status.h"

namespace hf4 {

}  // namespace hf4
