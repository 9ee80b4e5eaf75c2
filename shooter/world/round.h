// Rounds: every projectile of the world (bullet, pellet, grenade, rocket,
// explosion fragment) is a DCB in a ring of 512. A shot starts one; each
// logic step moves every live round, tests its path against the terrain,
// the decorations, the items, the people and the water surface, and carries
// out what the impact does (stop, pass through with less energy, bounce,
// explode, break a part, damage). Rounds leave tracer streaks in a ring of
// 2048 that the view draws, and whiz past the listener.
//
// Fixed point throughout: positions, lengths and velocities 16.16 (per
// logic step), angles 32-bit binary angles, sines 2.22.
#pragma once

#include <cstdint>

#include "shooter/system/math.h"
#include "shooter/world/los.h"
#include "shooter/world/world.h"

namespace ks2 {

struct ViewRecord;

// The shot a weapon fires, a client sends or the server relays: position
// (16.16), heading and pitch.
struct Shot {
  int32_t x, y, z;
  uint32_t heading, pitch;
};

inline constexpr int kRoundRingSize = 512;
inline constexpr int kTracerRingSize = 2048;

struct RoundRing {
  DCB rounds[kRoundRingSize];
  int32_t index;  // the slot last written
};
extern RoundRing round_Ring;

struct Tracer {
  int32_t x0, y0, z0, x1, y1, z1;
  int32_t life;
  uint32_t colour;  // 0xAARRGGBB; -1 draws nothing
};
struct TracerRing {
  Tracer records[kTracerRingSize];
  int32_t index;
};
extern TracerRing round_Tracers;

// Round flags (copied from the ammunition entry).
inline constexpr uint32_t kRoundImpactFused = 0x10000;     // armed after 8 steps
inline constexpr uint32_t kRoundMarkFlash1 = 0x20000;      // the shooter's flag 0x800
inline constexpr uint32_t kRoundMarkFlash2 = 0x40000;      // the shooter's flag 0x1000
inline constexpr uint32_t kRoundAlwaysArmed = 0x100000;
inline constexpr uint32_t kRoundFragment = 0x200000;
inline constexpr uint32_t kRoundRocket = 0x400000;         // no gravity, explodes on impact
inline constexpr uint32_t kRoundSilenced = 0x800000;       // leaves no firing mark 0x4000
inline constexpr uint32_t kRoundNoAk = 0x1000000;          // spares NoAK items
inline constexpr uint32_t kRoundImpactExplosive = 0x8000000;
inline constexpr uint32_t kRoundThrown = 0x10000000;       // a thrown charge
inline constexpr uint32_t kRoundExplodesOnImpact = kRoundImpactExplosive | kRoundRocket;
inline constexpr uint32_t kRoundFusedMask = kRoundImpactFused | kRoundAlwaysArmed;

// The shooter's marks a shot leaves.
inline constexpr uint32_t kShooterFlash1 = 0x800, kShooterFlash2 = 0x1000, kShooterLoud = 0x4000;
// A person's marks a hit leaves.
inline constexpr uint32_t kPersonHitReaction = 0x400, kPersonHeadHit = 0x8000, kPersonHeavyHits = 0x10000000;


// The ring index of the round, or -1 when none was added (an ammunition
// type outside the table).
int32_t AddRound(const Shot& shot, DCB* shooter, int ammoType);
// A fragment of an explosion: `speed64` is the speed x 64 (16.16).
int32_t round_AddFragment(const Shot& point, DCB* source, int32_t speed64);
void round_AddTracer(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1, uint32_t colour);
// Mission load: clears the tracers and the blast list, zeroes the ring and
// readies the round graphics (items 4001, 4033, 4042).
void round_InitMission();
// One logic step of every live round.
void round_UpdateAll();
void round_DrawTracers(const ViewRecord& view);

// Hit tests: 0 when something was hit (the query's hit fields then hold
// it), else 1.
int round_HitObjects(DCB* table, int32_t count, SegmentQuery* query);
int round_HitOrganics(SegmentQuery* query);
int round_HitWater(SegmentQuery* query);
// The step's gathering of what rounds may hit, which round_UpdateAll makes
// when a round is in flight and drops after it: every decoration, item and
// person in a tree of boxes that hold every point its hit test can hit, so
// that a segment tests only the objects whose box it passes through, nearest
// first, up to the first box beyond the best hit. The step moves none of
// them; one a round hits is gathered again as its handlers left it
// (round_Regather), and one added during the step is tested outside the
// trees.
void round_Gather();
void round_DropGathering();
void round_Regather(DCB* object);
// One pass's hit test over the decorations and the items (`people` false)
// or over the people, through the gathering when it is made, else over the
// whole tables; 0 when something was hit. Its hit is the one the tables in
// turn would give: the decorations with round_HitObjects, then the items
// (taken only when nearer), or round_HitOrganics.
int round_HitGathered(SegmentQuery* query, bool people);
// 0 when the target stops the round outright, else 1.
int round_ApplyHit(DCB* round, DCB* target, const SegmentQuery& hit);
int32_t round_Damage(const DCB* round);
// Takes resistance (16.16) x (armour + 1) of the round's energy; a round
// left with none stops.
void round_LoseEnergy(int32_t resistance, DCB* round, int32_t armour);
void round_Deflect(DCB* round, const SegmentQuery& hit);
void round_PlayWhiz(const SegmentQuery& query);
// A round's energy, mass x |v|^2 (16.16, saturated).
int64_t round_Energy(const DCB* round);

// The neighbours rounds and line of sight reach; tests put fakes in place.
struct RoundServices {
  int32_t (*waterLevel)();  // 0: no water
  int32_t (*traceRay)(const Vec3& start, const Vec3& step, int32_t length);
  int32_t (*traceRayRelief)(const Vec3& start, const Vec3& step, int32_t length);
  int32_t (*fogLevel)();
  DCB* (*localPerson)();
  int (*cameraMode)();
  void (*playSound)(int32_t id);
  void (*playAt)(int32_t id, int32_t x, int32_t y, int32_t z);
  void (*playNow)(int32_t id, int32_t x, int32_t y, int32_t z);
  int32_t (*soundRange)(int32_t id);
  void (*ambientAttach)(int32_t id, DCB* object);
  void (*addEventBox)(int32_t x, int32_t y, int32_t z, int32_t halfSize, int32_t team, int32_t flags);
  void (*queueBlast)(int32_t kind, int32_t x, int32_t y, int32_t z, DCB* shooter);
  void (*clearBlasts)();
  void (*spawnEffect)(int32_t effect, int32_t x, int32_t y, int32_t z);
  void (*placeRemains)(DCB* owner, int32_t x, int32_t y, int32_t z);
  void (*impactEffect)(int32_t x, int32_t y, int32_t z);
  void (*breakPart)(DCB* object, int32_t part, const Vec3& velocity, int32_t x, int32_t y, int32_t z);
  void (*damageFlash)();
  Vec3 (*wind)();
  Vec3 (*listener)();
  int32_t (*tickCount)();
  int (*frozen)();
};
const RoundServices& round_DefaultServices();
extern RoundServices round_Services;

// What round_InitMission readied: the graphics of the three round items.
struct RoundGraphic {
  int32_t index;
  ItemDef* def;
};
extern RoundGraphic round_Graphics[3];  // items 4001, 4033, 4042

}  // namespace ks2
