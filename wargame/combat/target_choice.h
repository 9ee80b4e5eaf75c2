// Soldier target and weapon choice.
#pragma once

#include "wargame/combat/fire_resolution.h"

namespace hf4 {

int ChooseFireAction(Soldier* soldier);
int ServesCrewWeapon(Team* team, Soldier* soldier, int moving);
int AssistGunner(Soldier* soldier);
int MayOpenFire(Team* team, Soldier* soldier, int moving);
int ChooseWeaponAndTarget(Team* team, Soldier* soldier, int moving);
int ChooseRushWeapon(Team* team, Soldier* soldier);
int PickTarget(Team* team, Soldier* soldier, FireBlock* block);
int PickTargetSoldier(Soldier* soldier, FireBlock* block);
int LineOfFire(Team* team, Soldier* soldier, FireBlock* block, int tile, int subCell, int mode, int withSight);
void SetFireGeometry(Soldier* soldier, FireBlock* block);
int EvaluateShot(Soldier* soldier, int weaponType, FireBlock* block);
int PickAmmoKind(Team* team, Soldier* soldier, FireBlock* block, int code);
int FireValue(Team* team, Soldier* soldier, int weaponType, FireBlock* block);
int AmmoAllows(Soldier* soldier, WeaponInstance* instance, int weaponType, FireBlock* block, int code);
int RoundsAvailable(WeaponInstance* instance, Soldier* soldier, FireBlock* block, int kind);
// Whether a weapon slot of weight w takes the place of the best so far: when
// it weighs more, or by chance when w plus a draw of 0..w/4 does.
bool OutweighsBest(int best, int weight);

}  // namespace hf4
