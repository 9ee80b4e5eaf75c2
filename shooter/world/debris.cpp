// The pieces things break into: cacti, oaks and wooden objects bursting,
// items hanging from them falling to the ground, the lamp post bending and
// the palm losing its top, middle or whole trunk.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "shooter/render/model.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/destructible.h"
#include "shooter/world/destructible_shared.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"

namespace ks2 {

using namespace furniture;

namespace {

constexpr int32_t kLeafPiece = 4064;  // 4064..4067 bark and leaves, 4068 a branch
constexpr int32_t kBranch = 4068;
constexpr int32_t kPalmSection = 4075;
constexpr uint32_t kHalfTurn = 0x80000000u;

// The sum is made in 64 bits and clamped, so a point near the edge of the 32-bit range stops there
// instead of wrapping to the far side.
int32_t Off(int32_t base, int64_t by) { return Clamp32(int64_t{base} + by); }

void Dust(int32_t x, int32_t y, int32_t z, int32_t reach, int32_t size) {
  dcb_SpawnDustPuff(Off(x, Spread(reach)), Off(y, Spread(reach)), Off(z, Spread(reach)), size);
}

// A wooden object's burst: puffs within `reach` of it, pieces of planks
// thrown up, its sound, then whatever hung from it falls.
struct WoodBurst {
  int puffs, pieces;
  int32_t reach;       // of the puffs; 0: one puff, the pieces straight up
  int32_t pieceReach;  // of the pieces
  int32_t sound;
};
// Reach 0 selects the small burst, in which `puffs` and `pieceReach` are not read. The sound and
// the release of hung items follow whichever branch ran.
void BurstWood(DCB* o, const WoodBurst& b) {
  if (b.reach == 0) {
    dcb_SpawnDustPuff(o->x, o->y, Off(o->z, kUnit / 2), 255);
  } else {
    for (int i = 0; i < b.puffs; ++i)
      dcb_SpawnDustPuff(Off(o->x, Spread(b.reach)), Off(o->y, Spread(b.reach)), Off(o->z, RandomBelow(b.reach)), 255);
  }
  for (int i = 0; i < b.pieces; ++i) {
    const int32_t id = (math_Random() & 0x8000) ? 4070 : 4069;
    DCB p{};
    if (b.reach == 0) {
      p = Piece(id, o->x, o->y, Off(o->z, kUnit * 3 / 2));
      p.vz = Between(1536, 5631);
    } else {
      p = Piece(id, Off(o->x, Spread(b.pieceReach)), Off(o->y, Spread(b.pieceReach)),
                Off(o->z, Between(kUnit, 2 * kUnit)));
      p.vx = Spread(kUnit / 16);
      p.vy = Spread(kUnit / 16);
      p.vz = Between(kUnit / 32, 5 * kUnit / 32);
    }
    Put(p, false);
  }
  PlayNow(b.sound, o->x, o->y, o->z);
  // Group 0 means no group; without this test dcb_ReleaseHanging would match ungrouped items that
  // happen to be overhead.
  if (o->group != 0) {
    const int32_t half = HalfSize(o);
    dcb_ReleaseHanging(Off(o->x, -half), Off(o->y, -half), Off(o->x, half), Off(o->y, half), o->z, o->group);
  }
}

// Pieces laid at random about a point: within 1/8 unit in x, 1/16 in y.
DCB* Scatter(int32_t id, int32_t x, int32_t y, int32_t z) {
  return Put(Piece(id, Off(x, Spread(kUnit / 8)), Off(y, Spread(kUnit / 16)), z), false);
}

int16_t Points(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

// The object's position is stored before the mesh and pivot are checked, so callers may use the
// point even when 0 comes back. A null object gives the origin.
int dcb_PivotPoint(const DCB* o, Vec3* point, int32_t pivot) {
  if (!point) return 0;
  *point = o ? Vec3{o->x, o->y, o->z} : Vec3{};
  const Mesh* mesh = o && o->model ? o->model->levels[0] : nullptr;
  if (!mesh || pivot < 0 || pivot >= mesh->PivotCount()) return 0;
  Mat34 placed;
  mat_FromPlacement(placed, Placement{o->x, o->y, o->z, o->heading, o->pitch, o->roll});
  const MeshPivot& p = mesh->pivots[static_cast<size_t>(pivot)];
  mat_TransformPoint(placed, Vec3{p.x, p.y, p.z}, point);
  return 1;
}

// Twenty-four pieces start 1 to 7 units above the object's origin, since the draw of 0..48 counts
// eighths of a unit. They go to the temporary ring, unlike the wood and leaf pieces, which go to
// the item table.
void fx_CactusDebris(DCB* o) {
  for (int i = 0; i < 24; ++i) {
    DCB p = Piece(7039 + RandomBelow(5), Off(o->x, Spread(kUnit / 8)), Off(o->y, Spread(kUnit / 16)),
                  Off(o->z, kUnit + int64_t{RandomBelow(49)} * (kUnit / 8)));
    p.vx = Spread(kUnit / 32);
    p.vy = Spread(kUnit / 32);
    p.vz = Between(kUnit / 32, 5 * kUnit / 32);
    p.life = 360;
    Put(p, true);
  }
  PlayNow(304, o->x, o->y, o->z);
}

void fx_OakDebris(DCB* o) {
  for (int i = 0; i < 8; ++i) dcb_SpawnDustPuff(o->x, o->y, Off(o->z, kUnit + int64_t{i} * kUnit * 3 / 4), 255);
  // Each bough but the top one breaks where it joins the trunk.
  const Mesh* mesh = o->model ? o->model->levels[0] : nullptr;
  const int pivots = mesh ? mesh->PivotCount() : 0;
  // The last pivot is left out: with four pivots 0, 1 and 2 break, and a mesh with one pivot or
  // none breaks no bough.
  for (int pivot = 0; pivot + 1 < pivots; ++pivot) {
    Vec3 at;
    dcb_PivotPoint(o, &at, pivot);
    for (int i = 0; i < 8; ++i) Dust(at.x, at.y, at.z, 2 * kUnit, 255);
    for (int i = 0; i < 8; ++i) Put(Piece(kBranch, at.x, at.y, at.z), false);
  }
  for (int i = 0; i < 48; ++i) Scatter(kLeafPiece + RandomBelow(5), o->x, o->y, Off(o->z, kUnit + int64_t{i} * kUnit * 3 / 16));
}

void fx_WoodSmall(DCB* o) { BurstWood(o, {1, 6, 0, 0, 313}); }
void fx_WoodMedium(DCB* o) { BurstWood(o, {10, 32, 2 * kUnit, kUnit, 314}); }
void fx_WoodLarge(DCB* o) { BurstWood(o, {20, 64, 4 * kUnit, 4 * kUnit, 315}); }

// Items are released by swapping their move handler, so fall_ToGround drives them until they rest.
// The rectangle includes its edges, but an item exactly at z stays.
void dcb_ReleaseHanging(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t z, int32_t group) {
  for (DCB& d : world_Used(kItems)) {
    if (!d.itemIndex || d.group != group || d.z <= z) continue;
    if (d.x < x1 || d.x > x2 || d.y < y1 || d.y > y2) continue;
    d.moveHandler = fall_ToGround;
    d.vz = 0;
  }
}

// Each call moves by the current speed and adds gravity after, so from rest the drops are 0, 308,
// 616. On contact the speed turns upward at half size: a fall of 2000 rebounds at 1000, while one
// of 1000 gives 500, under two ticks of gravity, and ends the motion.
void fall_ToGround(DCB* o) {
  const int32_t floor = Off(Ground(o->x, o->y), kUnit / 16);
  const int32_t fall = o->vz;
  o->z = Off(o->z, fall);
  if (o->z > floor) {
    o->vz = Clamp32(int64_t{fall} - kGravity);
    return;
  }
  o->z = floor;
  o->vz = Clamp32(-int64_t{fall} / 2);
  if (o->vz <= 615) {
    o->vz = 0;
    o->moveHandler = o->itemDef && o->itemDef->moveHandler ? o->itemDef->moveHandler : move_DoNothing;
  }
}

// --- Lamp post.

void ai_lamp(DCB* o, int32_t event) {
  o->thinkDelay = 1920;
  if (event == kAiDamaged) {
    if (HitPart == 0 || HitPart == 2) {
      o->hitPoints = Points(int64_t{o->hitPoints} + HitDamage);  // the pole and base shrug rounds off
    } else if (HitPart == 1) {
      // A push lies between 0x800000 and 0x17FFF00 and goes the way the lamp is already moving, so
      // repeated hits add up until the clamp. From standstill it goes negative.
      const int32_t push = 0x800000 + math_Random() * 256;
      const int64_t bend = o->aux[1] > 0 ? int64_t{o->aux[1]} + push : int64_t{o->aux[1]} - push;
      o->aux[1] = static_cast<int32_t>(std::clamp<int64_t>(bend, -0x8000000, 0x8000000));
    }
  }
  // The flag test makes the puffs appear once, although this check runs on every event.
  if (o->hitPoints <= 0 && !(o->flags & kDcbDestroyed)) {
    Vec3 top;
    dcb_PivotPoint(o, &top, 0);
    dcb_SpawnDustPuff(top.x, top.y, top.z, 255);
    dcb_SpawnDustPuff(top.x, top.y, Off(top.z, kUnit / 4), 255);
    o->flags |= kDcbDestroyed | kDcbSettled | kDcbChanged;
  }
}

void move_lamp(DCB* o) {
  // A damped spring: the speed moves the bend, then 1/128 of the bend pulls the speed back. From
  // bend 0 and speed 0x800000 the bend becomes 0x800000 and the speed 0x7F0000, then 0x7D0400
  // after the damping below.
  o->aux[0] = Clamp32(int64_t{o->aux[0]} + o->aux[1]);
  o->aux[1] = Clamp32(int64_t{o->aux[1]} - (o->aux[0] >> 7));
  if (std::llabs(o->aux[0]) < 0x4000000) o->aux[1] -= o->aux[1] >> 6;
}

// --- Palm.

void palm_DropTop(DCB* palm, int32_t section) {
  Vec3 at;
  dcb_PivotPoint(palm, &at, section == 17 ? 1 : 0);
  DCB s = Piece(kPalmSection, at.x, at.y, at.z);
  // Only the section needs its item type; the leaves below are tried regardless. Heading and scale
  // replace the random ones Piece gave.
  if (s.itemIndex) {
    s.heading = palm->heading;
    s.vx = Spread(kUnit / 16);
    s.vy = Spread(kUnit / 16);
    s.vz = Between(kUnit / 32, 5 * kUnit / 32);
    s.scale = kUnit;
    s.aux[0] = section;
    s.hitPoints = 20;
    s.flags |= kDcbDestroyed;
    s.moveHandler = move_psec;
    Put(s, false);
  }
  for (int i = 0; i < 8; ++i) Put(Piece(kLeafPiece, at.x, at.y, at.z), false);
}

// aux[0] works as a state machine. Parts 0 and 1 lead from stage 0 or 2 to 1, part 2 from 0 to 2,
// and other hits on these parts are ignored, so a repeated call drops nothing twice. Part -1
// leaves the stage as it is.
void palm_Break(DCB* palm, int32_t part) {
  if (!palm) return;
  int32_t& stage = palm->aux[0];
  if (part == 0 || part == 1) {
    if (stage != 0 && stage != 2) return;
    // The section must be chosen before the stage is overwritten: a whole palm sheds 16, one
    // without its middle 32.
    const int32_t section = stage == 0 ? 16 : 32;
    stage = 1;
    palm_DropTop(palm, section);
    PlayNow(302, palm->x, palm->y, palm->z);
    return;
  }
  if (part == 2) {
    if (stage != 0) return;
    stage = 2;
    palm_DropTop(palm, 17);
    PlayNow(302, palm->x, palm->y, palm->z);
    return;
  }
  if (part != -1) return;
  // The trunk falls: its pieces lie along it, away from the heading (the
  // tall palm, item 1018, leans over sideways and lies longer).
  const bool tall = palm->itemDef && palm->itemDef->id == 1018;
  const uint32_t along = palm->heading + (tall ? 0x70000000u : kHalfTurn);
  const int32_t step = tall ? kUnit / 16 : kUnit / 64;
  int32_t sine, cosine;
  math_SinCos(along, &sine, &cosine);
  // A trunk that has already lost a part yields fewer pieces. Each piece starts 0x3400, about 0.2
  // unit, above the one before, so 48 of them reach some 10.5 units.
  const int count = stage == 1 ? 16 : stage == 2 ? 40 : 48;
  int64_t x = palm->x, y = palm->y, z = int64_t{palm->z} + kUnit;
  for (int i = 0; i < count; ++i) {
    Scatter(kLeafPiece + RandomBelow(4), Clamp32(x), Clamp32(y), Clamp32(z));
    x += fx_Mul(cosine, step);
    y += fx_Mul(sine, step);
    z += 0x3400;
  }
  if (stage == 0) {
    Vec3 top;
    // Without pivot 0 the point is the palm's own position, so the model height lifts it to the
    // crown.
    if (!dcb_PivotPoint(palm, &top, 0)) top.z = Off(top.z, ModelHeight(palm));
    for (int i = 0; i < 20; ++i)
      Put(Piece(kBranch, Off(top.x, Spread(2 * kUnit)), Off(top.y, Spread(2 * kUnit)), Off(top.z, Spread(2 * kUnit))), false);
  }
  PlayNow(300, palm->x, palm->y, palm->z);
}

namespace {

// The palm's whole trunk goes: the clients are told with part -1.
void FellPalm(DCB* o) {
  palm_Break(o, -1);
  if (destructible_Services.sendDestroyed) destructible_Services.sendDestroyed(o, -1);
  o->flags |= kDcbDestroyed | kDcbSettled | kDcbChanged;
}

// Damage of a part group adds up; past 10 that part breaks off.
void WearPalm(DCB* o, int word, int32_t part) {
  // Parts 0 and 1 share word 1. Hits of 6 and 4 total 10 and hold; one more point breaks the part.
  // The total is not reset, so later hits call palm_Break again and its stage test ignores them.
  o->aux[word] = Clamp32(int64_t{o->aux[word]} + HitDamage);
  if (o->aux[word] <= 10) return;
  palm_Break(o, part);
  if (destructible_Services.sendDestroyed) destructible_Services.sendDestroyed(o, part);
}

}  // namespace

void ai_palm(DCB* o, int32_t event) {
  // Clients decide nothing: they wait for kAiDestroyed and replay the break of the part in
  // HitPart.
  if (!game_Setup.isHost) {
    if (event != kAiDestroyed) {
      o->thinkDelay = 1024;
      return;
    }
    palm_Break(o, HitPart);
    o->thinkDelay = 32;
    if (HitPart == -1) o->flags |= kDcbDestroyed | kDcbSettled | kDcbChanged;
    return;
  }
  if (o->flags & kDcbDestroyed) {
    o->thinkDelay = 1024;
    return;
  }
  if (event == kAiDamaged) {
    if (HitPart == 0 || HitPart == 1)
      WearPalm(o, 1, HitPart);
    else if (HitPart == 2)
      WearPalm(o, 2, 2);
    o->thinkDelay = 32;
    // WearPalm ran first, so one hit can take off the top and then fell the palm, whose trunk
    // yields 16 pieces in that case.
    if (o->hitPoints <= 0) FellPalm(o);
    return;
  }
  if (o->hitPoints > 0) {
    SoundAbove(o);
    o->thinkDelay = RepeatDelay();
    return;
  }
  FellPalm(o);
  o->thinkDelay = 32;
}

void move_psec(DCB* o) {
  const int32_t floor = Off(Ground(o->x, o->y), kUnit / 4);
  const int64_t next = int64_t{o->z} + o->vz;
  if (next > floor) {
    o->x = Off(o->x, o->vx);
    o->y = Off(o->y, o->vy);
    o->z = Clamp32(next);
    // Section 17 spins 1/128 of a turn per move, the others 1/512. The pitch tips by 1/256 of a
    // turn up to a quarter turn, which takes 64 moves from upright.
    o->heading += o->aux[0] == 17 ? 0x2000000u : 0x800000u;
    const int32_t pitch = static_cast<int32_t>(o->pitch);
    if (pitch < 0x40000000) o->pitch = static_cast<uint32_t>(std::min(pitch + 0x1000000, 0x40000000));
    o->vz = Clamp32(int64_t{o->vz} - kGravity);
    return;
  }
  o->vx /= 4;
  o->vy /= 4;
  o->vz = Clamp32(-int64_t{o->vz} / 4);
  if (o->vz > 9856) PlayNow(303, o->x, o->y, o->z);
  // A rebound weaker than one tick of gravity stops the section. With vz 0 the next height equals
  // the floor, so on the same ground later calls leave it lying there.
  if (o->vz < kGravity) o->vx = o->vy = o->vz = 0;
  o->z = floor;
}

}  // namespace ks2
