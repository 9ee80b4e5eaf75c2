// The collapsing building, the smoke generator over a wreck, and the move
// routines of smoke puffs, sparks, flying debris and shock waves.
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

// The step number lives in the building's speed field, so 64 steps of 8 ticks keep the effects
// going for about 512 ticks.
constexpr int32_t kCollapseSteps = 64;
constexpr int32_t kStepTicks = 8;
constexpr int32_t kSettledFrom = 8;
constexpr int32_t kDebrisFrom = 4;
// Both ends are included, which gives nine steps of sparks.
constexpr int32_t kSparksFrom = 3, kSparksTo = 11;
constexpr int32_t kBurstSound = 50;

// The model's footprint, 2 units inside its x and y extents, as half sizes
// in the building's own frame; the world points come through `placed`.
struct Footprint {
  Mat34 placed;
  int32_t halfX, halfY;
  Vec3 At(int32_t fx, int32_t fy, int32_t z) const {
    Vec3 w;
    mat_TransformPoint(placed, Vec3{fx, fy, z}, &w);
    return w;
  }
};
// Without a mesh both half sizes stay 0, and each footprint point falls on the building's own
// position. A model narrower than 4 units is held at 0 too, so the edges never swap sides.
Footprint FootprintOf(const DCB* b) {
  Footprint f{};
  mat_FromPlacement(f.placed, Placement{b->x, b->y, b->z, b->heading, b->pitch, b->roll});
  const Mesh* mesh = b->model ? b->model->levels[0] : nullptr;
  if (mesh) {
    f.halfX = std::max(mesh->halfX - 2 * kUnit, 0);
    f.halfY = std::max(mesh->halfY - 2 * kUnit, 0);
  }
  return f;
}

// These ids get twice the border debris, and their pieces also start with a random upward speed.
bool PiecesFly(const DCB* b) {
  const int32_t id = b->itemDef ? b->itemDef->id : 0;
  return id == 3072 || id == 3073 || id == 3102;
}

// Step 0: the budgets from the model's extents (whole units).
void StartCollapse(DCB* b) {
  const Mesh* mesh = b->model ? b->model->levels[0] : nullptr;
  const int64_t wide = mesh ? (int64_t{mesh->halfX} * 2) >> 16 : 0;
  const int64_t deep = mesh ? (int64_t{mesh->halfY} * 2) >> 16 : 0;
  // The aux slots hold the whole collapse: 0 area, 1 perimeter, 2 the step at which fire stops, 3
  // dust left, 4 border debris left. A 20 by 10 building gets area 200, perimeter 60, fire for 8
  // steps (200 / 64 + 4 = 7, raised to 8), 100 dust puffs and 120 pieces, or 240 if its pieces
  // fly.
  b->aux[0] = Clamp32(wide * deep);
  b->aux[1] = Clamp32(2 * (wide + deep));
  b->aux[2] = std::clamp(b->aux[0] / 64 + 4, 8, 48);
  b->aux[4] = Clamp32(int64_t{b->aux[1]} * (PiecesFly(b) ? 4 : 2));
  b->aux[3] = b->aux[0] / 2;
  dcb_AddEventBox(b->x, b->y, b->z, 500 * kUnit, 0, 0);
}

// Two bursts of fire on opposite edges: the x edges on odd steps, the y
// edges on even ones.
void FireBursts(const Footprint& f, int32_t step) {
  for (int side = -1; side <= 1; side += 2) {
    const Vec3 at = (step & 1) ? f.At(side * f.halfX, Spread(f.halfY), 0) : f.At(Spread(f.halfX), side * f.halfY, 0);
    dcb_SpawnEffect(kEffectLargeBlast, at.x, at.y, at.z);
    if (destructible_Services.playAt) destructible_Services.playAt(kBurstSound, at.x, at.y, at.z);
  }
}

