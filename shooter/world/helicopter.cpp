// The computer-flown attack helicopter (class helo): every 8 ticks its AI
// spins the rotors up or down and chooses between attacking a target,
// flying its waypoint path, flying home, hovering and landing; every tick
// the move handler flies, banks and lands the body and fires the gun in
// bursts. Rotor damage makes it smoke, spin, and at last fall.
#include <algorithm>
#include <cstdlib>

#include "shooter/render/model.h"
#include "shooter/render/model3di.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/los.h"
#include "shooter/world/round.h"
#include "shooter/world/script.h"
#include "shooter/world/soldier.h"
#include "shooter/world/soldier_shared.h"
#include "shooter/world/standins_behaviour.h"
#include "shooter/world/vehicle.h"
#include "shooter/world/vehicle_shared.h"
#include "shooter/world/world.h"

namespace ks2 {

using namespace vehicle;
using soldier::Clamp32;

namespace {

constexpr int32_t kSideGunHelicopter = 2021, kNoseGunHelicopter = 2018;
constexpr int32_t kFlying = 0x13FFFFFF;  // rotor speed above which it flies
constexpr int32_t kRotorTop = 0x1B000000;
constexpr int32_t kLeash = 100 * kUnit;
constexpr int32_t kReach = 3 * kUnit;  // how far below it looks for a standing place
constexpr int32_t kGunWeapon = 12;
constexpr int32_t kGunPivot = 4, kMuzzlePivot = 8, kSmokePivot = 2;
constexpr uint32_t kLeashed = 0x2;
constexpr uint32_t kCrashMarks = 0x10C;  // destroyed, settled, network dirty

const VehicleServices& V() { return vehicle_Services; }
int32_t Ground(int32_t x, int32_t y) { return V().groundHeight ? V().groundHeight(x, y) : 0; }
int32_t Water() { return V().waterLevel ? V().waterLevel() : 0; }
// Added as unsigned, so a sum past the 32-bit range wraps round in place of being undefined signed
// overflow. Angles rely on the wrap.
int32_t Add(int32_t a, int32_t b) { return S(U(a) + U(b)); }

int32_t RotorLoop(const DCB& h) {
  switch (ItemId(h)) {
    case 2021: return 503;
    case 2005: case 2018: case 2028: case 2029: return 502;
    default: return 0;
  }
}

// Distance over the ground only; height is left out. The differences are widened to 64 bits before
// squaring, because even modest fixed-point distances square past 32 bits.
int32_t GroundDistance(int32_t x, int32_t y, int32_t tx, int32_t ty) {
  const int64_t dx = int64_t{tx} - x, dy = int64_t{ty} - y;
  return Clamp32(math_Sqrt64(dx * dx + dy * dy));
}

// Smoke at the smoke point (the body's position on a model without it).
void Smoke(DCB* h) {
  Vec3 p{h->x, h->y, h->z};
  helo_SmokePoint(h, &p);
  if (V().dustPuff) V().dustPuff(p.x, p.y, p.z, 255);
}

// The engine note follows the main rotor; the rotor loop plays while it turns.
void RotorSound(DCB* h) {
  // The rate is clamped at both ends: stopped rotors give 0x5000, raised to 0x6000, and the top
  // speed 0x1B000000 gives 0xD800 + 0x5000 = 0x12800, cut to 0x12000.
  h->engineRate = std::clamp((h->aux[0] >> 13) + 0x5000, 0x6000, 0x12000);
  const int32_t loop = RotorLoop(*h);
  if (h->aux[0] != 0 && !h->ambient && loop && V().ambientAttach) V().ambientAttach(loop, h);
  if (h->aux[0] == 0 && h->ambient && V().ambientDetach) V().ambientDetach(h);
}

// Both the vertical speed (aux[5]) and the vertical acceleration (aux[6]) must be cleared, since
// move_helo adds them in every tick and would push the body off its skids' height again.
void Landed(DCB* h, int32_t floor) {
  h->z = Add(floor, helo_SkidHeight(h));
  h->aux[5] = h->aux[6] = 0;
}

// Step 10 of the think: hold the flight band, or come down and land.
// True while it settles onto the ground with the rotors at speed (they
// stay wanted until it sits).
bool HoldOrLand(DCB* h) {
  // Rotor damage raises the shift, which widens the altitude tolerance in helo_Altitude: a sound
  // rotor gets 256 << 1 = 512, a badly damaged one 256 << 5 = 8192.
  const int32_t shift = h->aux[15] < 3 ? 1 : std::min(h->aux[15], 5);
  if (h->aux[4] != 0 && h->aux[0] > kFlying) {
    if (h->aux[4] == 1) helo_Altitude(h, 8 * kUnit, kUnit, shift);
    if (h->aux[4] == 2) helo_Altitude(h, 18 * kUnit, 4 * kUnit, shift);
    return false;
  }
  // aux[17] keeps the standing height for move_helo, which stops the fall on it between thinks.
  h->aux[17] = V().standingHeight ? V().standingHeight(h, kReach) : Ground(h->x, h->y);
  int32_t floor = h->aux[17];
  // A live helicopter can rest on the water surface; a wreck ignores it and sinks to the ground or
  // standing place below.
  if (!(h->flags & kDcbDestroyed)) floor = std::max(floor, Water());
  const int64_t skidTop = int64_t{floor} + helo_SkidHeight(h);
  if (h->aux[0] > kFlying) {
    h->aux[7] = Clamp32(int64_t{h->z} - floor);
    if (h->aux[7] >= 0x90001) {
      helo_Altitude(h, 8 * kUnit, kUnit, shift);
      return false;
    }
    // From rest, eight ticks of -154 bring the sink speed to -1232, so the next think stops
    // accelerating it. That stays well short of the -4096 at which move_helo counts the touchdown
    // as a crash. Returning true keeps the rotors turning; losing lift here would turn the descent
    // into a fall.
    if (h->z > skidTop) {
      h->aux[6] = h->aux[5] < -1023 ? 0 : -154;  // settle gently
      return true;
    }
    Landed(h, floor);
    return false;
  }
  if (h->z > skidTop)
    h->aux[6] = -308;  // without lift it falls
  else
    Landed(h, floor);
  return false;
}

// Main and tail speeds (aux[0] and aux[2]) change by one step per think. From rest it takes 40
// steps of 0x800000 to pass kFlying and 54 to reach kRotorTop. Running down is slower, and slower
// still below 0x700000. A wanted flight band (aux[4] not 0) spins them up even when the caller
// asks for no rotors.
void SpinRotors(DCB* h, bool wanted) {
  for (int i : {0, 2}) {
    int32_t& r = h->aux[i];
    if (wanted || h->aux[4] != 0) {
      if (r < kRotorTop) r += 0x800000;
    } else if (r > 0x700000) {
      r -= 0x400000;
    } else if (r > 0) {
      r = std::max(r - 0x20000, 0);
    }
  }
}

// Steps 11 to 13 of the think.
void FinishThink(DCB* h, bool rotorsWanted) {
  SpinRotors(h, rotorsWanted);
  // Damage above 2 grows by itself, on about one think in eight, until it reaches 17. On the way
  // it passes the thresholds in helo_Altitude: above 6 the craft can only climb, above 11 it
  // falls.
  if (!(h->flags & kDcbDestroyed) && h->aux[15] > 2) {
    Smoke(h);
    if (h->aux[15] <= 16 && (math_Random() & 7) == 0) ++h->aux[15];  // the damage spreads
  }
  RotorSound(h);
  if (h->ai) {
    h->ai->modeTime += h->thinkDelay;
    h->ai->sightTime += h->thinkDelay;
  }
}

// The gun's bearing and elevation from the muzzle; false without one.
bool GunSolution(const DCB* h, Vec3* muzzle, uint32_t* bearing, uint32_t* elevation) {
  if (!h->ai || !helo_GunMuzzle(h, muzzle)) return false;
  AimAt(muzzle->x, muzzle->y, muzzle->z, h->ai->targetX, h->ai->targetY, h->ai->targetZ, bearing, elevation);
  return true;
}

// The wrapped difference is the short way round the circle. It is widened before abs because the
// most negative 32-bit value has no positive counterpart.
bool Apart(int32_t a, int32_t b, int32_t limit) { return std::abs(int64_t{S(U(a) - U(b))}) > limit; }
// The dead zone is twice the step, so the gun stops short of the wanted angle and doesn't swing
// back and forth over it. From 0 towards 0x20000000 it takes 62 steps and rests at 0x1F000000. The
// step also leaves bit 0 alone, which ai_helo uses in aux[11] as its set-up mark.
void StepGun(int32_t* angle, int32_t wanted) {
  if (!Apart(wanted, *angle, 0x1000000)) return;
  *angle = S(U(*angle) + (S(U(wanted) - U(*angle)) > 0 ? 0x800000u : 0u - 0x800000u));
}

}  // namespace

int32_t helo_SkidHeight(const DCB* helicopter) {
  switch (ItemId(*helicopter)) {
    case 2021: return 0x37000;
    case 2005: return 0x38000;
    case 2028: return 0x41000;
    case 2029: return 0x34000;
    default: return 0x3F000;
  }
}

int32_t helo_TargetDistance(const DCB* helicopter) {
  return GroundDistance(helicopter->x, helicopter->y, helicopter->ai->targetX, helicopter->ai->targetY);
}
// Measured from the place where the target was taken (aux[9], aux[10]) to the target, not from the
// helicopter, so chasing doesn't stretch the leash.
int32_t helo_LeashDistance(const DCB* helicopter) {
  return GroundDistance(helicopter->aux[9], helicopter->aux[10], helicopter->ai->targetX, helicopter->ai->targetY);
}

// Uses the gun's present angles, not the wanted ones in aux[13] and aux[14], so the muzzle moves
// as the gun turns.
bool helo_GunMuzzle(const DCB* helicopter, Vec3* muzzle) {
  return PivotInWorld(helicopter, kGunPivot, U(helicopter->aux[11]), U(helicopter->aux[12]), kMuzzlePivot, muzzle);
}

bool helo_SmokePoint(const DCB* helicopter, Vec3* point) {
  return PivotInWorld(helicopter, -1, 0, 0, kSmokePivot, point);
}

// Sets only the vertical acceleration aux[6]; move_helo turns it into speed and height. The craft
// is kept between base and base + band above the highest floor found around and ahead of it, and
// aux[7] is left holding the height over that floor.
void helo_Altitude(DCB* helicopter, int32_t base, int32_t band, int32_t shift) {
  DCB* h = helicopter;
  AiState* ai = h->ai;
  // FinishThink adds 8 to modeTime each think, so the standing height is looked up again only
  // about every eighth think; between times the stored one serves.
  if (ai && ai->modeTime > 62) {
    ai->modeTime = 0;
    h->aux[17] = V().standingHeight ? V().standingHeight(h, kReach) : Ground(h->x, h->y);
  }
  const int32_t four = 4 * kUnit;
  int32_t floor = std::max({h->aux[17], Ground(Add(h->x, four), h->y), Ground(Add(h->x, -four), h->y),
                            Ground(h->x, Add(h->y, four)), Ground(h->x, Add(h->y, -four)), Water()});
  int32_t s = 0, c = 0;
  math_SinCos(h->heading, &s, &c);
  const int32_t o = fx_Mul(h->speed, c), r = fx_Mul(h->speed, s);
  int32_t rises = 1;
  // Looks ahead by one, two and four times the speed vector. Each sample higher than the last
  // highest raises the floor and adds one to rises, so steep ground ahead is met with up to four
  // times the climb acceleration.
  for (int32_t k : {1, 2, 4}) {
    const int32_t ahead = Ground(Clamp32(h->x + int64_t{k} * o), Clamp32(h->y + int64_t{k} * r));
    if (ahead > floor) {
      floor = ahead;
      ++rises;
    }
  }
  h->aux[7] = Clamp32(int64_t{h->z} - floor);
  // The tolerance is added on the side the craft is moving towards. With base 8, band 1 and a step
  // of 512, a sinking craft is in the band from 8 units - 512 to 9 units - 512, any other from 8
  // units to 9 units + 512.
  const bool descending = h->aux[5] < 0;
  const int64_t step = int64_t{256} << std::clamp(shift, 0, 20);
  int64_t a = int64_t{floor} + base;
  if (descending) a -= step;
  int64_t diff = a - h->z;
  if (h->z >= a) {
    int64_t width = band;
    if (!descending) width += step;
    diff = std::min<int64_t>(a + width - h->z, 0);
  }
  if (h->aux[15] > 11) {
    h->aux[6] = -308;  // the rotor is gone: it falls
    return;
  }
  if (h->aux[15] > 6) diff = 1;  // the damaged rotor only keeps it climbing
  // Too high: it sinks faster until its speed passes -2047, then brakes. In the band the speed is
  // damped with a small downward pull: -205 when climbing, 51 when sinking, -77 when level. Too
  // low: it climbs until its speed reaches 2048.
  if (diff < 0) {
    h->aux[6] = h->aux[5] < -2047 ? 256 : -rises * 256;
  } else if (diff == 0) {
    h->aux[6] = (h->aux[5] > 0 ? -128 : h->aux[5] < 0 ? 128 : 0) - 77;
  } else {
    h->aux[6] = h->aux[5] >= 2048 ? -256 : rises * 256;
  }
}

// Needs h->ai, and sets the altitude itself, so the think doesn't call HoldOrLand after it. It
// slows as it closes in and stops in the second range, where the shooting is done.
void helo_Attack(DCB* helicopter) {
  DCB* h = helicopter;
  AiState& ai = *h->ai;
  TrackTarget(h, 187);
  h->wantedHeading = S(soldier::Bearing(*h, ai.targetX, ai.targetY));
  const int32_t d = helo_TargetDistance(h);
  const bool sideGun = ItemId(*h) == kSideGunHelicopter;
  if (d < 0x80001) {
    h->wantedSpeed = 5 * kUnit;
    helo_Altitude(h, 8 * kUnit, kUnit, 5);
  } else if (d < 0x1E0001) {
    h->wantedSpeed = 0;
    helo_Altitude(h, 8 * kUnit, kUnit, 7);
    // Turning the body 67.5 degrees past the target's bearing puts the target at -67.5 degrees,
    // inside the door gun's arc of -135 to -45. The 22.5 degrees used farther out only begin that
    // turn while it still closes in.
    if (sideGun) h->wantedHeading = Add(h->wantedHeading, 0x30000000);
  } else if (d < 0x500001) {
    h->wantedSpeed = 5 * kUnit;
    helo_Altitude(h, 8 * kUnit, kUnit, 5);
    if (sideGun) h->wantedHeading = Add(h->wantedHeading, 0x10000000);
  } else {
    h->wantedSpeed = 15 * kUnit;
    helo_Altitude(h, 18 * kUnit, 4 * kUnit, 4);
  }
}

// Returns 1 while it is still flying home, with the altitude already set; 0 once within 0x40000 of
// home, with no altitude set, so that the caller goes on to hover or land.
int helo_ReturnHome(DCB* helicopter) {
  DCB* h = helicopter;
  AiState& ai = *h->ai;
  h->wantedHeading = S(soldier::Bearing(*h, ai.homeX, ai.homeY));
  const int32_t d = GroundDistance(h->x, h->y, ai.homeX, ai.homeY);
  if (d >= 80 * kUnit) {
    h->wantedSpeed = 15 * kUnit;
    helo_Altitude(h, 18 * kUnit, 4 * kUnit, 2);
  } else if (d < 0x40001) {
    h->wantedSpeed = 0;
    return 0;
  } else if (d < 30 * kUnit) {
    h->wantedSpeed = 0x28000;
    helo_Altitude(h, 8 * kUnit, kUnit, 0);
  } else {
    h->wantedSpeed = 5 * kUnit;
    helo_Altitude(h, 18 * kUnit, 4 * kUnit, 1);
  }
  return 1;
}

// Sets heading and speed but no altitude; on a 1 the caller picks the high band and HoldOrLand
// keeps it.
int helo_FollowPath(DCB* helicopter) {
  DCB* h = helicopter;
  AiState* ai = h->ai;
  if (!ai || ai->pathMode != 1 || ai->pathIndex == 0) return 0;
  uint32_t heading = 0, finalHeading = 0;
  int32_t distance = 0;
  switch (ai_PathStep(h, 1, &heading, &distance, &finalHeading)) {
    case PathStep::kNone:
      return 0;
    case PathStep::kEnded:
      // Where a stop-at-end path ends is home from now on.
      ai->homeX = h->x, ai->homeY = h->y, ai->homeZ = h->z;
      return 0;
    default:
      h->wantedHeading = S(heading);
      h->wantedSpeed = GroupSpeed(*h);
      return 1;
  }
}

void helo_FindTarget(DCB* helicopter) {
  DCB* h = helicopter;
  DCB* target = SearchTarget(h);
  if (!target) return;
  // A leashed helicopter leaves what is far off to others.
  if ((h->ai->flags & kLeashed) && GroundDistance(h->x, h->y, target->x, target->y) > kLeash) return;
  TakeTarget(h, target, &h->aux[8]);
  h->aux[9] = h->x, h->aux[10] = h->y;
}

void helo_AimGun(DCB* helicopter) {
  DCB* h = helicopter;
  AiState& ai = *h->ai;
  Vec3 from;
  // Without a muzzle the gun still follows the target from the body.
  if (!helo_GunMuzzle(h, &from)) from = Vec3{h->x, h->y, h->z};
  uint32_t b = 0, e = 0;
  AimAt(from.x, from.y, from.z, ai.targetX, ai.targetY, ai.targetZ, &b, &e);
  int32_t g = S(b - h->heading), rise = S(e - h->pitch);
  switch (ItemId(*h)) {
    case kNoseGunHelicopter:
      g = std::clamp(g, -0x20000000, 0x20000000);
      rise = std::clamp(rise, -0x20000000, 0);
      break;
    // Dead ahead, g = 0 lies 0x40000000 from the left side, so the gun waits at the front end,
    // 0xE0000000. A target straight to the right wraps to the most negative difference and sends
    // it to the rear end, 0xA0000000.
    case kSideGunHelicopter: {
      // The door gun covers the left side: off its arc it waits at the
      // nearer end.
      const int32_t fromSide = S(U(g) - 0xC0000000u);
      if (fromSide > 0x20000000) g = S(0xE0000000u);
      if (fromSide < -0x20000000) g = S(0xA0000000u);
      rise = std::clamp(rise, -0xC000000, 0);
      break;
    }
    default:
      break;
  }
  h->aux[13] = g;
  h->aux[14] = rise;
}

// The arc is tested again on the unclamped angles, because helo_AimGun parks the gun at the end of
// its arc for a target outside it, and no shot may go out then. The shot follows the line from
// muzzle to target, not the barrel's present angle.
void helo_FireGun(DCB* helicopter) {
  DCB* h = helicopter;
  h->weapon = kGunWeapon;
  Vec3 muzzle;
  uint32_t b = 0, e = 0;
  if (!GunSolution(h, &muzzle, &b, &e)) return;
  const int32_t yaw = S(b - h->heading), rise = S(e - h->pitch);
  switch (ItemId(*h)) {
    case kNoseGunHelicopter:
      if (yaw < -0x20000000 || yaw > 0x20000000 || rise < -0x20000000 || rise > 0) return;
      break;
    case kSideGunHelicopter:
      if (yaw < -0x60000000 || yaw > -0x20000000 || rise < -0xC000000 || rise > 0) return;
      break;
    default:
      break;
  }
  if (V().fireShot) V().fireShot(h, ScatteredShot(muzzle, b, e, h->aux[8]));
}

// One large blast at the body and two small ones 4 units ahead and behind. It marks nothing
// itself; the callers set kCrashMarks, which keeps a later think or tick from blowing it up again.
void helo_Crash(DCB* helicopter) {
  DCB* h = helicopter;
  if (!V().explode) return;
  const int32_t z = Add(h->z, kUnit);
  V().explode(h->attacker, h->x, h->y, z, 40, h->heading);
  int32_t s = 0, c = 0;
  math_SinCos(h->heading, &s, &c);
  const int32_t dx = fx_Mul(4 * kUnit, c), dy = fx_Mul(4 * kUnit, s);
  V().explode(h->attacker, Add(h->x, dx), Add(h->y, dy), z, 10, h->heading);
  V().explode(h->attacker, Add(h->x, -dx), Add(h->y, -dy), z, 10, h->heading);
}

// Also does the turning: at a height (aux[7]) of 0x60000 or less the heading is left alone and the
// body rolls level. Above it the bank grows with turn rate times speed, up to 22.5 degrees, and
// changes by at most 0x400000 a tick, 64 ticks from level to full.
void helo_Bank(DCB* helicopter) {
  DCB* h = helicopter;
  int32_t wanted = 0;
  if (h->aux[7] > 0x60000) {
    dcb_TurnToward(h);
    const int64_t roll = (-int64_t{h->turn} * 8 * h->speed) >> 16;
    wanted = static_cast<int32_t>(std::clamp<int64_t>(roll, -0x10000000, 0x10000000));
  }
  const int32_t d = S(U(wanted) - h->roll);
  h->roll += U(std::clamp(d, -0x400000, 0x400000));
}

void ai_helo(DCB* object, int32_t event) {
  DCB* h = object;
  h->thinkDelay = 8;
  // A client decides nothing: it only renews smoke and sound.
  if (!game_Setup.isHost) {
    if (h->flags & kDcbDestroyed) {
      if (V().ambientDetach) V().ambientDetach(h);
      h->thinkDelay = 1024;
      return;
    }
    if (h->aux[15] >= 3) Smoke(h);
    RotorSound(h);
    h->thinkDelay = 16;
    return;
  }
  // Bit 0 of aux[11] marks the gun as set up, so the door gun is swung to its left side only once.
  if (!(h->aux[11] & 1)) {
    if (h->aux[11] == 0 && ItemId(*h) == kSideGunHelicopter) h->aux[11] = h->aux[13] = S(0xC0000000u);
    h->aux[11] |= 1;
  }
  AiState* ai = h->ai;
  // With the band and both rotors at zero, HoldOrLand takes its branch without lift, and the wreck
  // falls until it reaches the floor.
  if (h->flags & kDcbDestroyed) {
    h->thinkDelay = (h->flags & kDcbSettled) ? 1024 : 64;
    h->flags |= kDcbChanged;
    if (ai) ai->target = nullptr;
    h->aux[4] = h->aux[0] = h->aux[2] = 0;
    HoldOrLand(h);
    return FinishThink(h, false);
  }
  if (h->hitPoints <= 0) {
    h->flags |= kCrashMarks;
    h->wantedSpeed = 0;
    helo_Crash(h);
    h->vx = h->vy = h->vz = 0;
    h->aux[5] = 0;
    h->thinkDelay = 16;
    return;
  }
  // The hits counted in aux[15] drive the damage stages: from 3 it smokes and spins. No flying is
  // decided on this event.
  if (event == kAiDamaged) {
    // The rotors and part 6 take the hit in place of a point of the body.
    if (HitPart == 3 || HitPart == 4) ++h->aux[15], ++h->hitPoints;
    if (HitPart == 6) ++h->aux[16], ++h->hitPoints;
    return;
  }
  if (!ai) {
    HoldOrLand(h);
    return FinishThink(h, false);
  }
  bool rotorsWanted = false;
  if (!(ai->flags & kAiPassive)) {
    if (ai->target && (ai->flags & kAiTargetDead) && ai->pause > 0) ai->target = nullptr;
    // searchTime drops by one per think without a target, so 60 keeps it from searching for about
    // 480 ticks, while it holds the low band.
    if (ai->target && (ai->flags & kLeashed) && helo_LeashDistance(h) > kLeash) {
      ai->target = nullptr;
      ai->searchTime = 60;
      h->aux[4] = 1;
    }
    if (!ai->target) {
      if (ai->searchTime <= 0) helo_FindTarget(h);
      if (!ai->target) --ai->searchTime;
    }
  }
  // Before the rotors have lift it only aims and spins up; the attack flight starts once aux[0]
  // passes kFlying.
  if (ai->target) {
    if (h->aux[0] > kFlying) helo_Attack(h);
    helo_AimGun(h);
    return FinishThink(h, true);
  }
  if (helo_FollowPath(h)) {
    h->aux[4] = 2;
  } else if ((ai->flags & kLeashed) && helo_ReturnHome(h)) {
    h->aux[4] = 1;
    return FinishThink(h, true);
  } else {
    h->wantedSpeed = 0;
    if (ai->alert == 2) {
      h->aux[4] = 1;
      rotorsWanted = true;
    } else if (h->speed >= 1024) {
      h->aux[4] = 1;
    } else {
      // Idle near the ground it comes down and lands; higher up it keeps
      // to the low band.
      h->aux[4] = h->aux[7] > 0x8FFFF ? 1 : 0;
      if (h->aux[7] > 8 * kUnit) rotorsWanted = true;
    }
    h->flags |= kDcbChanged;
  }
  // Has to come before FinishThink, which spins the rotors by its answer.
  if (HoldOrLand(h)) rotorsWanted = true;
  FinishThink(h, rotorsWanted);
}

// Height moves by the old vertical speed before the acceleration is added. aux[1] and aux[3] are
// the rotor angles, advanced by the speeds in aux[0] and aux[2], and wrap round.
void move_helo(DCB* object) {
  DCB* h = object;
  h->aux[1] = Add(h->aux[1], h->aux[0]);
  h->aux[3] = Add(h->aux[3], h->aux[2]);
  h->z = Add(h->z, h->aux[5]);
  h->aux[5] = Add(h->aux[5], h->aux[6]);
  // The spin per tick is 0xC00000 at damage 3, about one degree, and is capped at 0x1400000 from
  // damage 5 on.
  if (!(h->flags & kDcbDestroyed) && h->aux[15] > 2)
    h->heading += U(std::min<int64_t>(int64_t{h->aux[15]} << 22, 0x1400000));  // the damaged tail spins it
  // Only a sinking body is stopped at the floor. A fall at -308 a tick passes -4096 on the 14th
  // tick, so a short drop is survived. After a soft contact the speed stays until the think's
  // Landed clears it.
  if (h->aux[5] < 0) {
    const int64_t floor = int64_t{std::max(Ground(h->x, h->y), h->aux[17])} + helo_SkidHeight(h);
    if (h->z < floor) {
      const bool hard = h->aux[5] < -4096;
      h->z = Clamp32(floor);
      if (game_Setup.isHost && hard && !(h->flags & kDcbDestroyed)) {
        helo_Crash(h);
        h->vx = h->vy = h->vz = 0;
        h->aux[5] = 0;
        h->flags |= kCrashMarks;
      }
    }
  }
  StepGun(&h->aux[11], h->aux[13]);
  StepGun(&h->aux[12], h->aux[14]);
  AiState* ai = h->ai;
  // Without a target, or on a client, the wanted speed counts only while the rotors give lift;
  // otherwise it brakes to a stop.
  if (!game_Setup.isHost || !ai || !ai->target) {
    dcb_ApproachSpeed(h, h->aux[0] > kFlying ? h->wantedSpeed : 0);
    dcb_MoveFlat(h);
    h->pitch = U(-h->speed) << 8;
    helo_Bank(h);
    return;
  }
  helo_Bank(h);
  dcb_ApproachSpeed(h, h->wantedSpeed);
  dcb_MoveFlat(h);
  h->pitch = U(-h->speed) << 8;
  // The burst waits until the gun's yaw is within about 17 degrees of the wanted one. Elevation
  // isn't waited for.
  if (Apart(h->aux[13], h->aux[11], 0xBFFFFFF)) return;
  BurstTick(h, 7, &h->aux[8], helo_FireGun);
}

}  // namespace ks2
