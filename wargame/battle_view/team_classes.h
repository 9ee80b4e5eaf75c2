// The small classifications of teams that the battle panels and the
// front-end screens share.
#pragma once

#include <cstdint>

namespace hf4 {

// The class 0..4 of a team value or cohesion: below 162, below 229, up to
// 282, below 350, and from 350 on (a negative value is class 0).
int RatingClass(int32_t value);

}  // namespace hf4
