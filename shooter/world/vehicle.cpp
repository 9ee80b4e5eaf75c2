// Ground vehicles, boats, trains and the other carriers: the AI handlers
// set a wanted heading and speed from the waypoint path and the group's
// cruising speed; the move handlers drive the body every tick with a
// bicycle model over the terrain. Item 2023 also carries a turret gun that
// picks targets, traverses and fires in bursts.
#include "shooter/world/vehicle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shooter/net/server.h"
#include "shooter/render/model.h"
#include "shooter/render/model3di.h"
#include "shooter/render/terrain.h"
#include "shooter/system/ambient.h"
#include "shooter/system/diag.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/round.h"
#include "shooter/world/script.h"
#include "shooter/world/soldier.h"
#include "shooter/world/soldier_shared.h"
#include "shooter/world/standins_behaviour.h"
#include "shooter/world/update.h"
#include "shooter/world/vehicle_shared.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {

using namespace vehicle;
using soldier::Clamp32;

namespace {

constexpr int32_t kArmouredCar = 2023;
constexpr int32_t kEngineLoop = 506, kTrainLoop = 808, kTrainWhistle = 803;
constexpr int32_t kTurretWeapon = 53;
constexpr int32_t kTurretLimit = 0x60000000;  // 135 degrees either side of the hull
// A full circle is 2^32, so relative to the hull's pitch the gun reaches 5.625 degrees down and 45
// degrees up.
constexpr int32_t kGunLow = -0x4000000, kGunHigh = 0x20000000;
// About 0.18 degrees: the most the steering angle of a land vehicle may change in one tick.
constexpr int32_t kMaxSteerStep = 0x200000;
constexpr int32_t kAxleReach = 0x2c000;  // 2.75 units ahead and behind
constexpr int32_t kSideReach = 0xB000;   // 0.6875 units to each side
constexpr int32_t kSinkStep = 2048;      // 1/32 unit a tick
constexpr int32_t kMuzzlePivot = 5, kTurretPivot = 0;

const VehicleServices& V() { return vehicle_Services; }

// Items already reported for a missing wheelbase: the log names each once.
std::vector<int32_t>& ReportedAxles() {
  static std::vector<int32_t> reported;
  return reported;
}

// The wheelbase of the vehicle's item. An item whose "items.def" row gave
// none (or one under 1/65536) has 0: it drives straight rather than divide
// by nothing, and the error log names it once.
int32_t AxleOf(const DCB& v) {
  const int32_t axle = v.itemDef ? v.itemDef->axleDistance : 0;
  if (axle != 0) return axle;
  const int32_t id = ItemId(v);
  std::vector<int32_t>& reported = ReportedAxles();
  if (std::find(reported.begin(), reported.end(), id) == reported.end()) {
    reported.push_back(id);
    char text[96];
    std::snprintf(text, sizeof text, "Item %d has no axle distance: it cannot steer", static_cast<int>(id));
    if (V().logError) V().logError(text);
  }
  return 0;
}

// Without a height service the ground counts as level zero, so the movers still run.
int32_t Ground(int32_t x, int32_t y) { return V().groundHeight ? V().groundHeight(x, y) : 0; }
int32_t Water() { return V().waterLevel ? V().waterLevel() : 0; }

// The four ground sample points: ahead, behind, left and right.
struct SamplePoints {
  int32_t x[4], y[4];
};
// Heading 0 points along +x, so the left-hand point then lies at +y. The order ahead, behind,
// left, right is what SitOn expects of its heights.
SamplePoints SamplesOf(const DCB& v) {
  int32_t s = 0, c = 0;
  math_SinCosFast(v.heading, &s, &c);
  const int32_t ax = fx_Mul(kAxleReach, c), ay = fx_Mul(kAxleReach, s);
  const int32_t sx = fx_Mul(kSideReach, c), sy = fx_Mul(kSideReach, s);
  SamplePoints p;
  p.x[0] = S(U(v.x) + U(ax)), p.y[0] = S(U(v.y) + U(ay));
  p.x[1] = S(U(v.x) - U(ax)), p.y[1] = S(U(v.y) - U(ay));
  p.x[2] = S(U(v.x) - U(sy)), p.y[2] = S(U(v.y) + U(sx));
  p.x[3] = S(U(v.x) + U(sy)), p.y[3] = S(U(v.y) - U(sx));
  return p;
}
// Pitch, z and roll from the heights ahead, behind, left and right.
void SitOn(DCB* v, const int32_t h[4]) {
  // The tilt is linear in the height difference, not an arctangent. The samples ahead and behind
  // are 5.5 units apart, and one unit of difference gives 65536 * 2048 = 2^27, or 11.25 degrees.
  v->pitch = (U(h[0]) - U(h[1])) * 2048u;
  // Only the points ahead and behind set the height; the sum is taken in 64 bits because two large
  // heights could overflow 32.
  v->z = static_cast<int32_t>((int64_t{h[0]} + h[1]) / 2);
  // The side points are only 1.375 units apart, hence the steeper factor: one unit of difference
  // rolls the body 45 degrees, positive when the left is higher.
  v->roll = (U(h[2]) - U(h[3])) * 8192u;
}

// Moves the speed toward the wanted one by at most the item's acceleration and lands on it
// exactly: from 100 toward 250 with 60 a tick it runs 160, 220, 250. An acceleration of zero, or
// no item, leaves the speed as it is.
void ApproachWanted(DCB* v) {
  const int32_t a = v->itemDef ? v->itemDef->acceleration : 0;
  const int64_t d = int64_t{v->wantedSpeed} - v->speed;
  v->speed = Clamp32(v->speed + std::clamp<int64_t>(d, -std::abs(int64_t{a}), std::abs(int64_t{a})));
}

// The rate is 1.0 at rest and 2.0 at the group's cruising speed, in 16.16. A group without a speed
// keeps the last rate, which also avoids a division by zero.
void EngineRate(DCB* v) {
  const int32_t cruise = GroupSpeed(*v);
  if (cruise != 0) v->engineRate = Clamp32(int64_t{v->speed} * 65536 / cruise + kUnit);
}

// The bicycle model: the steering angle (kept in the `weapon` word) turns
// the body by a yaw step that shrinks with the wheelbase, and the body
// moves speed / 64 a tick along its heading with a little side drift.
void Bicycle(DCB* v) {
  int32_t s = 0, c = 0;
  math_SinCosFast(U(v->weapon), &s, &c);
  const int64_t forward = (int64_t{v->speed} * c) >> 22;
  const int32_t axle = AxleOf(*v);
  int32_t h = 0;
  int64_t drift = 0;
  if (axle != 0) {
    const int64_t lateral = (int64_t{v->speed} * s) >> 22;
    // Yaw step for this tick, inversely proportional to the wheelbase. With a wheelbase of 2 units
    // the quotient is 4096, so a lateral speed of 65536 gives 65536 * 4096 >> 6 = 0x400000, about
    // 0.35 degrees.
    h = static_cast<int32_t>((lateral * (0x20000000 / axle)) >> 6);
    const int32_t sh = SineTable[U(h) >> 21];
    drift = ((int64_t{sh} * axle) >> 22) / 2;
  }
  // The body turns before it moves, so the velocity below follows the new heading.
  v->heading += U(h);
  v->turn = h;
  int32_t s2 = 0, c2 = 0;
  math_SinCosFast(v->heading, &s2, &c2);
  v->vx = Clamp32((forward * c2 + drift * s2) >> 28);
  v->vy = Clamp32((forward * s2 + drift * c2) >> 28);
  v->x = S(U(v->x) + U(v->vx));
  v->y = S(U(v->y) + U(v->vy));
}

// Steps the angle by 0x200000, but only while it is more than twice that far from the wanted one.
// The dead band stops the turret from swinging back and forth around its goal, and it may come to
// rest up to 0x400000, about 0.35 degrees, short.
void TurretStep(int32_t* angle, int32_t wanted) {
  const int32_t d = S(U(wanted) - U(*angle));
  if (d > 0x400000) *angle = S(U(*angle) + 0x200000u);
  if (d < -0x400000) *angle = S(U(*angle) - 0x200000u);
}

bool HasPath(const AiState* ai) { return ai && ai->pathMode == 1 && ai->pathIndex != 0; }

// The path step of a vehicle's think. False when a stop-at-end path has
// just ended (the handler then waits 16 ticks and returns).
bool PathThink(DCB* v, bool steer) {
  uint32_t heading = 0, finalHeading = 0;
  int32_t distance = 0;
  const PathStep step = HasPath(v->ai) ? ai_PathStep(v, 1, &heading, &distance, &finalHeading) : PathStep::kNone;
  if (step == PathStep::kEnded) {
    v->thinkDelay = 16;
    return false;
  }
  if (step == PathStep::kNone) {
    // With no path step a steering vehicle is told to stop, while a train (steer false) keeps its
    // wanted speed for ai_loco to decide. The longer delay of 64 ticks applies because there is no
    // heading to refresh.
    if (steer) v->wantedSpeed = 0;
    v->thinkDelay = 64;
  } else {
    if (steer) v->wantedHeading = S(heading);
    v->wantedSpeed = GroupSpeed(*v);
    v->thinkDelay = 32;
  }
  v->flags |= kDcbChanged;
  return true;
}

void ClearVelocity(DCB* v) { v->vx = v->vy = v->vz = 0; }

void ExplodeVehicle(DCB* v) {
  if (V().explode) V().explode(v->attacker, v->x, v->y, S(U(v->z) + U(kUnit)), 60, v->heading);
  if (V().spawnRemains) V().spawnRemains(v, v->x, v->y, v->z);
}

// A client's vehicle only keeps its engine loop; a wreck sleeps, settled
// and silent. True when the think ends here.
bool ClientOrWreck(DCB* v, int32_t loop) {
  // Clients leave here before any path, damage or target logic, so that part of the think runs on
  // the host alone.
  if (!game_Setup.isHost) {
    EngineLoop(v, loop);
    v->thinkDelay = 16;
    return true;
  }
  if (!(v->flags & kDcbDestroyed)) return false;
  v->thinkDelay = 1024;
  v->flags |= kMarkSettled;
  if (v->ambient && V().ambientDetach) V().ambientDetach(v);
  return true;
}

// Steps 1-7 of a vehicle's think, the destruction given by the class.
void VehicleThink(DCB* v, void (*destroy)(DCB*)) {
  if (ClientOrWreck(v, kEngineLoop)) return;
  if (v->hitPoints <= 0) {
    v->flags |= kMarkDestroyed;
    destroy(v);
    ClearVelocity(v);
    v->thinkDelay = 16;
    return;
  }
  if (!PathThink(v, true)) return;
  AiState* ai = v->ai;
  if (ItemId(*v) == kArmouredCar && ai && !(ai->flags & kAiPassive)) {
    // A dead target is dropped only once the gun is pausing, so a burst already begun is fired to
    // its end.
    if (ai->target && (ai->flags & kAiTargetDead) && ai->pause > 0) ai->target = nullptr;
    if (!ai->target) {
      veh_FindTarget(v);
    } else {
      veh_TrackTarget(v);
      veh_AimGun(v);
    }
  }
  EngineLoop(v, kEngineLoop);
  if (ai) {
    // These clocks count ticks, not thinks, so they add the delay that PathThink has just chosen.
    // TrackTarget compares sightTime with its interval, so this must come after thinkDelay is set.
    ai->sightTime += v->thinkDelay;
    ai->modeTime += v->thinkDelay;
  }
}

// The firing solution from the muzzle: false without a muzzle pivot.
bool GunSolution(const DCB* v, uint32_t* bearing, uint32_t* elevation) {
  Vec3 muzzle;
  if (!v->ai || !veh_GunMuzzle(v, &muzzle)) return false;
  AimAt(muzzle.x, muzzle.y, muzzle.z, v->ai->targetX, v->ai->targetY, v->ai->targetZ, bearing, elevation);
  return true;
}

void ArmouredCarFire(DCB* v) { veh_FireGun(v); }

}  // namespace

