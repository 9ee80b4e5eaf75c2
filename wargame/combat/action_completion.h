// Completion of soldier and crew actions.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

struct Operation;

void CompleteSoldierAction(Operation* operation, Soldier* soldier, int slot);
void UpdateTeamArrival(Soldier* soldier, int slot);
void RepairWeapon(Soldier* soldier, int weaponSlot);
int32_t ValueToAttributeBand(int32_t value);

}  // namespace hf4
