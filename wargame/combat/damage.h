// Damage, wounds and explosions.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

int Explode(WeaponInstance* weapon, int range, int kind, int direction, int tile, int subCell, int mode,
            Soldier* firer, int& hits, int32_t due, int extra);
int RingBlast(int weaponType, int range, int kind, int tile, int subCell, int direction, Soldier* firer,
              int32_t due, int extra);
int TileBlast(int targetTile, int centreTile, int centreSubCell, int weaponType, int range, int kind,
              int direction, Soldier* firer, int32_t due, int extra);
int BlastSoldier(Soldier* soldier, int direction, int centre, int weaponType, int range, int kind,
                 int destroying, int zero, int centreTerrainCode, Soldier* firer);
int BlastVehicle(Vehicle* vehicle, int direction, int centre, int weaponType, int range, int kind,
                 int destroying, int zero, int centreTerrainCode, Soldier* firer);
int BlastEffect(int tile, int subCell, int centreTile, int centreSubCell, int range, int kind, int weaponType,
                int strength, int isVehicle, int protection);
int DamageSoldier(Soldier* soldier, Soldier* attacker, int& penetration, int& protection, int direction,
                  int damageType, int resultScale);
int ResolveVehicleHit(Vehicle* vehicle, Soldier* firer, int kind, int& penetration, int& protection,
                      int direction, int quality, int part, int aspect, int elevation, int weaponType);
int PenetrationRoll(int damage, int protection, int toughness, int isVehicle, int damageType);
void QueueDelayedBlast(int weaponType, int range, int kind, int tile, int subCell, int direction, int32_t due);
void RunDueDelayedBlasts(int32_t now);
void ClearDelayedBlasts();

}  // namespace hf4
