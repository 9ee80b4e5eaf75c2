// Least bodies of the rules that team strength, action completion and the
// soldier action primitives call before those rules are built: each keeps
// a battle running, and checks may put a fake in its place (Fakes()).
#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/combat/fire_resolution.h"
#include "wargame/combat/movement.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/target_choice.h"
#include "wargame/combat/vehicle_gunnery.h"

namespace hf4 {

StandInFakes& Fakes() {
  static StandInFakes fakes;
  return fakes;
}

}  // namespace hf4
