// The force block between battles: new soldiers and their names, refills,
// team slots and roles, and the value of a team.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// The equipment summary of a force team for the operation screens.
struct EquipmentSummary;

void ResetUsedSoldierNames();
int CreateForceSoldier(ForceBlock* force, int soldierType, int post, int nation, int level1, int level2,
                       int randomize);
void InitNewSoldier(SoldierData* data, int nation, int post, int soldierType, int rankCode, int level1,
                    int level2, int randomize);
void PickSoldierName(int nation, SoldierData* data);
int RemoveForceSoldier(int entry, ForceBlock* force);
int TransferForceSoldier(int team, int slot, ForceBlock* force);
int RefillForceTeam(int team, ForceBlock* force, int level1, int level2, int randomize);
void SortForceTeamSlots(int side, ForceBlock* force, int team);
void AssignForceTeamRoles(int team, ForceBlock* force);
void CountForceTeamSlots(const ForceTeamRecord* teamRecord, int& members, int& slots);
int RemoveForceTeam(int team, ForceBlock* force);
int16_t TeamValue(int side, ForceBlock* force, int team, bool* weakened = nullptr);
void ForceTeamEquipmentSummary(int team, ForceBlock* force, EquipmentSummary* summary, int supplyLevel);
void SetCrewRoleFromPost(SoldierData* data, int post);

}  // namespace hf4
