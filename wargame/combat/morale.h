// Soldier morale, suppression and weapon wear.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

struct Operation;

void SoldierStatusUpdate(Operation* operation, Soldier* soldier);
// Zeroes the two message-throttle times (the battle's set-up pass).
void ResetMoraleMessageTimes();
bool SoldierSuppressionUpdate(Soldier* soldier, int refresh);
int32_t SoldierMoraleValue(const Soldier* soldier);
void SoldierMoraleUpdate(Soldier* soldier);
void WeaponWearUpdate(Soldier* soldier);

}  // namespace hf4
