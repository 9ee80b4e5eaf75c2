// Team state and formation: posts, men, orders and the walk over a team's
// fit men.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// The next fit man of the team from the slot cursor (prisoners included),
// moving the cursor behind him; null (cursor 10) after the last.
Soldier* NextTeamSoldier(const Team& team, uint8_t& cursor);
void UpdateTeamPosition(Team* team);
void UpdateTeamStatus(Team* team);
void UpdateTeamCommand(Team* team);
void UpdateTeamCohesion(Team* team);
uint8_t CommandLevelFromRank(int teamKind, const Soldier* leader);
bool WoundSoldier(Team* team, Soldier* soldier, int newHealth, Soldier* reporter);
void RemoveFallenSoldier(Team* team, Soldier* soldier);
Team* SplitSoldierFromTeam(Team* team, Soldier* soldier);
void TransferFirstSoldier(Team* toTeam, Team* fromTeam);
void AddSoldierToTeam(Team* team, Soldier* soldier);
void ResetTeam(int index, int side);
void ResetNamedEntry(ForceTeamRecord* entry);
void ReplaceTeamLeader(Team* team, int32_t fallenLeadership, int32_t fallenHealth);
void MarkTeamUnderFire(Team* firerTeam, Team* targetTeam, int direction);
int TeamAmmoLevel(const Team* team);
void SetTeamOrder(Team* team, int order, int tile, int subCell, Team* targetTeam, int forced, int flag);
void ChooseTeamFacing(Team* team);

// Team classes: a vehicle crew (kind 1, 2 or 22 and above) or a gun team
// (kind 13..21), each with a vehicle linked; either is vehicle-borne.
bool IsVehicleBorne(const Team& team);
bool IsVehicleCrew(const Team& team);
bool IsGunTeam(const Team& team);
// A man fit to act: typed, health below 3, not a prisoner, gone or removed.
bool IsFitSoldier(const Soldier& soldier);
// The soldier at `index` of a side, or null; the weapon at `index` of the
// pool, or null; the vehicle of a team, or null.
Soldier* SideSoldier(int side, int index);
WeaponInstance* PoolWeapon(int index);
Vehicle* TeamVehicle(const Team& team);

}  // namespace hf4
