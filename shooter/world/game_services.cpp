// The Game Loop's neighbours in the program.
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/notices.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/net/voice.h"
#include "shooter/render/chat.h"
#include "shooter/render/demo.h"
#include "shooter/render/commands.h"
#include "shooter/render/hud.h"
#include "shooter/render/mapview.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/ambient.h"
#include "shooter/system/app.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/dialogue.h"
#include "shooter/system/sound.h"
#include "shooter/system/window.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/round.h"
#include "shooter/world/script.h"
#include "shooter/world/update.h"
#include "shooter/world/world.h"

namespace ks2 {

// Joins the mission loop to the rest of the program by filling one table of plain function
// pointers, so the loop calls its neighbours only through it. Most entries point straight at a
// module's function. Small captureless lambdas stand where a call must fix an argument, choose
// between two functions, combine two calls or match the entry's signature. The table is filled on
// the first call and stays constant, and later calls return the same object. Nothing is run while
// it is filled: globals named inside the lambdas are read when an entry is called.
const GameLoopServices& game_DefaultServices() {
  // A function-local static is built at first use, so even another global's initialiser can call
  // this without depending on the order in which source files are initialised.
  static const GameLoopServices services = [] {
    // Value-initialised, so an entry added to the struct but not assigned below is a null pointer,
    // and calling it is undefined.
    GameLoopServices s{};
    s.serverSetRunning = server_SetRunning;
    s.serverReceive = server_Receive;
    s.serverFlushAll = server_FlushAll;
    s.serverSetLocalPlayer = server_SetLocalPlayer;
    s.serverReadyMission = server_ReadyMission;
    s.serverCreatePlayerPersons = server_CreatePlayerPersons;
    s.serverEndMission = server_EndMission;
    s.serverFrame = server_Frame;
    s.serverStartHoldRunning = server_StartHoldRunning;
    s.serverDrawStatusScreen = server_DrawStatusScreen;
    s.comKeepAlive = com_KeepAlive;
    s.comRequestGame = com_RequestGame;
    s.comRequestWorld = com_RequestWorld;
    s.comClearCounters = com_ResetStandings;
    s.comSendPlayerInfo = com_SendPlayerInfo;
    s.comResetClocks = com_ResetClocks;
    s.comTickClocks = com_TickClocks;
    s.comPaused = com_IsPaused;
    s.comHeld = com_IsHeld;
    s.comClientFrame = com_ClientFrame;
    s.comTakeReceivedBytes = com_TakeReceivedBytes;
    s.vonSetLocalSlot = [] {
      // The person is looked up at each call, so this does nothing until a local one exists; its
      // slot is passed for both arguments.
      if (DCB* me = player_GetLocalDcb()) von_Register(me->playerSlot, me->playerSlot);
    };
    s.missionLoad = mission_Load;
    s.missionReadHeader = [](const char* file, MissionHeader* header, int fromDisk) {
      // Any non-zero flag picks the plain disk reader. Both readers take the file first, as the
      // entry does.
      return fromDisk ? mission_ReadHeaderFromDisk(file, header) : mission_ReadHeader(file, header);
    };
    s.missionHeader = mission_GetHeader;
    s.eventRunStartEvents = event_RunStartEvents;
    s.eventRunEndEvents = event_RunEndEvents;
    s.eventRecountGroups = group_ResetCounts;
    s.eventClearBoxes = effect_ClearEventBoxes;
    s.roundInitMission = round_InitMission;
    s.worldInitUpdate = world_InitUpdate;
    s.worldUpdate = world_Update;
    s.playerInitMission = player_InitMission;
    s.playerEnableWeaponItems = player_EnableWeaponItems;
    s.localPlayerDcb = player_GetLocalDcb;
    s.animClearPlayer = anim_ClearPlayer;
    s.animFreeAll = anim_FreeAll;
    s.itemdefClearLoaded = itemdef_ClearLoaded;
    s.terrainLoad = terrain_LoadMission;
    s.terrainSetFogLevel = terrain_SetFogLevel;
    s.terrainSetFogColour = terrain_SetFogColour;
    s.terrainReadyMission = terrain_ReadyMission;
    s.terrainFlushCaches = terrain_FlushCaches;
    s.terrainReadyRenderer = terrain_ReadyRenderer;
    s.terrainFree = terrain_Free;
    s.modelReadyMission = model_CorrectColours;
    s.modelIntegrityCheck = modelbin_IntegrityCheck;
    s.modelReadyDrawLists = model_RegisterHardwareTextures;
    s.modelFreeAll = model_FreeAll;
    // Zeroes the whole crosshair, spread and pace included; the zeroed clocks make the next
    // dynamic update start from its own clock value.
    s.crosshairClearRecoil = game_ClearRecoil;
    s.viewLabelsOn = game_ShowNameLabels;
    // Also loads the fonts, with or without the picture, so progress text drawn afterwards has
    // been given its font.
    s.showWaitScreen = game_ShowWaitScreen;
    s.resetDisplay = game_ResetDisplay;
    s.attachScreen = game_AttachScreen;
    s.setViewRows = game_SetViewRows;
    s.loadFonts = game_LoadFonts;
    s.freeFonts = game_FreeFonts;
    // Presents its own frame when it has a screen to draw on, so a caller need not follow it with
    // presentFrame.
    s.drawView = game_DrawView;
    s.presentFrame = app_PresentFrame;
    s.drawProgressText = game_DrawProgressText;
    s.resetScreenClip = [] { vscreen_ResetClip(&game_Screen); };
    s.setHudColours = game_SetHudColours;
    s.hudLoad = [](int width) { hud_Load(width); };
    s.hudClearMessageLists = hud_ClearMessageLists;
    s.hudAddSystemLine = hud_AddSystemLine;
    s.hudResetScoreboard = [] {
      // Back to the first page before the HUD reset.
      hud_SetScorePage(0);
      hud_Reset();
    };
    s.mapviewReset = mapview_Reset;
    s.overlayReset = cmap_Reset;
    s.cameraSet = camera_Set;
    s.cameraFollow = camera_Follow;
    s.weatherSetWind = weather_SetWind;
    s.weatherSetRandomWind = weather_SetRandomWind;
    s.weatherSetKind = weather_SetKind;
    s.weatherUpdate = weather_Update;
    s.weatherClear = weather_Clear;
    s.inputInitMission = input_InitMission;
    s.inputClearDebug = input_ClearDebug;
    s.inputRunDueCommands = input_RunDueCommands;
    s.serverScreenShown = input_ServerScreenShown;
    s.demoOpenPlayback = [] { demo_OpenPlayback(app_Switches.demoFileName); };
    s.demoStartRecording = demo_StartRecording;
    s.demoStopRecording = demo_StopRecording;
    s.demoStopPlayback = demo_StopPlayback;
    s.soundInitMission = sound_InitMission;
    s.soundShutdownMission = sound_ShutdownMission;
    s.soundStopAll = [] { snd_StopAll(); };
    s.ambientUpdate = ambient_Update;
    s.ambientStopAll = ambient_StopAll;
    s.sound3dTickQueue = sound3d_TickQueue;
    s.dlgUpdate = dlg_Update;
    s.settingsToGame = settings_ToGame;
    s.settingsFromGame = settings_FromGame;
    s.settingsKeepDisplay = settings_KeepDisplay;
    s.profileRecordMission = profile_RecordMission;
    // The cast gives the lambda the int result that the entry's pointer type demands.
    s.pumpMessages = [] { return static_cast<int>(sys_PumpMessages()); };
    return s;
  }();
  return services;
}

}  // namespace ks2
