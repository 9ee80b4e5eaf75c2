/*
 * Advances the game world by one step: persons first, then items, temporary objects, rounds and
 * blasts, and last a slice of the decorations and markers. A person gets an animation and a motion
 * on odd steps and replays the cached motion on even ones; contacts with nearby objects are then
 * resolved, and gravity or landing follows from the height left over. Contacts read near lists
 * that share one pool and are rebuilt periodically, so they know only objects present at the last
 * rebuild. Terrain, water, sound, camera and server are reached through update_Services, whose
 * entries may be null.
 */
#include "shooter/world/update.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

#include "shooter/net/client.h"
#include "shooter/net/score.h"
#include "shooter/net/rules.h"
#include "shooter/net/server.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/system/ambient.h"
#include "shooter/system/diag.h"
#include "shooter/system/math.h"
#include "shooter/world/anim.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/blast.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/graphics.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {

namespace {

// Lengths are 16.16 fixed point, so this is one world unit. Speeds are lengths per step, and
// kGravity comes off vz once in each step where it applies.
constexpr int32_t kOne = 0x10000;
constexpr int32_t kGravity = 167;
constexpr int32_t kLiftedFall = -8738;
constexpr int32_t kJumpSpeed = 5461;
constexpr int32_t kPushSlack = 6553;  // 0.1: horizontal pushes up to this are let be
constexpr int32_t kStandInside = 1310;  // 0.02: how deep a carried person stays in the top
// Slopes are 16.16 too. Sliding starts above 1.3 on either axis and ends only when both are down
// to 0.7, so on a slope of 1.0 a person keeps whichever state they had instead of flickering
// between the two.
constexpr int32_t kSlideKeep = 45874, kSlideStart = 85196, kSteep = 45875;
constexpr int32_t kWaterDamping = 52428;  // 0.8
constexpr int32_t kFallStep = 10354;
// Two to this power less one is more than any hit points, so a longer fall
// is as fatal and the power cannot overflow.
constexpr int32_t kFallPowerCap = 16;

struct Motion {
  int32_t dx, dy, dz;
};

// One pool holds all near lists: an object's nearList points into it and covers nearCount entries,
// so resetting g_nearFill invalidates the lists built earlier.
std::array<DCB*, kNearListMax> g_near{};
int32_t g_nearFill = 0;
int32_t g_rebuildCounter = 0;
// Motion from the last odd step, indexed by slot in the organics table. The even step replays it,
// and a falling person keeps its dx and dy.
std::array<Motion, 256> g_motion{};

const UpdateServices& S() { return update_Services; }

// Sines and cosines are scaled so that 1.0 is 1 << 22. The product is formed in 64 bits before the
// shift: 8192 times a cosine of 0.5 (2097152) gives 4096.
int32_t Mul22(int32_t a, int32_t trig) { return static_cast<int32_t>((int64_t{a} * trig) >> 22); }
int32_t Mul16(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} * b) >> 16); }

int32_t WaterLevel() { return S().waterLevel ? S().waterLevel() : 0; }
// A water level of zero means there is no water. A point exactly at the surface does not count as
// below it.
bool BelowWater(int32_t z) {
  const int32_t water = WaterLevel();
  return water != 0 && z < water;
}
bool IsLocal(const DCB* dcb) { return S().localPerson && S().localPerson() == dcb; }

const Model* ModelOf(const DCB* object) {
  if ((object->flags & kDcbSettled) && object->huskModel) return object->huskModel;
  return object->model;
}

// The AI handler with an event, when the object has one.
void Think(DCB* dcb, int32_t event) {
  if (dcb->aiHandler) dcb->aiHandler(dcb, event);
}

// One person or item of a think schedule that counts down by one.
void ThinkOnce(DCB* dcb) {
  // A delay of 2 is used up by two calls and the third one thinks. The handler has to set a new
  // delay, or it runs again on the next call.
  if (dcb->thinkDelay < 1) Think(dcb, kAiThink);
  // The handler may have emptied this slot, so itemIndex is tested again before the delay is
  // written.
  if (dcb->itemIndex) --dcb->thinkDelay;
}

// Tests itemIndex itself because callers run it straight after a think that may have removed the
// object.
void RunMove(DCB* dcb) {
  if (dcb->itemIndex && dcb->moveHandler && dcb->moveHandler != move_DoNothing) dcb->moveHandler(dcb);
}

// Decorations and markers: a visited object loses `stride` of its delay or thinks.
void VisitStrided(WorldTable table, int32_t step, int32_t stride) {
  DCB* base = world_Table(table);
  // The mask works only for a stride that is a power of two. With stride 8, step 13 visits slots
  // 5, 13, 21 and so on, so a slot comes up once in eight steps and its delay drops by 8 to keep
  // pace with real steps.
  for (int32_t i = step & (stride - 1); i < world_Tables.count[table]; i += stride) {
    DCB& d = base[i];
    if (!d.itemIndex) continue;
    if (d.thinkDelay > 0)
      d.thinkDelay -= stride;
    else
      Think(&d, kAiThink);
  }
}

void Mark(int section) {
  if (S().profileMark) S().profileMark(section);
}

int32_t FootHeight(const DCB* dcb) {
  const Animator* a = dcb->animator;
  if (!a || !a->current) return 0;
  return anim_ReadFrame(a->current).footHeight;
}

// Returns null when the item has no animation map or the number lies outside it; the motion is
// then zero and the direction offset is taken as 0.
const PlayAnimEntry* EntryOf(const DCB* dcb, int32_t animation) {
  const auto* map = dcb->itemDef ? static_cast<const PlayAnimMap*>(dcb->itemDef->playAnim) : nullptr;
  if (!map || animation < 0 || animation >= kAnimNumbers) return nullptr;
  return &map->entries[animation];
}

