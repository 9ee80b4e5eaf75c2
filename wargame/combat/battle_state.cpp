#include "wargame/combat/battle_tick.h"

#include <array>

#include "wargame/combat/combat_records.h"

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
// Per side: the side has had its first contact this battle (spotting sets it).
std::array<uint8_t, 2> FirstContact{};

}  // namespace hf4
