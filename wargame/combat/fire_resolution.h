// Fire resolution and hits. A soldier's fire block is a group of his own
// fields (weapon slot, ammunition kind, targets, aim), so it is passed as
// the soldier record.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

using FireBlock = Soldier;

// The battle time of the last shot any soldier fired.
extern int32_t LastShotTime;

void FireWeapon(Soldier* soldier, int slot, int rounds);
int ComputeHitValue(const Soldier* soldier, const FireBlock* block);
int FireAtSoldier(Soldier* soldier, WeaponInstance* weapon, int rounds, int hitValue, int eyeHeight);
int FireAtVehicle(Soldier* soldier, WeaponInstance* weapon, int rounds, int hitValue, int eyeHeight);
int FireAtPoint(Soldier* soldier, WeaponInstance* weapon, int rounds, int hitValue, int tile, int subCell);
int HitRoll(int toHit, int cover);
// The quality HitRoll gives for its two rolls (each 1..511).
int HitGrade(int firstRoll, int secondRoll, int toHit, int cover);
void PlaceMiss(Soldier* soldier, int exact, int16_t& tile, int8_t& subCell, WeaponInstance* weapon, int toHit,
               int& rounds, Vehicle* vehicleTarget);
int ApplyHitToSoldier(WeaponInstance* weapon, int quality, int rounds, Soldier* firer);
int ApplyHitToVehicle(WeaponInstance* weapon, int quality, int rounds, int heightClass, Soldier* firer);
int AreaHit(WeaponInstance* weapon, int rounds, Soldier* firer, int tile, int subCell, int sweep);

}  // namespace hf4
