// Entry points of the world simulation that the shell's start-up calls.
// Stand-in: the world simulation replaces this file with its own modules.
#pragma once

#include <cstdint>

#include "shooter/world/anim.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/player.h"
#include "shooter/system/math.h"

namespace ks2 {

struct TexttoolTable;
struct Model;
struct DCB;
struct Animator;

// The node of the path nearest to the object (waypoint paths).
int32_t path_NearestNode(DCB* object, int32_t path);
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
void game_SetHudColours();
void game_DrawProgressText(const char* text, int y);

// The current slot's zoom level (its zeroing setting).
int32_t player_GetZoomLevel();
// The first person of the DCB's team or of team 0 near its aim line
// within `distance` (16.16), none when no one is there.
DCB* dcb_TargetAlongAim(DCB* dcb, int32_t distance, int32_t clearance);
// Stand-in: whom `dcb_TargetAlongAim` finds (none until tests say).
extern DCB* standin_TargetAlongAim;
// A teammate order (0 none, 1-3) for an AI soldier of team 1.
void ai_SetTeamOrder(DCB* person, int32_t order);
// The mission view's display changes.
void game_ToggleMapScreen();
void game_SetDisplayMode(int driver, int size);
void game_ResetColours();
void game_Screenshot();

}  // namespace ks2