// The motion of one odd step from the animation's map entry.
Motion AnimationMotion(const DCB* d, const PlayAnimEntry* e, uint32_t motionHeading) {
  Motion m{};
  if (!e) return m;
  int32_t s = 0, c = 0;
  // An override entry uses the animator's own displacement, turned by the body heading rather than
  // the motion heading. It is halved because the animation advances on odd steps only, while the
  // motion is added on both.
  if (e->override) {
    const Animator* a = d->animator;
    if (!a) return m;
    math_SinCos(d->heading, &s, &c);
    m.dx = (Mul22(a->dx, c) - Mul22(a->dy, s)) / 2;
    m.dy = (Mul22(a->dx, s) + Mul22(a->dy, c)) / 2;
    m.dz = a->dz / 2;
    return m;
  }
  math_SinCos(motionHeading, &s, &c);
  if (d->flags & kPersonInWater) {
    int32_t ps = 0, pc = 0;
    math_SinCos(d->pitch, &ps, &pc);
    // Pitch splits the speed between level and vertical travel: with a cosine of 0.8 and a sine of
    // 0.6, a speed of 10000 gives about 8000 along the heading and 6000 in z.
    const int32_t flat = Mul22(e->speed, pc);
    m.dx = Mul22(flat, c);
    m.dy = Mul22(flat, s);
    m.dz = Mul22(e->speed, ps);
    // Swimming up stops short of the surface.
    if (m.dz > 0 && !(d->z <= WaterLevel() - 26214)) m.dz = 0;
  } else {
    m.dx = Mul22(e->speed, c);
    m.dy = Mul22(e->speed, s);
  }
  return m;
}

// The ground state of an odd step: the steep slope rules.
Motion GroundMotion(DCB* d, Motion m, uint32_t motionHeading) {
  int32_t sx = 0, sy = 0;
  if (S().groundSlope) S().groundSlope(d->x, d->y, &sx, &sy);
  d->flags &= ~kPersonSteepAhead;
  const int32_t ax = std::abs(sx), ay = std::abs(sy);
  if (d->flags & kPersonSliding) {
    // While sliding, the animation's motion is replaced by a tenth of the slope per axis, pointing
    // downhill: a slope of 1.0 in x moves the person by -6553 in this step.
    if (ax > kSlideKeep || ay > kSlideKeep) return {-Mul16(sx, 6553), -Mul16(sy, 6553), 0};
    d->flags &= ~(kPersonSliding | kPersonSteepAhead);
  } else if (ax > kSlideStart || ay > kSlideStart) {
    // Only the flag changes here; this step still returns the animation's motion, and the slide
    // takes over at the next odd step.
    d->flags |= kPersonSliding;
  } else if (ax > kSteep || ay > kSteep) {
    int32_t s = 0, c = 0;
    math_SinCos(motionHeading, &s, &c);
    // Projects the slope onto the direction of travel, so only walking uphill counts. On a slope
    // of 0.8 along x, moving along +x sets the flag, while moving along y or downhill leaves it
    // clear.
    if (Mul22(sx, c) + Mul22(sy, s) > kSteep) d->flags |= kPersonSteepAhead;
  }
  return m;
}

Motion OddStepMotion(int32_t index, DCB* d) {
  Motion& cache = g_motion[static_cast<size_t>(index)];
  // Has to run once per odd step and no more, because on a ladder it also raises or lowers the
  // person.
  const int32_t animation = person_ChooseAnimation(d);
  const PlayAnimEntry* e = EntryOf(d, animation);
  if (animation != d->animation) {
    dcb_SetAnimation(d, animation, 0);
    d->animation = animation;
    // Bit 0 of an entry's flags leaves remains at the person's place. It sits inside the change
    // test, so it happens once when the animation starts and not on every odd step.
    if (e && (e->flags & 1) && S().placeRemains) S().placeRemains(d, d->x, d->y, d->z);
  }
  const uint32_t motionHeading = d->heading + static_cast<uint32_t>(e ? e->direction : 0);
  // The animation steps after a new one has been set and before AnimationMotion reads the
  // animator, so displacement and frame events belong to the animation just chosen.
  if (const int event = anim_Step(d)) person_FrameEvent(event, d);
  Motion m = AnimationMotion(d, e, motionHeading);
  if (d->flags & kPersonLifted) {
    // Under a canopy the animation does not move the person. Only an item with kAttribPFoil glides
    // along its heading, at a quarter unit per step (1 << 22 shifted right by 8 is 16384).
    m = {};
    if (d->itemDef && (d->itemDef->attribBits & kAttribPFoil)) {
      int32_t s = 0, c = 0;
      math_SinCos(motionHeading, &s, &c);
      m.dx = c >> 8;
      m.dy = s >> 8;
    }
    cache = m;
  } else if (d->flags & kPersonFalling) {
    // In the air the horizontal motion stays what it was before the fall, so turning changes the
    // heading but not the path.
    m.dx = cache.dx;
    m.dy = cache.dy;
  } else if ((d->flags & (kPersonInWater | kPersonOnLadder)) || d->standingOn) {
    cache = m;
  } else {
    // The cache is filled before the slope rules are applied, so it holds the animation's motion
    // and not the slide.
    cache = m;
    m = GroundMotion(d, m, motionHeading);
  }
  return m;
}

