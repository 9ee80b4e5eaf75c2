// Animals and searchlights: the searchlight that sweeps and follows people
// (slgt), the bird that flies off (spar), the tree that lets birds fly up
// (btre), the flocking gulls (sgul), the piranhas that hunt swimmers
// (prnh), the vultures that circle home and go for the dead (vult) and the
// penguins that waddle and dive (peng). Their class handlers (ai_slgt,
// move_slgt ...) are declared with the binding tables' other classes
// (standins_behaviour.h); here are the people scans they share and the
// helpers the tests reach.
#pragma once

#include <cstdint>

#include "shooter/system/math.h"

namespace ks2 {

struct DCB;

// The neighbours the animals reach; tests put recording fakes in place.
struct AnimalServices {
  int32_t (*groundHeight)(int32_t x, int32_t y);
  int32_t (*waterLevel)();  // the terrain's water height
  // A sound heard by every player (the host's); a sound on this machine.
  int (*playSound)(int32_t sound, int32_t x, int32_t y, int32_t z);
  void (*playHere)(int32_t sound, int32_t x, int32_t y, int32_t z);
  int (*spawnEffect)(int32_t x, int32_t y, int32_t z, int effect, int32_t sound);
  int (*explode)(DCB* source, int32_t x, int32_t y, int32_t z, int count, uint32_t heading);
  void (*queueBlast)(int32_t kind, int32_t x, int32_t y, int32_t z, DCB* source);
  int (*sendDestroyed)(DCB* object, int32_t part);
  // ai_LineOfSight between the two points.
  int (*sight)(const DCB* looker, const Vec3& from, const DCB* target, const Vec3& to);
  DCB* (*localPerson)();
  // A new item in the item table from a prepared record; null when full.
  DCB* (*place)(const DCB& prepared);
};
const AnimalServices& animal_DefaultServices();
extern AnimalServices animal_Services;

// Sounds and effects of the animals.
inline constexpr int32_t kSoundGullCry = 67, kSoundGullDeath = 68, kSoundVultureCry = 69,
                         kSoundVultureDeath = 70, kSoundBirdThud = 72, kSoundPiranhaBite = 73,
                         kSoundPenguinDives = 74, kSoundPenguinJumps = 75, kSoundBirdsTakeOff = 76,
                         kSoundPenguinDeath = 481;
inline constexpr int kEffectPenguinSplash = 4, kEffectBite = 16;
inline constexpr int32_t kBirdItem = 4051;  // the birds a bird tree releases
inline constexpr int32_t kBlastSting = 4;

// --- The people scans. Each returns the best person or null and writes
// the chance (score x aggression, a quarter while calm) of taking it.
// Persons of another team in the watcher's cone and pitch, in sight.
DCB* ai_ScanCone(DCB* watcher, int32_t* chance);
// Persons near the water's surface in the piranha's half cone.
DCB* ai_ScanWater(DCB* piranha, int32_t* chance);
// The dead of another team ahead of the vulture.
DCB* ai_ScanCarrion(DCB* vulture, int32_t* chance);
// How threatened the object is by live persons of another team (16.16).
int32_t ai_Threat(const DCB* object);

// --- Helpers of the classes.
// Turns the searchlight towards its wanted heading and pitch, speeding up
// and slowing down; returns the step taken (0: it arrived).
int32_t slgt_Turn(DCB* light);
// The place in the flock (0 for the first live bird of its group and
// item type) and that first bird.
int32_t flock_Rank(const DCB* bird);
DCB* flock_FindLeader(const DCB* bird);
void vult_Dive(DCB* vulture);
void prnh_Attack(DCB* piranha);
// Sets the climb that brings the fish into the band [wanted, wanted + band].
void prnh_Depth(DCB* piranha, int32_t wanted, int32_t band, bool fast);
void peng_DeathSound(DCB* penguin);

}  // namespace ks2
