// Least bodies of the weapon rules the vehicle rules ask about, until those
// rules are built: each answers as a weapon that does nothing.
#include "wargame/battle_data/weapon_rules.h"

namespace hf4 {

// Stand-in: weapon rules; no weapon penetrates anything.
int WeaponPenetrationAtRange(int, int, int) { return 0; }
// Stand-in: weapon rules; no weapon reaches any distance.
bool WeaponCanFireAt(int, int, int, int) { return false; }
// Stand-in: weapon rules; no weapon is worth anything.
int WeaponFireValue(const WeaponType&, int, int, int, int) { return 0; }

}  // namespace hf4
