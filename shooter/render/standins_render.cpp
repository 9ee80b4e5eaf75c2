// Stand-in: the least of the renderer that lets the shell start.
#include "shooter/render/standins_render.h"

#include <array>
#include <cstddef>

#include "shooter/render/vscreen.h"
#include "shooter/world/game.h"

namespace ks2 {

void model_Init() {}                                         // Stand-in: no model cache yet.
void model_SetTextureSharing(int) {}                         // Stand-in: no model cache yet.
void scan_Init() {}                                          // Stand-in: no scan converter yet.
void mesh_SetMmx(int) {}                                     // Stand-in: no mesh pipeline yet.

std::array<int32_t, kMeshAnimSlots> mesh_AnimSlots{};
MeshPipelineRecord& mesh_Record() {
  static MeshPipelineRecord record;
  return record;
}
// Stand-in: draws nothing; records the part, its matrix and the modes.
void model_DrawMesh(const Mesh& mesh, const MeshPart& part, std::span<const Mat34> matrices, int32_t clipFlags,
                    int32_t partIndex) {
  MeshPipelineRecord& r = mesh_Record();
  const bool inTable = partIndex >= 0 && static_cast<size_t>(partIndex) < matrices.size();
  r.draws.push_back({&mesh, static_cast<int32_t>(&part - mesh.parts.data()),
                     inTable ? matrices[static_cast<size_t>(partIndex)] : Mat34{},
                     static_cast<int32_t>(matrices.size()), clipFlags, partIndex, mesh_AnimSlots, r.tint,
                     r.extraFlag});
}
void mesh_ClearAnimSlots() {  // Stand-in: clears the slots and counts the call.
  mesh_AnimSlots.fill(0);
  ++mesh_Record().slotClears;
}
void mesh_SetPolyTint(int32_t value) {  // Stand-in: keeps the value for the records.
  mesh_Record().tint = value;
  ++mesh_Record().tintCalls;
}
void mesh_SetExtraFlag(int32_t flag) {  // Stand-in: keeps the flag for the records.
  mesh_Record().extraFlag = flag;
  ++mesh_Record().extraFlagCalls;
}
void cmap_Init() {}                                          // Stand-in: no command map yet.

void model_ReadyMission() {}                                  // Stand-in: no model cache yet.
const char* modelbin_IntegrityCheck() { return nullptr; }     // Stand-in: no models to check.
void model_ReadyDrawLists() {}                                // Stand-in: no model cache yet.
void model_FreeAll() {}                                       // Stand-in: no model cache yet.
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
void model_SetColorScheme(int32_t) {}                         // Stand-in: no model cache yet.
void dcb_PlaySound(DCB*, int) {}                              // Stand-in: no object sounds yet.
void view_AddDamageFlash() { standin_Call("view_AddDamageFlash"); }  // Stand-in: only records the flash.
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
void cmap_NoteClick(int kind) { standin_Call("cmap_NoteClick " + std::to_string(kind)); }  // Stand-in: no overlay yet.
void cmap_OpenVoiceTab() { standin_Call("cmap_OpenVoiceTab"); }  // Stand-in: no command map yet.
void cmap_RestartTab() {}                                     // Stand-in: no command map yet.

}  // namespace ks2
