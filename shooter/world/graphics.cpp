// The hand grips of the graphic classes.
#include "shooter/world/graphics.h"

namespace ks2 {

Mat34 HandWeaponMatrix{};
Mat34 HandFlagMatrix{};

void draw_InitWeaponGrip() {
  mat_FromPlacement(HandWeaponMatrix, Placement{0, 0, 0, 0xEAAB0000u, 0xD1C80000u, 0xEAAB0000u});
}

void draw_InitFlagGrip() {
  mat_FromPlacement(HandFlagMatrix, Placement{0, 0, 0, 0x80000000u, 0xEE390000u, 0xF5560000u});
}

}  // namespace ks2