// Carried along by the object stood on, turning with it.
void Ride(DCB* d) {
  const DCB* under = d->standingOn;
  // Only x and y follow the object here; height is corrected by the push in Contacts. The turn
  // rotates the person's offset about the object's origin and adds to the heading, so the person
  // keeps the same place and facing relative to it.
  d->x += under->vx;
  d->y += under->vy;
  if (!under->turn) return;
  int32_t s = 0, c = 0;
  math_SinCos(static_cast<uint32_t>(under->turn), &s, &c);
  const int32_t rx = d->x - under->x, ry = d->y - under->y;
  d->x = under->x + Mul22(rx, c) - Mul22(ry, s);
  d->y = under->y + Mul22(rx, s) + Mul22(ry, c);
  d->heading += static_cast<uint32_t>(under->turn);
}

// The two contact points against the near list; true when an object
// carries the person.
bool Contacts(DCB* d, int32_t footHeight) {
  if (d->nearCount <= 0 || !d->nearList) return false;
  bool carried = false;
  // The lower point is at the person's z and the upper one half a unit above the foot height,
  // which is scaled by 256 to 16.16. Both reach half a unit.
  const TouchPoint points[2] = {{d->x, d->y, d->z, 0}, {d->x, d->y, d->z + footHeight * 256 + 0x8000, 0}};
  const int32_t reaches[2] = {0x8000, 0x8000};
  DCB* const* list = static_cast<DCB* const*>(d->nearList);
  const bool climbs = (d->flags & kDcbPlayer) || (d->ai && (d->ai->flags & 0x400));
  for (int32_t i = 0; i < d->nearCount; ++i) {
    DCB* object = list[i];
    // The list can be several steps old, so an entry may point to a slot that has been emptied
    // since.
    if (!object || !object->itemIndex) continue;
    TouchPush push{};
    int32_t code = 0;
    const int touches = dcb_TouchTest(points, reaches, 2, object, &push, &code);
    if (touches) {
      // Items with kAttribMoveCb are not solid: touching one triggers its effect in person_Touch
      // and pushes nobody.
      if (object->itemDef && (object->itemDef->attribBits & kAttribMoveCb)) {
        person_Touch(d, object);
      } else {
        // A push points into the object and is subtracted to move the person out. A negative z
        // therefore means being lifted, which is what counts as standing on it.
        if (push.z < 0) {
          d->standingOn = object;
          carried = true;
        }
        // Only the part beyond the slack is corrected: a push of 10000 moves the person by 3447.
        // The remaining overlap is tolerated.
        if (push.x > kPushSlack) d->x -= push.x - kPushSlack;
        if (push.x < -kPushSlack) d->x -= push.x + kPushSlack;
        if (push.y > kPushSlack) d->y -= push.y - kPushSlack;
        if (push.y < -kPushSlack) d->y -= push.y + kPushSlack;
        // A push of -5000 raises the person by 3690 and not the full 5000, leaving them 1310 deep
        // in the top. That overlap makes the next step touch again, so the person stays carried
        // instead of dropping off and landing over and over.
        d->z -= push.z < kStandInside ? push.z + kStandInside : push.z;
      }
    }
    // Ladders work for players and for AI persons with flag 0x400. Grabbing one ends a fall
    // without passing through the landing branch, so no fall damage is dealt.
    if ((code & 1) && climbs) {
      d->flags |= kPersonOnLadder;
      d->flags &= ~kPersonFalling;
    }
    if (code & 4) d->flags |= kPersonInKind6;
  }
  return carried;
}

// Gravity, landing and water by the motion state.
void Gravity(DCB* d, int32_t m) {
  // m is the height of the feet above the terrain, or 0 when an object carries the person, so
  // standing on an object takes the same landing branches as standing on the ground.
  const int32_t water = WaterLevel();
  const bool below = water != 0 && d->z < water;
  uint32_t& f = d->flags;
  if (f & kPersonLifted) {
    if (m > 0 && !below) {
      // The speed is set rather than accumulated, which gives a steady descent. Reaching the
      // ground, an object or water ends it and drops the canopy.
      d->vz = kLiftedFall;
    } else {
      f &= ~kPersonLifted;
      if (S().dropCanopy) S().dropCanopy(d);
    }
  } else if (f & kPersonFalling) {
    if (m > 0 && below) {
      // Entering water swaps the state without calling person_FallDamage, so a fall into water
      // costs no hit points. vz is kept and fades through the damping below.
      f = (f & ~kPersonFalling) | kPersonInWater;
      if (S().spawnEffect) S().spawnEffect(4, d->x, d->y, water);
      if (S().playNow) S().playNow(138, d->x, d->y, water);
    } else if (m > 0) {
      d->vz -= kGravity;
    } else {
      f &= ~kPersonFalling;
      // Has to come before vz is cleared, because the damage is worked out from the landing speed.
      person_FallDamage(d);
      d->vz = 0;
      // m is zero or negative here, so subtracting it lifts the feet exactly onto the ground.
      d->z -= m;
    }
  } else if (f & kPersonInWater) {
    if (d->z > water) {
      f &= ~kPersonInWater;
    } else if (m < 0) {
      d->vz = 0;
      d->z -= m;
    } else {
      d->vz = Mul16(d->vz, kWaterDamping);
    }
  } else if (f & kPersonSliding) {
    if (m < 0) d->z -= m;
    d->vz -= kGravity;
  } else if (m > 0 && below) {
    f |= kPersonInWater;
    d->vz -= kGravity;
  } else if (m > 2048 && !(f & kPersonOnLadder)) {
    // Gaps up to 2048 are ignored, so small bumps do not start a drop. Between that and half a
    // unit the person sinks under gravity but can still walk; above half a unit, or while moving
    // upward, it becomes a fall. A jump gets the falling state through the vz test, since its
    // first step rises less than half a unit.
    d->vz -= kGravity;
    if (m > 0x8000 || d->vz > 0) f |= kPersonFalling;
  } else if (m <= 0) {
    d->vz = 0;
    d->z -= m;
  }
}

