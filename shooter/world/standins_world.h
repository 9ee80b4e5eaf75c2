// Entry points of the world simulation that the shell's start-up calls.
// Stand-in: the world simulation replaces this file with its own modules.
#pragma once

#include <cstdint>

#include "shooter/world/anim.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/game_view.h"
#include "shooter/world/player.h"
#include "shooter/system/math.h"

namespace ks2 {

struct TexttoolTable;
struct Model;
struct DCB;
struct Animator;

// The node of the path nearest to the object (waypoint paths).
int32_t path_NearestNode(DCB* object, int32_t path);
void game_ShowNameLabels();
// The weapon item a person holds, from its weapon number through the
// player weapon table (none for weapon 0).
DCB* player_WeaponItem(DCB* person);
void game_DrawProgressText(const char* text, int y);

// The current slot's zoom level (its zeroing setting).
int32_t player_GetZoomLevel();
// A teammate order (0 none, 1-3) for an AI soldier of team 1.
void ai_SetTeamOrder(DCB* person, int32_t order);

}  // namespace ks2
