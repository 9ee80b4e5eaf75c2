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
#include "shooter/render/view.h"
#include "shooter/system/math.h"

namespace ks2 {

// 1, or 0 as soon as one cache block cannot be had.
int terrain_AllocCaches(int order, int twoSets);
void terrain_FreeCaches();
void CommandTable_Arrange();
void model_Init();
void model_SetTextureSharing(int flag);
void scan_Init();
void rast_InitSpans();
void mesh_SetMmx(int flag);
void cmap_Init();

// Stand-in: a model of the model cache holds only the meshes of its detail
// levels (null above its count) until the cache lands.
struct Model {
  const Mesh* levels[kModelMaxLevels] = {};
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
void terrain_ReadyMission();
void terrain_FlushCaches();
void terrain_ReadyRenderer();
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
void input_InitMission();
void input_ClearDebug();
void input_RunDueCommands(int32_t step);
int input_ServerScreenShown();
// The model cache, view, HUD, input and command map as the client session
// reaches them.
void model_SetColorScheme(int32_t scheme);
void dcb_PlaySound(DCB* object, int slot);
void input_PushCommand(int32_t command);
// The command queue and executor as the chat prompt and demos reach them.
int input_PushCommand(int32_t command, int32_t step, int32_t p1, int32_t p2, int32_t p3);
void input_ExecuteCommand(int32_t id, int32_t p1, int32_t p2, int32_t p3, int32_t reverse);
int cmap_VoiceTabOpen();
int cmap_IsSelected(DCB* object);
void cmap_Select(DCB* object);
void cmap_MarkSendTo(DCB* object);

}  // namespace ks2
