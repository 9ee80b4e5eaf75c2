// Stand-in: the least of the renderer that lets the shell start.
#include "shooter/render/standins_render.h"

#include <array>
#include <cstddef>

#include "shooter/render/rast.h"
#include "shooter/render/vscreen.h"
#include "shooter/world/game.h"

namespace ks2 {

void cmap_Init() {}                                          // Stand-in: no command map yet.

void hud_Load(int) {}                                         // Stand-in: no HUD yet.
void hud_SetScorePage(int) {}                                 // Stand-in: no scoreboard yet.
// Stand-in: without "hud.def" the message areas span the mission screen.
int32_t hud_GetAreaX(int point) { return point % 2 ? 0 : game_Screen.width - 4; }
void mapview_Reset() {}                                       // Stand-in: no map view yet.
void ovl_Reset() {}                                           // Stand-in: no overlay windows yet.
void weather_SetWind(int32_t, int32_t) {}                     // Stand-in: no weather yet.
void weather_SetRandomWind() {}                               // Stand-in: no weather yet.
void weather_SetKind(int32_t) {}                              // Stand-in: no weather yet.
void weather_Update(const DCB*) {}                            // Stand-in: no weather yet.
void weather_Clear() {}                                       // Stand-in: no weather yet.
Vec3 weather_GetWind() { return {}; }                         // Stand-in: calm until the weather lands.
void weather_Draw() {}                                        // Stand-in: no precipitation yet.
int cmap_VoiceTabOpen() { return 0; }                         // Stand-in: no command map yet.
int cmap_IsSelected(DCB*) { return 0; }                       // Stand-in: no command map yet.
void cmap_Select(DCB*) {}                                     // Stand-in: no command map yet.
void cmap_MarkSendTo(DCB*) {}                                 // Stand-in: no command map yet.

std::vector<std::string>& standin_Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void standin_Call(const std::string& line) { standin_Calls().push_back(line); }
int32_t standin_PlayerScoped = 0;
int player_IsScoped() { return standin_PlayerScoped; }        // Stand-in: scoped only when tests say so.
const uint32_t hud_TextColours[6] = {0xFFFFFFFF, 0x01010101, 0x00FF00, 0x1040FF, 0xFFFF00, 0xFF0000};
uint32_t hud_TextColour = 0xFFFFFFFF;                         // Stand-in: no HUD draws it yet.
void hud_ShadeRect(VirtualScreen*, int32_t, int32_t, int32_t, int32_t, int32_t, int) {}  // Stand-in: no HUD shading yet.
int32_t hud_TopOffset = 0;  // Stand-in: no HUD layout yet; the text area starts at the top.
void cmap_NoteClick(int kind) { standin_Call("cmap_NoteClick " + std::to_string(kind)); }  // Stand-in: no overlay yet.
void cmap_OpenVoiceTab() { standin_Call("cmap_OpenVoiceTab"); }  // Stand-in: no command map yet.
void cmap_RestartTab() {}                                     // Stand-in: no command map yet.

}  // namespace ks2