// Runs the local person's AI handler after a damaging touch.
void Hurt(DCB* person, DCB* attacker, int32_t damage) {
  // Hit points are stored in 16 bits, so the result is clamped to that range; it may go below
  // zero.
  const int32_t hp = std::clamp<int32_t>(int32_t{person->hitPoints} - damage, INT16_MIN, INT16_MAX);
  person->hitPoints = static_cast<int16_t>(hp);
  person->attacker = attacker;
  // Attacker and action code are stored before the handler runs, so it can read them. This applies
  // to whoever is hurt; only the flash is limited to the local person.
  person->life = ai_ActionCode(person, 0, 0, 4);
  Think(person, kAiDamaged);
  if (IsLocal(person) && S().damageFlash) S().damageFlash();
}

bool CarriesOneOf(const DCB* person, int32_t a, int32_t b) {
  const DCB* c = person->carried;
  if (!c || !c->itemDef) return false;
  return c->itemDef->id == a || c->itemDef->id == b;
}

void Capture(DCB* person) {
  // The callback still needs the carried object, so the pointer is cleared afterwards.
  if (S().flagCaptured) S().flagCaptured(person, person->carried);
  person->carried = nullptr;
}

// A team's own flag goes home; the other teams may take it.
void TouchFlag(DCB* person, DCB* flag, int32_t ownTeam) {
  if (person->team == ownTeam) {
    // The position is saved first because returning the flag moves it, and the callback is told
    // where it was picked up. It is called only when dcb_ReturnHome reports success.
    const int32_t x = flag->x, y = flag->y, z = flag->z;
    if (dcb_ReturnHome(flag) && S().flagReturned) S().flagReturned(person, x, y, z);
  } else if (person->recentTimer == 0 && !person->carried) {
    dcb_PickUp(person, flag);
  }
}

void Supply(DCB* person, DCB* object, void (*service)(DCB*)) {
  if (!(person->flags & kDcbPlayer)) return;
  // The object is used up even when no service is installed.
  if (service) service(person);
  dcb_Remove(object);
}

// Saturates to the full 32-bit range, not to 16 bits, so that a huge push cannot wrap round to the
// opposite sign.
int32_t Clamp16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The push of one box the point is inside of: D_max times its plane's
// normal; false when the point is outside.
bool InsideBox(const Mesh& mesh, const MeshBox& box, const Vec3& p, int32_t reach, TouchPush* push) {
  if (box.planeCount <= 0 || box.firstPlane < 0 ||
      static_cast<size_t>(box.firstPlane) + static_cast<size_t>(box.planeCount) > mesh.planes.size())
    return false;
  int64_t best = INT64_MIN;
  const MeshPlane* bestPlane = nullptr;
  for (int32_t k = 0; k < box.planeCount; ++k) {
    const MeshPlane& pl = mesh.planes[static_cast<size_t>(box.firstPlane + k)];
    // Normals are scaled so that 1.0 is 1 << 14, and plane distances by 256 to reach 16.16.
    // Subtracting reach moves every face outward, so a point just outside the box still counts as
    // inside.
    const int64_t dot = (int64_t{pl.x} * p.x + int64_t{pl.y} * p.y + int64_t{pl.z} * p.z) >> 14;
    const int64_t d = dot + int64_t{pl.d} * 256 - reach;
    if (d >= 0) return false;
    // Inside, the distances are all negative and the greatest belongs to the nearest face. With
    // -3000, -900 and -5000 the push is -900 along that face's normal, the shortest way out once
    // subtracted.
    if (d > best) {
      best = d;
      bestPlane = &pl;
    }
  }
  push->x = Clamp16((best * bestPlane->x) >> 14);
  push->y = Clamp16((best * bestPlane->y) >> 14);
  push->z = Clamp16((best * bestPlane->z) >> 14);
  return true;
}

// Bounds hold a minimum and maximum per axis, in the part's own space. The 64-bit arithmetic keeps
// the widening by reach from overflowing.
bool WithinBounds(const MeshPart& part, const Vec3& p, int32_t reach) {
  const int32_t v[3] = {p.x, p.y, p.z};
  for (int axis = 0; axis < 3; ++axis)
    if (int64_t{v[axis]} < int64_t{part.bounds[axis * 2]} - reach ||
        int64_t{v[axis]} > int64_t{part.bounds[axis * 2 + 1]} + reach)
      return false;
  return true;
}

// Whether the pose word's posture is held: the requests move between standing, crouched and prone.
void SetPosture(DCB* person, int crouched, int prone, int32_t lift) {
  LocalPlayer& p = player_Local;
  p.crouched = crouched;
  p.prone = prone;
  person->action = (person->action & ~(kActionCrouched | kActionProne)) | (crouched ? kActionCrouched : 0) |
                   (prone ? kActionProne : 0);
  // Getting up raises the person only when standingOn is set; on terrain z is left alone.
  if (person->standingOn) person->z += lift;
}

}  // namespace

UpdateServices update_Services = update_DefaultServices();

DCB* const* world_NearList() { return g_near.data(); }
int32_t world_NearFill() { return g_nearFill; }
int32_t world_NearCounter() { return g_rebuildCounter; }

void world_InitUpdate() {
  g_motion.fill({});
  world_RebuildNearLists();
}

