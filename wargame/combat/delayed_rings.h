// The delayed-effect rings: wounds, vehicle damage and sounds that take
// effect at a later battle time.
#pragma once

#include <cstdint>

#include "wargame/combat/combat_records.h"

namespace hf4 {

// Damage ring target kinds.
inline constexpr int kDelayedSoldier = 0;
inline constexpr int kDelayedVehicle = 1;
inline constexpr int kDelayedVehicleTwice = 2;

// Each post is dropped without notice when its ring already holds 49 entries.
void PostDelayedDamage(int targetKind, int index, int side, int32_t due, int level);
void PostDelayedSound(int sound, int32_t due, int tile, int subCell);
// Runs the entries at the tail whose due time has come, in posting order: an
// entry not yet due holds back those behind it.
void RunDueDamage();
void RunDueSounds();
// Empties both rings: what was pending in one battle never reaches the next.
void ClearDelayedRings();

}  // namespace hf4
