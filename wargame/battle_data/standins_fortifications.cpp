// The field works' list as far as the operation record owns and copies it,
// until the works themselves are built.
#include "wargame/battle_data/fortifications.h"

namespace hf4 {

// Stand-in: an empty list of the side.
FortificationList::FortificationList(int side_) : side(static_cast<int8_t>(side_)) {}
// Stand-in: no work exists to delete.
FortificationList::~FortificationList() = default;
// Stand-in: side and counts (no work exists yet to copy).
void FortificationList::CopyFrom(const FortificationList& other) {
  count = other.count;
  side = other.side;
  fullyKnown = other.fullyKnown;
  capacity = other.capacity;
}

}  // namespace hf4
