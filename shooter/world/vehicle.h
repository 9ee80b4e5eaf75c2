// Vehicles and carriers: land vehicles (class veh0, item 2023 among them
// with its turret gun), boats, trains, the level-flying aircraft, cargo
// riding on a carrier and the falling parachute drop; and the attack
// helicopters (class helo). The AI handlers set a wanted heading and speed
// at intervals; the move handlers drive the body every tick. The class
// handlers themselves (ai_veh0, move_veh0, ai_helo ...) are declared with
// the binding tables' other classes (standins_behaviour.h).
#pragma once

#include <cstdint>

#include "shooter/system/math.h"

namespace ks2 {

struct DCB;
struct Shot;

// The neighbours the vehicles reach; tests put recording fakes in place.
struct VehicleServices {
  int32_t (*groundHeight)(int32_t x, int32_t y);
  int32_t (*waterLevel)();  // the terrain's water height, 0 without water
  int (*explode)(DCB* source, int32_t x, int32_t y, int32_t z, int count, uint32_t heading);
  int (*explodeLarge)(DCB* source, int32_t x, int32_t y, int32_t z);
  int (*spawnRemains)(DCB* owner, int32_t x, int32_t y, int32_t z);
  int (*playSound)(int32_t sound, int32_t x, int32_t y, int32_t z);  // heard by every player
  void (*ambientAttach)(int32_t id, DCB* object);
  void (*ambientDetach)(DCB* object);
  int (*fireShot)(DCB* dcb, const Shot& shot);
  DCB* (*dustPuff)(int32_t x, int32_t y, int32_t z, int32_t size);
  // The height the object would stand on at its own point, looking at
  // most `reach` below it (the ground or an object under it).
  int32_t (*standingHeight)(DCB* object, int32_t reach);
  // A clear line from the looker raised 1 unit to the target.
  bool (*sees)(const DCB* looker, const DCB* target);
  // The best target in view and the chance (0..65536) of taking it.
  DCB* (*findTarget)(DCB* looker, int32_t* chance);
  void (*logError)(const char* text);
};
const VehicleServices& vehicle_DefaultServices();
extern VehicleServices vehicle_Services;

// Forgets which items were already reported for a missing wheelbase (a
// new mission, or a test).
void vehicle_ResetReports();

// --- The turret gun of item 2023.
void veh_FindTarget(DCB* vehicle);
void veh_TrackTarget(DCB* vehicle);
// The muzzle in world space (model pivot 5 under the turret's turn about
// pivot 0); false when the model lacks either pivot.
bool veh_GunMuzzle(const DCB* vehicle, Vec3* muzzle);
void veh_AimGun(DCB* vehicle);
void veh_FireGun(DCB* vehicle);

// --- The shared movers of flying and swimming classes.
// Turns the heading towards the wanted heading by at most the item's turn
// rate (times `rateScale`); `turn` records the step.
void dcb_TurnToward(DCB* object, int32_t rateScale = 1);
// Speed towards `wanted` by at most the item's acceleration (doubled while
// destroyed).
void dcb_ApproachSpeed(DCB* object, int32_t wanted);
// Moves along the heading by speed / 64 a tick.
void dcb_MoveFlat(DCB* object);

// --- Helicopters.
// Sets the climb acceleration that keeps the helicopter `base` over the
// highest floor around and ahead, within a band of `band` above that.
void helo_Altitude(DCB* helicopter, int32_t base, int32_t band, int32_t shift);
void helo_Attack(DCB* helicopter);
// 1 while still on the way home, 0 once there.
int helo_ReturnHome(DCB* helicopter);
// 1 with a goal on the waypoint path.
int helo_FollowPath(DCB* helicopter);
void helo_FindTarget(DCB* helicopter);
void helo_AimGun(DCB* helicopter);
void helo_FireGun(DCB* helicopter);
void helo_Crash(DCB* helicopter);
void helo_Bank(DCB* helicopter);
// Muzzle (pivot 8 under the gun's turn about pivot 4) and smoke point
// (pivot 2) in world space; false when the model lacks the pivots.
bool helo_GunMuzzle(const DCB* helicopter, Vec3* muzzle);
bool helo_SmokePoint(const DCB* helicopter, Vec3* point);
// Ground distances to the target point from the helicopter and from the
// leash point.
int32_t helo_TargetDistance(const DCB* helicopter);
int32_t helo_LeashDistance(const DCB* helicopter);
// The skid height over the ground of the helicopter's item.
int32_t helo_SkidHeight(const DCB* helicopter);

}  // namespace ks2