void world_Update(int32_t step) {
  // Counted before the pause test, so the lists are refreshed while paused as well. A rebuild
  // comes on the call after the counter reaches kNearRebuildSteps.
  if (g_rebuildCounter < kNearRebuildSteps)
    ++g_rebuildCounter;
  else
    world_RebuildNearLists();
  if (S().paused && S().paused()) return;
  if (step & 1) {
    // Input is applied before the persons move, so the odd step's choice of animation already sees
    // the new posture and heading.
    player_ApplyControls();
    sound_UpdateListener();
  }
  DCB* organics = world_Table(kOrganics);
  if (S().held && S().held()) {
    DCB* local = S().localPerson ? S().localPerson() : nullptr;
    // The slot index comes from pointer subtraction, which is valid only inside the organics
    // table, hence the range test. While held, nothing else in the world advances.
    if (local && local >= organics && local < organics + kTableSize[kOrganics] && local->itemIndex) {
      person_Update(static_cast<int32_t>(local - organics), local, step);
      ThinkOnce(local);
    }
    return;
  }
  for (int32_t i = 0; i < world_Tables.count[kOrganics]; ++i) {
    DCB& d = organics[i];
    if (!d.itemIndex || !d.animator) continue;
    person_Update(i, &d, step);
    ThinkOnce(&d);
    if (d.itemIndex && d.recentTimer) --d.recentTimer;
  }
  Mark(12);
  for (DCB& d : world_Used(kItems)) {
    if (!d.itemIndex) continue;
    if (d.thinkDelay < 1) Think(&d, kAiThink);
    RunMove(&d);
    if (d.itemIndex) --d.thinkDelay;
  }
  DCB* temps = world_Table(kTemps);
  // Walks the whole table instead of the used count. Here thinkDelay counts upward as an age, and
  // the slot is cleared when it reaches life.
  for (int i = 0; i < kTableSize[kTemps]; ++i) {
    DCB& d = temps[i];
    if (!d.itemIndex) continue;
    if (++d.thinkDelay >= d.life) {
      d = DCB{};
      continue;
    }
    RunMove(&d);
  }
  Mark(13);
  if (S().roundUpdateAll) S().roundUpdateAll();
  if (S().applyBlasts) S().applyBlasts();
  Mark(12);
  VisitStrided(kDecorations, step, 8);
  VisitStrided(kMarkers, step, 64);
}

void world_RebuildNearLists() {
  g_rebuildCounter = 0;
  g_nearFill = 0;
  for (WorldTable table : {kOrganics, kItems})
    for (DCB& d : world_Used(table))
      if (d.itemIndex && !(d.flags & kDcbOutOfWorld)) dcb_BuildNearList(&d);
}

void dcb_BuildNearList(DCB* dcb) {
  dcb->nearList = g_near.data() + g_nearFill;
  dcb->nearCount = 0;
  // Only types 1, 3 and 6 get a list; the rest end with nearCount 0 and so touch nothing. Persons
  // are never listed, since only decorations and items are searched.
  const int32_t type = dcb->itemDef ? dcb->itemDef->type : 0;
  int32_t reach = 0;
  if (type == 1)
    reach = 20 * kOne;
  else if (type == 3 || type == 6)
    reach = 10 * kOne;
  else
    return;
  for (WorldTable table : {kDecorations, kItems}) {
    for (DCB& other : world_Used(table)) {
      // When the pool is full the list is cut short. Decorations are searched first, so items are
      // the first to be left out.
      if (g_nearFill >= kNearListMax) return;
      if (&other == dcb || !other.itemIndex || (other.flags & kDcbOutOfWorld) || !other.model) continue;
      const ModelRecord& h = other.model->header;
      const int64_t dx = std::abs(int64_t{other.x} - dcb->x), dy = std::abs(int64_t{other.y} - dcb->y),
                    dz = std::abs(int64_t{other.z} - dcb->z);
      // The other object's size is added to the reach, so a large object is listed when its edge
      // is near even if its centre is far away.
      if (dx > int64_t{reach} + h.halfSize || dy > int64_t{reach} + h.halfSize || dz > int64_t{reach} + h.radius)
        continue;
      g_near[static_cast<size_t>(g_nearFill++)] = &other;
      ++dcb->nearCount;
    }
  }
}

void person_Update(int32_t index, DCB* d, int32_t step) {
  if (index < 0 || index >= static_cast<int32_t>(g_motion.size())) return;
  const Motion m = (step & 1) ? OddStepMotion(index, d) : g_motion[static_cast<size_t>(index)];
  if (d->standingOn) Ride(d);
  d->x += m.dx;
  d->y += m.dy;
  d->z += m.dz + d->vz;
  // These two flags last one step: Contacts sets them again while the person is still inside such
  // a box.
  d->flags &= ~(kPersonOnLadder | kPersonInKind6);
  const int32_t foot = FootHeight(d);
  const bool carried = Contacts(d, foot);
  int32_t above = 0;
  if (!carried) {
    const int32_t ground = S().groundHeight ? S().groundHeight(d->x, d->y) : 0;
    above = d->z + foot * 256 - ground;
    // standingOn is dropped only when the feet reach the terrain, so a person who hops off a
    // moving object keeps travelling with it until landing there or on another object.
    if (above <= 0) d->standingOn = nullptr;
  }
  Gravity(d, above);
  if (d->carried) {
    d->carried->x = d->x;
    d->carried->y = d->y;
    d->carried->z = d->z;
  }
}

