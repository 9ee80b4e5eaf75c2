// The renderer's and in-mission interface's modules the shell's start-up
// and shutdown reach, in one include.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shooter/render/cmap.h"
#include "shooter/render/compose.h"
#include "shooter/render/hud.h"
#include "shooter/render/inset.h"
#include "shooter/render/mesh.h"
#include "shooter/render/model.h"
#include "shooter/render/model3di.h"
#include "shooter/render/scan.h"
#include "shooter/render/terrain.h"
#include "shooter/render/terrain_render.h"
#include "shooter/render/view.h"
#include "shooter/render/weather.h"
#include "shooter/system/math.h"
#include "shooter/world/game_view.h"
#include "shooter/world/handlers.h"