// A random point of the footprint's border.
Vec3 BorderPoint(const Footprint& f) {
  // Sides 0 and 1 are the x edges, 2 and 3 the y edges; the low bit picks the sign. Each edge is
  // equally likely, whatever its length.
  const int32_t side = RandomBelow(4);
  const int32_t sx = side & 1 ? 1 : -1;
  if (side < 2) return f.At(sx * f.halfX, Spread(f.halfY), 0);
  return f.At(Spread(f.halfX), sx * f.halfY, 0);
}

void BorderDebris(DCB* b, const Footprint& f) {
  const int32_t count = std::min(b->aux[4], 12);
  for (int i = 0; i < count; ++i) {
    const Vec3 at = BorderPoint(f);
    // The offset from the building's centre serves as the direction, so pieces head outwards.
    DCB* piece = dcb_SpawnDebrisToward(at.x, at.y, at.z, 0, 0, Clamp32(int64_t{at.x} - b->x),
                                       Clamp32(int64_t{at.y} - b->y));
    if (piece && PiecesFly(b)) piece->vz = RandomBelow(1024);
  }
  // The budget is charged even for pieces that failed to spawn, so this phase ends on time and the
  // dust can begin.
  b->aux[4] -= count;
}

void InnerDust(DCB* b, int32_t step) {
  const int32_t radius = HalfSize(b) / 2;
  const int32_t rise = ModelHeight(b) / 16;
  const int32_t count = std::min(b->aux[3], 6);
  for (int i = 0; i < count; ++i) {
    int32_t sine, cosine;
    math_SinCos(RandomHeading(), &sine, &cosine);
    // An even spread of radii crowds the puffs towards the middle of the disc.
    const int32_t r = RandomBelow(radius);
    dcb_SpawnDustPuff(Clamp32(int64_t{b->x} + fx_Mul(cosine, r)), Clamp32(int64_t{b->y} + fx_Mul(sine, r)),
                      Clamp32(int64_t{b->z} + RandomBelow(rise)), std::min(i + 4 * step, 255));
  }
  b->aux[3] -= count;
}

// Sparks fly from the middle of every inner part of the model.
void Sparks(DCB* b, int32_t step) {
  const Mesh* mesh = b->model ? b->model->levels[0] : nullptr;
  if (!mesh) return;
  Mat34 placed;
  mat_FromPlacement(placed, Placement{b->x, b->y, b->z, b->heading, b->pitch, b->roll});
  // The first and last parts are left out, so a model with fewer than three parts gives no sparks.
  for (int part = 1; part <= mesh->PartCount() - 2; ++part) {
    const MeshPart& p = mesh->parts[static_cast<size_t>(part)];
    Vec3 at;
    mat_TransformPoint(placed, Vec3{p.Centre(0), p.Centre(1), p.Centre(2)}, &at);
    DCB* spark = dcb_SpawnDebrisToward(at.x, at.y, at.z, 0, 0, Clamp32(int64_t{at.x} - b->x),
                                       Clamp32(int64_t{at.y} - b->y));
    if (!spark) continue;
    spark->vx -= Between(1, 512);
    spark->vy -= Between(1, 512);
    spark->vz += RandomBelow(256);
    // The piece is spawned as debris and then handed to move_fire, where aux 3 is the growth shift
    // read by Grow and aux 4 the largest scale it may reach.
    spark->moveHandler = move_fire;
    spark->aux[3] = 7;
    spark->aux[4] = 0xc000;
    // move_fire takes its colour from thinkDelay, so sparks of later steps start cooler: at step
    // 11 the extra 33 moves them 198 along a range of 768.
    spark->thinkDelay += 3 * step;
  }
}

void CollapseStep(DCB* b) {
  const int32_t step = b->speed;
  // The budgets must be set before anything below reads them.
  if (step == 0) StartCollapse(b);
  const Footprint f = FootprintOf(b);
  if (step < b->aux[2]) FireBursts(f, step);
  if (step >= kDebrisFrom) {
    // Dust waits until the border debris is spent. With 120 pieces at 12 a step, debris fills
    // steps 4 to 13 and dust starts at step 14.
    if (b->aux[4] > 0)
      BorderDebris(b, f);
    else if (b->aux[3] > 0)
      InnerDust(b, step);
  }
  if (step >= kSparksFrom && step <= kSparksTo) Sparks(b, step);
  if (step >= kSettledFrom) b->flags |= kDcbSettled;
  b->speed = step + 1;
  b->thinkDelay = kStepTicks;
}

