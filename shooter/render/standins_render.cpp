// Stand-in: the least of the renderer that lets the shell start.
#include "shooter/render/standins_render.h"

#include <array>
#include <cstddef>

#include "shooter/render/rast.h"
#include "shooter/render/vscreen.h"
#include "shooter/world/game.h"

namespace ks2 {

namespace {
int32_t g_windSpeed = 0, g_windHeading = 0;  // Stand-in: the wind kept for the HUD's wind line.
}  // namespace
void weather_SetWind(int32_t speed, int32_t heading) {  // Stand-in: only kept for the HUD.
  g_windSpeed = speed;
  g_windHeading = heading;
}
void weather_GetWindInfo(int32_t* heading, int32_t* speed) {
  *heading = g_windHeading;
  *speed = g_windSpeed;
}
void weather_SetRandomWind() {}                               // Stand-in: no weather yet.
void weather_SetKind(int32_t) {}                              // Stand-in: no weather yet.
void weather_Update(const DCB*) {}                            // Stand-in: no weather yet.
void weather_Clear() { g_windSpeed = g_windHeading = 0; }     // Stand-in: only the kept wind.
Vec3 weather_GetWind() { return {}; }                         // Stand-in: calm until the weather lands.
void weather_Draw() {}                                        // Stand-in: no precipitation yet.

std::vector<std::string>& standin_Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void standin_Call(const std::string& line) { standin_Calls().push_back(line); }
int32_t standin_PlayerScoped = 0;
int player_IsScoped() { return standin_PlayerScoped; }        // Stand-in: scoped only when tests say so.
const uint32_t hud_TextColours[6] = {0xFFFFFFFF, 0x01010101, 0x00FF00, 0x1040FF, 0xFFFF00, 0xFF0000};
uint32_t hud_TextColour = 0xFFFFFFFF;                         // Stand-in: no HUD draws it yet.

}  // namespace ks2
