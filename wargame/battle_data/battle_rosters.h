// Building the battle arrays of soldiers and teams from a side's force
// block, resetting soldiers, and writing the survivors back after a battle.
#pragma once

#include <array>
#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// The side soldier table: per side 150 soldiers' data with a lost flag.
struct SideSoldierEntry {
  SoldierData data;
  uint8_t lost = 0;
};
extern std::array<std::array<SideSoldierEntry, 150>, 2> SideSoldierTable;

// 1, or -1 when the force block is refused (counts or links out of range) or
// an array cannot be made.
int BuildSideRoster(int side, ForceBlock* force, int supply, int extraVehicle);
int CreateSoldiers(int side, ForceBlock* force, int supply);
int CreateTeams(int side, ForceBlock* force);
void ResetSoldier(int index, int side);
void InitSoldierData(SoldierData* data);
void AwardSoldierExperience(Soldier* soldier, int score);
int ReuniteTeamMembers(int side);
int StoreSurvivingSoldiers(int side, ForceBlock* force);
int StoreSurvivingTeams(int side, ForceBlock* force);
void StoreScenarioSoldier(int side, int index, const SoldierData* data, int lost);
// One ammunition allowance rolled against a supply factor out of 128: the
// first unit always, each further one when a draw modulo 128 is at most it.
int16_t RollSupply(int allowance, int supply);

}  // namespace hf4