namespace vehicle {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

// Group 0 and numbers beyond the script's table have no speed; callers read the 0 as "do not
// cruise".
int32_t GroupSpeed(const DCB& object) {
  return object.group > 0 && object.group < kScriptGroups ? script_State.groups[object.group].speed : 0;
}

int32_t ItemId(const DCB& object) { return object.itemDef ? object.itemDef->id : 0; }

void AimAt(int32_t x, int32_t y, int32_t z, int32_t tx, int32_t ty, int32_t tz, uint32_t* bearing,
           uint32_t* elevation) {
  const int32_t dx = Clamp32(int64_t{tx} - x), dy = Clamp32(int64_t{ty} - y), dz = Clamp32(int64_t{tz} - z);
  *bearing = math_Atan2(dx, dy);
  // Squaring whole units rather than 16.16 values keeps the sum within 64 bits and nearly always
  // within 32; offsets of 3 and 4 units give a ground distance of 5. The fraction of a unit is
  // lost, so with both offsets from 0 to just under one unit the elevation comes out vertical or
  // flat.
  const int64_t ux = dx >> 16, uy = dy >> 16;
  const int32_t ground = math_Sqrt(Clamp32(ux * ux + uy * uy));
  *elevation = math_Atan2(Clamp32(int64_t{ground} << 16), dz);
}

// Brings the loop in line with the speed: it is attached only when the object moves without one
// and detached when it stands still, so repeated calls do not stack sounds.
void EngineLoop(DCB* object, int32_t loop) {
  if (object->speed != 0 && !object->ambient && V().ambientAttach) V().ambientAttach(loop, object);
  if (object->speed == 0 && object->ambient && V().ambientDetach) V().ambientDetach(object);
}

// One tick of the firing cycle: wait out the pause, then count the burst down and fire on some of
// its ticks. The object must have an AiState. When the burst is used up, a new pause and burst are
// drawn and the aim error shrinks by a quarter, for example 1000, 750, 563, so later bursts land
// closer.
void BurstTick(DCB* object, int32_t mask, int32_t* aimOffset, void (*fire)(DCB*)) {
  AiState& ai = *object->ai;
  if (ai.pause > 0) {
    --ai.pause;
    return;
  }
  if (ai.burst <= 0) {
    ai.pause = 64 + (math_Random() & 63);
    ai.burst = 16 + (math_Random() & 31);
    *aimOffset -= *aimOffset / 4;
    return;
  }
  const int32_t before = ai.burst--;
  // With mask 15 a shot falls on counts 33, 17 and 1. A burst of 16 to 47 ticks therefore gives
  // one to three shots, and the last one comes as the burst ends.
  if ((before & mask) == 1) fire(object);
}

// Draws the starting aim error, kept away from zero on purpose of the two branches: draws from 0
// to 65535 give sizes from 0x1000000 to 0x1800000 on either side. `accuracy` scales the result, so
// a larger value means a wider miss. A draw of 0x8000 with accuracy 65536 gives 0x800000, about
// 0.7 degrees.
int32_t AimOffset(int32_t accuracy) {
  const int32_t r = math_Random();
  const int64_t offset = r >= 0x8000 ? int64_t{r} * 256 + 0x800000 : int64_t{r} * 256 - 0x1800000;
  return Clamp32(offset * accuracy / 2 >> 16);
}

// Finds where a model pivot lies in the world, after turning it by yaw and pitch about the pivot
// `about`; a negative `about` skips that turn. The object's own model takes precedence over its
// item's. On false, `out` is left untouched.
bool PivotInWorld(const DCB* object, int about, uint32_t yaw, uint32_t pitch, int point, Vec3* out) {
  const Model* model = object->model ? object->model : object->itemDef ? object->itemDef->model : nullptr;
  const Mesh* mesh = model ? model->levels[0] : nullptr;
  if (!mesh || point >= mesh->PivotCount() || about >= mesh->PivotCount()) return false;
  Mat34 matrix;
  mat_FromPlacement(matrix, Placement{object->x, object->y, object->z, object->heading, object->pitch, object->roll});
  if (about >= 0) {
    const MeshPivot& p = mesh->pivots[static_cast<size_t>(about)];
    Mat34 turn;
    mat_FromPlacementPivot(turn, Placement{S(0u - U(p.x)), S(0u - U(p.y)), S(0u - U(p.z)), yaw, pitch, 0});
    mat_Multiply(matrix, turn, matrix);
  }
  const MeshPivot& tip = mesh->pivots[static_cast<size_t>(point)];
  mat_TransformPoint(matrix, Vec3{tip.x, tip.y, tip.z}, out);
  return true;
}

DCB* SearchTarget(DCB* looker) {
  int32_t chance = 0;
  DCB* target = V().findTarget ? V().findTarget(looker, &chance) : nullptr;
  // `chance` is weighed against a fresh random draw, so a target that was found can still go
  // unnoticed in this think and be tried again in a later one.
  if (!target || math_Random() >= chance) return nullptr;
  AiState& ai = *looker->ai;
  ai.targetX = target->x, ai.targetY = target->y, ai.targetZ = target->z;
  return target;
}

void TakeTarget(DCB* looker, DCB* target, int32_t* aimOffset) {
  AiState& ai = *looker->ai;
  aware_Sees(looker->group, target->group);
  ai.target = target;
  ai.flags &= ~kAiTargetDead;
  // The first shot waits 32 to 95 ticks after the target is taken.
  ai.pause = 32 + (math_Random() & 63);
  *aimOffset = AimOffset(ai.accuracy);
  ai.searchTime = 0;
}

// Sight is tested only when more than `interval` ticks have gathered. With 192 and thinks 32 ticks
// apart that is each seventh think, at 224. In between, the target's position is copied as long as
// the last test succeeded; once sight is lost, the aim stays on the last known position.
void TrackTarget(DCB* looker, int32_t interval) {
  AiState& ai = *looker->ai;
  DCB* target = ai.target;
  if (!target) return;
  if (ai.sightTime > interval) {
    ai.sightTime = 0;
    if (!(V().sees && V().sees(looker, target))) {
      ai.flags &= ~kAiTargetInSight;
      return;
    }
    ai.flags |= kAiTargetInSight;
    aware_Sees(looker->group, target->group);
  }
  if (!(ai.flags & kAiTargetInSight)) return;
  if (target->flags & kDcbDestroyed) ai.flags |= kAiTargetDead;
  ai.targetX = target->x, ai.targetY = target->y, ai.targetZ = target->z;
}

// Each angle gets its own scatter of up to about 0.18 degrees either way, for draws from 0 to
// 65535. The aim error of the burst cycle applies to the heading alone.
Shot ScatteredShot(const Vec3& muzzle, uint32_t bearing, uint32_t elevation, int32_t aimOffset) {
  Shot shot{muzzle.x, muzzle.y, muzzle.z, 0, 0};
  shot.heading = bearing + U(math_Random()) * 64u - 0x200000u + U(aimOffset);
  shot.pitch = elevation + U(math_Random()) * 64u - 0x200000u;
  return shot;
}

}  // namespace vehicle

