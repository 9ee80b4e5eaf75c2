// Entry points of the world simulation that the shell's start-up calls.
// Stand-in: the world simulation replaces this file with its own modules.
#pragma once

#include <cstdint>

#include "shooter/world/anim.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/system/math.h"

namespace ks2 {

struct TexttoolTable;
struct Model;
struct DCB;
struct Animator;

// The node of the path nearest to the object (waypoint paths).
int32_t path_NearestNode(DCB* object, int32_t path);
void player_InitMission();
DCB* player_GetLocalDcb();
// The local player's eye height (16.16) for the first-person camera.
int32_t player_GetEyeHeight();
// The mission view (its own issue brings the composition).
// Stand-in: the crosshair's recoil, which the local player's shots raise,
// and the game clock at the last raise.
struct Crosshair {
  int32_t recoil;
  int32_t recoilClock;
};
extern Crosshair game_Crosshair;
void game_ClearRecoil();
void game_ShowNameLabels();
void game_ShowWaitScreen();
void game_ResetDisplay();
uint8_t* game_AttachScreen();
void game_SetViewRows(int top, int bottom);
void game_DrawView();
// The frame's rows copied to the hardware back buffer, the view's rows
// blended towards the fog colour by depth.
void game_BlendFogRows(const uint8_t* source, uint8_t* destination, int pitch);
// The weapon item a person holds, from its weapon number through the
// player weapon table (none for weapon 0).
DCB* player_WeaponItem(DCB* person);
// The local player's own weapon model over the first-person view.
void player_DrawOwnWeapon();
void game_SetHudColours();
void game_DrawProgressText(const char* text, int y);

// The local player, blasts, effects and weapon tables as the client
// session reaches them.
void player_Controls();
void player_FillAmmo();
void player_FillSupplies();
void player_SelectWeapon();
void player_SetLoadout(const uint8_t* aiOrder);
void player_ClearDeathView();
DCB* player_FindNearestFlag(DCB* person);
void player_KeepPlacedObject(DCB* item);
int player_AimInProgress();
void player_GetAimPoint(int32_t* x, int32_t* y);
void nav_Clear();
void nav_Add(DCB* object, const char* name);
void nav_AddBase(DCB* base);
void waypoint_Add(int32_t x, int32_t y, const char* name, DCB* sender);
// Makes the object the local player's current navigation entry; a player's
// person of another team is refused.
void player_SetNavCurrent(DCB* object);
// A teammate order (0 none, 1-3) for an AI soldier of team 1.
void ai_SetTeamOrder(DCB* person, int32_t order);

// Stand-in: the local player's navigation list (the HUD's waypoint panel
// and the map's route lines read it).
inline constexpr int kNavListMax = 163;
struct NavList {
  int32_t count;
  DCB* current;
  DCB* entries[kNavListMax];
};
// Stand-in: what the weapon panel shows of the weapon in hand.
struct PlayerWeaponInfo {
  char name[32];
  int32_t show, kind, spares, rounds, ready, magazine;
};
void player_GetWeaponInfo(PlayerWeaponInfo* out);
// Stand-in: what `player_GetWeaponInfo` answers (none until tests say).
extern PlayerWeaponInfo standin_WeaponInfo;
// Stand-in: the local player's record as far as the commands reach it
// (no person until the local player lands; tests set one).
struct LocalPlayer {
  DCB* person;
  int32_t crouched;  // the crouch flag
  int32_t prone;     // the second posture flag
  int32_t postureRequest;  // the last posture command (161, 162, 164), 0 none
  // The three posture requests the controls act on (each cleared when
  // handled) and whether the sight is raised.
  int32_t proneToggle, crouchToggle, standUp;
  int32_t sightRaised;
  int32_t currentSlot;     // 0..10
  int32_t kit[11];         // weapon numbers
  int32_t viewZoom;        // 16.16
  int32_t mapShown, mapElevation;
  int32_t observerView, nightVision;
  DCB* camera;             // the placed remote camera (item 4138)
  uint32_t cameraHeading;
  int32_t cameraPitch;
  int32_t cameraView;
  int32_t unlimitedAmmo;
  DCB* picked;             // last picked out under the crosshair
  NavList nav;
  int32_t mapZoom;         // 16.16 world units per virtual pixel of the radar
};
extern LocalPlayer player_Local;
// The local player's operations the commands call.
DCB* player_SelectWeapon(int32_t slot);
void player_NextWeapon(int32_t direction);
void player_TryUseItem();
void player_ReloadCommand();
void player_AdjustZoom(int32_t step);
void player_ToggleSight();
void player_ToggleUnlimitedAmmo();
void player_CycleNav(int32_t direction);
void player_CycleObjective(int32_t direction);
void player_NextSquadMember();
// The mission view's display changes.
void game_ToggleMapScreen();
void game_SetDisplayMode(int driver, int size);
void game_ResetColours();
void game_Screenshot();

}  // namespace ks2
