// Helpers the vehicle and helicopter classes share (internal to
// shooter/world).
#pragma once

#include <cstdint>

#include "shooter/system/math.h"

namespace ks2 {

struct DCB;
struct Shot;

namespace vehicle {

inline constexpr int32_t kUnit = 0x10000;
inline constexpr uint32_t kMarkDestroyed = 0x104;  // destroyed, network dirty
inline constexpr uint32_t kMarkSettled = 0x108;    // settled, network dirty

inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
inline int32_t S(uint32_t v) { return static_cast<int32_t>(v); }
int32_t Clamp(int32_t v, int32_t lo, int32_t hi);

// The cruising speed of the object's group (0 outside the group table).
int32_t GroupSpeed(const DCB& object);
// The item's id, 0 without a definition.
int32_t ItemId(const DCB& object);
// The bearing and the elevation from a point to the AI's target point; the
// ground distance counts whole units.
void AimAt(int32_t x, int32_t y, int32_t z, int32_t tx, int32_t ty, int32_t tz, uint32_t* bearing,
           uint32_t* elevation);
// Attaches the loop while the object moves, detaches it at rest.
void EngineLoop(DCB* object, int32_t loop);
// One tick of a gun burst: the pause counts down, an empty burst is set up
// anew (and the aim offset shrinks by a quarter), otherwise the count drops
// and `fire` runs when its low bits (under `mask`) were 1.
void BurstTick(DCB* object, int32_t mask, int32_t* aimOffset, void (*fire)(DCB*));
// A uniformly random offset of 0x1000000 to 0x1800000 on a random side,
// scaled by half the accuracy (16.16).
int32_t AimOffset(int32_t accuracy);

// Model pivot `point` of the object's level-0 model in world space, turned
// first by yaw and pitch about pivot `about` (-1: not turned); false when
// the model lacks a pivot it names.
bool PivotInWorld(const DCB* object, int about, uint32_t yaw, uint32_t pitch, int point, Vec3* out);
// A target found by the search and taken when its chance comes up (the
// target point set to it); null otherwise.
DCB* SearchTarget(DCB* looker);
// Takes the target: seen by the group, a reaction pause, a fresh aim
// offset, the search restarted.
void TakeTarget(DCB* looker, DCB* target, int32_t* aimOffset);
// The sighting every `interval` timer units; while it is seen the target
// point follows the target and its death is noted.
void TrackTarget(DCB* looker, int32_t interval);
// A shot from the muzzle along the bearing and elevation, scattered by up
// to 1/2048 turn either way, the aim offset added to the heading.
Shot ScatteredShot(const Vec3& muzzle, uint32_t bearing, uint32_t elevation, int32_t aimOffset);

}  // namespace vehicle
}  // namespace ks2
