// Entry points of the world simulation that the shell's start-up calls.
// Stand-in: the world simulation replaces this file with its own modules.
#pragma once

#include <cstdint>

#include "shooter/world/anim.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"

namespace ks2 {

struct TexttoolTable;
struct Model;
struct DCB;
struct Animator;

void weapons_Init();
// The parachute canopy drawn over a lifted person.
Model* dcb_CanopyModel(const DCB* dcb);
// The node of the path nearest to the object (waypoint paths).
int32_t path_NearestNode(DCB* object, int32_t path);
void effect_ClearEventBoxes();
void round_InitMission();
void world_InitUpdate();
void world_Update(int32_t step);
void player_InitMission();
DCB* player_GetLocalDcb();
// The local player's eye height (16.16) for the first-person camera.
int32_t player_GetEyeHeight();
// The mission view (its own issue brings the composition).
void game_ClearRecoil();
void game_ShowNameLabels();
void game_ShowWaitScreen();
void game_ResetDisplay();
uint8_t* game_AttachScreen();
void game_SetViewRows(int top, int bottom);
void game_DrawView();
void game_SetHudColours();
void game_DrawProgressText(const char* text, int y);

}  // namespace ks2
