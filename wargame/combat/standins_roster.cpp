// What the roster, team-state and crew code calls in rules not built yet:
// each keeps a roster right without the rule behind it.
#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/record_zeroing.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/vehicle_gunnery.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

// Stand-in: battle panels; any round in any row counts as ammunition left.
int SoldierAmmoLeft(const Soldier* soldier) {
  int rounds = 0;
  if (soldier)
    for (const auto& row : soldier->ammo)
      for (int16_t n : row) rounds += std::max<int16_t>(n, 0);
  return rounds;
}
// Stand-in: map panels; every team shows activity code 0 until they are built.
int TeamActivityCode(const Team*) { return 0; }

}  // namespace hf4
