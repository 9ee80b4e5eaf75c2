// One logic step of the world: the behaviour handlers of every table on
// their think schedules, people moved by their animations over terrain and
// objects with gravity, water and ladders, the temporary objects aged, the
// rounds and blasts, and the sound listener kept in place. Also the touch
// tests of points against an object's collision boxes, and the local
// player's jump, turn and posture requests.
#pragma once

#include <cstdint>

namespace ks2 {

struct DCB;

// Motion-state bits of a person's flags.
inline constexpr uint32_t kPersonLifted = 0x20;       // hangs under a canopy
inline constexpr uint32_t kPersonSetAnimation = 0x40;  // the animation number is held in `speed`
inline constexpr uint32_t kPersonFalling = 0x2000;
inline constexpr uint32_t kPersonInWater = 0x20000;
inline constexpr uint32_t kPersonSliding = 0x40000;
inline constexpr uint32_t kPersonSteepAhead = 0x80000;
inline constexpr uint32_t kPersonOnLadder = 0x400000;
inline constexpr uint32_t kPersonInKind6 = 0x1000000;
inline constexpr uint32_t kPersonTouchDamaged = 0x2000000;
inline constexpr uint32_t kPersonHasFired = 0x8000000;

// A person's `action` word.
inline constexpr int32_t kActionProne = 0x20, kActionCrouched = 0x40, kActionSight = 0x80;
inline constexpr int32_t kActionTurnFine = 0x800, kActionTurnLeft = 0x1000, kActionTurnRight = 0x2000,
                         kActionLookUp = 0x4000, kActionLookDown = 0x8000, kActionJump = 0x10000;

// The weapon class bits the animation choice reads.
inline constexpr int32_t kWeaponOneHanded = 0x4, kWeaponTwoHanded = 0x8, kWeaponSlung = 0x10,
                         kWeaponBinoculars = 0x200;

inline constexpr int kNearListMax = 2000;
inline constexpr int kNearRebuildSteps = 64;  // the counter runs 0..64

// The neighbours the update reaches; tests put recording fakes in place.
struct UpdateServices {
  int (*paused)();
  int (*held)();  // only the local player's person moves
  DCB* (*localPerson)();
  int32_t (*groundHeight)(int32_t x, int32_t y);
  void (*groundSlope)(int32_t x, int32_t y, int32_t* sx, int32_t* sy);
  int32_t (*waterLevel)();  // 0: no water
  int32_t (*weaponClass)(int32_t weapon);
  int (*cameraMode)();
  void (*cameraPlace)(int32_t* x, int32_t* y, int32_t* z, uint32_t* heading, uint32_t* pitch);
  void (*setListener)(int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch);
  void (*playNow)(int32_t sound, int32_t x, int32_t y, int32_t z);
  void (*playSlot)(DCB* object, int slot);
  void (*spawnEffect)(int effect, int32_t x, int32_t y, int32_t z);
  void (*placeRemains)(DCB* owner, int32_t x, int32_t y, int32_t z);
  void (*dropCanopy)(DCB* person);
  void (*footstep)(DCB* person, int flag);
  void (*damageFlash)();
  int (*serverExplode)(DCB* source, int32_t x, int32_t y, int32_t z, int count, uint32_t heading);
  int (*serverSpawnItem4046)(DCB* owner, int32_t x, int32_t y, int32_t z);
  int (*serverMarkOrganic)(DCB* object);
  void (*supplyAmmo)(DCB* person);
  void (*supplyOther)(DCB* person);
  void (*healPerson)(DCB* person);
  void (*flagReturned)(DCB* person, int32_t x, int32_t y, int32_t z);
  void (*flagCaptured)(DCB* person, DCB* carried);
  void (*roundUpdateAll)();
  void (*applyBlasts)();
  void (*profileMark)(int section);
};
const UpdateServices& update_DefaultServices();
extern UpdateServices update_Services;

// A point of a touch test: x, y, z (16.16) and a spare word.
struct TouchPoint {
  int32_t x, y, z, spare;
};
struct TouchPush {
  int32_t x, y, z;
};

void world_InitUpdate();
void world_Update(int32_t step);
void world_RebuildNearLists();
void dcb_BuildNearList(DCB* dcb);
// The shared near list (what the slices point into) and its fill.
DCB* const* world_NearList();
int32_t world_NearFill();
int32_t world_NearCounter();

void person_Update(int32_t index, DCB* dcb, int32_t step);
int32_t person_ChooseAnimation(DCB* dcb);
void person_FrameEvent(int32_t code, DCB* dcb);
void person_FallDamage(DCB* dcb);
void person_Touch(DCB* person, DCB* object);
int32_t ai_ActionCode(const DCB* person, int32_t part, int32_t side, int32_t kind);
int dcb_TouchTest(const TouchPoint* points, const int32_t* reaches, int count, DCB* object, TouchPush* push,
                  int32_t* code);
int32_t dcb_StandingHeight(DCB* dcb, const TouchPoint& point, int32_t reach);
void player_ApplyControls();
void sound_UpdateListener();

}  // namespace ks2
