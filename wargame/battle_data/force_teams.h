// The force block between battles: new soldiers and their names, refills,
// team slots and roles, and the value of a team.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/game_files.h"

namespace hf4 {

// The equipment summary of a force team for the operation screens: up to
// six weapon types (255 empty) with their counts, and four ammunition totals.
struct EquipmentSummary {
  std::array<uint8_t, 6> weaponType{};
  std::array<int16_t, 6> count{};
  std::array<int16_t, 4> ammoTotal{};
};

void ResetUsedSoldierNames();
int CreateForceSoldier(ForceBlock* force, int soldierType, int post, int nation, int level1, int level2,
                       int randomize);
void InitNewSoldier(SoldierData* data, int nation, int post, int soldierType, int rankCode, int level1,
                    int level2, int randomize);
void PickSoldierName(int nation, SoldierData* data);
// A soldier name list: its first line holds the count of names (0 or less:
// none), each further line a name, which ends at a tab or the line's end.
inline constexpr size_t kSoldierNameLength = 25;  // characters kept of a name
long ReadNameListCount(GameFile& file);
// The k-th name after the count line (read on from there), at most
// kSoldierNameLength characters; empty when the list ends before it.
std::string ReadNameListEntry(GameFile& file, long k);
int RemoveForceSoldier(int entry, ForceBlock* force);
int TransferForceSoldier(int team, int slot, ForceBlock* force);
int RefillForceTeam(int team, ForceBlock* force, int level1, int level2, int randomize);
void SortForceTeamSlots(int side, ForceBlock* force, int team);
void AssignForceTeamRoles(int team, ForceBlock* force);
void CountForceTeamSlots(const ForceTeamEntry* teamEntry, int& members, int& slots);
int RemoveForceTeam(int team, ForceBlock* force);
int16_t TeamValue(int side, ForceBlock* force, int team, bool* weakened = nullptr);
void ForceTeamEquipmentSummary(int team, ForceBlock* force, EquipmentSummary* summary, int supplyLevel);
void SetCrewRoleFromPost(SoldierData* data, int position, int flag);
int SoldierValue(int side, int teamType, int soldierType, int post, int32_t experience, int32_t baseMorale,
                 int penaltyLevel);
int CombineTeamValue(int side, int teamType, int soldierSum, int vehicleSum);
int VehicleWeaponValue(int vehicleType, int mount, int position);
int AmmoValue(int weaponType, int kind, int count);

}  // namespace hf4
