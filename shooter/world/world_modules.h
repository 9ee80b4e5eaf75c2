// The world modules the shell's start-up reaches, in one include.
#pragma once

#include <cstdint>

#include "shooter/world/anim.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/game_view.h"
#include "shooter/world/player.h"
#include "shooter/world/soldier.h"
#include "shooter/system/math.h"