int32_t person_ChooseAnimation(DCB* d) {
  const int32_t a = d->action;
  // The low three bits of the action give one of eight directions and the next two the pace, 0
  // being still. The tests below run in order of precedence: canopy, forced animation, water,
  // prone, then crouched and standing.
  const int32_t dir = a & 7, pace = (a >> 3) & 3;
  const bool prone = a & kActionProne, crouched = a & kActionCrouched, scope = a & kActionSight;
  const bool fired = d->flags & kPersonHasFired;
  const int32_t cls = S().weaponClass ? S().weaponClass(d->weapon) : 0;
  const bool bino = cls & kWeaponBinoculars, slung = cls & kWeaponSlung, two = cls & kWeaponTwoHanded,
             one = cls & kWeaponOneHanded;
  if (d->flags & kPersonLifted) return 150;
  // With this flag set, speed holds the number of the animation to play.
  if (d->flags & kPersonSetAnimation) return d->speed;
  if (BelowWater(d->z)) return pace != 0 && dir == 0 ? 141 : 140;
  if (prone) {
    if (pace != 0) return 120 + dir;
    return bino ? 114 : slung ? 112 : two ? 111 : 110;
  }
  if (crouched && pace == 0) return bino ? 104 : slung ? 102 : two ? 101 : one ? 100 : 106;
  if (!crouched && pace == 0) {
    if (!fired) return bino ? 5 : slung ? 3 : scope ? 4 : two ? 2 : one ? 1 : 7;
    return bino ? 5 : slung ? 12 : scope ? 13 : two ? 11 : one ? 10 : 14;
  }
  if (!crouched && (pace == 1 || pace == 2) && (d->flags & kPersonOnLadder)) {
    // Climbing: the animation by direction and the height it climbs.
    static constexpr int32_t kLadderAnim[8] = {16, 18, 18, 18, 17, 19, 19, 19};
    static constexpr int32_t kLadderRise[8] = {2048, 1024, 0, -1024, -2048, -1024, 0, 1024};
    // The climb is done here and not through the motion: direction 0 at pace 2 adds 4096 to z,
    // direction 4 at the same pace takes it away, and directions 2 and 6 move sideways only.
    d->z += kLadderRise[dir] * pace;
    return kLadderAnim[dir];
  }
  if (pace == 1) {
    if (!fired) return (slung || two ? 36 : one ? 28 : 20) + dir;
    return (slung || two ? 52 : one ? 44 : 20) + dir;
  }
  if (pace == 2) {
    // Direction is added to the base of a block of eight: a two-handed weapon at direction 3 gives
    // 79, or 95 once the person has fired. A moving crouched person uses these same numbers.
    if (!fired) return (slung || two ? 76 : one ? 68 : 60) + dir;
    return (slung || two ? 92 : one ? 84 : 60) + dir;
  }
  return 0;
}

void person_FrameEvent(int32_t code, DCB* d) {
  const int32_t c = code & 0xFF;
  auto play = [d](int32_t sound) {
    if (S().playNow) S().playNow(sound, d->x, d->y, d->z);
  };
  if (c == 16) play(400);
  else if (c == 17) play(804);
  else if (c == 23) play(805);
  else if (c >= 18 && c <= 22) {
    // Codes 18 to 22 select the person's sound slots 7 to 11.
    if (S().playSlot) S().playSlot(d, c - 11);
  } else if (c >= 64 && c <= 67 && !(d->flags & kPersonFalling)) {
    if (S().footstep) S().footstep(d, (c & 1) ? 0 : 1);
  }
}

void person_FallDamage(DCB* d) {
  if (game_Setup.networkGame || d->vz >= 0) return;
  // A player landing at -31062 gets n = 3 and loses 7 hit points; anyone else gets n = 2 and loses
  // 3. Below one kFallStep the damage is 0.
  int32_t n = d->vz / -kFallStep - ((d->flags & kDcbPlayer) ? 0 : 1);
  n = std::clamp(n, 0, kFallPowerCap);
  const int32_t damage = (int32_t{1} << n) - 1;
  if (damage <= 0) return;
  d->flags |= kPersonTouchDamaged;
  Hurt(d, nullptr, damage);
}

int32_t ai_ActionCode(const DCB* person, int32_t part, int32_t side, int32_t kind) {
  const int32_t water = WaterLevel();
  // A person at or under the water surface gets 234 whatever the kind. This test includes the
  // surface itself, unlike BelowWater.
  if (water != 0 && water >= person->z) return 234;
  switch (kind) {
    // Four codes are reserved per part: part 2 with side 1 gives 179.
    case 1: return 170 + part * 4 + side;
    case 2: return 230 + side;
    case 3: return 235;
    case 4: return 210;
    case 5: return 234;
    default: return side;
  }
}

