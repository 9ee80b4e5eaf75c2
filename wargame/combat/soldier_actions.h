// Soldier actions, stance, turning and movement steps.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// Declares the calls that start an action in a man's leg or hand slot, change his stance, turn
// him, choose his facing or stance and step him along; both side-step answers return by reference.
void SetSoldierAction(Soldier* soldier, int slot);
int SetSoldierStance(Soldier* soldier, int stance);
int TurnSoldier(Soldier* soldier, int direction);
int ChooseFacing(const Team* team, int facing, uint8_t mask);
int ChooseStance(const Team* team, const Soldier* soldier, int speed, int tile, int subCell);
int StepSoldier(Soldier* soldier, int speed);
void CheckSideSteps(int tile, int subCell, int destTile, int destSubCell, int direction, bool& clockwiseOpen,
                    bool& anticlockwiseOpen);

}  // namespace hf4
