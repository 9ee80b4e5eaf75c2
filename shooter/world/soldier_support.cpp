// The soldiers' support routines: target search and sharing, alert boxes,
// detours around steep ground and water, the line of fire and aiming.
#include <cmath>
#include <cstdlib>

#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/render/chat.h"
#include "shooter/render/commands.h"
#include "shooter/render/terrain.h"
#include "shooter/system/texttool.h"
#include "shooter/world/anim.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/los.h"
#include "shooter/world/player.h"
#include "shooter/world/script.h"
#include "shooter/world/soldier.h"
#include "shooter/world/soldier_shared.h"
#include "shooter/world/update.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {

// The table is built on the first call, so the global below can be initialised from it whatever
// order other globals are set up in.
const SoldierServices& soldier_DefaultServices() {
  static const SoldierServices services = [] {
    SoldierServices s{};
    s.sendSound = server_SendObjectSound;
    s.organicKilled = server_OnOrganicKilled;
    s.playerKilled = server_OnPlayerKilled;
    s.fireFromMuzzle = dcb_FireFromMuzzle;
    s.localPerson = player_GetLocalDcb;
    s.groundHeight = terrain_GetHeight;
    // A lambda, so that the water height is read afresh at each call instead of being fixed when
    // the table is built.
    s.waterLevel = [] { return terrain_Def.waterHeight; };
    s.systemLine = hud_AddSystemLine;
    s.gameString = texttool_GetGameString;
    s.zoomLevel = player_GetZoomLevel;
    return s;
  }();
  return services;
}
// A mutable copy of the defaults: an entry may be replaced or emptied, which is why the routines
// below test most entries before calling them.
SoldierServices soldier_Services = soldier_DefaultServices();

