// What the graphic classes share: the fixed hand grips a person's held weapon
// and carried flag are turned by.
#pragma once

#include "shooter/system/math.h"

namespace ks2 {

// A held weapon turned -30, -65, -30 degrees (heading, pitch, roll) in the
// hand; no translation.
extern Mat34 HandWeaponMatrix;
// A carried flag turned 180, -25, -15 degrees in the hand; no translation.
extern Mat34 HandFlagMatrix;

// Built once at start-up, after the sine table.
void draw_InitWeaponGrip();
void draw_InitFlagGrip();

}  // namespace ks2