VehicleServices vehicle_Services = vehicle_DefaultServices();

const VehicleServices& vehicle_DefaultServices() {
  static const VehicleServices services = [] {
    VehicleServices s{};
    s.groundHeight = terrain_GetHeight;
    // Read at each call, so a change of water height takes effect without refilling the services.
    s.waterLevel = [] { return terrain_Def.waterHeight; };
    s.explode = server_Explode;
    s.explodeLarge = server_ExplodeLarge;
    s.spawnRemains = server_SpawnItem4046;
    s.playSound = server_PlaySound;
    s.ambientAttach = [](int32_t id, DCB* object) { ambient_Attach(id, object, 0, 0); };
    s.ambientDetach = ambient_DetachAll;
    s.fireShot = dcb_FireShot;
    s.dustPuff = dcb_SpawnDustPuff;
    s.standingHeight = [](DCB* object, int32_t reach) {
      return dcb_StandingHeight(object, TouchPoint{object->x, object->y, object->z, 0}, reach);
    };
    s.sees = soldier::Sees;
    s.findTarget = [](DCB* looker, int32_t* chance) {
      int32_t nearest = 0;
      return ai_FindTarget(looker, chance, &nearest);
    };
    s.logError = [](const char* text) { log_Error(text); };
    return s;
  }();
  return services;
}

