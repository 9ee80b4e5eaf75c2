// Entry points of the renderer and in-mission interface that the shell's
// start-up and shutdown call.
// Stand-in: the renderer replaces this file with its own modules.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shooter/render/cmap.h"
#include "shooter/render/compose.h"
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

namespace ks2 {

struct MissionHeader;
struct DCB;
// The mission's terrain, models, HUD, camera, weather, input and demos as
// the Game Loop reaches them.

// Stand-in: the services of later issues that only leave a line here, so
// that tests can read what was called; cleared by the tests.
std::vector<std::string>& standin_Calls();
void standin_Call(const std::string& line);
// The HUD's shading of a rectangle (virtual coordinates) and the top
// offset of its text area (the view's first virtual row), as the
// scoreboards reach them.
struct VirtualScreen;
void hud_ShadeRect(VirtualScreen* screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t ignored, int framed);
extern int32_t hud_TopOffset;

}  // namespace ks2