namespace soldier {

const PlayAnimEntry* CurrentEntry(const DCB* dcb) {
  const auto* map = dcb->itemDef ? static_cast<const PlayAnimMap*>(dcb->itemDef->playAnim) : nullptr;
  // The animation number is checked against the map's size before it is used as an index; callers
  // must cope with null.
  if (!map || dcb->animation < 0 || dcb->animation >= kAnimNumbers) return nullptr;
  return &map->entries[dcb->animation];
}

int32_t SpeedFactor1(const DCB* dcb) {
  const PlayAnimEntry* e = CurrentEntry(dcb);
  return e ? e->factor1 : kUnit;
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

int32_t Distance(const DCB& a, int32_t x, int32_t y, int32_t z) {
  // The differences are taken in 64 bits, since two coordinates at opposite ends of the range
  // differ by more than an int32_t holds, and are then clamped for the 32-bit routine.
  return math_Distance3(Clamp32(std::llabs(int64_t{x} - a.x)), Clamp32(std::llabs(int64_t{y} - a.y)),
                        Clamp32(std::llabs(int64_t{z} - a.z)));
}

uint32_t Bearing(const DCB& from, int32_t x, int32_t y) {
  return math_Atan2(Clamp32(int64_t{x} - from.x), Clamp32(int64_t{y} - from.y));
}

int32_t TurnOff256(uint32_t a, uint32_t b) {
  // The unsigned subtraction wraps, and the signed cast then picks the shorter way round: a
  // difference of 0xFF000000 becomes -0x1000000 and gives 1, not 255. Widening to 64 bits lets
  // exactly half a turn, -2^31, be negated and give 128.
  const int64_t d = static_cast<int32_t>(a - b);
  return static_cast<int32_t>(std::llabs(d) >> 24);
}

bool Sees(const DCB* looker, const DCB* target) {
  // Both ends are raised by one unit, so the line runs above the two stored positions and not
  // along the ground between them.
  const Vec3 from{looker->x, looker->y, Clamp32(int64_t{looker->z} + kUnit)};
  const Vec3 to{target->x, target->y, Clamp32(int64_t{target->z} + kUnit)};
  const int sight = ai_LineOfSight(looker, from, target, to);
  return sight == 1 || sight == 2;
}

void Alert(DCB* person) {
  // The person must have an AI state; it is not tested here.
  person->ai->alert = 2;
  aware_GroupAlerted(person->group);
}

void Say(DCB* person, int slot) {
  if (soldier_Services.sendSound) soldier_Services.sendSound(person, slot);
}

DCB* LocalPerson() { return soldier_Services.localPerson ? soldier_Services.localPerson() : nullptr; }

bool Live(const DCB& d) { return d.itemIndex && !(d.flags & kDcbDestroyed); }

}  // namespace soldier

using namespace soldier;

namespace {

// |bearing to (dx, dy) - heading| in 1/256 turn (0..128), as
// TurnOff256(math_Atan2(dx, dy), heading) gives it, without the exact
// arc tangent where the double one lies clearly inside a step.
int32_t OffHeading256(int32_t dx, int32_t dy, uint32_t heading) {
  // Taken through 64 bits because the absolute value of INT32_MIN does not fit an int32_t.
  const uint32_t ax = static_cast<uint32_t>(std::llabs(int64_t{dx})), ay = static_cast<uint32_t>(std::llabs(int64_t{dy}));
  // Near an axis, or at the origin, the exact routine answers at once.
  if ((ay >> 10) > ax || (ax >> 10) > ay) return TurnOff256(math_Atan2(dx, dy), heading);
  constexpr double kToAngle = 4294967296.0 / (2 * M_PI);
  double d = std::atan2(double(dy), double(dx)) * kToAngle - double(heading);
  // Brings the difference to the shorter way round, as the signed cast does in TurnOff256. Without
  // it, headings on either side of zero would seem almost a full turn apart.
  d = std::remainder(d, 4294967296.0);  // -2^31 .. 2^31
  const double steps = std::fabs(d) / 16777216.0;
  // TurnOff256 cuts down to whole steps, so a tiny error matters just beside a step's edge:
  // 4.999999 and 5.000001 would give 4 and 5. Those cases go to the exact routine.
  const double fraction = steps - std::floor(steps);
  // Within a hair of a step's edge the exact value decides.
  if (fraction < 1e-5 || fraction > 1 - 1e-5) return TurnOff256(math_Atan2(dx, dy), heading);
  return static_cast<int32_t>(steps);
}

struct Candidate {
  DCB* dcb;
  int64_t score;
};

}  // namespace

// Scores everyone in the view cone, then returns the best-scored person in sight, with *chance
// telling how strongly the searcher reacts. An early return sets *chance to 0 but leaves *nearest
// unwritten, so the caller must not rely on it then.
DCB* ai_FindTarget(DCB* person, int32_t* chance, int32_t* nearest) {
  *chance = 0;
  AiState* ai = person ? person->ai : nullptr;
  if (!ai || (person->team == 0 && !(ai->flags & kAiAnyTeam)) || (ai->flags & kAiPassive)) return nullptr;
  // The cone is a half angle in 1/256 turn. Setting the lowest bit keeps it at least 1, since the
  // angle factor below divides by it.
  const int32_t cone = (ai->viewCone >> 9) | 1;
  const bool anyTeam = ai->flags & kAiAnyTeam;
  DCB* const hidden = (input_DebugFlags & kDebugHideLocal) ? LocalPerson() : nullptr;
  DCB* const local = LocalPerson();
  // A quick test that leaves out what lies plainly outside the cone: the
  // cosine of the off-heading angle against that of a cone a step wider.
  int32_t hs = 0, hc = 0;
  math_SinCos(person->heading, &hs, &hc);
  const double hx = double(hc) / kFixedOne, hy = double(hs) / kFixedOne;
  // The margin is needed because OffHeading256 rounds down: someone 10.9 steps off still passes a
  // cone of 10. From half a turn on, -2 lies below any cosine, so the quick test rejects nobody.
  const double wider = cone + 2 >= 128 ? -2.0 : std::cos((cone + 2) * (2 * M_PI / 256));
  int32_t nearestUnits = 1024;
  // First the scores, in table order; then the sight tests from the best
  // down, so that the first one seen is the winner (the first of equal
  // scores in the table, as a scan in order would find).
  static Candidate candidates[kTableSize[kOrganics]];
  int count = 0;
  for (DCB& c : world_Used(kOrganics)) {
    if (!c.itemIndex || &c == person) continue;
    if (c.team == person->team && !anyTeam) {
      // A fallen team-mate nearby alarms a calm soldier.
      if ((c.flags & kDcbDestroyed) && ai->alert != 2 && (Distance(*person, c.x, c.y, c.z) >> 16) < 50 &&
          Sees(person, &c)) {
        Alert(person);
        Say(person, kPhraseDeadFriend);
      }
      continue;
    }
    if (c.team == 0 && !anyTeam) continue;
    if ((c.flags & kDcbDestroyed) || &c == hidden) continue;
    const int32_t dx = Clamp32(int64_t{c.x} - person->x), dy = Clamp32(int64_t{c.y} - person->y);
    const double flat = std::hypot(double(dx), double(dy));
    if (flat > 0 && (dx * hx + dy * hy) < wider * flat) continue;
    const int32_t v = OffHeading256(dx, dy, person->heading);
    if (v > cone) continue;
    const int32_t n = Distance(*person, c.x, c.y, c.z) >> 16;
    // Counted before the range and sight tests, so *nearest covers players in the cone even if
    // hidden from view. With none nearer it stays at 1024 units.
    if ((c.flags & kDcbPlayer) && n < nearestUnits) nearestUnits = n;
    if (n >= 1000) continue;
    // Runs from 1.0 straight ahead to 0 at the cone's edge. A person exactly on the edge therefore
    // scores nothing and is not listed.
    const int64_t angle = (int64_t{cone - v} << 16) / cone;
    // 100 divided by the distance in whole units, in 16.16; below one unit it stays at 100 to
    // avoid dividing by zero.
    const int64_t nearness = n == 0 ? int64_t{100} << 16 : (int64_t{100} << 16) / n;
    int64_t visibility = SpeedFactor1(&c);
    const bool fired = c.flags & kDcbFiringMark;
    // In this outfit, a person with a speed factor of at most a half counts half within 50 units
    // and not at all beyond. The firing mark cancels the benefit.
    if (visibility <= kUnit / 2 && c.ai && c.ai->loadout[2] == kCamouflageOutfit && !fired)
      visibility = n < 50 ? visibility / 2 : 0;
    // A standing person 20 units straight ahead scores 5.0 * 1.0 * 1.0 = 5.0; with the firing
    // mark, 30.0.
    int64_t score = ((nearness * angle) >> 16) * visibility >> 16;
    if (fired) score *= 6;
    // Under order 2, whoever is targeting the local player counts double, so the soldier tends to
    // pick that person first.
    if (ai->teamOrder == 2 && c.ai && local && c.ai->target == local) score *= 2;
    if ((game_Setup.gameFlags & 0x10) && person->team == 2) score *= 2;
    if (score > 0) candidates[count++] = {&c, score};
  }
  int64_t best = 0;
  DCB* found = nullptr;
  // Scoring is cheap and sight tests are costly, so lines are traced from the best score down and
  // the search stops at the first clear one.
  while (count > 0) {
    int top = 0;
    for (int i = 1; i < count; ++i)
      if (candidates[i].score > candidates[top].score) top = i;
    if (Sees(person, candidates[top].dcb)) {
      best = candidates[top].score;
      found = candidates[top].dcb;
      break;
    }
    // Unseen: out of the running, the order of the rest kept.
    for (int i = top + 1; i < count; ++i) candidates[i - 1] = candidates[i];
    --count;
  }
  // Aggression is a 16.16 factor. With nobody in sight best is still 0, and so is the chance.
  int64_t result = (best * ai->aggression) >> 16;
  // A person not on full alert reacts with a quarter of the chance.
  if (ai->alert != 2) result /= 4;
  *chance = Clamp32(result);
  *nearest = nearestUnits << 16;
  return found;
}

// Passes the person's target to team-mates within 50 units. The result is 0 for no news, 1 for a
// new target, 2 for its death and 3 for a refreshed stale position; with several mates, the last
// one to set it decides.
int ai_ShareTarget(DCB* person) {
  AiState* ai = person ? person->ai : nullptr;
  if (!ai || ai->alert != 2 || !ai->target) return 0;
  const bool dead = ai->flags & kAiTargetDead;
  int result = 0;
  for (DCB& m : world_Used(kOrganics)) {
    if (&m == person || !Live(m) || m.team != person->team || !m.ai || (m.ai->flags & kAiDeaf)) continue;
    const int64_t dx = std::llabs(int64_t{m.x} - person->x), dy = std::llabs(int64_t{m.y} - person->y);
    // The axis tests come first so that the squares stay small. A 16.16 value squared has 32
    // fraction bits, hence 50 * 50 = 2500 shifted by 32.
    if (dx > 50 * kUnit || dy > 50 * kUnit || dx * dx + dy * dy > (int64_t{2500} << 32)) continue;
    AiState& mate = *m.ai;
    auto tell = [&] {
      mate.target = ai->target;
      mate.targetX = ai->targetX, mate.targetY = ai->targetY, mate.targetZ = ai->targetZ;
    };
    if (mate.target == ai->target) {
      if (dead && !(mate.flags & kAiTargetDead)) {
        mate.flags |= kAiTargetDead;
        result = 2;
      } else if (ai->unseenTime < mate.unseenTime) {
        // Has to be worked out before the mate's time is overwritten on the next line.
        const bool stale = int64_t{mate.unseenTime} - ai->unseenTime > 496;
        mate.unseenTime = ai->unseenTime;
        tell();
        if (stale) result = 3;
      }
    } else if (!mate.target) {
      if (dead) {
        Alert(&m);
        mate.flags |= kAiTargetDead;
        tell();
        result = 2;
      } else if (ai->unseenTime < mate.giveUpTime) {
        Alert(&m);
        tell();
        result = 1;
      }
    }
  }
  return result;
}

// Tests a box of 2 units each way on every axis, not a sphere. Fallen persons still in the table
// block the spot as well.
int ai_SpotIsFree(const DCB* person) {
  constexpr int64_t kNear = 2 * kUnit;
  for (const DCB& o : world_Used(kOrganics)) {
    if (&o == person || !o.itemIndex) continue;
    if (std::llabs(int64_t{o.x} - person->x) <= kNear && std::llabs(int64_t{o.y} - person->y) <= kNear &&
        std::llabs(int64_t{o.z} - person->z) <= kNear)
      return 0;
  }
  return 1;
}

namespace {
// The first event box holding the person that the filter accepts; the
// person turns to its centre.
const EventBox* FaceBox(DCB* person, bool enemiesOnly) {
  for (int i = 0; i < world_EventBoxes.count && i < kEventBoxMax; ++i) {
    const EventBox& b = world_EventBoxes.boxes[i];
    // For the enemy filter, the box must carry flag 2 and belong to another team.
    if (enemiesOnly && (!(b.flags & 2) || b.team == person->team)) continue;
    if (person->x < b.x1 || person->x > b.x2 || person->y < b.y1 || person->y > b.y2 || person->z < b.z1 ||
        person->z > b.z2)
      continue;
    // Sets the alert state directly and not through Alert, so telling the group is left to the
    // caller: ai_CheckAlertBoxes does it, ai_CheckEnemyBoxes does not.
    person->ai->alert = 2;
    person->heading = Bearing(*person, Clamp32((int64_t{b.x1} + b.x2) / 2), Clamp32((int64_t{b.y1} + b.y2) / 2));
    return &b;
  }
  return nullptr;
}
}  // namespace

void ai_CheckAlertBoxes(DCB* person) {
  if (!person || !person->ai || (person->ai->flags & kAiDeaf)) return;
  if (FaceBox(person, false)) aware_GroupAlerted(person->group);
}

void ai_CheckEnemyBoxes(DCB* person) {
  if (person && person->ai) FaceBox(person, true);
}

namespace {
constexpr uint32_t kDetourStep = 0x4000000u;  // 1/64 turn
// Whether a heading keeps to ground the person can walk: the heights an
// eighth and a quarter of a unit ahead against its own.
bool Walkable(const DCB& p, uint32_t heading, bool strict, int32_t water) {
  int32_t s = 0, c = 0;
  math_SinCos(heading, &s, &c);
  const auto height = [&](int32_t ahead) {
    return int64_t{soldier_Services.groundHeight(Clamp32(p.x + int64_t{fx_Mul(ahead, c)}),
                                                 Clamp32(p.y + int64_t{fx_Mul(ahead, s)}))};
  };
  const int64_t h1 = height(kUnit / 8), h2 = height(kUnit / 4), z = p.z;
  const bool avoidsWater = p.ai->flags & kAiAvoidsWater;
  if (strict) {
    // At the near point the ground may rise half a unit or fall one; at the far point it may rise
    // 3 or fall 4.
    if (h1 - z > kUnit / 2 || h2 - z > 3 * kUnit || z - h1 > kUnit || z - h2 > 4 * kUnit) return false;
    // A water level of 0 means there is no water. Someone who avoids it still wades up to a
    // quarter of a unit deep, or three quarters in the loose form.
    return !(avoidsWater && water && water - h1 > kUnit / 4);
  }
  if (h1 - z > 2 * kUnit || z - h1 > 4 * kUnit) return false;
  return !(avoidsWater && water && water - h1 > kUnit * 3 / 4);
}
}  // namespace

uint32_t ai_AvoidObstacle(DCB* person) {
  AiState* ai = person ? person->ai : nullptr;
  if (!ai || !soldier_Services.groundHeight) return person ? person->heading : 0;
  // The side is drawn once and kept in the flags, so later calls go on round the same side instead
  // of wavering between the two.
  if (!(ai->flags & (kAiDetourLeft | kAiDetourRight))) ai->flags |= math_Random() < 0x8000 ? kAiDetourLeft : kAiDetourRight;
  const bool left = ai->flags & kAiDetourLeft;
  // detourAngle is in 1/256 turn, so the shift makes it a full 32-bit angle.
  const uint32_t side = static_cast<uint32_t>(ai->detourAngle) << 24;
  const uint32_t step = left ? 0u - kDetourStep : kDetourStep;
  const int32_t water = soldier_Services.waterLevel ? soldier_Services.waterLevel() : 0;
  uint32_t h = left ? person->heading - side : person->heading + side;
  // One try for each 1/64 turn in the detour angle, plus 8. With an angle of 32 the scan starts 45
  // degrees off and makes 16 tries, each turning farther from the present heading.
  const int32_t strictTries = std::max(ai->detourAngle, 0) / 4 + 8;
  for (int32_t i = 0; i < strictTries; ++i, h += step)
    if (Walkable(*person, h, true, water)) return h;
  // The loose scan starts 1/16 turn off the heading and steps 128 times by 1/64 turn, twice round
  // the circle, so each of its directions gets tried. If all fail, the heading stays as it is.
  h = person->heading + 0x4000000u * 4;
  for (int i = 0; i < 128; ++i, h += step)
    if (Walkable(*person, h, false, water)) return h;
  return person->heading;
}

namespace {
// The first person near the line from `eye` along heading and pitch, with
// its projection in (1/256 unit, distance] and within `clearance` of it.
template <typename Accept>
DCB* PersonAlongLine(const Vec3& eye, uint32_t heading, uint32_t pitch, int32_t distance, int32_t clearance,
                     Accept accept) {
  int32_t hs = 0, hc = 0, ps = 0, pc = 0;
  math_SinCos(heading, &hs, &hc);
  math_SinCos(pitch, &ps, &pc);
  // A vector of length one, so the dot product below is directly the distance along the line in
  // 16.16.
  const double dir[3] = {double(hc) * pc / (double(kFixedOne) * kFixedOne), double(hs) * pc / (double(kFixedOne) * kFixedOne),
                         double(ps) / kFixedOne};
  // Returns the first match in table order, which need not be the nearest person.
  for (DCB& o : world_Used(kOrganics)) {
    if (!o.itemIndex || !accept(o)) continue;
    const double rel[3] = {double(o.x) - eye.x, double(o.y) - eye.y, double(o.z) - eye.z};
    const double t = rel[0] * dir[0] + rel[1] * dir[1] + rel[2] * dir[2];
    // Leaves out people behind the eye or practically at it, and those beyond the given distance.
    if (!(t > 256 && t <= distance)) continue;
    double off = 0;
    // What remains after taking away the part along the line is the sideways offset, compared with
    // the clearance.
    for (int i = 0; i < 3; ++i) off += (rel[i] - t * dir[i]) * (rel[i] - t * dir[i]);
    if (std::sqrt(off) <= clearance) return &o;
  }
  return nullptr;
}
}  // namespace

DCB* ai_FriendInLineOfFire(const DCB* person, int32_t distance, int32_t clearance) {
  const Vec3 eye{person->x, person->y, Clamp32(int64_t{person->z} + kUnit * 3 / 4)};
  return PersonAlongLine(eye, person->heading, person->pitch, distance, clearance, [&](const DCB& o) {
    return &o != person && o.team == person->team && !(o.flags & (kDcbOutOfWorld | kDcbDestroyed));
  });
}

DCB* dcb_TargetAlongAim(DCB* dcb, int32_t distance, int32_t clearance) {
  if (!dcb) return nullptr;
  // Only the local person's pitch has the sight zeroing taken off; anyone else's is used as it
  // stands.
  const uint32_t pitch = dcb == LocalPerson() ? dcb->pitch - player_SightZeroing(dcb) : dcb->pitch;
  const Vec3 eye{dcb->x, dcb->y, Clamp32(int64_t{dcb->z} + kUnit * 3 / 4)};
  return PersonAlongLine(eye, dcb->heading, pitch, distance, clearance, [&](const DCB& o) {
    // Accepts the person's own team and team 0, and, unlike ai_FriendInLineOfFire, also the
    // fallen.
    return &o != dcb && (o.team == dcb->team || o.team == 0) && !(o.flags & kDcbOutOfWorld);
  });
}

// Returns 1 for the first mover found within 16 units and about 35 degrees either side of the
// charge's heading, with a clear line to it. Team is not considered, so friends set it off too.
int ai_Tripped(DCB* charge) {
  if (!charge) return 0;
  constexpr int32_t kReach = 16 * kUnit;
  constexpr int32_t kCone = 25;  // 1/256 turn
  const auto inCone = [&](const DCB& o) {
    return Distance(*charge, o.x, o.y, o.z) < kReach && TurnOff256(Bearing(*charge, o.x, o.y), charge->heading) <= kCone;
  };
  const Vec3 from{charge->x, charge->y, Clamp32(int64_t{charge->z} + kUnit * 3 / 10)};
  const auto visible = [&](const DCB& o, int32_t raise) {
    const int sight = los_Clear(charge, from, &o, Vec3{o.x, o.y, Clamp32(int64_t{o.z} + raise)});
    return sight == 1 || sight == 2;
  };
  for (DCB& o : world_Used(kOrganics)) {
    if (!o.itemIndex || (o.flags & kDcbOutOfWorld) || !inCone(o)) continue;
    // The speed factor must reach 1.1, so a person standing still at 1.0, crouched or prone does
    // not trip it. The costly sight test runs last.
    if (SpeedFactor1(&o) >= kUnit * 11 / 10 && visible(o, 0)) return 1;
  }
  for (DCB& o : world_Used(kItems)) {
    if (!o.itemIndex) continue;
    if (!o.itemDef) {
      dcb_Remove(&o);  // an item whose type is gone cannot be met
      continue;
    }
    if (o.itemDef->type != 1 || (o.flags & kDcbOutOfWorld) || !inCone(o)) continue;
    if (o.scale >= kUnit / 5 && visible(o, kUnit)) return 1;
  }
  return 0;
}

void ai_FireAtTarget(DCB* person) {
  AiState* ai = person ? person->ai : nullptr;
  DCB* target = ai ? ai->target : nullptr;
  if (!target || !target->itemDef) return;
  int32_t x = ai->targetX, y = ai->targetY, z = ai->targetZ;
  int64_t d = 5;
  if (ai->flags & kAiTargetInSight) {
    x = target->x, y = target->y, z = target->z;
    const PlayAnimEntry* e = CurrentEntry(target);
    // Each whole unit of the target's second speed factor takes 62 off the cap, so a moving target
    // can never be aimed at perfectly: with a factor of 4 the cap is 744 and d stays at 4 or more.
    const int64_t cap = 992 - 62 * int64_t{e ? e->factor2 >> 16 : 0};
    if (ai->seenTime > cap) ai->seenTime = Clamp32(cap);
    // The error shrinks as the target stays in sight: 16 at first, 11 after 310, and 0 at 992. A
    // target out of sight gets a fixed 5, aimed at its last known position.
    d = 16 - ai->seenTime / 62;
  }
  const uint32_t g = Bearing(*person, x, y);
  const double fx = double(x) - person->x, fy = double(y) - person->y;
  // The pitch is the angle of the height difference over the flat distance; both heights are plain
  // positions.
  const uint32_t h = math_Atan2(Clamp32(static_cast<int64_t>(std::sqrt(fx * fx + fy * fy))), Clamp32(int64_t{z} - person->z));
  // Despite the name, a larger accuracy value widens the spread: 1.0 gives 30.
  int64_t t = (int64_t{30} * ai->accuracy) >> 16;
  if ((game_Setup.gameFlags & 0x10) && person->team == 2) t /= 4;
  // A draw r from 0 to 65535 becomes 2r - 65536, an offset spread evenly about zero.
  const int64_t r1 = math_Random(), r2 = math_Random();
  if (ai->burst != 0) {
    // Shots in a burst keep the present aim with a slight scatter. The heading and pitch are put
    // back afterwards, so the scatter does not add up from shot to shot.
    const uint32_t heading = person->heading, pitch = person->pitch;
    person->heading += static_cast<uint32_t>((2 * r1 - 65536) >> 3);
    person->pitch += static_cast<uint32_t>((2 * r2 - 65536) >> 5);
    if (soldier_Services.fireFromMuzzle) soldier_Services.fireFromMuzzle(person);
    person->heading = heading, person->pitch = pitch;
    return;
  }
  // The turn is kept after the shot, so the person goes on facing that way. With d 16 and t 30 the
  // error reaches about 2.6 degrees sideways, and a quarter of that in pitch.
  person->heading = g + static_cast<uint32_t>(d * t * (2 * r1 - 65536));
  person->pitch = h + static_cast<uint32_t>((d * t * (2 * r2 - 65536)) >> 2);
  if (soldier_Services.fireFromMuzzle) soldier_Services.fireFromMuzzle(person);
}

}  // namespace ks2
