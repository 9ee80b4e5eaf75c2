// Entry points of the renderer and in-mission interface that the shell's
// start-up and shutdown call.
// Stand-in: the renderer replaces this file with its own modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shooter/render/terrain.h"
#include "shooter/render/view.h"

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
void hud_ClearMessageLists();
void hud_AddSystemLine(const char* text, int32_t colour);
// Stand-in: the system lines added since the lists were last cleared.
const std::vector<std::string>& hud_SystemLines();
void hud_AddChatLine(const char* text, int32_t colour);
// Stand-in: the chat lines added since the lists were last cleared.
const std::vector<std::string>& hud_ChatLines();
void hud_SetScorePage(int page);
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
void demo_OpenPlayback();
void demo_StartRecording();
void demo_CloseRecording();
int demo_ClosePlayback();
// The model cache, view, HUD, input and command map as the client session
// reaches them.
void model_SetColorScheme(int32_t scheme);
void dcb_PlaySound(DCB* object, int slot);
void hud_AddChatLine(const char* text, int32_t colour);
// Stand-in: the chat lines added since the lists were last cleared.
const std::vector<std::string>& hud_ChatLines();
void input_PushCommand(int32_t command);
int cmap_VoiceTabOpen();
int cmap_IsSelected(DCB* object);
void cmap_Select(DCB* object);
void cmap_MarkSendTo(DCB* object);

}  // namespace ks2
