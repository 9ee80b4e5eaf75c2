// Weapon rules: accuracy, penetration and blast by range band, fire values,
// and the map's smoke and fire effects. Weapon types are indexes into the
// WeaponType table except where the parameter is a record.
#pragma once

#include <cstdint>

#include "wargame/battle_data/unit_types.h"

namespace hf4 {

int WeaponAccuracyAtRange(int weaponType, int kind, int distance);
int WeaponPenetrationAtRange(int weaponType, int kind, int distance);
int WeaponEffectAtRange(int weaponType, int kind, int distance);
bool WeaponCanFireAt(int weaponType, int mode, int kind, int distance);
int WeaponEffectRadius(const WeaponType& weaponType, int kind);
int WeaponFireValue(const WeaponType& weaponType, int distance, int targetKind, int kind, int perTime);
int WeaponValueAgainst(int weaponType, int kind, int targetKind, int distance);
int FirstAmmoKind(int weaponType);
int16_t WeaponCycleTime(int weaponType);
void AddTileEffectLevel(int tile, int amount, int fire);
void AddMapEffect(int tile, int subCell, int spread, int strength, int extra, int fire);
// ClearMapEffect is declared with the map effect pool (battle_map.h).

}  // namespace hf4
