/*
 * Grades a number by testing rising limits, so the first match wins.
 */
#include "wargame/battle_view/team_classes.h"

namespace hf4 {

int RatingClass(int32_t value) {
  if (value < 162) return 0;
  if (value < 229) return 1;
  if (value <= 282) return 2;
  if (value < 350) return 3;
  return 4;
}

}  // namespace hf4
