// The delayed-effect rings: wounds, vehicle damage and sounds that take
// effect at a later battle time.
#pragma once

#include "wargame/combat/combat_records.h"

namespace hf4 {

void RunDueDamage();
void RunDueSounds();

}  // namespace hf4