void person_Touch(DCB* person, DCB* object) {
  // Touch effects are decided on the host alone; elsewhere the call does nothing.
  if (!game_Setup.isHost || !object->itemDef) return;
  const bool player = person->flags & kDcbPlayer;
  const bool able = player && !(person->flags & kDcbDestroyed);
  const bool empty = !person->carried;
  switch (object->itemDef->id) {
    case 4010: case 4055: case 4082: case 4089: Supply(person, object, S().supplyAmmo); break;
    case 4118: Supply(person, object, S().supplyOther); break;
    case 4045: Supply(person, object, S().healPerson); break;
    case 4054:
      // Zero hit points mark it as already set off, so lasting contact triggers the explosion
      // once.
      if (object->hitPoints <= 0) break;
      if (S().serverExplode) S().serverExplode(person, object->x, object->y, object->z, 0, object->heading);
      if (S().serverSpawnItem4046) S().serverSpawnItem4046(object, object->x, object->y, object->z + 0x8000);
      object->hitPoints = 0;
      object->flags |= kDcbDestroyed;
      object->spawnNumber = 0;
      break;
    case 4035: if (able) TouchFlag(person, object, 2); break;
    case 4036: if (able) TouchFlag(person, object, 1); break;
    // Capturing takes a member of the matching team who carries either the listed flag or item
    // 4128.
    case 4043: if (able && person->team == 1 && CarriesOneOf(person, 4035, 4128)) Capture(person); break;
    case 4044: if (able && person->team == 2 && CarriesOneOf(person, 4036, 4128)) Capture(person); break;
    case 4136: if (able && person->team == 4 && CarriesOneOf(person, 4128, 4128)) Capture(person); break;
    case 4137: if (able && person->team == 3 && CarriesOneOf(person, 4128, 4128)) Capture(person); break;
    case 4128: if (able && empty && person->recentTimer == 0) dcb_PickUp(person, object); break;
    case 4008: case 4018: case 4021: case 4034: case 4038: case 4077:
      if (able && empty) {
        dcb_PickUp(person, object);
        if (S().playNow) S().playNow(358, person->x, person->y, person->z);
      }
      break;
    case 1066: {
      // Bit 0x10 is the upper pace bit, so pace 2 or more counts as running. Walking, crawling or
      // standing on the object does no harm unless the person is falling.
      const bool running = (person->action & 0x10) && !(person->action & kActionProne);
      if (!(person->flags & kPersonFalling) && !running) break;
      if (S().serverMarkOrganic) S().serverMarkOrganic(object);
      if (person->flags & kDcbDestroyed) break;
      person->flags |= 0x400;
      Hurt(person, object, 2);
      break;
    }
    default: break;
  }
}

int dcb_TouchTest(const TouchPoint* points, const int32_t* reaches, int count, DCB* object, TouchPush* push,
                  int32_t* code) {
  *push = {};
  *code = 0;
  const Model* model = ModelOf(object);
  if (!model) return 0;
  const int32_t radius = model->header.radius;
  bool near = false;
  for (int i = 0; i < count && !near; ++i) {
    // A cheap cube test around the object's origin comes first, so distant objects are rejected
    // before any part transforms are fetched.
    const int64_t r = int64_t{radius} + reaches[i];
    near = std::abs(int64_t{points[i].x} - object->x) <= r && std::abs(int64_t{points[i].y} - object->y) <= r &&
           std::abs(int64_t{points[i].z} - object->z) <= r;
  }
  if (!near) return 0;
  const Mesh* mesh = model->levels[0];
  if (!mesh || mesh->boxes.empty() || !model->parts) return 0;
  const PartTransform* table = model->parts(mesh, object, 0);
  if (!table) return 0;
  int result = 0;
  const int parts = std::min(mesh->PartCount(), kPartTableSize);
  for (int k = 0; k < parts; ++k) {
    const MeshPart& part = mesh->parts[static_cast<size_t>(k)];
    if (part.boxCount <= 0 || table[k].skip == kPartSkipped) continue;
    Mat34 inverse;
    // Points are taken into the part's own space, where its boxes are fixed, and the push is
    // rotated back to world space at the end.
    mat_MakeView(table[k].matrix, inverse);
    bool passed = false;
    TouchPush partPush{};
    for (int i = 0; i < count; ++i) {
      Vec3 local;
      mat_TransformPointView(inverse, {points[i].x, points[i].y, points[i].z}, &local);
      if (!WithinBounds(part, local, reaches[i])) continue;
      passed = true;
      partPush = {};
      for (int32_t b = part.firstBox; b < part.firstBox + part.boxCount; ++b) {
        if (b < 0 || static_cast<size_t>(b) >= mesh->boxes.size()) break;
        const MeshBox& box = mesh->boxes[static_cast<size_t>(b)];
        TouchPush boxPush{};
        if (!InsideBox(*mesh, box, local, reaches[i], &boxPush)) continue;
        // Ladder and kind 6 boxes only report a code bit. They add no push and leave the result at
        // 0, so a person can move through them.
        if (box.kind == kBoxLadder) {
          *code |= 1;
        } else if (box.kind == kBoxKind6) {
          *code |= 4;
        } else {
          result = 1;
          partPush.x += boxPush.x;
          partPush.y += boxPush.y;
          partPush.z += boxPush.z;
        }
      }
    }
    if (!passed) continue;
    Vec3 world;
    mat_RotateVector(table[k].matrix, {partPush.x, partPush.y, partPush.z}, &world);
    push->x += world.x;
    push->y += world.y;
    push->z += world.z;
  }
  return result;
}

int32_t dcb_StandingHeight(DCB* dcb, const TouchPoint& point, int32_t reach) {
  int32_t h = S().groundHeight ? S().groundHeight(point.x, point.y) : 0;
  dcb->standingOn = nullptr;
  DCB* const* list = static_cast<DCB* const*>(dcb->nearList);
  const int32_t fine = 256;
  for (int32_t i = 0; list && i < dcb->nearCount; ++i) {
    DCB* object = list[i];
    if (!object || !object->itemIndex) continue;
    TouchPush push{};
    int32_t code = 0;
    if (!dcb_TouchTest(&point, &fine, 1, object, &push, &code)) continue;
    const int32_t t = point.z - push.z;
    // A top counts when it is at most reach above the point and not below the best height so far.
    // A point at 65536 with a push of -3000 gives 68536, accepted with a reach of 4096. On a tie
    // an object wins over the terrain, and a later object over an earlier one.
    if (int64_t{t} <= int64_t{point.z} + reach && t >= h) {
      h = t;
      dcb->standingOn = object;
    }
  }
  return h;
}

