// Soldier decisions: what a soldier's legs and hands do next.
#pragma once

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

void DecideSoldierAction(Soldier* soldier, int slot);
// Zeroes the running counter the decisions keep (the battle's set-up pass).
void ResetDecisionCounter();
void CheckActionInterrupt(Soldier* soldier, int slot);
int ReactToMorale(Soldier* soldier, int slot);
int TickPrisoner(Soldier* soldier, int slot);
int ShareAmmunition(Soldier* soldier);

}  // namespace hf4
