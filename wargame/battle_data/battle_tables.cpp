/*
 * Defines the shared storage for sides, weapons, dropped ammunition and cohesion.
 */
#include "wargame/battle_data/battle_records.h"

namespace hf4 {

std::array<BattleSide, 2> Sides;
std::vector<WeaponInstance> WeaponPool;
int16_t WeaponPoolCount = 0;
AmmoStash DroppedAmmo;
std::array<int32_t, 2> SideCohesion{};

}  // namespace hf4