void vehicle_ResetReports() { ReportedAxles().clear(); }

// --- The turret gun.

void veh_FindTarget(DCB* vehicle) {
  if (DCB* target = SearchTarget(vehicle)) TakeTarget(vehicle, target, &vehicle->aux[5]);
}

void veh_TrackTarget(DCB* vehicle) { TrackTarget(vehicle, 192); }

bool veh_GunMuzzle(const DCB* vehicle, Vec3* muzzle) {
  return PivotInWorld(vehicle, kTurretPivot, U(vehicle->aux[1]), U(vehicle->aux[2]), kMuzzlePivot, muzzle);
}

// Sets only the wanted angles; move_veh0 turns the gun toward them. Both are relative to the hull:
// aux[1] and aux[2] hold the current yaw and pitch, aux[3] and aux[4] the wanted ones, and aux[5]
// the aim error. The AiState must exist.
void veh_AimGun(DCB* vehicle) {
  AiState& ai = *vehicle->ai;
  Vec3 from;
  // Without a muzzle the turret still follows the target from the hull.
  if (!veh_GunMuzzle(vehicle, &from)) from = Vec3{vehicle->x, vehicle->y, S(U(vehicle->z) + U(kUnit))};
  uint32_t b = 0, e = 0;
  AimAt(from.x, from.y, from.z, ai.targetX, ai.targetY, ai.targetZ, &b, &e);
  // The unsigned difference wraps before it is read as signed: a hull at 350 degrees and a bearing
  // of 10 give +20, not -340.
  vehicle->aux[3] = Clamp(S(b - vehicle->heading), -kTurretLimit, kTurretLimit);
  vehicle->aux[4] = Clamp(S(e - vehicle->pitch), kGunLow, kGunHigh);
}