// Smoke and puffs: the life value runs down; alpha follows it.
bool AgeSmoke(DCB* o) {
  // aux 1 is the life left and aux 2 the change per move. A false result means the object has been
  // removed and the caller must leave it alone.
  o->aux[1] = Clamp32(int64_t{o->aux[1]} + o->aux[2]);
  if (o->aux[1] <= 0) {
    dcb_Remove(o);
    return false;
  }
  // Alpha is the upper half of the life: 0x800000 gives 128. A life above 0xFF0000 keeps the puff
  // invisible until it has run down, and the last stretch holds at 1 until removal.
  o->alpha = o->aux[1] >= 0xFF0001 ? 0 : o->aux[1] < 65537 ? 1 : o->aux[1] >> 16;
  return true;
}

// The spin of smoke and sparks settles on a slow turn of its own sense.
void SettleSpin(DCB* o) {
  o->roll += static_cast<uint32_t>(o->aux[0]);
  const int32_t target = o->aux[0] >= 0 ? 0x400000 : -0x400000;
  // A spin of 0x650000 goes to 0x550000, 0x450000 and then rests at 0x400000; zero jumps straight
  // to the positive target.
  if (o->aux[0] == 0)
    o->aux[0] = target;
  else if (o->aux[0] > target)
    o->aux[0] = std::max(o->aux[0] - 0x100000, target);
  else
    o->aux[0] = std::min(o->aux[0] + 0x100000, target);
}

void Move(DCB* o) {
  o->x = Clamp32(int64_t{o->x} + o->vx);
  o->y = Clamp32(int64_t{o->y} + o->vy);
  o->z = Clamp32(int64_t{o->z} + o->vz);
}

void Grow(DCB* o) {
  // A shift count outside this range means no growth, and it keeps the shift below well defined.
  if (o->aux[3] < 0 || o->aux[3] > 30) return;
  // An object already larger than its limit keeps its size instead of shrinking to it.
  o->scale = std::min(Clamp32(int64_t{o->scale} + (o->scale >> o->aux[3])), std::max(o->scale, o->aux[4]));
}

uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

}  // namespace

void ai_bld2(DCB* b, int32_t event) {
  // This event marks the building and falls into the branch below, so a collapse step runs at
  // once.
  if (event == kAiDestroyed) {
    b->hitPoints = 0;
    b->flags |= kDcbDestroyed;
  }
  if (b->flags & kDcbDestroyed) {
    // Blasts and rounds on the falling building do not hurry its steps.
    if (event != kAiThink && event != kAiDestroyed) return;
    if (b->speed < kCollapseSteps) {
      CollapseStep(b);
    } else {
      b->thinkDelay = 64;
      b->flags |= kDcbSettled;
    }
    return;
  }
  if (event == kAiThink) {
    if (ItemSound(b)) {
      SoundAbove(b);
      b->thinkDelay = RepeatDelay();
    } else {
      b->thinkDelay = 16;
    }
  }
  // The host alone decides that the building falls; elsewhere the collapse starts with
  // kAiDestroyed.
  if (!game_Setup.isHost) return;
  if (b->hitPoints > 0) {
    b->thinkDelay = 1920;
    return;
  }
  if (destructible_Services.sendDestroyed) destructible_Services.sendDestroyed(b, 0);
  const int64_t half = HalfSize(b), up = ModelHeight(b) / 2;
  if (destructible_Services.damageInBox)
    destructible_Services.damageInBox(Clamp32(b->x - half), Clamp32(b->y - half), Clamp32(b->z - up),
                                      Clamp32(b->x + half), Clamp32(b->y + half), Clamp32(b->z + up));
  b->flags |= kDcbDestroyed | kDcbChanged;
  // CollapseStep counts from here, and only step 0 sets up the budgets.
  b->speed = 0;
  b->thinkDelay = 16;
}

