#include "wargame/combat/battle_tick.h"

namespace hf4 {

int32_t BattleTime = 0;
int32_t BattleTimeStep = 5;
int16_t BatchStart = 0;
uint8_t BattleStatus = 1;
int32_t LastStatusPassTime = 0;
int32_t LastLongPassTime = 0;
int32_t EndTime = 0;
uint8_t EndCountdownArmed = 0;
uint8_t BattleSetupPass = 0;
uint8_t PreBattle = 0;

}  // namespace hf4