void veh_FireGun(DCB* vehicle) {
  uint32_t b = 0, e = 0;
  if (!GunSolution(vehicle, &b, &e)) return;
  const int32_t yaw = S(b - vehicle->heading), rise = S(e - vehicle->pitch);
  // veh_AimGun clamps an unreachable target to the edge of the arc, so the test is made on the
  // unclamped angles; otherwise the gun would fire at a target it cannot point to.
  if (yaw < -kTurretLimit || yaw > kTurretLimit || rise < kGunLow || rise > kGunHigh) return;
  Vec3 muzzle;
  // Cannot fail here, as GunSolution has already found the same muzzle.
  veh_GunMuzzle(vehicle, &muzzle);
  const Shot shot = ScatteredShot(muzzle, b, e, vehicle->aux[5]);
  // The steering angle lives in `weapon`: lend the gun's number for the shot.
  const int32_t steering = vehicle->weapon;
  vehicle->weapon = kTurretWeapon;
  if (V().fireShot) V().fireShot(vehicle, shot);
  vehicle->weapon = steering;
  // move_veh0 counts this down by one a tick on the host.
  vehicle->aux[6] = 10;
}

// --- Land vehicles.

void ai_veh0(DCB* object, int32_t) { VehicleThink(object, ExplodeVehicle); }