void ai_sgen(DCB* o, int32_t) {
  // With no attacker that has an item index, the smoke rises from the generator's own position.
  DCB* owner = o->attacker && o->attacker->itemIndex ? o->attacker : nullptr;
  if (owner && !(owner->flags & kDcbDestroyed)) {
    dcb_Remove(o);  // its wreck is not burning yet
    return;
  }
  const DCB& at = owner ? *owner : *o;
  const int32_t n = o->speed;
  DCB* puff = dcb_SpawnDustPuff(at.x, at.y, at.z, std::min(5 * n, 255));
  // Later puffs start further through their lives and fade sooner.
  if (puff) puff->aux[1] = Clamp32(int64_t{puff->aux[1]} + int64_t{2} * n * puff->aux[2]);
  if (n < 3) {
    DCB* debris = dcb_SpawnDebris(at.x, at.y, at.z, 0, 10 * n);
    if (debris) {
      debris->aux[3] = 6;
      debris->aux[4] = 0x1c000;
    }
  }
  o->speed = n + 1;
  // The generator ends after its 40th puff.
  if (o->speed >= 40) {
    dcb_Remove(o);
    return;
  }
  // Waits grow slightly with age, from 24 to 39 ticks at first up to 28 to 43 at the end.
  o->thinkDelay = 24 + RandomBelow(16) + o->speed / 8;
}

void move_smok(DCB* o) {
  // The sideways drift comes from vy alone, a quarter as strong along y as along x.
  o->x = Clamp32(int64_t{o->x} + o->vy);
  o->y = Clamp32(int64_t{o->y} + o->vy / 4);
  o->z = Clamp32(int64_t{o->z} + o->vz);
  o->roll += 0x1000000;
  o->scale = std::min(o->scale + std::max(o->scale >> 7, 1), std::max(o->scale, 4 * kUnit));
  o->vz += 20;
  o->vy += 8;
  AgeSmoke(o);
}

void move_smk2(DCB* o) {
  Move(o);
  // This bit is set for four of every eight values of thinkDelay, so growth and drag apply in only
  // half of them.
  if (o->thinkDelay & 4) {
    o->vz += 16;
    o->vx -= o->vx / 64;
    o->vy -= o->vy / 64;
    Grow(o);
  }
  if (!AgeSmoke(o)) return;
  SettleSpin(o);
}

void move_fire(DCB* o) {
  Move(o);
  if (o->thinkDelay & 4) {
    if (o->vz < 512) o->vz += 16;
    o->vx -= o->vx / 256;
    o->vy -= o->vy / 256;
    Grow(o);
    // White hot, through yellow and orange, to dark red and out.
    const int32_t h = 6 * o->thinkDelay;
    if (h < 256)
      o->colour = Rgb(255, colour_Lerp(255, 192, h), colour_Lerp(192, 64, h));
    else if (h < 512)
      o->colour = Rgb(colour_Lerp(255, 192, h - 256), colour_Lerp(192, 64, h - 256), colour_Lerp(64, 0, h - 256));
    else if (h < 768)
      o->colour = Rgb(colour_Lerp(192, 0, h - 512), colour_Lerp(64, 0, h - 512), 0);
    else {
      dcb_Remove(o);
      return;
    }
  }
  o->alpha = 255;
  SettleSpin(o);
}

void move_gdeb(DCB* o) {
  Move(o);
  o->heading += 0x1000000;
  o->pitch += 0x3800000;
  o->roll += 0x7000000;
  if (o->z <= Ground(o->x, o->y)) {
    dcb_Remove(o);
    return;
  }
  o->vz = Clamp32(int64_t{o->vz} - kGravity);
}

void move_shck(DCB* o) {
  // The minimum of 1 keeps a scale below 64 growing, where the shift alone would give 0.
  o->scale = Clamp32(int64_t{o->scale} + std::max(o->scale >> 6, 1));
  if (o->scale > 64 * kUnit) dcb_Remove(o);
}

}  // namespace ks2
