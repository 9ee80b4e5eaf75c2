// Animals and searchlights: each AI handler decides at intervals where the
// creature wants to go (a heading, a speed, a height) and each move handler
// flies, swims or walks the body there every tick, flapping, waddling and
// falling as it goes.
#include "shooter/world/animals.h"

#include <algorithm>
#include <cstdlib>

#include "shooter/net/server.h"
#include "shooter/render/commands.h"
#include "shooter/render/terrain.h"
#include "shooter/system/ambient.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/blast.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/los.h"
#include "shooter/world/player.h"
#include "shooter/world/script.h"
#include "shooter/world/soldier.h"
#include "shooter/world/soldier_shared.h"
#include "shooter/world/standins_behaviour.h"
#include "shooter/world/update.h"
#include "shooter/world/vehicle.h"
#include "shooter/world/vehicle_shared.h"
#include "shooter/world/world.h"

namespace ks2 {

// Steers searchlights, birds, piranhas, vultures and penguins through pairs of handlers that share
// one DCB. An ai_ handler sets the wanted heading and speed, the `aux` slots and `thinkDelay`; the
// matching move_ handler turns these into position and pose. The `aux` slots mean something
// different for each creature, so a slot must be read the same way in both handlers of a pair.
// Scans collect scored people in one shared list, take the best one in sight and return a chance
// that the caller compares with a random number. Decisions are mostly made on the host, and calls
// to the rest of the game go through a replaceable table of services.
const AnimalServices& animal_DefaultServices() {
  static const AnimalServices services = [] {
    AnimalServices s{};
    s.groundHeight = terrain_GetHeight;
    s.waterLevel = [] { return terrain_Def.waterHeight; };
    s.playSound = server_PlaySound;
    s.playHere = sound3d_PlayAt;
    s.spawnEffect = server_SpawnEffect;
    s.explode = server_Explode;
    s.queueBlast = world_QueueBlast;
    s.sendDestroyed = server_SendObjectDestroyed;
    s.sight = ai_LineOfSight;
    s.localPerson = player_GetLocalDcb;
    s.place = [](const DCB& prepared) { return dcb_Place(prepared, 0); };
    return s;
  }();
  return services;
}
// This is a changeable copy of the defaults. The helpers below test each entry before calling it,
// so a service may be left null: heights then read as 0 and sounds are skipped.
AnimalServices animal_Services = animal_DefaultServices();

using vehicle::S;
using vehicle::U;
using soldier::Clamp32;

namespace {

constexpr int32_t kUnit = 0x10000;
constexpr uint32_t kDeadMarks = 0x10C;  // destroyed, settled, network dirty

const AnimalServices& A() { return animal_Services; }
int32_t Ground(int32_t x, int32_t y) { return A().groundHeight ? A().groundHeight(x, y) : 0; }
int32_t Water() { return A().waterLevel ? A().waterLevel() : 0; }
void Sound(int32_t sound, const DCB& at) {
  if (A().playSound) A().playSound(sound, at.x, at.y, at.z);
}
// Adds in unsigned arithmetic, so angles wrap past a full turn as intended instead of overflowing
// a signed integer.
int32_t Add(int32_t a, int32_t b) { return S(U(a) + U(b)); }
bool OneIn(int32_t n) { return math_Random() % n == 0; }
bool Host() { return game_Setup.isHost != 0; }
bool Destroyed(const DCB& d) { return d.flags & kDcbDestroyed; }

// The velocity of the body from its speed and heading.
void Velocity(DCB* o) {
  int32_t s = 0, c = 0;
  // A sine or cosine of 1 << 28 stands for the whole speed here; 1 << 27 gives half of it. The
  // products need 64 bits.
  math_SinCos(o->heading, &s, &c);
  o->vx = Clamp32(int64_t{o->speed} * c / (int64_t{1} << 28));
  o->vy = Clamp32(int64_t{o->speed} * s / (int64_t{1} << 28));
}

// `value` towards `wanted` by at most `step`.
int32_t Toward(int32_t value, int32_t wanted, int32_t step) {
  // The difference is taken in 64 bits and limited to `step`, so the value lands exactly on
  // `wanted` and never passes it. `step` must not be negative.
  const int64_t d = std::clamp<int64_t>(int64_t{wanted} - value, -step, step);
  return Clamp32(value + d);
}

// The wings beat between the two stops, `step` a tick, `aux[0]` the angle
// and `aux[1]` the direction (1 up).
void Flap(DCB* o, int32_t step) {
  // The stops are 0x18000000 either way, 33.75 degrees. The direction changes only once the angle
  // has gone past a stop, so it can overshoot by up to one step. At 0x2000000 a tick a full stroke
  // takes about 24 ticks.
  if (o->aux[1] == 1) {
    o->aux[0] = Add(o->aux[0], step);
    if (o->aux[0] > 0x18000000) o->aux[1] = 0;
  } else {
    o->aux[0] = Add(o->aux[0], -step);
    if (o->aux[0] < -0x18000000) o->aux[1] = 1;
  }
}

// A shot-down bird falls, bounces and rests on the ground (`aux[4]` its
// vertical speed); the wings spread while it falls fast.
void Fall(DCB* o) {
  const int32_t floor = Add(Ground(o->x, o->y), kUnit / 16);
  // A bird on the floor with an upward speed must still move, or the bounce set below would never
  // lift it.
  if (o->z > floor || o->aux[4] > 0) {
    o->z = Add(o->z, o->aux[4]);
    o->aux[4] -= 308;
    o->x = Add(o->x, o->vx);
    o->y = Add(o->y, o->vy);
  }
  // Landing reverses an eighth of the speed. An impact at -8000 thuds and bounces at 1000; one at
  // -2400 gives 300, which is below 308 and becomes 0. With speed 0 on the floor the bird stays
  // put, and its sideways speed is quartered each tick.
  if (o->z <= floor && o->aux[4] <= 0) {
    if (o->aux[4] < -4096) Sound(kSoundBirdThud, *o);
    o->z = floor;
    o->aux[4] = -o->aux[4] / 8;
    if (o->aux[4] < 308) o->aux[4] = 0;  // a bounce weaker than a tick's fall ends it
    o->vx /= 4;
    o->vy /= 4;
  }
}

// |a - b| as a turn in 1/256 of a full one (0..128).
int32_t Off256(uint32_t a, uint32_t b) { return soldier::TurnOff256(a, b); }

// The person the scans never see: the local one while the debug bit is set.
const DCB* Hidden() {
  // Null hides nobody, because the scans compare it with the address of a real person.
  if (!(input_DebugFlags & kDebugUnseen) || !A().localPerson) return nullptr;
  return A().localPerson();
}

// The sight test from the watcher's point `rise` above it to the person
// raised 1 unit.
int Sight(const DCB* looker, int32_t rise, const DCB* person) {
  // Without a sight service nobody is seen, so the scans find no one.
  if (!A().sight) return 0;
  const Vec3 from{looker->x, looker->y, Add(looker->z, rise)};
  const Vec3 to{person->x, person->y, Add(person->z, kUnit)};
  return A().sight(looker, from, person, to);
}

struct Scored {
  DCB* person;
  int64_t score;
};

// A person the looker sees from where it stands (sight results 1 and 2).
bool InPlainSight(const DCB* looker, const DCB* p) {
  const int s = Sight(looker, kUnit, p);
  return s == 1 || s == 2;
}

// The best-scored person that passes the sight test, best first (the
// first of equal scores in table order).
DCB* BestInSight(Scored* list, int count, bool (*seen)(const DCB*, const DCB*), const DCB* looker,
                 int64_t* best) {
  *best = 0;
  // The sight test runs only on the current best, and stops at the first one seen. A rejected
  // entry is closed up by shifting, not swapping, so that equal scores keep their table order. The
  // list is used up in the process.
  while (count > 0) {
    int top = 0;
    for (int i = 1; i < count; ++i)
      if (list[i].score > list[top].score) top = i;
    if (seen(looker, list[top].person)) {
      *best = list[top].score;
      return list[top].person;
    }
    for (int i = top + 1; i < count; ++i) list[i - 1] = list[i];
    --count;
  }
  return nullptr;
}

// The chance of taking the best: the score times the aggression, a
// quarter of that while calm.
int32_t Chance(const DCB* looker, int64_t best) {
  // With aggression 0x8000 a score of 4000 gives 2000 when alert and 500 when calm. A looker
  // without AI state gets a quarter of the plain score.
  const AiState* ai = looker->ai;
  int64_t result = ai ? (best * ai->aggression) >> 16 : best;
  if (!ai || ai->alert == 0) result /= 4;
  return Clamp32(result);
}

// 100 / distance in whole units, at least 1 (16.16).
int64_t Nearness(int32_t units) { return (int64_t{100} << 16) / std::max(units, 1); }

int32_t Units(const DCB& from, const DCB& to) { return soldier::Distance(from, to.x, to.y, to.z) >> 16; }

bool FiresNow(const DCB& person) { return person.flags & kDcbFiringMark; }

// One slot for each entry of the people table, so a scan cannot overrun it. All three scans reuse
// it, so one must finish before another starts.
Scored g_scored[kTableSize[kOrganics]];

}  // namespace

// --- The scans.

DCB* ai_ScanCone(DCB* watcher, int32_t* chance) {
  *chance = 0;
  const DCB* hidden = Hidden();
  int count = 0;
  for (DCB& c : world_Used(kOrganics)) {
    // Skips unused entries, the hidden person, the dead, team 0 and the watcher's own team.
    if (!c.itemIndex || &c == hidden || Destroyed(c) || c.team == 0 || c.team == watcher->team) continue;
    uint32_t bearing = 0, elevation = 0;
    vehicle::AimAt(watcher->x, watcher->y, watcher->z, c.x, c.y, c.z, &bearing, &elevation);
    const int32_t v = Off256(bearing, watcher->heading);
    // Both angles must be within 16/256 of a turn, 22.5 degrees to each side of the watcher's
    // heading and pitch.
    if (v >= 16 || Off256(elevation, watcher->pitch) >= 16) continue;
    const int32_t n = Units(*watcher, c);
    if (n >= 1000) continue;
    // Near and central people score highest. At 50 units and v = 4, Nearness is 131072 and 12/16
    // of it is 98304; a speed factor of 0x10000 leaves that unchanged. Firing multiplies it by 6,
    // and not being a player doubles it.
    int64_t score = ((Nearness(n) * (16 - v)) / 16 * soldier::SpeedFactor1(&c)) >> 16;
    if (FiresNow(c)) score *= 6;
    if (!(c.flags & kDcbPlayer)) score *= 2;
    if (score > 0) g_scored[count++] = {&c, score};
  }
  int64_t best = 0;
  DCB* found = BestInSight(
      g_scored, count,
      &InPlainSight,
      watcher, &best);
  *chance = Chance(watcher, best);
  return found;
}

DCB* ai_ScanWater(DCB* piranha, int32_t* chance) {
  *chance = 0;
  const DCB* hidden = Hidden();
  const int32_t viewCone = piranha->ai ? piranha->ai->viewCone : 0x8000;
  // Half the view cone in 1/256 turns. Setting bit 0x200 keeps it at 1 or more, which the division
  // by `half` below depends on. The default 0x8000 gives 65, just over a quarter turn to each
  // side.
  const int32_t half = (viewCone | 0x200) >> 9;
  const int64_t surface = int64_t{Water()} + kUnit;
  int count = 0;
  for (DCB& c : world_Used(kOrganics)) {
    // Only people no higher than one unit above the water count. Unlike ai_ScanCone, this test
    // does not leave out the dead or the piranha's own team.
    if (!c.itemIndex || &c == hidden || c.team == 0 || c.z > surface) continue;
    const uint32_t bearing = soldier::Bearing(*piranha, c.x, c.y);
    const int32_t v = Off256(bearing, piranha->heading);
    if (v >= half) continue;
    const int32_t n = Units(*piranha, c);
    if (n >= 100) continue;
    int64_t score = ((Nearness(n) * (half - v)) / half * soldier::SpeedFactor1(&c)) >> 16;
    // A swimmer is prey; a person on the shore hardly counts.
    score = (c.flags & kPersonInWater) ? score * 6 : score / 256;
    if (score > 0) g_scored[count++] = {&c, score};
  }
  int64_t best = 0;
  DCB* found = BestInSight(
      g_scored, count,
      [](const DCB* looker, const DCB* p) {
        // Accepts sight result 3 as well, which InPlainSight rejects.
        const int s = Sight(looker, kUnit, p);
        return s >= 1 && s <= 3;
      },
      piranha, &best);
  *chance = Chance(piranha, best);
  return found;
}

DCB* ai_ScanCarrion(DCB* vulture, int32_t* chance) {
  *chance = 0;
  const DCB* hidden = Hidden();
  int count = 0;
  for (DCB& c : world_Used(kOrganics)) {
    // The test on Destroyed is the reverse of ai_ScanCone's: only the dead are wanted here.
    if (!c.itemIndex || &c == hidden || !Destroyed(c) || c.team == 0 || c.team == vulture->team) continue;
    const int32_t v = Off256(soldier::Bearing(*vulture, c.x, c.y), vulture->heading);
    // Flat bearing only, up to a quarter turn to each side, so height does not matter for the
    // angle.
    if (v >= 64) continue;
    const int32_t n = Units(*vulture, c);
    if (n >= 1000) continue;
    int64_t score = Nearness(n) * (64 - v) / 64;
    if (!(c.flags & kDcbPlayer)) score *= 2;
    if (score > 0) g_scored[count++] = {&c, score};
  }
  int64_t best = 0;
  DCB* found = BestInSight(
      g_scored, count,
      &InPlainSight,
      vulture, &best);
  *chance = Chance(vulture, best);
  return found;
}

// Returns the largest single threat, not a sum, and makes no sight test. At 10 units with a speed
// factor of 0x10000 the base is 0.5, giving 4.0 for a person and 32.0 for one who is firing.
// Within one unit the base is fixed at 5, which also avoids dividing by zero.
int32_t ai_Threat(const DCB* object) {
  const DCB* hidden = Hidden();
  int64_t best = 0;
  for (DCB& c : world_Used(kOrganics)) {
    if (!c.itemIndex || &c == hidden || Destroyed(c) || c.team == 0 || c.team == object->team) continue;
    const int32_t d = soldier::Distance(*object, c.x, c.y, c.z);
    int64_t threat = d <= kUnit ? int64_t{5} << 16 : (int64_t{5} << 32) / d;
    threat = (threat * soldier::SpeedFactor1(&c)) >> 16;
    threat *= FiresNow(c) ? 64 : 8;
    best = std::max(best, threat);
  }
  return Clamp32(best);
}

// --- Searchlight.

int32_t slgt_Turn(DCB* light) {
  DCB* o = light;
  const int32_t r = o->itemDef ? o->itemDef->turnRate : 0;
  int32_t& c = o->aux[3];
  const int32_t diff = S(U(o->wantedHeading) - o->heading);
  const int64_t k = std::llabs(int64_t{diff}) >> 16;
  // `aux[3]` is the turning speed in 1/65536 turns a tick. It grows by r / 8 up to the full rate
  // while far off and shrinks again within 8 * r. With r = 80 it climbs in tens to 80 and begins
  // to brake 640 from the goal.
  if (k > int64_t{8} * r) {
    if (c < r) c += r / 8;
  } else if (c > r / 8) {
    c -= r / 8;
  }
  // Less than one step remains, so the light snaps to the goal. move_slgt takes the returned 0 as
  // the sign of arrival.
  if (k < c) {
    o->heading = U(o->wantedHeading);
    o->turn = 0;
  } else {
    const int32_t step = diff < 0 ? -S(U(c) << 16) : S(U(c) << 16);
    o->heading += U(step);
    o->turn = step;
  }
  const int32_t pitchDiff = S(U(o->aux[4]) - o->pitch);
  const int64_t most = int64_t{r} << 16;
  if (std::llabs(int64_t{pitchDiff}) <= most)
    o->pitch = U(o->aux[4]);
  else
    o->pitch += pitchDiff < 0 ? 0u - U(S(most)) : U(S(most));
  return o->turn;
}

void ai_slgt(DCB* object, int32_t) {
  DCB* o = object;
  if (!Host() || Destroyed(*o)) {
    o->thinkDelay = 1024;
    return;
  }
  // Runs once: the marks set here make the Destroyed test above return on later thinks.
  if (o->hitPoints <= 0) {
    o->flags |= kDeadMarks;
    o->wantedHeading = S(o->heading);
    if (A().explode) A().explode(o->attacker, o->x, o->y, Add(o->z, kUnit), 0, o->heading);
    o->vx = o->vy = o->vz = 0;
    o->thinkDelay = 1024;
    return;
  }
  // First think: `aux[0]` and `aux[1]` keep the home heading and pitch, `aux[2]` the sweep of an
  // eighth turn. Zero in `aux[0]` means not yet set up, so the heading is stored with its lowest
  // bit on; otherwise a light facing 0 would set itself up again each time.
  if (o->aux[0] == 0) {
    o->aux[1] = S(o->pitch);
    o->aux[0] = S(o->heading | 1);
    o->aux[2] = 0x20000000;
    o->wantedHeading = Add(o->aux[0], 0x20000000);
    o->aux[4] = S(o->pitch);
  }
  AiState* ai = o->ai;
  if (!ai) {
    o->thinkDelay = 16;
    return;
  }
  if (ai->target && ai->searchTime-- >= 2) {
    // A target that dies is flagged below and still followed for that think; the next think drops
    // it and goes straight on to a new scan.
    if (ai->flags & kAiTargetDead) {
      ai->target = nullptr;
    } else {
      DCB* t = ai->target;
      if (Destroyed(*t)) ai->flags |= kAiTargetDead;
      ai->targetX = t->x, ai->targetY = t->y, ai->targetZ = t->z;
      uint32_t bearing = 0, elevation = 0;
      vehicle::AimAt(o->x, o->y, o->z, t->x, t->y, t->z, &bearing, &elevation);
      // The turn is measured from the home heading with some random scatter, then limited to 45
      // degrees either way. The tilt below is limited to 11.25 degrees, so following never takes
      // the light beyond its own sector.
      const int32_t turn = S(bearing + U(math_Random()) * 64u - 0x200000u - U(o->aux[0]));
      o->wantedHeading = Add(o->aux[0], std::clamp(turn, -0x20000000, 0x20000000));
      const int32_t tilt = S(elevation + U(math_Random()) * 64u - 0x200000u - U(o->aux[1]));
      o->aux[4] = Add(o->aux[1], std::clamp(tilt, -0x8000000, 0x8000000));
      o->flags |= kDcbChanged;
      o->thinkDelay = 32;
      return;
    }
  }
  int32_t chance = 0;
  DCB* found = ai_ScanCone(o, &chance);
  if (found && math_Random() < chance) {
    aware_Sees(o->group, found->group);
    ai->target = found;
    ai->flags &= ~kAiTargetDead;
    ai->searchTime = 8;  // it follows for seven thinks, then looks again
  } else {
    ai->target = nullptr;
  }
  o->thinkDelay = 16;
}

void move_slgt(DCB* object) {
  DCB* o = object;
  if (Destroyed(*o)) return;
  if (!Host()) {
    slgt_Turn(o);
    return;
  }
  // Until ai_slgt has stored the home heading there is nothing to sweep around.
  if (o->aux[0] == 0) return;
  if (o->ai && o->ai->target) {
    slgt_Turn(o);
    return;
  }
  // The sweep turns back at each end.
  if (slgt_Turn(o) == 0) {
    // With home 0x40000001 the goals alternate between 0x60000001 and 0x20000001. The pitch goes
    // back to its home value too, undoing any tilt left from following a target.
    o->aux[2] = -o->aux[2];
    o->wantedHeading = Add(o->aux[0], o->aux[2]);
    o->aux[4] = o->aux[1];
    o->flags |= kDcbChanged;
  }
}

// --- The bird that flies off.

void ai_spar(DCB* object, int32_t) {
  DCB* o = object;
  if (o->speed < 3 * kUnit) o->speed += 0x4000;
  Velocity(o);
  // The bird no longer exists after dcb_Remove, so the handler must return without touching it.
  if (o->z > 100 * kUnit) {
    dcb_Remove(o);
    return;
  }
  o->thinkDelay = 16;
  o->flags |= kDcbChanged;
}

void move_spar(DCB* object) {
  DCB* o = object;
  o->x = Add(o->x, o->vx);
  o->y = Add(o->y, o->vy);
  // At full speed this climbs 196608 >> 7 = 1536 a tick, so 100 units take about 4267 ticks.
  o->z = Add(o->z, o->speed >> 7);
  Flap(o, o->speed >= 3 * kUnit ? 0x2000000 : 0x3000000);
}

// --- The bird tree.

void ai_btre(DCB* object, int32_t) {
  DCB* o = object;
  o->thinkDelay = 64;
  if (!Host()) {
    o->thinkDelay = 1024;
    return;
  }
  // A pause after each flight: ten thinks of 64 ticks only count down before the threat is looked
  // at again.
  if (o->aux[0] > 0) {
    --o->aux[0];
    return;
  }
  // With a speed factor of 0x10000, a person who is not firing must be nearer than 2.5 units to
  // pass 16 (40 / d), a firing one nearer than 20 (320 / d).
  if (ai_Threat(o) <= 16 * kUnit) return;
  o->aux[0] = 10;
  // The birds of the last definition of the bird item.
  int32_t index = 0;
  for (int32_t i = itemdef_Count() - 1; i > 0 && !index; --i)
    if (itemdef_Table()[i].id == kBirdItem) index = i;
  // Index 0 doubles as "not found", which is why the search above stops before entry 0.
  if (!index) return;
  ItemDef* def = &itemdef_Table()[index];
  Sound(kSoundBirdsTakeOff, *o);
  const uint32_t start = U(math_Random()) << 16;
  for (uint32_t k = 0; k < 3; ++k) {
    DCB bird{};
    bird.itemIndex = index;
    bird.itemDef = def;
    bird.model = def->model;
    bird.huskModel = def->huskModel;
    bird.aiHandler = def->aiHandler;
    bird.moveHandler = def->moveHandler;
    bird.hitPoints = static_cast<int16_t>(def->hitPoints[0]);
    bird.x = o->x, bird.y = o->y, bird.z = Add(o->z, 4 * kUnit);
    // The three birds leave a quarter turn apart from a random start, each with up to 15/256 of a
    // turn added. Their speed starts at 0 and ai_spar builds it up.
    bird.heading = start + k * 0x40000000u + (U(math_Random() & 15) << 24);
    bird.wantedHeading = S(bird.heading);
    if (A().place) A().place(bird);
  }
}

// --- Flocking gulls.

int32_t flock_Rank(const DCB* bird) {
  // Counts the living birds of the same item and group that stand earlier in the table, so rank 0
  // is the bird flock_FindLeader returns. When a bird dies those behind it move up one place, and
  // the next in line takes over a dead leader's role.
  int32_t rank = 0;
  for (const DCB& d : world_Used(kItems)) {
    if (&d == bird) return rank;
    if (d.itemIndex == bird->itemIndex && d.group == bird->group && !Destroyed(d)) ++rank;
  }
  return rank;
}

DCB* flock_FindLeader(const DCB* bird) {
  for (DCB& d : world_Used(kItems))
    if (d.itemIndex == bird->itemIndex && d.group == bird->group && !Destroyed(d)) return &d;
  return nullptr;
}

namespace {

// A follower's slot: a V behind the leader, the odd places on one side,
// the even ones on the other, each pair farther back.
void FollowLeader(DCB* o, const DCB& leader) {
  o->aux[3] = leader.aux[3];
  // Places 1 and 2 give h = 1 with s = -1 and 1; place 3 gives h = 2, s = -2. The slot is 64 ticks
  // of the leader's travel back and to the side per step of h, measured from where the leader will
  // be 16 ticks on, at the next think.
  const int64_t p = o->aux[5], h = (p + 1) / 2, s = (p & 1) ? -h : h;
  const int64_t lvx = leader.vx, lvy = leader.vy;
  const int32_t dx = Clamp32(leader.x + 16 * lvx + 64 * (s * lvy - h * lvx) - o->x);
  const int32_t dy = Clamp32(leader.y + 16 * lvy - 64 * (h * lvy + s * lvx) - o->y);
  const int32_t dz = Clamp32(int64_t{leader.z} - o->z);
  const int32_t d = math_Distance3(Clamp32(std::llabs(int64_t{dx})), Clamp32(std::llabs(int64_t{dy})),
                                   Clamp32(std::llabs(int64_t{dz})));
  // Close enough: copy the heading and fly slightly slower than the leader, so as not to overrun
  // it.
  if (d <= 3 * kUnit) {
    o->wantedHeading = S(leader.heading);
    o->wantedSpeed = Clamp32(int64_t{leader.speed} * 63 / 64);
    return;
  }
  o->wantedSpeed = Clamp32(std::min<int64_t>(int64_t{d} * 4, 6 * kUnit));
  int32_t u = S(math_Atan2(dx, dy) - o->heading);
  if (std::llabs(int64_t{u}) > 0x40000000) {
    // The slot lies behind: glide and let the leader come past.
    o->aux[2] = 1;
    // The wanted speed enters as 6 units. At distance 20 it is halved once to 3; at 10 it is
    // halved twice to 1.5; at 5 it ends at 0x6000. Whenever it is cut, the bird takes the leader's
    // heading instead of turning round to the slot.
    for (int twice = 0; twice < 2; ++twice) {
      if (int64_t{d} < int64_t{4} * o->wantedSpeed) {
        o->wantedSpeed /= 2;
        u = S(leader.heading - o->heading);
      }
      if (d < 6 * kUnit) {
        o->wantedSpeed = 0x6000;
        u = S(leader.heading - o->heading);
      }
    }
  }
  o->wantedHeading = S(o->heading + U(u));
}

}  // namespace

void ai_sgul(DCB* object, int32_t) {
  DCB* o = object;
  if (!Host() || Destroyed(*o)) {
    if (Destroyed(*o)) o->flags |= kDcbChanged;
    o->thinkDelay = 1024;
    return;
  }
  if (o->hitPoints <= 0) {
    o->flags |= kDeadMarks;
    o->wantedSpeed = 0;
    o->aux[4] = 0;
    Sound(kSoundGullDeath, *o);
    o->thinkDelay = 16;
    return;
  }
  // Cleared at each think, so gliding lasts only as long as FollowLeader keeps finding the slot
  // behind.
  o->aux[2] = 0;
  o->aux[5] = flock_Rank(o);
  const DCB* leader = o->aux[5] ? flock_FindLeader(o) : nullptr;
  if (leader) {
    FollowLeader(o, *leader);
  } else {
    o->wantedSpeed = 3 * kUnit;
    o->aux[3] = 0x400000;
    o->wantedHeading = Add(o->wantedHeading, 0x1000000);  // the leader circles
    if (OneIn(16)) Sound(kSoundGullCry, *o);
  }
  o->speed = Toward(o->speed, o->wantedSpeed, 0x8000);
  Velocity(o);
  o->thinkDelay = 16;
  o->flags |= kDcbChanged;
}

void move_sgul(DCB* object) {
  DCB* o = object;
  if (Destroyed(*o)) {
    Fall(o);
    // A falling gull spreads its wings only once it drops faster than 1232, four ticks' worth of
    // 308; after that they fold back to 0.
    o->aux[0] = Toward(o->aux[0], o->aux[4] < -1232 ? 0x30000000 : 0, 0x2000000);
    return;
  }
  o->x = Add(o->x, o->vx);
  o->y = Add(o->y, o->vy);
  const int32_t climb = o->speed >> 9;
  const bool leader = o->aux[5] == 0;
  // Height is held between `aux[3]` and `aux[3]` plus the speed, which keeps the bird from
  // switching between climb and descent each tick. A leader rises twice as fast.
  if (o->z < o->aux[3]) {
    o->z = Add(o->z, climb);
    if (leader) o->z = Add(o->z, climb);
  } else if (int64_t{o->z} > int64_t{o->aux[3]} + o->speed) {
    o->z = Add(o->z, -climb);
  }
  // Followers may turn sixteen times as fast as the leader, so that they can stay in their slots.
  const int32_t most = leader ? 0x80000 : 0x800000;
  o->heading += U(std::clamp(S(U(o->wantedHeading) - o->heading), -most, most));
  if (o->aux[2])
    o->aux[0] = Toward(o->aux[0], 0, 0x2000000);  // gliding
  else
    Flap(o, o->speed >= 3 * kUnit ? 0x2000000 : 0x3000000);
}

// --- Piranhas.

void prnh_Depth(DCB* piranha, int32_t wanted, int32_t band, bool fast) {
  DCB* o = piranha;
  o->aux[2] = Clamp32(int64_t{o->z} - Ground(o->x, o->y));
  const int64_t top = int64_t{wanted} + band;
  int32_t diff = 0;
  if (o->z < wanted)
    diff = Clamp32(int64_t{wanted} - o->z);
  else if (o->z > top)
    diff = Clamp32(top - o->z);
  int32_t a = 0;
  // `aux[0]` is the vertical speed and `aux[1]` its change per tick. The limit of 256 is tested
  // only at a think, so 8 ticks at 64 can carry the speed from 0 to 512 first. Inside the band it
  // is braked by 32 a tick. The slow form uses an eighth of these values.
  if (diff > 0 && o->aux[0] < 256)
    a = 64;
  else if (diff < 0 && o->aux[0] > -256)
    a = -64;
  else if (diff == 0 && o->aux[0] != 0)
    a = o->aux[0] > 0 ? -32 : 32;
  o->aux[1] = fast ? a : a / 8;
}

// Needs an AI state, which it uses unchecked; ai_prnh calls it only with a target set.
void prnh_Attack(DCB* piranha) {
  DCB* o = piranha;
  AiState& ai = *o->ai;
  vehicle::TrackTarget(o, 187);
  const int32_t d = soldier::Distance(*o, ai.targetX, ai.targetY, ai.targetZ);
  const uint32_t b = soldier::Bearing(*o, ai.targetX, ai.targetY);
  // Close prey ahead builds up the dash in steps of 32, and no further step is added from 112 on.
  if (d < 4 * kUnit && std::llabs(int64_t{S(b - o->heading)}) < 0x40000000 && o->aux[4] < 112) o->aux[4] += 32;
  // It circles the prey, on the side its flag names.
  o->wantedHeading = S((ai.flags & kAiDetourLeft) ? b - 0x11000000u : b + 0x11000000u);
  if (d < 0xc000) {
    const int32_t mx = Clamp32((int64_t{o->x} + ai.targetX) / 2), my = Clamp32((int64_t{o->y} + ai.targetY) / 2),
                  mz = Clamp32((int64_t{o->z} + ai.targetZ) / 2);
    // The sting waits for `pause`, which ai_prnh lowers by 8 a think: 256 means 32 thinks. The
    // bite effect below does not wait for it.
    if (ai.pause <= 0 && OneIn(8)) {
      if (A().queueBlast) A().queueBlast(kBlastSting, mx, my, mz, o);
      ai.pause = 256;
    }
    if (A().spawnEffect) A().spawnEffect(mx, my, mz, kEffectBite, kSoundPiranhaBite);
    o->speed = -4 * kUnit;  // it backs off
    o->flags |= kDcbChanged;
  }
  // Follows the prey's depth but aims no higher than half a unit below the surface.
  prnh_Depth(o, std::min(Water() - 0x8000, ai.targetZ), 0x4000, true);
}

void ai_prnh(DCB* object, int32_t) {
  DCB* o = object;
  o->thinkDelay = 8;
  if (!Host()) {
    o->thinkDelay = 1024;
    return;
  }
  if (Destroyed(*o)) {
    prnh_Depth(o, Water() - 256, 256, false);
    o->thinkDelay = 16;
    o->flags |= kDcbChanged;
    return;
  }
  if (o->hitPoints <= 0) {
    o->wantedSpeed = 0;
    o->flags |= kDeadMarks;
    return;
  }
  AiState* ai = o->ai;
  if (!ai) return;
  // Prey that has left the water is given up before the scan, so a new one can be taken in the
  // same think.
  if (ai->target && !(ai->target->flags & kPersonInWater)) ai->target = nullptr;
  int32_t chance = 0;
  DCB* found = (ai->flags & kAiPassive) ? nullptr : ai_ScanWater(o, &chance);
  if (found && math_Random() < chance) {
    aware_Sees(o->group, found->group);
    ai->target = found;
    ai->flags &= ~kAiTargetDead;
    // The first sting is held back by 32 to 95 ticks. The scan also runs while there is a target,
    // so picking again, even the same person, sets a new delay.
    ai->pause = 32 + (math_Random() & 63);
    ai->targetX = found->x, ai->targetY = found->y, ai->targetZ = found->z;
  } else {
    uint32_t heading = 0, finalHeading = 0;
    int32_t distance = 0;
    if (ai->pathMode == 1 && ai_PathStep(o, 1, &heading, &distance, &finalHeading) != PathStep::kNone) {
      o->wantedHeading = S(heading);
      o->wantedSpeed = kUnit;
      if (OneIn(32)) o->aux[4] = 256;  // a dash
    } else {
      o->wantedSpeed = 0;
    }
  }
  if (ai->target) {
    prnh_Attack(o);
    ai->sightTime += 8;
    ai->pause -= 8;
    o->flags |= kDcbChanged;
  } else {
    prnh_Depth(o, Water() - 0x8000, 0x4000, true);
    ai->sightTime += 8;
  }
}

void move_prnh(DCB* object) {
  DCB* o = object;
  o->z = Add(o->z, o->aux[0]);
  o->aux[0] = Add(o->aux[0], o->aux[1]);
  // The nose follows the vertical speed: 256 << 18 is 1/64 of a turn, about 5.6 degrees.
  o->pitch = U(-o->aux[0]) << 18;
  if (Destroyed(*o)) {
    // Belly up, the tail slowing.
    o->roll = U(std::min<int64_t>(int64_t{S(o->roll)} + 0x1000000, 0x40000000));
    o->aux[3] &= 0x1FF0000;
    if (o->aux[3] > 0x100000) o->aux[3] -= 0x100000;
    return;
  }
  const AiState* ai = o->ai;
  const DCB* target = ai ? ai->target : nullptr;
  // A dash of 256 loses 2 a tick down to 224 and then 8 a tick, so it is over after 16 + 28 ticks.
  // With a target ahead it does not sink below 96.
  if (o->aux[4] > 224) {
    o->aux[4] -= 2;
  } else {
    const bool ahead =
        target && std::llabs(int64_t{S(soldier::Bearing(*o, ai->targetX, ai->targetY) - o->heading)}) < 0x40000000;
    const int32_t floor = ahead ? 96 : 0;
    if (o->aux[4] > floor) o->aux[4] = std::max(floor, o->aux[4] - 8);
  }
  // Each dash point adds 4096 to the speed: 256 adds 16 units, 96 adds 6.
  dcb_ApproachSpeed(o, Clamp32(int64_t{o->wantedSpeed} + int64_t{o->aux[4]} * 4096));
  dcb_MoveFlat(o);
  dcb_TurnToward(o, target ? 4 : 1);
  o->aux[3] = Clamp32(int64_t{o->aux[3]} + int64_t{o->speed} * 4 + 0x20000);
}

// --- Vultures.

void vult_Dive(DCB* vulture) {
  DCB* o = vulture;
  AiState& ai = *o->ai;
  const DCB* t = ai.target;
  ai.targetX = t->x, ai.targetY = t->y, ai.targetZ = t->z;
  o->wantedHeading = S(soldier::Bearing(*o, t->x, t->y));
  const int32_t ground = math_Distance3(Clamp32(std::llabs(int64_t{t->x} - o->x)),
                                        Clamp32(std::llabs(int64_t{t->y} - o->y)), 0);
  // The distance is flat, with height passed as 0, so a vulture high above the body already begins
  // to circle.
  if (ground < 16 * kUnit) {
    o->wantedSpeed = 2 * kUnit;
    o->wantedHeading = Add(o->wantedHeading, 0x18000000);  // it circles the body
  } else {
    o->wantedSpeed = 3 * kUnit;
  }
}

void ai_vult(DCB* object, int32_t) {
  DCB* o = object;
  if (!Host() || Destroyed(*o)) {
    o->thinkDelay = 1024;
    return;
  }
  if (o->hitPoints <= 0) {
    o->flags |= kDeadMarks;
    o->wantedSpeed = 0;
    o->aux[4] = 0;
    Sound(kSoundVultureDeath, *o);
    o->thinkDelay = 16;
    return;
  }
  AiState* ai = o->ai;
  if (ai && ai->target) {
    vult_Dive(o);
  } else {
    o->wantedSpeed = 3 * kUnit;
    if (ai) {
      const int32_t home = math_Distance3(Clamp32(std::llabs(int64_t{ai->homeX} - o->x)),
                                          Clamp32(std::llabs(int64_t{ai->homeY} - o->y)), 0);
      // Only beyond 200 units is a new heading chosen: home, plus up to about 44 degrees. Nearer
      // than that it keeps its last heading.
      if (home > 200 * kUnit)
        o->wantedHeading = S(soldier::Bearing(*o, ai->homeX, ai->homeY) + (U(math_Random() & 31) << 24));
    }
    if (OneIn(64)) Sound(kSoundVultureCry, *o);
    int32_t chance = 0;
    DCB* found = ai ? ai_ScanCarrion(o, &chance) : nullptr;
    if (found && math_Random() < chance) {
      aware_Sees(o->group, found->group);
      ai->target = found;
      ai->targetX = found->x, ai->targetY = found->y, ai->targetZ = found->z;
    }
  }
  Velocity(o);
  o->thinkDelay = 16;
  o->flags |= kDcbChanged;
}

void move_vult(DCB* object) {
  DCB* o = object;
  if (Destroyed(*o)) {
    Fall(o);
    o->aux[0] = Toward(o->aux[0], 0, 0x2000000);
    return;
  }
  o->x = Add(o->x, o->vx);
  o->y = Add(o->y, o->vy);
  const bool hunting = o->ai && o->ai->target;
  // Flies at 40 units when hunting and 72 otherwise, but at least 20 above the ground: over ground
  // at 60 a hunting vulture aims for 80.
  const int64_t wanted = std::max<int64_t>(hunting ? 40 * kUnit : 72 * kUnit, int64_t{Ground(o->x, o->y)} + 20 * kUnit);
  const int32_t climb = o->speed >> 7;
  if (o->z < wanted)
    o->z = Add(o->z, climb);
  else if (o->z > wanted + kUnit)
    o->z = Add(o->z, -climb);
  dcb_TurnToward(o);
  dcb_ApproachSpeed(o, o->wantedSpeed);
  const int32_t step = int64_t{o->speed} < int64_t{o->wantedSpeed} - kUnit ? 0x3000000
                       : o->speed < o->wantedSpeed                         ? 0x2000000
                                                                           : 0x800000;
  Flap(o, step);
}

// --- Penguins.

namespace {

// Kept in `aux[4]`. Walking is 0, so a penguin with zeroed slots starts out walking.
enum PenguinState { kWalking, kDiving, kSwimming, kJumpingOut, kStandingUp };

void Splash(const DCB& o, int32_t sound) {
  if (A().spawnEffect) A().spawnEffect(o.x, o.y, Water(), kEffectPenguinSplash, sound);
}

// The penguin's states on the host: walking to the water, diving in,
// swimming, jumping out onto land and standing up.
void PenguinState(DCB* o) {
  const int32_t water = Water();
  // The shift below is 22 where Velocity divides by 1 << 28, so the reach is 64 times a tick's
  // travel by that formula: speed * 2 looks 128 ticks ahead, and the swimmer's 3/2 looks 96.
  const int64_t reach = (o->aux[4] == kSwimming ? int64_t{o->speed} * 3 / 2 : int64_t{o->speed} * 2);
  int32_t s = 0, c = 0;
  math_SinCos(o->heading, &s, &c);
  const int32_t ahead = Ground(Clamp32(o->x + ((reach * c) >> 22)), Clamp32(o->y + ((reach * s) >> 22)));
  const int32_t here = Ground(o->x, o->y);
  switch (o->aux[4]) {
    case kWalking:
      if (ahead < water) o->aux[4] = kDiving, o->aux[3] = 4096;  // a hop
      break;
    case kDiving:
      // Both the bottom and the body must be under water, so a penguin that hops into the shallows
      // does not start to swim there.
      if (int64_t{here} < int64_t{water} - kUnit / 4 && int64_t{o->z} < int64_t{water} - kUnit / 16) {
        o->aux[4] = kSwimming;
        Splash(*o, kSoundPenguinDives);
        o->pitch = 0xC8000000u;
        o->flags |= kDcbChanged;
      }
      break;
    case kSwimming:
      if (ahead > water) {
        o->aux[4] = kJumpingOut;
        Splash(*o, kSoundPenguinJumps);
        o->aux[3] = 7168;
        o->flags |= kDcbChanged;
      }
      break;
    case kJumpingOut:
      // Down again: no longer rising and within 1/16 unit of the ground. move_peng sets the speed
      // to at least 0 on contact, which lets this test pass.
      if (o->aux[3] <= 0 && std::llabs(int64_t{o->z} - here) <= kUnit / 16) {
        o->aux[4] = kStandingUp;
        o->pitch = 0xC4000000u;
        o->flags |= kDcbChanged;
      }
      break;
    case kStandingUp:
      if (S(o->pitch) >= 0) {
        o->aux[4] = kWalking;
        o->flags |= kDcbChanged;
      } else if (ahead < water) {
        o->aux[4] = kDiving;
        o->aux[3] = 4096;
        o->flags |= kDcbChanged;
      }
      break;
    default:
      o->aux[4] = kWalking;
      break;
  }
}

}  // namespace

// Uses the local sound service rather than the server one, because ai_peng calls this on the host
// and on each client.
void peng_DeathSound(DCB* penguin) {
  if (A().playHere) A().playHere(kSoundPenguinDeath, penguin->x, penguin->y, penguin->z);
}

void ai_peng(DCB* object, int32_t event) {
  DCB* o = object;
  o->thinkDelay = 8;
  AiState* ai = o->ai;
  if (Host() && !Destroyed(*o)) {
    if (o->hitPoints <= 0) {
      peng_DeathSound(o);
      o->wantedSpeed = 0;
      o->flags |= kDeadMarks;
      // The clients play the death on their own.
      if (A().sendDestroyed) A().sendDestroyed(o, HitPart);
      return;
    }
    uint32_t heading = 0, finalHeading = 0;
    int32_t distance = 0;
    if (ai && ai->pathMode == 1 && ai_PathStep(o, 1, &heading, &distance, &finalHeading) != PathStep::kNone) {
      // Far from its goal a swimmer picks a new, scattered heading in about one think out of eight
      // and so meanders; within 6 units it steers straight for it.
      const bool swimmingFar = o->aux[4] == kSwimming && distance > 6 * kUnit;
      if (!swimmingFar)
        o->wantedHeading = S(heading);
      else if (OneIn(8))
        o->wantedHeading = S(heading + U(math_Random()) * 0x2000u - 0x10000000u);
      o->wantedSpeed = 0x8000;
    } else {
      o->wantedSpeed = 0;
    }
    PenguinState(o);
  }
  if (ai) ai->modeTime += 8;
  // A client learns of the death through this event. The Destroyed test keeps the sound from
  // playing twice.
  if (!Host() && event == kAiDestroyed && !Destroyed(*o)) {
    peng_DeathSound(o);
    o->flags |= kDcbDestroyed | kDcbSettled;
  }
  if (!Host() || Destroyed(*o)) o->thinkDelay = 1024;
}

void move_peng(DCB* object) {
  DCB* o = object;
  const int32_t water = Water();
  if (Destroyed(*o)) {
    o->aux[0] = o->aux[1] = o->aux[2] = 0;
    o->roll = U(std::min<int64_t>(int64_t{S(o->roll)} + 0x3000000, 0x40000000));  // it keels over
    return;
  }
  switch (o->aux[4]) {
    case kWalking:
      dcb_ApproachSpeed(o, 0x8000);
      dcb_MoveFlat(o);
      dcb_TurnToward(o);
      o->z = Add(Ground(o->x, o->y), kUnit / 16);
      o->aux[0] = Add(o->aux[0], 0x40000);
      o->aux[1] = Clamp32(int64_t{o->aux[1]} + int64_t{o->speed} * 16 + 0x40000);
      o->aux[2] = Add(o->aux[2], 0x60000);
      o->pitch = 0;
      break;
    case kDiving:
      o->speed = 0x24000;
      dcb_MoveFlat(o);
      o->z = Add(o->z, o->aux[3]);
      o->aux[3] -= 308;
      // Once 1/16 unit under, the fall stops each tick, so the penguin holds its depth until
      // PenguinState turns it into a swimmer.
      if (o->z <= water - kUnit / 16) o->aux[3] = 0;
      o->pitch -= 0x2000000u;
      break;
    case kSwimming:
      dcb_ApproachSpeed(o, 0x24000);
      dcb_MoveFlat(o);
      dcb_TurnToward(o);
      o->aux[0] = Clamp32(int64_t{o->aux[0]} + int64_t{o->speed} * 4 + 0x40000);
      o->aux[1] = Clamp32(int64_t{o->aux[1]} + int64_t{o->speed} * 8 + 0x40000);
      o->aux[2] = 0;
      o->pitch = 0xC8000000u;
      break;
    case kJumpingOut: {
      o->speed = 3 * kUnit;
      dcb_MoveFlat(o);
      o->z = Add(o->z, o->aux[3]);
      o->aux[3] -= 154;
      const int32_t ground = Ground(o->x, o->y);
      // On touching land the body is kept on the surface and any fall is stopped, but upward speed
      // survives, so a jump into a rising slope goes on.
      if (o->z <= ground) {
        o->aux[3] = std::max(o->aux[3], 0);
        o->z = ground;
      }
      o->pitch = 0xE0000000u;
      break;
    }
    case kStandingUp:
      dcb_ApproachSpeed(o, 0x8000);
      dcb_MoveFlat(o);
      o->z = Add(Ground(o->x, o->y), kUnit / 8);
      // From 0xC4000000, five ticks of 0xC000000 bring the pitch to exactly 0, upright;
      // PenguinState then lets it walk. It waits until the speed has dropped to 0x8000.
      if (o->speed <= 0x8000 && S(o->pitch) < 0) o->pitch += 0xC000000u;
      if (S(o->pitch) > 0) o->pitch = 0;
      break;
    default:
      break;
  }
  // The waddle.
  const int32_t b = ((o->aux[1] >> 16) - 64) & 0x1FF;
  o->roll = b >= 257 ? U(b * 0x80000 - 0xC000000) : U(0x4000000 - b * 0x80000);
}

}  // namespace ks2