void move_veh0(DCB* object) {
  DCB* v = object;
  if (v->flags & kDcbDestroyed) return;
  if (v->speed != 0) {
    // The steering aims at half the heading error and approaches it in limited steps. An error of
    // 90 degrees asks for 45, which would take 256 ticks to reach; as the body turns, the error
    // shrinks and the wheels straighten again.
    const int32_t error = S(U(v->wantedHeading) - v->heading) >> 1;
    v->weapon = S(U(v->weapon) + U(Clamp(Clamp32(int64_t{error} - v->weapon), -kMaxSteerStep, kMaxSteerStep)));
    Bicycle(v);
  }
  ApproachWanted(v);
  const SamplePoints p = SamplesOf(*v);
  int32_t h[4];
  for (int i = 0; i < 4; ++i) h[i] = Ground(p.x[i], p.y[i]);
  SitOn(v, h);
  EngineRate(v);
  // The turret turns on clients too; only the firing below is kept to the host.
  TurretStep(&v->aux[1], v->aux[3]);
  TurretStep(&v->aux[2], v->aux[4]);
  if (!game_Setup.isHost || ItemId(*v) != kArmouredCar) return;
  if (v->aux[6] > 0) --v->aux[6];
  AiState* ai = v->ai;
  if (!ai || !ai->target) return;
  // The burst cycle stands still while the turret is more than 22.5 degrees of yaw from its wanted
  // angle, so no shots are used up during a long traverse.
  if (std::abs(int64_t{S(U(v->aux[3]) - U(v->aux[1]))}) > 0x10000000) return;
  BurstTick(v, 15, &v->aux[5], ArmouredCarFire);
}

