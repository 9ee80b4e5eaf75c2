// Team strength, firepower, surrender and retreat.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

int16_t TeamStrengthValue(const Team* team, int reduced);
int TeamStrengthRating(const Team* team);
int TeamCoverRating(const Team* team);
bool TeamIsImmobile(const Team* team);
// On a network client: the replicated hasAmmo flag of the team.
bool TeamHasAmmo(const Team* team);
bool TeamCanFireSmoke(const Team* team, int tile);
// The result comes back in two parts, the return value and plunging, which binds to a non-const
// reference, so a caller must pass a real int variable even if it ignores the value.
int SoldierWeaponValue(const Soldier* soldier, int distance, const Team* targetTeam, int targetKind,
                       int& plunging, int slotFilter, int kindFilter);
// The argument order differs from SoldierWeaponValue: distance follows targetTeam here, and
// combined sits between the direction and kindFilter. Neighbouring ints swapped by mistake still
// compile.
int TeamFirepowerAgainst(const Team* team, const Soldier* soldier, const Team* targetTeam, int distance,
                         int againstArmour, int slotFilter, int fromTargetDirection, int& combined,
                         int kindFilter);
int TeamFireEffect(const Team* team, int tile, const Team* targetTeam, int targetTile);
int VehicleTargetKind(const Team* team, const Team* targetTeam);
int TeamFirepowerLevel(const Team* team, int distance, int targetKind);
// An array parameter decays to a pointer, so the compiler does not enforce the 6; the caller
// supplies storage for six int16_t values.
void TeamFirepowerByRange(const Team* team, int targetKind, int16_t levels[6]);
Team* NearestEngagedEnemyTeam(const Team* team, const Soldier* soldier, int& distance);
bool FindTeamWeaponRole(const Team* team, int role, int& range, int context);
// The team is const but the returned weapon is not, so changes made through the pointer reach the
// instance itself.
WeaponInstance* FindBestTeamWeapon(const Team* team, int weaponClass, int ammoKind);
Team* AbandonVehicle(Vehicle* vehicle);
void SurrenderTeam(Team* team, int enemyTeamIndex);
int TrySurrender(Team* team, int tile, int distance);
void TeamLeavesMap(Team* team);
void ComputeSideCohesion(int side);
uint8_t FindFrontDirections(const Team* team, int& frontDirection);
bool TeamInExitZone(const Team* team, int tile);
bool TeamExposedToThreat(const Team* team);
bool TeamHasMenEngaging(const Team* team);
void MoveTeamDestinationToFirer(Team* team);
int TeamPlannerClass(const Team* team);
int TeamSymbolCode(const Team* team);

}  // namespace hf4
