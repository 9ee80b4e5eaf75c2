// Soldier weapon actions: aiming, loading, firing and upkeep.
#pragma once

#include "wargame/combat/fire_resolution.h"

namespace hf4 {

int StartAim(Soldier* soldier);
int WeaponActionStep(Soldier* soldier);
int StartLoad(Soldier* soldier, int weaponType);
int StartReload(Soldier* soldier, int weaponType);
int FireNow(Soldier* soldier, int weaponType);
int WeaponUpkeep(Team* team, Soldier* soldier, FireBlock* block, int moving);
void UnloadWeapon(Soldier* soldier, WeaponInstance* instance);

}  // namespace hf4
