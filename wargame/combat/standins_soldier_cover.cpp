// What soldier cover calls in the vehicle rules before they are built: the
// lead drops these when the vehicle rules land.
#include <algorithm>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/vehicle_rules.h"

namespace hf4 {

// Stand-in: vehicle rules; a man's post is the first crew post holding him, 7 none.
int VehicleCrewPosition(const Soldier* soldier, const Vehicle* vehicle) {
  if (!soldier || !vehicle) return 7;
  for (int post = 0; post < 7; ++post)
    if (vehicle->crewPost[static_cast<size_t>(post)] == soldier->index) return post;
  return 7;
}
// Stand-in: vehicle rules; the aspect is the whole steps between the direction and the mount's facing.
int VehicleHitAspect(const Vehicle* vehicle, int mount, int direction) {
  if (direction == 8) return 5;
  if (direction == 9) return 6;
  if (!vehicle || mount < 0 || mount > 1 || direction < 0 || direction > 7) return 0;
  const int h = AngleToDirection(vehicle->mounts[static_cast<size_t>(mount)].facing);
  const int steps = ((direction - h) % 8 + 8) % 8;
  return std::min(steps, 8 - steps);
}

}  // namespace hf4
