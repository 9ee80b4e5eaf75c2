// The chase camera: where the view stands each frame.
#include <cstdlib>

#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/world.h"

namespace ks2 {

CameraState camera_State{};

namespace {

// A full turn is 2^32, so this is 1/64 of a turn, about 5.6 degrees.
constexpr uint32_t kOrbitPitch = 0x4000000;
constexpr int32_t kOrbitDistance = 0x30000;  // 3.0 units

void ResetOrbit(CameraState& c) {
  c.orbitHeading = 0;
  c.orbitPitch = kOrbitPitch;
  c.distance = kOrbitDistance;
}

// A spot 4 units from the eased target, 67.5 degrees round from its
// heading, 1.5 units above the ground there.
void ChooseSpot(CameraState& c) {
  int32_t sine, cosine;
  math_SinCos(c.target->heading + 0x30000000u, &sine, &cosine);
  // The lag term moves the spot ahead along the target's path. At a steady speed the lag settles
  // near 16 steps of travel, so eight times that is about 128 steps ahead.
  c.spot[0] = c.easedX + cosine / 16 + c.lagX * 8;
  c.spot[1] = c.easedY + sine / 16 + c.lagY * 8;
  c.spot[2] = terrain_GetHeight(c.spot[0], c.spot[1]) + 0x18000;
}

}  // namespace

void camera_Set(DCB* target, int mode) {
  CameraState& c = camera_State;
  if (target != c.target) {
    c.target = target;
    ResetOrbit(c);
    if (target) {
      // Starts the eased position on the new target, so the view cuts to it instead of gliding
      // over from the old one.
      c.easedX = target->x;
      c.easedY = target->y;
      c.easedZ = target->z;
      c.easedHeading = target->heading;
    }
    c.lagX = c.lagY = c.lagZ = 0;
  }
  // Asking for mode 3 again picks a fresh spot, while repeating another mode changes nothing.
  if (mode == 3) {
    c.mode = 3;
    if (target) ChooseSpot(c);
  } else if (mode != c.mode) {
    c.mode = mode;
    ResetOrbit(c);
  }
}

void camera_Follow() {
  CameraState& c = camera_State;
  if (!c.target) return;
  const DCB& t = *c.target;
  // The lag is taken before easing, so it holds the full gap.
  c.lagX = t.x - c.easedX;
  c.lagY = t.y - c.easedY;
  c.lagZ = t.z - c.easedZ;
  // Closes a sixteenth of the gap, rounded: a gap of 160 moves 10. Gaps from -8 to 7 move nothing.
  c.easedX += (t.x - c.easedX + 8) >> 4;
  c.easedY += (t.y - c.easedY + 8) >> 4;
  c.easedZ += (t.z - c.easedZ + 8) >> 4;
  // The signed difference turns the short way round: from 0xF0000000 to 0x10000000 it goes forward
  // through zero.
  c.easedHeading += static_cast<uint32_t>(static_cast<int32_t>(t.heading - c.easedHeading + 16) >> 5);
}

void camera_Update() {
  CameraState& c = camera_State;
  Placement& p = c.placement;
  if (!c.target) {
    p = Placement{};
    return;
  }
  const DCB& t = *c.target;
  if (c.mode == 0) {
    const bool person = t.itemDef && t.itemDef->type == 3;
    p = Placement{t.x, t.y, t.z + (person ? player_GetEyeHeight() : 0x10000), t.heading, t.pitch, t.roll};
    return;
  }
  int32_t lookZ = c.easedZ;
  if (c.mode == 1 || c.mode == 2) {
    // Mode 1 orbits relative to the target's heading; mode 2 keeps a fixed world direction.
    const uint32_t heading = c.mode == 1 ? c.easedHeading + c.orbitHeading : c.orbitHeading;
    Mat34 m;
    mat_FromPlacement(m, Placement{c.easedX, c.easedY, c.easedZ, heading, c.orbitPitch, 0});
    Vec3 eye;
    mat_TransformPoint(m, Vec3{-c.distance, 0, 0x8000}, &eye);
    int32_t above = 0x10000;
    if (c.mode == 1) {
      const int32_t speed = std::abs(c.lagX) + std::abs(c.lagY);
      // At rest the clearance is half a unit and the aim drops a quarter. Both blend back by a lag
      // of 0x8000, so the view does not jump.
      if (speed < 0x8000) {
        above = speed + 0x8000;
        lookZ -= (0x8000 - speed) / 2;
      }
    }
    const int32_t floor = terrain_GetHeight(eye.x, eye.y) + above;
    p.x = eye.x;
    p.y = eye.y;
    p.z = eye.z < floor ? floor : eye.z;
  } else {
    const int64_t moved = std::llabs(int64_t{c.easedX} - c.spot[0]) + std::llabs(int64_t{c.easedY} - c.spot[1]) +
                          std::llabs(int64_t{c.easedZ} - c.spot[2]);
    // Past 30 units, summed over the three axes, a new spot is chosen.
    if (moved > 0x1E0000) ChooseSpot(c);
    p.x = c.spot[0];
    p.y = c.spot[1];
    p.z = c.spot[2];
  }
  const int32_t dx = c.easedX - p.x, dy = c.easedY - p.y;
  p.a1 = math_Atan2(dx, dy);
  int32_t sine, cosine;
  math_SinCos(p.a1, &sine, &cosine);
  // Projecting the offset onto the view heading gives the horizontal distance needed for the
  // pitch.
  const int32_t along = fx_Mul(dx, cosine) + fx_Mul(dy, sine);
  p.a2 = math_Atan2(along, lookZ - p.z + 0x8000);
  p.a3 = 0;
}

}  // namespace ks2