void player_ApplyControls() {
  DCB* person = S().localPerson ? S().localPerson() : nullptr;
  if (!person) return;
  LocalPlayer& p = player_Local;
  const int32_t a = person->action;
  if ((a & kActionJump) && !(person->flags & (kPersonFalling | kPersonInWater | kPersonLifted))) {
    if (p.prone) {
      // A jump while prone only stands the person up, later in this same call; leaving the ground
      // takes another jump.
      p.standUp = 1;
    } else if (!(person->flags & kPersonSliding)) {
      person->z += 4096;
      person->vz = kJumpSpeed;
    }
  }
  const uint32_t turn = (a & kActionTurnFine) ? 0xFFFFFFu : 0x1FFFFFEu;
  if (a & kActionTurnLeft) person->heading += turn;
  if (a & kActionTurnRight) person->heading -= turn;
  if (a & kActionLookUp) person->pitch += turn;
  if (a & kActionLookDown) person->pitch -= turn;
  // Pitch is unsigned, so values above 0x80000000 are downward angles. Looking up stops at
  // 0x40000000 and down at 0xD0000000; one turn is far smaller than the gap between them, so a
  // step cannot leap across to the other limit.
  if (person->pitch > 0x40000000u && person->pitch <= 0x80000000u) person->pitch = 0x40000000u;
  if (person->pitch > 0x80000000u && person->pitch < 0xD0000000u) person->pitch = 0xD0000000u;
  // The posture commands leave their request here.
  switch (p.postureRequest) {
    case 161: p.crouchToggle = 1; break;
    case 162: p.proneToggle = 1; break;
    case 164: p.standUp = 1; break;
    default: break;
  }
  // Cleared at once, so a command acts a single time and not on every odd step.
  p.postureRequest = 0;
  if (p.proneToggle) {
    p.proneToggle = 0;
    if (p.prone)
      SetPosture(person, 0, 0, 0x8000);
    else
      SetPosture(person, 0, 1, 0);
  }
  if (p.crouchToggle) {
    p.crouchToggle = 0;
    if (p.crouched)
      SetPosture(person, 0, 0, 0x4000);
    else
      SetPosture(person, 1, 0, p.prone ? 0x4000 : 0);
  }
  if (p.standUp) {
    p.standUp = 0;
    if (p.crouched)
      SetPosture(person, 0, 0, 0x4000);
    else if (p.prone)
      SetPosture(person, 0, 0, 0x8000);
  }
  if (p.sightRaised)
    person->action |= kActionSight;
  else
    person->action &= ~kActionSight;
}

void sound_UpdateListener() {
  if (!S().setListener) return;
  // Outside camera mode 0 the camera's placement is the listener; otherwise the local person is.
  // With neither available the last listener stays in place.
  if (S().cameraMode && S().cameraMode() != 0 && S().cameraPlace) {
    int32_t x = 0, y = 0, z = 0;
    uint32_t heading = 0, pitch = 0;
    S().cameraPlace(&x, &y, &z, &heading, &pitch);
    S().setListener(x, y, z, heading, pitch);
    return;
  }
  if (const DCB* person = S().localPerson ? S().localPerson() : nullptr)
    S().setListener(person->x, person->y, person->z, person->heading, person->pitch);
}

const UpdateServices& update_DefaultServices() {
  // A function-local static is built on first use, so it is ready when update_Services copies it
  // during static initialization.
  static const UpdateServices services = [] {
    UpdateServices s{};
    s.paused = com_IsPaused;
    s.held = com_IsHeld;
    s.localPerson = player_GetLocalDcb;
    s.groundHeight = terrain_GetHeight;
    s.groundSlope = terrain_GetSlope;
    // Read through a lambda at call time, so a terrain loaded later supplies its own water height.
    // The camera entries below work the same way.
    s.waterLevel = [] { return terrain_Def.waterHeight; };
    s.weaponClass = [](int32_t weapon) {
      const WeaponEntry* e = weapon_Entry(weapon);
      return e ? e->attributes : 0;
    };
    s.cameraMode = [] { return static_cast<int>(camera_State.mode); };
    s.cameraPlace = [](int32_t* x, int32_t* y, int32_t* z, uint32_t* heading, uint32_t* pitch) {
      const Placement& pl = camera_State.placement;
      *x = pl.x;
      *y = pl.y;
      *z = pl.z;
      *heading = pl.a1;
      *pitch = pl.a2;
    };
    s.setListener = sound_SetListener;
    s.playNow = sound3d_PlayNow;
    s.playSlot = dcb_PlaySound;
    s.spawnEffect = [](int effect, int32_t x, int32_t y, int32_t z) { dcb_SpawnEffect(effect, x, y, z); };
    s.placeRemains = [](DCB* owner, int32_t x, int32_t y, int32_t z) { dcb_PlaceRemains(owner, x, y, z); };
    s.dropCanopy = dcb_DropCanopy;
    s.footstep = dcb_Footstep;
    s.damageFlash = view_AddDamageFlash;
    s.serverExplode = server_Explode;
    s.serverSpawnItem4046 = server_SpawnItem4046;
    s.serverMarkOrganic = server_MarkOrganic;
    s.supplyAmmo = server_SupplyAmmo;
    s.supplyOther = server_SupplyOther;
    s.healPerson = server_HealPerson;
    s.flagReturned = server_OnFlagReturned;
    s.flagCaptured = server_OnFlagCaptured;
    s.roundUpdateAll = round_UpdateAll;
    s.applyBlasts = world_ApplyBlasts;
    s.profileMark = [](int section) { prof_Mark(section); };
    return s;
  }();
  return services;
}

}  // namespace ks2
