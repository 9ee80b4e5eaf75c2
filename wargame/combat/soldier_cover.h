// Soldier cover, step time and the soldier's weapon rules.
#pragma once

#include <array>
#include <cstdint>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"

namespace hf4 {

void UpdateSoldierCover(Soldier* soldier);
void CrewPositionCover(const Soldier* soldier, int direction, int32_t& cover, int32_t& protection);
void SoldierPointCover(const Soldier* soldier, int legAction, int tile, int subCell, int stance, int direction,
                       int zero, int32_t& cover, int32_t& protection);
// SoldierPointCover toward each of the eight directions 0..7 at once.
void SoldierPointCoverFan(const Soldier* soldier, int tile, int subCell, int stance, std::array<int32_t, 8>& cover,
                          std::array<int32_t, 8>& protection);
int StepTime(Soldier* soldier, int action, int tile, int subCell, int& stanceHint, int16_t& tileOut,
             int8_t& subCellOut);
void RecomputeEncumbrance(Soldier* soldier);
void DropWeapon(Soldier* soldier, WeaponInstance* weapon, int slot, int keepAmmo);
void PickUpWeapon(Soldier* soldier, WeaponInstance* weapon, int slot);
bool SoldierHasAmmo(const Soldier* soldier, int slot);
bool SoldierCanFireSmoke(const Soldier* soldier, int slot, int targetTile);
int SoldierFirepowerAtRange(const Soldier* soldier, int distance, int targetKind);
// SoldierFirepowerAtRange in two halves, for a caller that rates the same
// men at many ranges while nothing of them changes: the weapons and
// ammunition kinds he holds rounds of (none below morale 4), written to
// `arms` (room for kSoldierArms) with their count; then his firepower at a
// range from those.
struct SoldierArm {
  const WeaponType* type;
  int weaponType;
  int kind;
};
inline constexpr int kSoldierArms = 4 * kAmmoKinds;
int SoldierReadyArms(const Soldier* soldier, SoldierArm* arms);
int SoldierArmsFirepower(const Soldier& soldier, const SoldierArm* arms, int count, int distance, int targetKind);
int SoldierTypeFirepower(const SoldierData* data, int distance, int targetKind);
void SurrenderSoldier(Soldier* soldier, int captorTeam, int leaveTeam);
void SoldierLeavesBattle(Soldier* soldier);
// The tile lies in the man's exit zone, and he is out of the fight (incapacitated, dead, routed or a prisoner).
bool SoldierInExitZone(const Soldier* soldier, int tile);
// The tile lies in the exit zone the man leaves by: his own side's, the captor's for a prisoner.
bool TileInSoldiersExitZone(const Soldier* soldier, int tile);
Soldier* SoldierAtPoint(int tile, int subCell);
int WoundFactor(const Soldier* soldier);
int SoldierFacingCover(const Soldier* soldier);
int SoldierDisplayState(const Soldier* soldier);

}  // namespace hf4
