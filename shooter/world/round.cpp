/*
 * Keeps the shots in flight in a fixed ring of DCB records and moves them step by step until they
 * strike, blow up or run out of life. AddRound and round_AddFragment take the next ring slot and
 * set its velocity; round_UpdateAll then passes each live slot to Fly, which cuts the step's path
 * at the nearest terrain, object, person or water hit. The handler for that hit does the damage,
 * effects and blasts and tells Fly whether the round goes on. Fly also records streaks in a second
 * ring, which round_DrawTracers ages and draws. The rest of the game is reached mainly through
 * round_Services, and round_InitMission must run first because it clears both rings and looks up
 * the graphics.
 */
#include "shooter/world/round.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "shooter/net/client.h"
#include "shooter/render/rast.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/system/ambient.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/blast.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/graphics.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/script.h"
#include "shooter/world/update.h"
#include "shooter/world/weapons.h"

namespace ks2 {

// A slot is in flight while its thinkDelay is above 0; `index` is the slot handed out last, not
// the next free one.
RoundRing round_Ring;
TracerRing round_Tracers;
// Indexed by GraphicSlot. round_InitMission fills it from a list of item ids that must stay in the
// same order as that enum.
RoundGraphic round_Graphics[3];
// A changeable copy of the default table. Entries may be null: the code here tests a pointer
// before calling through it and falls back to doing nothing or to a neutral value.
RoundServices round_Services = round_DefaultServices();

namespace {

constexpr int32_t kOne = 0x10000;
// Gravity is taken from vz once a step, in 16.16 units: 167 / 65536 is about 0.0025 unit a step,
// per step.
constexpr int32_t kGravity = 167;
constexpr int32_t kGravityUnderwater = 20;
constexpr int kMaxPasses = 20;
constexpr int32_t kArmedAfter = 8;  // steps of flight before an impact fuse is armed
// A thrown round blows up once thinkDelay has fallen to this. It must stay above 0, since a round
// whose thinkDelay reaches 0 is no longer flown and would vanish without a blast.
constexpr int32_t kThrownBlowsAt = 10;
constexpr int32_t kTracerLife = 30;
// Stored in a round's signed wantedSpeed this is -1. A streak with this colour is still put in the
// ring, but round_DrawTracers skips it.
constexpr uint32_t kNoTracer = 0xFFFFFFFFu;
constexpr int kSpreadType = 19, kPellets = 12, kSlowedUnderwaterType = 33, kFragmentType = 31;
constexpr int32_t kItemGrenadeRound = 4001, kItemCharge = 4033, kItemRocket = 4042;
constexpr uint32_t kFriendlyFireOff = 0x200;
enum HitKind { kHitNone, kHitTerrain, kHitObject, kHitOrganic, kHitWater };
enum GraphicSlot { kGraphicGrenade, kGraphicCharge, kGraphicRocket };
// The sounds and effects of the impacts.
constexpr int32_t kSoundExplosion = 50, kSoundSplashBlast = 53, kSoundFlesh = 57, kSoundSplash = 59,
                  kSoundWhiz = 65;
constexpr int32_t kEffectExplosion = 20, kEffectGroundBlast = 19, kEffectFlesh = 16, kEffectSplash = 2,
                  kEffectWaterBlast = 4, kEffectDud = 5;

const RoundServices& S() { return round_Services; }
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Plain 32-bit multiplication, so the argument must stay below 32768; the largest passed here is
// the 2000 of the armour material.
int32_t Fixed(int32_t units) { return units * kOne; }
int32_t WaterLevel() { return S().waterLevel ? S().waterLevel() : 0; }
// A water level of 0 means that there is no water, so nothing is ever below it.
bool Below(int32_t water, int32_t z) { return water != 0 && z < water; }
bool Alive(const DCB& r) { return r.thinkDelay > 0; }
// Ends the flight but does not wipe the slot: position, flags and attacker stay readable for the
// rest of the step, and the next round_UpdateAll clears itemIndex.
void Stop(DCB& r) {
  r.vx = r.vy = r.vz = 0;
  r.thinkDelay = 0;
}
// Steps since launch, from the full life that Fill stored beside the countdown. AddRound shortens
// the countdown of a thrown round, so such a round counts as having flown some steps already.
int32_t Flown(const DCB& r) { return r.life - r.thinkDelay; }
bool Armed(const DCB& r) { return Flown(r) > kArmedAfter || (r.flags & kRoundAlwaysArmed); }
Vec3 Along(const Vec3& p, const Vec3& d, int64_t distance) { return segment_Point(p, d, distance); }

// |v| as the flight measures it: the square root of the sum of squares in
// 16.16 (its low 8 bits dropped).
int32_t Speed(const DCB& r) {
  // The squares of 16.16 numbers sum to 32 fraction bits; the shift leaves 16, the root 8, and the
  // final shift restores 16. A velocity of (3.0, 4.0, 0) gives 25.0, root 1280, then 327680, which
  // is 5.0. Speeds above about 181 units a step saturate.
  const int64_t sum = (int64_t{r.vx} * r.vx + int64_t{r.vy} * r.vy + int64_t{r.vz} * r.vz) >> 16;
  return Clamp32(int64_t{math_Sqrt(Clamp32(sum))} << 8);
}

// Hands out slots in turn, overwriting the oldest round even if it is still flying. The mask needs
// a ring size that is a power of two. The reset matters because Fill does not set every field: the
// hit count in `weapon` and the graphic must start empty.
DCB& NextSlot() {
  round_Ring.index = (round_Ring.index + 1) & (kRoundRingSize - 1);
  DCB& r = round_Ring.rounds[round_Ring.index];
  r = DCB{};
  return r;
}

// The velocity of a shot along heading and pitch (low 16 bits cleared) at
// `speed` (16.16 a step).
void Aim(DCB& r, uint32_t heading, uint32_t pitch, int32_t speed) {
  // The horizontal parts are scaled by the cosine of the pitch so that the whole vector has length
  // `speed`. The velocity uses the shortened angles, while the record keeps the full ones.
  int32_t sh, ch, sp, cp;
  math_SinCos(heading & 0xFFFF0000u, &sh, &ch);
  math_SinCos(pitch & 0xFFFF0000u, &sp, &cp);
  r.vx = fx_Mul(fx_Mul(ch, cp), speed);
  r.vy = fx_Mul(fx_Mul(sh, cp), speed);
  r.vz = fx_Mul(sp, speed);
  r.heading = heading;
  r.pitch = pitch;
}

// Turns the table's speed into 16.16 units a step: an entry of 620 gives 620 * 65536 / 62 =
// 655360, or 10.0 units a step.
int32_t MuzzleSpeed(const AmmoEntry& a) { return static_cast<int32_t>((int64_t{a.muzzleSpeed} << 16) / 62); }

// A round borrows DCB fields for other uses: `speed` holds the calibre, `animation` the impact
// class, `wantedHeading` the ammunition type that Fly looks up for drag, and `turn` the mass used
// for energy. `thinkDelay` counts down from `life`. The streak colour, kept in `wantedSpeed`, is
// left to the caller.
void Fill(DCB& r, const Shot& shot, DCB* shooter, int type, const AmmoEntry& a) {
  r.flags = a.flags;
  r.x = shot.x;
  r.y = shot.y;
  r.z = shot.z;
  r.attacker = shooter;
  r.thinkDelay = r.life = a.life;
  r.speed = a.calibre;
  r.animation = a.impactClass;
  r.wantedHeading = type;
  r.turn = a.mass;
}

void SetGraphic(DCB& r, GraphicSlot slot) {
  r.itemIndex = round_Graphics[slot].index;
  r.itemDef = round_Graphics[slot].def;
  r.model = r.itemDef ? r.itemDef->model : nullptr;
}

// The top byte of these colours has no effect on the picture, as round_DrawTracers replaces it
// with an alpha taken from the streak's age. No shooter, or a team outside 1 to 4, gives an
// invisible streak.
uint32_t TeamTracer(const DCB* shooter) {
  if (!shooter) return kNoTracer;
  switch (shooter->team) {
    case 1: return 0xb9a0a0ffu;
    case 2: return 0xb9ffa0a0u;
    case 3: return 0xb9ffff00u;
    case 4: return 0xb9ff027fu;
    default: return kNoTracer;
  }
}

// The box reaches half as far as the sound carries; a sound with no range raises none. The
// shooter's team goes with it, 0 when there is no shooter.
void GunfireBox(int32_t sound, const Shot& shot, const DCB* shooter) {
  const int32_t range = S().soundRange ? S().soundRange(sound) : 0;
  if (range > 0 && S().addEventBox) S().addEventBox(shot.x, shot.y, shot.z, range / 2, shooter ? shooter->team : 0, 2);
}

void MarkShooter(DCB* shooter, uint32_t flags) {
  if (!shooter) return;
  if (flags & kRoundMarkFlash1) shooter->flags |= kShooterFlash1;
  if (flags & kRoundMarkFlash2) shooter->flags |= kShooterFlash2;
  if (!(flags & kRoundSilenced)) shooter->flags |= kShooterLoud;
  shooter->flags |= kDcbFired;
}

// Twelve pellets fanned about the shot, from a generator seeded by its
// heading so that every machine fans them alike.
int32_t AddSpread(const Shot& shot, DCB* shooter) {
  const AmmoEntry& a = ammo_Table[kSpreadType];
  // The pattern depends on the order of the draws, heading before pitch for each pellet. Changing
  // that order, or drawing another number in between, would make this machine's fan differ from
  // that of its peers.
  math_SetSeed(shot.heading >> 16);
  for (int i = 0; i < kPellets; ++i) {
    DCB& r = NextSlot();
    // A draw of 0 turns the pellet back by 0x4000000, 1/64 turn or about 5.6 degrees, and each
    // unit of the draw adds 2048. The sum is unsigned, so an angle that passes a full turn wraps
    // correctly.
    const uint32_t heading = (shot.heading & 0xFFFF0000u) + static_cast<uint32_t>(math_Random()) * 2048 - 0x4000000u;
    const uint32_t pitch = (shot.pitch & 0xFFFF0000u) + static_cast<uint32_t>(math_Random()) * 2048 - 0x4000000u;
    Aim(r, heading, pitch, MuzzleSpeed(a));
    Fill(r, shot, shooter, kSpreadType, a);
    // 0 is not kNoTracer, so the pellets' streaks are not skipped when drawn.
    r.wantedSpeed = 0;
  }
  // One sound and one event box serve the whole fan, not one for each pellet.
  if (a.fireSound != 0) {
    if (S().playAt) S().playAt(a.fireSound, shot.x, shot.y, shot.z);
    GunfireBox(a.fireSound, shot, shooter);
  }
  MarkShooter(shooter, a.flags);
  return round_Ring.index;
}

void Alert(const Vec3& p, int32_t halfSize) {
  if (S().addEventBox) S().addEventBox(p.x, p.y, p.z, halfSize, 0, 0);
}
void Effect(int32_t n, const Vec3& p) {
  if (S().spawnEffect) S().spawnEffect(n, p.x, p.y, p.z);
}
void SoundAt(int32_t id, const Vec3& p) {
  if (S().playAt) S().playAt(id, p.x, p.y, p.z);
}
void SoundNow(int32_t id, const Vec3& p) {
  if (S().playNow) S().playNow(id, p.x, p.y, p.z);
}
void Blast(int32_t kind, const Vec3& p, DCB& r) {
  if (S().queueBlast) S().queueBlast(kind, p.x, p.y, p.z, r.attacker);
}
// Blast k, effect 20, sound 50, stop.
void Explode(int32_t kind, const Vec3& p, DCB& r) {
  Blast(kind, p, r);
  Effect(kEffectExplosion, p);
  SoundAt(kSoundExplosion, p);
  Stop(r);
}
// A blast on the ground: the crater's remains and a wide alert.
void GroundBlast(int32_t kind, const Vec3& p, DCB& r) {
  Blast(kind, p, r);
  Effect(kEffectGroundBlast, p);
  SoundAt(kSoundExplosion, p);
  if (S().placeRemains) S().placeRemains(nullptr, p.x, p.y, p.z);
  Alert(p, Fixed(200));
  Stop(r);
}
void GroundImpact(const Vec3& p, DCB& r) {
  if (S().impactEffect) S().impactEffect(p.x, p.y, p.z);
  Stop(r);
}

// The second hit-point number of the item type serves as its armour. round_LoseEnergy multiplies
// the resistance by this plus one, so 0 leaves it unchanged; a negative number makes
// round_ApplyHit stop the round outright.
int32_t Armour(const DCB& o) { return o.itemDef ? o.itemDef->hitPoints[1] : 0; }

// Terrain: 1 to go on (never).
bool OnTerrain(DCB& r, const Vec3& p) {
  // The flags are tested from the strongest behaviour down, so a round with several of them
  // follows the first match. The same order is used for people and objects.
  if (r.flags & kRoundExplodesOnImpact) {
    GroundBlast(3, p, r);
  } else if (r.flags & kRoundFusedMask) {
    // A fused round launched with 300 steps of life is unarmed with 293 left (7 flown) and armed
    // with 291 left (9 flown), unless it is flagged as always armed.
    if (Armed(r)) GroundBlast(1, p, r);
    else GroundImpact(p, r);
  } else if (r.flags & kRoundThrown) {
    if (r.thinkDelay <= kThrownBlowsAt) GroundBlast(1, p, r);
    // Otherwise it rests at the point and keeps sliding on.
  } else {
    GroundImpact(p, r);
  }
  return false;
}

bool OnOrganic(DCB& r, DCB& person, const SegmentQuery& hit, const Vec3& p, SegmentQuery& next) {
  // The body armour of loadout choice 31 guards the trunk.
  if ((hit.part == 0 || hit.part == 1) && person.ai && person.ai->loadout[2] == 31)
    round_LoseEnergy(Fixed(75), &r, Armour(person));
  // The vest's loss comes first, so the damage is worked out from what energy remains, and a round
  // that the vest has stopped does no harm. The flag tests below still run for a stopped round, so
  // an explosive one bursts all the same.
  if (Alive(r)) round_ApplyHit(&r, &person, hit);
  if (r.flags & kRoundExplodesOnImpact) {
    Explode(3, p, r);
  } else if (r.flags & kRoundFusedMask) {
    if (Armed(r)) {
      Explode(1, p, r);
    } else {
      Effect(kEffectFlesh, p);
      SoundNow(kSoundFlesh, p);
      Alert(p, Fixed(5));
      Stop(r);
    }
  } else if (r.flags & kRoundThrown) {
    // Only the velocity is cleared, not the countdown: the round drops from here under gravity and
    // blows up when its time comes.
    r.vx = r.vy = r.vz = 0;
  } else {
    round_LoseEnergy(Fixed(100), &r, Armour(person));
    Effect(kEffectFlesh, p);
    SoundNow(kSoundFlesh, p);
    Alert(p, Fixed(5));
    // Through the person: the next pass passes it by.
    next.ignore[1] = &person;
    return Alive(r);
  }
  return false;
}

// Always ends the step, and moves `p` for the caller. Fly has put `p` 0.25 unit short of the
// surface (0.125 for a thrown round), so the 0x6000, or 0.375, added below carries it just past.
// Without that the next step would start on the old side and splash again.
bool OnWater(DCB& r, Vec3* p, const Vec3& direction, int32_t water) {
  if (r.flags & (kRoundExplodesOnImpact | kRoundFusedMask)) {
    // At water a rocket counts as armed from launch. A round that is not yet armed only splashes,
    // but it is finished too.
    if (Flown(r) > kArmedAfter || (r.flags & (kRoundAlwaysArmed | kRoundRocket))) {
      Blast(1, *p, r);
      Effect(kEffectWaterBlast, *p);
      SoundAt(kSoundSplashBlast, *p);
      Alert(*p, Fixed(200));
    } else {
      Effect(kEffectSplash, *p);
      SoundNow(kSoundSplash, *p);
      Alert(*p, Fixed(10));
    }
    Stop(r);
    return false;
  }
  Effect(kEffectSplash, *p);
  SoundNow(kSoundSplash, *p);
  Alert(*p, Fixed(10));
  *p = Along(*p, direction, 0x6000);
  // Slows a thrown round to an eighth on its way in only; one coming up out of the water has its
  // new point above the level and keeps its speed.
  if ((r.flags & kRoundThrown) && Below(water, p->z)) {
    r.vx /= 8;
    r.vy /= 8;
    r.vz /= 8;
  }
  return false;
}

// A breakable part of an object the round may break off.
bool Breakable(const DCB& o, const SegmentQuery& hit) {
  // partsGone has one bit for each part, so numbers from 32 up cannot be recorded and are refused.
  // Part 0 never breaks off, and a part already gone is not broken twice.
  return hit.material && (hit.material->flags & kMaterialBreakable) && !(o.flags & kDcbSettled) && hit.part > 0 &&
         hit.part < 32 && !(o.partsGone & (1u << hit.part));
}
// Returns true so that an explosive, fused or thrown round flies on through the broken part
// instead of bursting on it. The mark in partsGone keeps Breakable from accepting the same part
// again.
bool BreakPart(DCB& r, DCB& o, const SegmentQuery& hit, const Vec3& p, int32_t alert) {
  if (S().breakPart) S().breakPart(&o, hit.part, Vec3{r.vx, r.vy, r.vz}, p.x, p.y, p.z);
  Alert(p, alert);
  o.partsGone |= 1u << hit.part;
  return true;
}

// The material responses of plain rounds, in the order they are tested.
struct MaterialResponse {
  // `loss` is what the material takes from the round's energy before armour multiplies it.
  uint32_t flag;
  int32_t loss;  // whole units of resistance
  int32_t effect;
  int32_t sound, fragmentSound;
  int32_t alert;  // 16.16
};
// The first matching flag decides and the rest are ignored, so the order matters for a material
// that has several. With armour 0 wood costs a round 200 units of energy, with armour 2 it costs
// 600.
constexpr MaterialResponse kMaterialResponses[] = {
    {kMaterialWood, 200, 11, 55, 55, 15 * kOne},    {kMaterialEarth, 90, 10, 54, 54, 5 * kOne},
    {kMaterialMetal, 500, 13, 61, 78, 15 * kOne},   {kMaterialGlass, 10, 15, 56, 56, 3 * kOne},
    {kMaterialArmour, 2000, 12, 62, 77, 15 * kOne}, {kMaterialSoft, 5, 14, 63, 63, 3 * kOne},
};

// Damage is dealt before any energy is taken off, so the object feels the round at full strength.
// The result tells Fly to carry on behind the object.
bool OnObject(DCB& r, DCB& o, const SegmentQuery& hit, const Vec3& p) {
  round_ApplyHit(&r, &o, hit);
  const bool breakable = Breakable(o, hit);
  if (r.flags & kRoundExplodesOnImpact) {
    if (breakable) return BreakPart(r, o, hit, p, Fixed(40));
    Explode(3, p, r);
    return false;
  }
  if (r.flags & kRoundFusedMask) {
    if (breakable) return BreakPart(r, o, hit, p, Fixed(40));
    if (Armed(r)) {
      Explode(1, p, r);
    } else {
      Effect(kEffectDud, p);
      Stop(r);
    }
    return false;
  }
  if (r.flags & kRoundThrown) {
    // A deflected round ends its step at the point of impact; the new velocity takes effect from
    // the next step.
    if (r.thinkDelay <= kThrownBlowsAt) Explode(1, p, r);
    else if (breakable) return BreakPart(r, o, hit, p, Fixed(40));
    else round_Deflect(&r, hit);
    return false;
  }
  const uint32_t material = hit.material ? hit.material->flags : 0;
  const int32_t armour = Armour(o);
  if (o.itemDef && (o.itemDef->attribBits & kAttribFlesh)) {
    round_LoseEnergy(Fixed(100), &r, armour);
    Effect(kEffectFlesh, p);
    SoundNow(kSoundFlesh, p);
    Alert(p, Fixed(5));
    return Alive(r);
  }
  for (const MaterialResponse& m : kMaterialResponses) {
    if (!(material & m.flag)) continue;
    round_LoseEnergy(Fixed(m.loss), &r, armour);
    Effect(m.effect, p);
    SoundNow((r.flags & kRoundFragment) ? m.fragmentSound : m.sound, p);
    Alert(p, m.alert);
    return Alive(r);
  }
  // Reached only when no material flag in the table matched, so a breakable wooden part, for one,
  // gives the wood response and stays in place.
  if (breakable) {
    round_LoseEnergy(Fixed(10), &r, armour);
    BreakPart(r, o, hit, p, Fixed(20));
    return Alive(r);
  }
  Effect(kEffectDud, p);
  Alert(p, Fixed(5));
  return Alive(r);
}

// Network and solo games keep this choice in different bits of gameFlags.
bool TracersOff() {
  return game_Setup.networkGame ? (game_Setup.gameFlags & 0x1) != 0 : (game_Setup.gameFlags & 0x80) != 0;
}

// A copy of the pass's query for one hit test, nearest hit = its length.
SegmentQuery Fresh(const SegmentQuery& base) {
  SegmentQuery q = base;
  q.hit = 0;
  q.distance = base.length;
  q.object = nullptr;
  q.material = nullptr;
  return q;
}

// One round's step.
void Fly(DCB& r) {
  const int32_t water = WaterLevel();
  const int32_t speed = Speed(r);
  // 0x4000 is a quarter of a unit a step. With the countdown at 0 the loop below ends after its
  // first pass.
  if (Below(water, r.z) && !(r.flags & kRoundThrown) && speed < 0x4000) r.thinkDelay = 0;  // this step still runs
  // Without a speed there is no direction to divide out, so only gravity acts. Speeds under 256
  // also measure 0: a round at rest spends two steps here, reaching -167 and then -334, before it
  // measures 256 and flies again.
  if (speed == 0) {
    r.vz -= kGravity;
    r.thinkDelay -= 1;
    return;
  }
  const Vec3 direction{static_cast<int32_t>((int64_t{r.vx} << 16) / speed),
                       static_cast<int32_t>((int64_t{r.vy} << 16) / speed),
                       static_cast<int32_t>((int64_t{r.vz} << 16) / speed)};
  const Vec3 start{r.x, r.y, r.z};
  const Vec3 segmentEnd{Clamp32(int64_t{r.x} + r.vx), Clamp32(int64_t{r.y} + r.vy), Clamp32(int64_t{r.z} + r.vz)};
  if (segmentEnd.z < -16000 * kOne) {
    Stop(r);
    r.itemIndex = 0;
    return;
  }
  // Kept for the case where the pass limit is reached, since hits change the velocity on the way.
  const int32_t savedV[3] = {r.vx, r.vy, r.vz};
  SegmentQuery base;
  segment_Set(&base, start, segmentEnd, direction, speed);
  // A round passes its own shooter by for its whole flight, but a fragment may hit the person it
  // is credited to. The list has to survive the segment_Set call that starts each pass.
  base.ignore[0] = (r.flags & kRoundFragment) ? nullptr : r.attacker;
  Vec3 from = start;
  Vec3 point = segmentEnd;
  int32_t length = speed;
  bool keptInPlace = false;
  // Each pass looks for the nearest hit on what is left of the step. If the round goes through,
  // the next pass starts 0.375 beyond the hit: with 5.0 units to fly and a hit at 2.0, it starts
  // at 2.375 with 2.625 left. The direction and remaining length come from the speed at the start
  // of the step; energy lost on the way slows the round only from the next step.
  for (int pass = 1;; ++pass) {
    const Vec3 to = Along(from, direction, length);
    segment_Set(&base, from, to, direction, length);
    SegmentQuery best = Fresh(base);
    HitKind kind = kHitNone;
    // A negative result is a hit at that distance with the sign turned; a missing service gives 1,
    // no hit.
    const int32_t ground = S().traceRay ? S().traceRay(from, direction, length) : 1;
    if (ground < 0 && -int64_t{ground} < best.distance) {
      best.distance = -ground;
      kind = kHitTerrain;
    }
    // `found` is 0 for a hit, the convention of round_HitWater. Only a strictly nearer hit
    // replaces the best, so on a tie the earlier test wins: terrain, objects, people, then water.
    const auto consider = [&](SegmentQuery q, int found, HitKind k) {
      if (found == 0 && q.distance < best.distance) {
        best = q;
        kind = k;
      }
    };
    // The decorations, then the items, then the people: nothing beyond the
    // best hit so far can replace it. One query serves the decorations and
    // the items, as every item lies before every decoration in the block: a
    // tie between the two goes to the decoration, which the tables in turn
    // would also keep.
    for (const bool people : {false, true}) {
      SegmentQuery q = Fresh(base);
      q.distance = best.distance;
      round_HitGathered(&q, people);
      consider(q, q.hit ? 0 : 1, people ? kHitOrganic : kHitObject);
    }
    if (water != 0) {
      SegmentQuery q = Fresh(base);
      consider(q, round_HitWater(&q), kHitWater);
    }
    bool goOn = false;
    if (kind == kHitNone) {
      point = to;
    } else {
      // The round stops a little short of the surface, so that the next step starts outside it.
      const int32_t back = (r.flags & kRoundThrown) ? 0x2000 : 0x4000;
      point = Along(from, direction, int64_t{best.distance} - back);
      switch (kind) {
        case kHitTerrain: goOn = OnTerrain(r, point); break;
        case kHitObject: goOn = best.object && OnObject(r, *best.object, best, point); break;
        case kHitOrganic: goOn = best.object && OnOrganic(r, *best.object, best, point, base); break;
        case kHitWater: goOn = OnWater(r, &point, direction, water); break;
        case kHitNone: break;
      }
      // The hit may have broken a part or changed the target, so the data gathered once in
      // round_UpdateAll is renewed for this object before the next pass or the next round tests
      // it.
      if (kind == kHitObject || kind == kHitOrganic) round_Regather(best.object);
    }
    // The timed blast of a thrown round, whether it struck something in this pass or not. A
    // handler that has already exploded it left it dead, so it cannot blow up twice.
    if ((r.flags & kRoundThrown) && Alive(r) && r.thinkDelay <= kThrownBlowsAt) {
      Explode(1, point, r);
      goOn = false;
    }
    // The streak of this pass.
    uint32_t colour = static_cast<uint32_t>(r.wantedSpeed);
    bool streak;
    // Decided by where the pass starts, so a round that dives in still shows its path through the
    // air; under water the streak is recorded without a visible colour.
    if (Below(water, from.z)) {
      colour = kNoTracer;
      streak = true;
    } else if (TracersOff()) {
      streak = (r.flags & (kRoundFragment | kRoundRocket)) != 0;
    } else {
      streak = (r.flags & 0x1c900000u) == 0;
    }
    if (streak) round_AddTracer(from.x, from.y, from.z, point.x, point.y, point.z, colour);
    if (!(r.flags & 0x10100000u) && S().listener) {
      const Vec3 l = S().listener();
      const auto near = [&l](const Vec3& v) {
        return std::llabs(int64_t{v.x} - l.x) < 40 * kOne && std::llabs(int64_t{v.y} - l.y) < 40 * kOne;
      };
      if (near(from) || near(point)) {
        SegmentQuery whiz;
        // Measured to the hit itself, not to the point drawn back from it.
        const int64_t travelled = kind == kHitNone ? length : std::max<int64_t>(best.distance, 0);
        segment_Set(&whiz, from, point, direction, static_cast<int32_t>(travelled));
        round_PlayWhiz(whiz);
      }
    }
    if (!goOn || !Alive(r)) break;
    // Starting 0.375 past the hit keeps the next pass from striking the same surface again.
    const int64_t advance = int64_t{best.distance} + 0x6000;
    if (pass == kMaxPasses) {
      keptInPlace = true;
      break;
    }
    from = Along(from, direction, advance);
    length = Clamp32(length - advance);
    // The hit lay so near the end of the step that the round comes to rest beyond the surface,
    // already through it.
    if (length <= 0) {
      point = from;
      break;
    }
  }
  // The pass limit was reached: the position is still that of the start of the step and the old
  // velocity is put back, so only one step of life is spent. Damage dealt on the way stands.
  if (keptInPlace) {
    r.vx = savedV[0], r.vy = savedV[1], r.vz = savedV[2];
    r.thinkDelay -= 1;
    return;
  }
  r.x = point.x;
  r.y = point.y;
  r.z = point.z;
  // A stopped round keeps its point of impact but gets no gravity or drag.
  if (!Alive(r)) return;

  if (!(r.flags & kRoundRocket))
    r.vz -= (r.flags & kRoundThrown) && water != 0 && r.z <= water ? kGravityUnderwater : kGravity;
  // Drag by the speed band, along the curve of the speed.
  const AmmoEntry* a = ammo_Entry(r.wantedHeading);
  const bool under = Below(water, r.z);
  int64_t coefficient = 0;
  if (a) {
    if (under) {
      coefficient = a->underwaterDrag;
    } else {
      // The first band whose limit lies above the speed is taken, so the bands must stand in
      // rising order. A round faster than all of them gets no drag.
      for (const AmmoBand& band : a->bands)
        if (int64_t{band.speedLimit} * kOne > speed) {
          coefficient = band.drag;
          break;
        }
    }
  }
  // The curve has a point for each half unit of speed: 5.3 units a step picks point 10 and goes on
  // from there along its slope. Higher speeds use the last point.
  const VelocityPoint& c = weapon_VelocityCurve[std::min(speed >> 15, kVelocityPoints - 1)];
  const int64_t curve = c.y + ((int64_t{speed} - c.x) * c.slope >> 16);
  int64_t factor = (curve * coefficient) >> 16;
  // Drag grows with depth: 10 units down it is doubled, 20 units down tripled.
  if (under) factor = factor * (kOne + (int64_t{water} - r.z) / 10) >> 16;
  // At most half of the velocity relative to the air goes in one step, and a negative factor
  // cannot speed the round up.
  factor = std::clamp<int64_t>(factor, 0, 0x8000);
  // Drag pulls the velocity towards the wind's instead of towards zero, which is what makes rounds
  // drift. Under water the wind has no effect.
  const Vec3 wind = !under && S().wind ? S().wind() : Vec3{};
  r.vx = Clamp32(r.vx - ((factor * (int64_t{r.vx} - wind.x)) >> 16));
  r.vy = Clamp32(r.vy - ((factor * (int64_t{r.vy} - wind.y)) >> 16));
  r.vz = Clamp32(r.vz - ((factor * (int64_t{r.vz} - wind.z)) >> 16));
  r.thinkDelay -= 1;
}

}  // namespace

const RoundServices& round_DefaultServices() {
  // Built on the first call, so it is ready even while round_Services is being initialised at
  // program start. Lambdas stand where a signature has to be adapted or a variable read afresh at
  // each call.
  static const RoundServices services = [] {
    RoundServices s{};
    s.waterLevel = [] { return terrain_Def.waterHeight; };
    s.traceRay = terrain_TraceRay;
    s.traceRayRelief = terrain_TraceRayRelief;
    s.fogLevel = [] {
      int32_t level;
      uint32_t colour;
      terrain_GetFog(&level, &colour);
      return level;
    };
    s.localPerson = player_GetLocalDcb;
    s.cameraMode = [] { return static_cast<int>(camera_State.mode); };
    s.playSound = sound_Play;
    s.playAt = sound3d_PlayAt;
    s.playNow = sound3d_PlayNow;
    s.soundRange = sound_GetRange;
    s.ambientAttach = [](int32_t id, DCB* object) { ambient_Attach(id, object, 0, 0); };
    s.addEventBox = dcb_AddEventBox;
    s.queueBlast = world_QueueBlast;
    s.clearBlasts = world_ClearBlasts;
    s.spawnEffect = [](int32_t effect, int32_t x, int32_t y, int32_t z) { dcb_SpawnEffect(effect, x, y, z); };
    s.placeRemains = [](DCB* owner, int32_t x, int32_t y, int32_t z) { dcb_PlaceRemains(owner, x, y, z); };
    s.impactEffect = terrain_ImpactEffect;
    s.breakPart = dcb_BreakPart;
    s.damageFlash = view_AddDamageFlash;
    s.wind = weather_GetWind;
    s.listener = [] {
      const SoundListener& l = sound_Listener();
      return Vec3{l.x, l.y, l.z};
    };
    s.tickCount = [] { return game_StepCount; };
    s.frozen = com_IsPaused;
    return s;
  }();
  return services;
}

// Returns the slot used, or -1 when nothing was added; for the spread type it is the slot of the
// last pellet. The slot is reused once the ring comes round, so the number is good only for a
// short time.
int32_t AddRound(const Shot& shot, DCB* shooter, int ammoType) {
  const AmmoEntry* a = ammo_Entry(ammoType);
  if (!a) return -1;  // a type from a peer that the table lacks
  if (ammoType == kSpreadType) return AddSpread(shot, shooter);
  DCB& r = NextSlot();
  Aim(r, shot.heading, shot.pitch, MuzzleSpeed(*a));
  if (ammoType == kSlowedUnderwaterType && Below(WaterLevel(), shot.z)) {
    r.vx >>= 3;
    r.vy >>= 3;
    r.vz >>= 3;
  }
  Fill(r, shot, shooter, ammoType, *a);
  r.wantedSpeed = static_cast<int32_t>(TeamTracer(shooter));
  // The first matching flag picks the graphic. Grenades and rockets get -1, which is kNoTracer, so
  // their streaks stay invisible.
  if (r.flags & kRoundImpactFused) {
    SetGraphic(r, kGraphicGrenade);
    r.wantedSpeed = -1;
  } else if (r.flags & kRoundAlwaysArmed) {
    SetGraphic(r, kGraphicCharge);
  } else if (r.flags & kRoundThrown) {
    SetGraphic(r, kGraphicCharge);
    // Shortens the fuse by 0 to 127 steps, taken from bits of the heading, so machines given the
    // same shot agree on the moment of the blast. The type's life must exceed 127 or the round
    // could be dead at launch.
    r.thinkDelay -= static_cast<int32_t>((shot.heading >> 16) & 0x7F);
  } else if (r.flags & kRoundRocket) {
    SetGraphic(r, kGraphicRocket);
    r.wantedSpeed = -1;
    if (r.itemDef && r.itemDef->ambientDefs[0] && S().ambientAttach) S().ambientAttach(r.itemDef->ambientDefs[0], &r);
  }
  if (a->fireSound != 0) {
    // The local player's own shot, in camera mode 0, is played without a position; other shots
    // sound from where they were fired.
    const bool own = shooter && S().localPerson && shooter == S().localPerson() && S().cameraMode &&
                     S().cameraMode() == 0;
    if (own) {
      if (S().playSound) S().playSound(a->fireSound);
    } else {
      SoundAt(a->fireSound, {shot.x, shot.y, shot.z});
    }
    GunfireBox(a->fireSound, shot, shooter);
  }
  MarkShooter(shooter, a->flags);
  return round_Ring.index;
}

// `speed64` is 64 times the 16.16 speed. A fragment has no firing sound and does not mark its
// source as having fired; the table supplies only its mass, and its type for the drag in Fly.
int32_t round_AddFragment(const Shot& point, DCB* source, int32_t speed64) {
  DCB& r = NextSlot();
  Aim(r, point.heading, point.pitch, speed64 >> 6);
  r.flags = kRoundFragment;
  r.x = point.x;
  r.y = point.y;
  r.z = point.z;
  r.thinkDelay = r.life = 400;
  r.speed = 64;
  r.animation = 1;
  r.wantedSpeed = 0x01010101;
  r.wantedHeading = kFragmentType;
  r.turn = ammo_Table[kFragmentType].mass;
  r.attacker = source;
  return round_Ring.index;
}

// Overwrites the oldest streak when the ring is full; the mask needs a size that is a power of
// two.
void round_AddTracer(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1, uint32_t colour) {
  round_Tracers.index = (round_Tracers.index + 1) & (kTracerRingSize - 1);
  round_Tracers.records[round_Tracers.index] = Tracer{x0, y0, z0, x1, y1, z1, kTracerLife, colour};
}

namespace {
// The step count at the last drawing, so that streaks age by game steps and not by frames.
int32_t g_lastTick = 0;
}  // namespace

// Zeroed streaks have no life and are skipped. An item id that is not found leaves index 0 and a
// null definition, and such rounds fly without a graphic. The pointers kept here lead into the
// item table, which must not move during the mission.
void round_InitMission() {
  std::memset(&round_Tracers, 0, sizeof round_Tracers);
  if (S().clearBlasts) S().clearBlasts();
  for (DCB& r : round_Ring.rounds) r = DCB{};
  round_Ring.index = 0;
  g_lastTick = S().tickCount ? S().tickCount() : 0;
  const int32_t ids[3] = {kItemGrenadeRound, kItemCharge, kItemRocket};
  for (int i = 0; i < 3; ++i) {
    const int32_t index = itemdef_FindById(ids[i]);
    if (index) dcb_EnableItemType(index);
    round_Graphics[i] = {index, index ? &itemdef_Table()[index] : nullptr};
  }
}

void round_UpdateAll() {
  // The surroundings are gathered once for all rounds, and not at all when none is flying. They
  // are dropped again at the end, so they must not be used between updates.
  if (std::any_of(std::begin(round_Ring.rounds), std::end(round_Ring.rounds), Alive)) round_Gather();
  for (DCB& r : round_Ring.rounds) {
    if (r.thinkDelay <= 0) {
      // Takes the graphic away from a round that ended in the previous step.
      r.itemIndex = 0;
      continue;
    }
    if (r.z < -kOne) {
      r.thinkDelay = 0;
      r.itemIndex = 0;
      continue;
    }
    Fly(r);
  }
  round_DropGathering();
}

// Returns 0 for a crossing and 1 for none. A segment that ends exactly at the level on its way
// down has not crossed; the next one, starting there, has.
int round_HitWater(SegmentQuery* query) {
  SegmentQuery& q = *query;
  const int32_t level = WaterLevel();
  if (level == 0 || q.direction.z == 0) return 1;
  const bool down = q.start.z >= level && q.end.z < level;
  const bool up = q.start.z < level && q.end.z >= level;
  if (!down && !up) return 1;
  // Height to the surface over the vertical share of the direction: from 10.0 down to a level of
  // 4.0 with direction.z -0.5 the distance is 12.0. On the way up both signs turn, so the result
  // is positive again.
  const int64_t distance = ((int64_t{q.start.z} - level) << 16) / -int64_t{q.direction.z};
  if (distance < 0 || distance > q.distance) return 1;
  q.hit = 1;
  q.distance = static_cast<int32_t>(distance);
  q.object = nullptr;
  q.material = nullptr;
  return 0;
}

// Mass times speed squared, without the usual half, in 16.16. The limit is worked out first so
// that the product saturates instead of overflowing; the floor of 1 avoids dividing by a mass of
// 0.
int64_t round_Energy(const DCB* round) {
  const int64_t squares =
      (int64_t{round->vx} * round->vx + int64_t{round->vy} * round->vy + int64_t{round->vz} * round->vz) >> 16;
  const int64_t limit = INT64_MAX / std::max<int64_t>(std::llabs(round->turn), 1);
  return squares > limit ? INT64_MAX : (int64_t{round->turn} * squares) >> 16;
}

// Takes the loss off the energy and scales the velocity to match, keeping its direction. With mass
// 1.0 and 10.0 units a step the energy is 100.0; a resistance of 36 at armour 0 leaves 64.0, so
// the speed becomes 8.0. A loss that uses up the energy, or a mass of 0 or less, stops the round.
void round_LoseEnergy(int32_t resistance, DCB* round, int32_t armour) {
  const int64_t loss = int64_t{resistance} * (int64_t{armour} + 1);
  const int64_t energy = round_Energy(round);
  if (loss < energy && round->turn > 0) {
    const int64_t speed = math_Sqrt64(int64_t{round->vx} * round->vx + int64_t{round->vy} * round->vy +
                                      int64_t{round->vz} * round->vz);
    const int64_t left = (energy - loss) > (INT64_MAX >> 16) ? INT64_MAX : ((energy - loss) << 16) / round->turn;
    const int64_t wanted = math_Sqrt64(left > (INT64_MAX >> 16) ? INT64_MAX : left << 16);
    if (speed > 0) {
      round->vx = Clamp32(int64_t{round->vx} * wanted / speed);
      round->vy = Clamp32(int64_t{round->vy} * wanted / speed);
      round->vz = Clamp32(int64_t{round->vz} * wanted / speed);
      return;
    }
  }
  Stop(*round);
}

// One point for each 25 units of energy, rounded down but never below 1: energy 60.0 gives 2 and
// 20.0 gives 1.
int32_t round_Damage(const DCB* round) {
  const int64_t energy = round_Energy(round);
  if (energy <= 25 * int64_t{kOne}) return 1;
  return Clamp32(energy / (25 * int64_t{kOne}));
}

// Leaves the velocity as it was when the hit names no valid face or normal.
void round_Deflect(DCB* round, const SegmentQuery& hit) {
  if (!hit.mesh || hit.face < 0 || static_cast<size_t>(hit.face) >= hit.mesh->faces.size()) return;
  const MeshFace& face = hit.mesh->faces[static_cast<size_t>(hit.face)];
  if (face.normal < 0 || static_cast<size_t>(face.normal) >= hit.mesh->normals.size()) return;
  const MeshNormal& normal = hit.mesh->normals[static_cast<size_t>(face.normal)];
  Vec3 n;
  mat_RotateVector(hit.partMatrix, Vec3{normal.x, normal.y, normal.z}, &n);
  const int64_t l = (int64_t{n.x} * round->vx + int64_t{n.y} * round->vy + int64_t{n.z} * round->vz) >> 14;
  // Takes off 1.07 times the part of the velocity along the normal, then keeps 0.85 of the result.
  // Falling at -2.0 on a level face while moving at 1.0 along it, the round leaves upwards at
  // about 0.12 and sideways at 0.85.
  const int64_t push = (l * 70123) >> 16;
  const auto bounce = [push](int32_t v, int32_t c) {
    return Clamp32(((int64_t{v} - ((push * c) >> 14)) * 55705) >> 16);
  };
  round->vx = bounce(round->vx, n.x);
  round->vy = bounce(round->vy, n.y);
  round->vz = bounce(round->vz, n.z);
}

int round_ApplyHit(DCB* round, DCB* target, const SegmentQuery& hit) {
  const ItemDef* def = target->itemDef;
  if (!def) return 0;
  if (def->hitPoints[1] < 0) {
    Stop(*round);
    return 0;
  }
  DCB* shooter = round->attacker;
  if (shooter) aware_Hits(shooter->group, target->group);
  // Past this point only the host changes hit points; other machines have by now stopped the round
  // where needed and noted the hit between the groups.
  if (!game_Setup.isHost) return 1;
  int32_t damage = 0;
  if (def->type == 3) {
    if (target->flags & kDcbDestroyed) return 1;
    // Hits on team mates are ignored under this setting, but a shooter can still hurt himself.
    if ((game_Setup.gameFlags & kFriendlyFireOff) && shooter && target != shooter && target->team == shooter->team)
      return 1;
    if (!(target->flags & kDcbPlayer) && target->ai) {
      target->ai->alert = 2;
      aware_GroupAlerted(target->group);
    }
    damage = round_Damage(round);
    if (hit.part == 2) {
      damage = Clamp32(int64_t{damage} * 8);
      target->flags |= kPersonHeadHit;
    }
  } else if (def->type == 1) {
    // Ordinary rounds do nothing to this type, yet the rest still runs with a damage of 0, so its
    // handler hears of the hit.
    damage = (round->flags & kRoundRocket) ? 64 : (round->flags & kRoundFusedMask) ? 16 : 0;
  } else if (def->type == 5) {
    return 1;
  } else {
    if ((round->flags & kRoundNoAk) && (def->attribBits & kAttribNoAk)) return 1;
    damage = round_Damage(round);
  }
  // Hit points may go below zero but stop at the 16-bit minimum instead of wrapping round to a
  // positive number.
  target->hitPoints = static_cast<int16_t>(std::max<int64_t>(int64_t{target->hitPoints} - damage, INT16_MIN));
  // Set before the target's handler is called further down, so that it can read them.
  HitPart = hit.part;
  HitDamage = damage;
  target->attacker = shooter;
  if (def->type == 3) {
    const uint32_t course = math_Atan2(round->vx, round->vy);
    // The quarter turn in which the round's course lies, counted from the way the target faces: 0
    // starts at the same direction, so the shot came from behind, and half a turn of difference
    // gives 2.
    const int32_t side = static_cast<int32_t>(((course - target->heading) >> 30) & 3);
    target->life = ai_ActionCode(target, hit.part, side, 1);
    target->flags |= kPersonHitReaction;
  }
  if (target->aiHandler) target->aiHandler(target, 1);
  if (def->type == 3) {
    // Compared with the points left after the hit: from 100, a damage of 50 leaves 50 and counts,
    // 49 leaves 51 and does not, unless the handler changed them. `weapon` on a round counts such
    // hits, so the flag comes with the second.
    if (damage >= target->hitPoints && ++round->weapon > 1) target->flags |= kPersonHeavyHits;
    if (S().localPerson && target == S().localPerson() && S().damageFlash) S().damageFlash();
  }
  return 1;
}

// Projects the listener onto the path and plays the sound at the closest point. There is none if
// that point lies before the start or at or past the end, so of two joined segments the shared
// point belongs to the later.
void round_PlayWhiz(const SegmentQuery& query) {
  if (!S().listener) return;
  const Vec3 l = S().listener();
  const int64_t t = ((int64_t{l.x} - query.start.x) * query.direction.x +
                     (int64_t{l.y} - query.start.y) * query.direction.y +
                     (int64_t{l.z} - query.start.z) * query.direction.z) >> 16;
  if (t < 0 || t >= query.length) return;
  SoundNow(kSoundWhiz, Along(query.start, query.direction, t));
}

void round_DrawTracers(const ViewRecord& view) {
  const int32_t now = S().tickCount ? S().tickCount() : 0;
  // Brought up to date even while paused, so the pause is not charged to the streaks afterwards. A
  // step count that went backwards ages nothing.
  int32_t elapsed = now - g_lastTick;
  g_lastTick = now;
  if (elapsed < 0 || (S().frozen && S().frozen())) elapsed = 0;
  const int64_t focal16 = int64_t{view.focal} * 65536;
  for (Tracer& t : round_Tracers.records) {
    if (t.life <= 0) continue;
    t.life -= elapsed;
    // Freed at 3 because the division by 4 below would give an alpha of 0 from here on.
    if (t.life <= 3) {
      t = Tracer{};
      continue;
    }
    if (t.colour == kNoTracer) continue;
    Vec3 a, b;
    mat_TransformPoint(view.matrix, {t.x0, t.y0, t.z0}, &a);
    mat_TransformPoint(view.matrix, {t.x1, t.y1, t.z1}, &b);
    // Both ends must lie in front of the eye, as x is the depth that the projection divides by.
    if (!view_ClipSegment(view, &a, &b) || a.x <= 0 || b.x <= 0) continue;
    PolyVertex v[3]{};
    const Vec3 ends[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
      // With a focal length of 400, a point 1.0 to the side and 4.0 deep lands 100 pixels from the
      // centre; the minus sign is there because screen x runs against view y.
      v[i].x = Clamp32(view.centreX16 - ends[i].y * focal16 / ends[i].x);
      v[i].y = Clamp32(view.centreY16 - ends[i].z * focal16 / ends[i].x);
      v[i].depth = ends[i].x;
    }
    // The line goes to the polygon routine as three vertices, the last one doubled.
    v[2] = v[1];
    // Fades in steps of 8: a life of 30 gives 56, a life of 4 gives 8.
    const uint32_t alpha = static_cast<uint32_t>((t.life / 4) * 8) & 0xFF;
    rast_DrawPoly(kPolyLine | kPolyAlphaMap, v, nullptr, (t.colour & 0xFFFFFFu) | alpha << 24);
  }
}

}  // namespace ks2
