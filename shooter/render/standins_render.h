// Entry points of the renderer and in-mission interface that the shell's
// start-up and shutdown call.
// Stand-in: the renderer replaces this file with its own modules.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shooter/render/model3di.h"
#include "shooter/render/terrain.h"
#include "shooter/render/terrain_render.h"
#include "shooter/render/view.h"
#include "shooter/system/math.h"
#include "shooter/world/handlers.h"

namespace ks2 {

void model_Init();
void model_SetTextureSharing(int flag);
void scan_Init();
void mesh_SetMmx(int flag);
void cmap_Init();

// Stand-in: a model of the model cache holds only the meshes of its detail
// levels (null above its count) until the cache lands.
struct Model {
  const Mesh* levels[kModelMaxLevels] = {};
  ModelRecord header;                // the radius and half size the world's reach tests read
  PartsRoutine parts = nullptr;      // bound from the level-0 class
};

// The mesh pipeline as the graphic classes reach it: one part of a level
// drawn with a table of part matrices (skinned vertices take their own
// part's, the rest the one at `partIndex`), the twelve animation frame
// slots that move animated materials on, the polygon tint and the extra
// polygon flag.
inline constexpr int kMeshAnimSlots = 12;
extern std::array<int32_t, kMeshAnimSlots> mesh_AnimSlots;
void model_DrawMesh(const Mesh& mesh, const MeshPart& part, std::span<const Mat34> matrices, int32_t clipFlags,
                    int32_t partIndex);
void mesh_ClearAnimSlots();
void mesh_SetPolyTint(int32_t value);
void mesh_SetExtraFlag(int32_t flag);

// Stand-in: the pipeline draws nothing and keeps what it was handed, so
// that tests can read what a draw routine drew.
struct MeshDrawCall {
  const Mesh* mesh;
  int32_t part;       // index of the part in the mesh
  Mat34 matrix;       // the matrix at partIndex
  int32_t matrixCount;
  int32_t clipFlags;
  int32_t partIndex;
  std::array<int32_t, kMeshAnimSlots> slots;  // as they stood for this part
  int32_t tint;
  int32_t extraFlag;
};
struct MeshPipelineRecord {
  std::vector<MeshDrawCall> draws;
  int32_t tint = 0;       // the current tint value
  int32_t extraFlag = 0;  // the current extra flag
  int32_t tintCalls = 0;
  int32_t extraFlagCalls = 0;
  int32_t slotClears = 0;
};
MeshPipelineRecord& mesh_Record();

struct MissionHeader;
struct DCB;
// The mission's terrain, models, HUD, camera, weather, input and demos as
// the Game Loop reaches them.
void model_ReadyMission();
const char* modelbin_IntegrityCheck();
void model_ReadyDrawLists();
void model_FreeAll();
void hud_Load(int width);
void hud_SetScorePage(int page);
// The x of point 2 + `point` of the HUD layout (1 and 2 the chat area's
// edges, 3 and 4 the system area's).
int32_t hud_GetAreaX(int point);
void mapview_Reset();
void ovl_Reset();
void weather_SetWind(int32_t speed, int32_t direction);
void weather_SetRandomWind();
void weather_SetKind(int32_t kind);
void weather_Update(const DCB* at);
void weather_Clear();
// The wind's velocity (16.16 units a step) that rounds drift with.
Vec3 weather_GetWind();
// The model cache, view, HUD, input and command map as the client session
// reaches them.
void model_SetColorScheme(int32_t scheme);
void dcb_PlaySound(DCB* object, int slot);
// The red flash of the view when the local player's person is hurt.
void view_AddDamageFlash();
int cmap_VoiceTabOpen();
int cmap_IsSelected(DCB* object);
void cmap_Select(DCB* object);
void cmap_MarkSendTo(DCB* object);

// Stand-in: the services of later issues that only leave a line here, so
// that tests can read what was called; cleared by the tests.
std::vector<std::string>& standin_Calls();
void standin_Call(const std::string& line);
// The scope view, the HUD's text colour table and the overlay windows as
// the commands reach them.
int player_IsScoped();
// Stand-in: what `player_IsScoped` answers until the scope views land.
extern int32_t standin_PlayerScoped;
extern const uint32_t hud_TextColours[6];
extern uint32_t hud_TextColour;
void cmap_NoteClick(int kind);
void cmap_OpenVoiceTab();
void cmap_RestartTab();

}  // namespace ks2