// --- Boats.

void ai_boat(DCB* object, int32_t) {
  VehicleThink(object, [](DCB* v) {
    const int32_t z = S(U(v->z) + U(kUnit));
    const int32_t five = 5 * kUnit;
    auto large = [v, z](int32_t x, int32_t y) {
      if (V().explodeLarge) V().explodeLarge(v->attacker, x, y, z);
    };
    // Five large blasts, one at the centre and four 5 units out along the axes, but only one set
    // of remains.
    large(v->x, v->y);
    if (V().spawnRemains) V().spawnRemains(v, v->x, v->y, v->z);
    large(S(U(v->x) + U(five)), v->y);
    large(S(U(v->x) - U(five)), v->y);
    large(v->x, S(U(v->y) + U(five)));
    large(v->x, S(U(v->y) - U(five)));
  });
}

void move_boat(DCB* object) {
  DCB* v = object;
  const SamplePoints p = SamplesOf(*v);
  int32_t terrain[4], h[4];
  for (int i = 0; i < 4; ++i) terrain[i] = Ground(p.x[i], p.y[i]);
  if (v->flags & kDcbDestroyed) {
    // The wreck sinks until every sample point's bottom holds it up.
    const int32_t z = v->z;
    bool resting = true;
    for (int i = 0; i < 4; ++i) {
      // A sample point over deeper ground is held at the hull's own height, so the wreck tilts
      // only where the bottom has already reached it.
      h[i] = std::max(terrain[i], z);
      resting = resting && terrain[i] >= z;
    }
    SitOn(v, h);
    if (!resting) v->z = S(U(v->z) - U(kSinkStep));
    return;
  }
  // The rudder is an eighth of the heading error with no limit on its change: 80 degrees off gives
  // 10, and it cannot exceed 22.5.
  v->weapon = S(U(v->wantedHeading) - v->heading) >> 3;
  if (v->speed != 0) Bicycle(v);
  ApproachWanted(v);
  const int32_t water = Water();
  // The hull floats at water level and rides up where the ground stands higher.
  for (int i = 0; i < 4; ++i) h[i] = std::max(terrain[i], water);
  SitOn(v, h);
  EngineRate(v);
}

// --- Trains.

void ai_loco(DCB* object, int32_t) {
  DCB* t = object;
  if (ClientOrWreck(t, kTrainLoop)) return;
  if (t->hitPoints <= 0) {
    t->flags |= kMarkDestroyed;
    // The velocity is not cleared: move_loco still runs for a wreck and brakes it toward this
    // zero.
    t->wantedSpeed = 0;
    ExplodeVehicle(t);
    t->thinkDelay = 16;
    return;
  }
  // Trains keep to the rails: the path only counts the nodes passed.
  if (!PathThink(t, false)) return;
  const int32_t cruise = GroupSpeed(*t);
  if (t->wantedSpeed == 0 && cruise != 0 && V().playSound) V().playSound(kTrainWhistle, t->x, t->y, t->z);
  t->wantedSpeed = cruise;
  t->flags |= kDcbChanged;
  // Replaces the delay PathThink chose, so a running train thinks each 64 ticks.
  t->thinkDelay = 64;
  EngineLoop(t, kTrainLoop);
}

