// The local player: the person the user at this machine controls, with its
// private state — the 11-slot kit built from the loadout choices, the
// ammunition counters, the fire and reload timers, recoil and eye height,
// the first-person gun placement, the scope zoom and sight, the waypoints
// the player sets or receives, the navigation list the HUD shows and voice
// push-to-talk. The Game Loop runs `player_Controls` once a step; the
// commands call the weapon, zoom and navigation operations; the client
// session adds received waypoints and refills ammunition.
#pragma once

#include <cstdint>

#include "shooter/system/math.h"

namespace ks2 {

struct DCB;
struct ItemDef;
struct Model;
struct Shot;

inline constexpr int kKitSlots = 11;
inline constexpr int kPlayerAmmoCounters = 64;
inline constexpr int32_t kReloadSteps = 120;
inline constexpr int32_t kTalkCooldownSteps = 30;
// Eye heights (16.16): prone, crouched, standing; the easing factor.
inline constexpr int32_t kEyeProne = 19660, kEyeCrouched = 26214, kEyeStanding = 45875, kEyeEase = 58982;
// The remote camera's pitch limits, 45 degrees up and down.
inline constexpr int32_t kCameraPitchUp = 0x20000000, kCameraPitchDown = static_cast<int32_t>(0xdfffffffu);
inline constexpr int32_t kWaypointItem = 6089;
// The map zoom's start and limits (16.16 world units per virtual pixel).
inline constexpr int32_t kMapZoomStart = 0x10000, kMapZoomMin = 0x4000, kMapZoomMax = 235929;

// The navigation list (the HUD's waypoint panel and the map's route lines
// read it).
inline constexpr int kNavListMax = 163;
struct NavList {
  int32_t count;
  DCB* current;
  DCB* entries[kNavListMax];
};

// What the weapon panel shows of the weapon in hand.
struct PlayerWeaponInfo {
  char name[32];
  int32_t show, kind, spares, rounds, ready, magazine;
};

// Where the first-person weapon is: position and angles.
struct GunPlacement {
  int32_t x, y, z;
  uint32_t heading, pitch, roll;
};

struct LocalPlayer {
  DCB* person;  // null: no player
  int32_t crouched;  // the crouch flag
  int32_t prone;     // the second posture flag
  int32_t postureRequest;  // the last posture command (161, 162, 164), 0 none
  // The three posture requests the controls act on (each cleared when
  // handled) and whether the sight is raised (the sight toggle).
  int32_t proneToggle, crouchToggle, standUp;
  int32_t sightRaised;
  int32_t currentSlot;     // 0..10
  int32_t kit[kKitSlots];  // weapon numbers, 0 an empty slot
  int32_t mapShown, mapElevation;
  int32_t observerView, nightVision;
  DCB* camera;             // the placed remote camera (item 4138)
  uint32_t cameraHeading;
  int32_t cameraPitch;
  int32_t cameraView;
  int32_t unlimitedAmmo;
  DCB* picked;             // last picked out under the crosshair
  NavList nav;
  // The map zoom, 16.16 world units per virtual pixel: the radar and the
  // command map both draw with it; the zoom keys and the map's + and -
  // change it. One unit a pixel at mission start.
  int32_t mapZoom = kMapZoomStart;
  // Weapon state per ammunition type: a round chambered (or the item in
  // hand), rounds left in the magazine, spare magazines (or items).
  int32_t ready[kPlayerAmmoCounters], rounds[kPlayerAmmoCounters], spares[kPlayerAmmoCounters];
  int32_t fireDelay, reloadDelay;  // steps
  int32_t zoom[3];                 // of kit slots 3, 4 and 5
  int32_t mateView;                // the team mate's view asked for
  DCB* mate;                       // the mate chosen in a solo game
  int32_t targetPoint[3];          // the rangefinder's designated point
  int32_t kick, side, lift;        // recoil offsets, 16.16
  int32_t eyeHeight;               // 16.16
  DCB* followed;                   // the squad member the observer view follows
  int32_t talking, talkCooldown;   // push-to-talk
  GunPlacement gun;
  const ItemDef* drawnItem;
  Model* drawnModel;
  int32_t lastClass;
  int32_t loadout[5];  // the choices the kit was built from, in AiState order
  int32_t flashCounter;
};
extern LocalPlayer player_Local;

// The neighbours the local player reaches; tests put fakes in place.
struct PlayerServices {
  void (*playNow)(int32_t sound, int32_t x, int32_t y, int32_t z);
  void (*playSound)(int32_t sound);
  int (*fireShot)(DCB* dcb, const Shot& shot);
  void (*fireFromMuzzle)(DCB* dcb);
  void (*placeObject)(int32_t item, int32_t x, int32_t y, int32_t z, uint32_t heading);
  void (*detonateCharges)();
  void (*requestFireMission)();
  void (*addChatLine)(const char* text, int32_t colour);
  void (*addSystemLine)(const char* text, int32_t colour);
  int (*commandDown)(int32_t command);
  int (*promptOpen)();
  int (*scoped)();
  int32_t (*cameraMode)();
  int32_t (*groundHeight)(int32_t x, int32_t y);
  uint32_t (*localId)();
  int32_t (*random)();  // 0..32767
  int (*gameStarted)();  // a network game's start countdown has run out
  int32_t (*fireMissionsLeft)();
  // Voice.
  void (*voxSend)();
  void (*voxStop)();
  void (*startSend)();
  void (*stopSend)();
  void (*drawPart)(const Model* model, int part, const Mat34& placement);
};
const PlayerServices& player_DefaultServices();
extern PlayerServices player_Services;

// Mission start: 1 when the person was found, else 0.
int player_InitMission();
void player_EnableWeaponItems();
DCB* player_GetLocalDcb();
int32_t player_GetEyeHeight();
void player_Controls();

// The item type a person holds in its hand, from its weapon number: the
// weapon's first item, the one made ready for every weapon at game start,
// whose parts 1 and 2 are the muzzle flashes; none for weapon 0 or a number
// outside the table.
const ItemDef* player_WeaponItem(const DCB* person);

// Weapons (slots 0..10).
DCB* player_SelectWeapon(int32_t slot);
void player_NextWeapon(int32_t direction);
void player_TryUseItem();
void player_UseItem();
void player_CycleWeapon();
void player_Reload();
void player_ReloadCommand();
void player_FinishReload();
void player_StartFireDelay(int quiet);
void player_FillAmmo();
void player_RefillSpecial();
void player_BuildKit(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
void player_ToggleUnlimitedAmmo();

// Sight and view.
void player_AdjustZoom(int32_t step);
void player_ToggleSight();
int player_SightActive();
int32_t player_GetSightValue();
// How far the sight of the weapon the person holds lowers the aim at the
// current zoom level (its zeroing), in 1/2^32 turn.
uint32_t player_SightZeroing(const DCB* person);
// The zoom level (zeroing setting) of the weapon in hand: the one kept for
// kit slots 3 to 5, 0 in the other slots.
int32_t player_GetZoomLevel();
void player_UpdateGunPlacement();
void player_GetMuzzlePoint(int32_t* x, int32_t* y, int32_t* z);
void player_DrawWeapon();
// The view's name for it.
inline void player_DrawOwnWeapon() { player_DrawWeapon(); }
void player_GetWeaponInfo(PlayerWeaponInfo* out);
// The map zoom, kept within its limits; a step in (direction > 0) shows
// 0.9 of the ground, a step out 1.1 (the zoom keys, the map's + and -).
int32_t player_MapZoom();
void player_StepMapZoom(int32_t direction);

// Waypoints and navigation.
DCB* waypoint_Add(int32_t x, int32_t y, const char* name, DCB* sender);
void player_CycleNav(int32_t direction);
void player_CycleObjective(int32_t direction);
void player_SetNavCurrent(DCB* entry);
DCB* player_FindNearestFlag();
void player_NextSquadMember();

// The client session's entries.
void player_SelectWeapon();  // the current slot again
void player_FillSupplies();
void player_SetLoadout(const uint8_t* loadout);
void player_ClearDeathView();
void player_KeepPlacedObject(DCB* item);
int player_AimInProgress();
void player_GetAimPoint(int32_t* x, int32_t* y);
void nav_Clear();
void nav_Add(DCB* object, const char* name);
void nav_AddBase(DCB* base);

// The thrown remote camera: recorded when placed, its link dropped when the
// object goes.
void player_RecordThrown(DCB* dcb, uint32_t heading, uint32_t pitch);
DCB* player_ThrownLink();
void player_ClearThrownLink();

}  // namespace ks2