void move_loco(DCB* object) {
  DCB* t = object;
  const bool north = S(t->heading) >= 0;
  // Trains run only along the y axis, so the heading is snapped to exactly 90 or 270 degrees,
  // whichever half of the circle it was in.
  t->heading = north ? 0x40000000u : 0xC0000000u;
  if (t->speed != 0) {
    t->vy = north ? t->speed / 64 : -(t->speed / 64);
  } else {
    // A car with no speed of its own copies the velocity of the train's first object, which keeps
    // it in step.
    t->vy = t->trainFirst ? t->trainFirst->vy : 0;
  }
  t->y = S(U(t->y) + U(t->vy));
  dcb_ApproachSpeed(t, t->wantedSpeed);
}

// --- Aircraft, cargo and parachute drops.

void move_herc(DCB* object) {
  DCB* v = object;
  v->weapon = S(U(v->wantedHeading) - v->heading) >> 3;
  if (v->speed != 0) Bicycle(v);
  ApproachWanted(v);
  EngineRate(v);
}

void move_carg(DCB* object) {
  DCB* c = object;
  c->vx = c->vy = c->vz = 0;
  c->turn = 0;
  if (DCB* carrier = c->trainFirst) {
    c->vy = carrier->vy;
    c->y = S(U(c->y) + U(c->vy));
  }
  int32_t s = 0, cosine = 0;
  // The sway follows the position, not time: the shift by 11 makes one full cycle for each 32
  // units travelled, and cargo that stands still keeps its roll.
  math_SinCos(U(c->y) << 11, &s, &cosine);
  c->roll = U(cosine) * 4u;
}

void move_para(DCB* object) {
  DCB* p = object;
  // The 64-bit product matters, since the delay of 0xFFFFFFF set below would overflow 32 bits. Up
  // to a delay of 218 (218 * 300 = 65400) the pitch is proportional to it and the fall is slow;
  // from 219 on the pitch is held at 90 degrees and the fall is three times faster.
  const int64_t t = int64_t{p->thinkDelay} * 300;
  if (t <= 0x10000) {
    p->pitch = static_cast<uint32_t>(t << 14);
    p->z = S(U(p->z) - 1024u);
  } else {
    p->pitch = 0x40000000u;
    p->z = S(U(p->z) - 3072u);
  }
  if (p->z < -16 * kUnit) p->thinkDelay = 0xFFFFFFF;
}

// --- The shared movers.

void dcb_TurnToward(DCB* object, int32_t rateScale) {
  const int32_t rate = object->itemDef ? object->itemDef->turnRate * rateScale : 0;
  const uint32_t diff = U(object->wantedHeading) - object->heading;
  const int32_t step = S(diff);
  // The rate counts 1/65536 of a circle, so 182 is about one degree a call. Once less than one
  // step remains, the heading is set exactly, which prevents overshoot.
  if ((std::abs(int64_t{step}) >> 16) < rate) {
    object->heading = U(object->wantedHeading);
    object->turn = 0;
    return;
  }
  const uint32_t move = U(rate) << 16;
  const int32_t signedMove = step < 0x10000 ? S(0u - move) : S(move);
  object->heading += U(signedMove);
  object->turn = signedMove;
}

void dcb_ApproachSpeed(DCB* object, int32_t wanted) {
  int64_t a = std::abs(int64_t{object->itemDef ? object->itemDef->acceleration : 0});
  // A wreck changes speed twice as fast, so a destroyed train comes to a stop sooner.
  if (object->flags & kDcbDestroyed) a *= 2;
  const int64_t d = std::clamp<int64_t>(int64_t{wanted} - object->speed, -a, a);
  object->speed = Clamp32(object->speed + d);
}

void dcb_MoveFlat(DCB* object) {
  if (object->speed == 0) {
    object->vx = object->vy = 0;
    return;
  }
  int32_t s = 0, c = 0;
  math_SinCos(object->heading, &s, &c);
  // Division rounds toward zero where a shift would round down, so opposite directions give steps
  // of equal length.
  object->vx = Clamp32(int64_t{object->speed} * c / (int64_t{1} << 28));
  object->vy = Clamp32(int64_t{object->speed} * s / (int64_t{1} << 28));
  object->x = S(U(object->x) + U(object->vx));
  object->y = S(U(object->y) + U(object->vy));
}

}  // namespace ks2
