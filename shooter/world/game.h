// The "Game Loop" state: loads a mission and everything it needs, runs the
// whole game one 16 ms logic step at a time, draws a frame a pass, and tears
// the mission down again. It owns the game set-up values the menus fill, the
// mission result, the step and frame counters, the time limit and the
// end-of-mission statistics.
#pragma once

#include <cstdint>

namespace ks2 {

struct StateRecord;
struct TexttoolTable;
struct MissionHeader;
struct DCB;
struct Animator;
struct VirtualScreen;
struct BitmapFont;

// What the menus and the settings fill before the state starts.
struct GameSetup {
  char missionFile[32];
  int32_t missionFromDisk;  // 1: a loose file read with plain disk access
  int32_t networkGame;
  int32_t isHost;       // also 1 in a single-player game
  int32_t localPlayer;  // 0 on a dedicated server
  int32_t gameType;     // 0 cooperative; the others are competitive
  int32_t timeLimit;    // minutes, 0 none
  int32_t gameFlags;    // 0x20 leaves out the solo soldiers
  int32_t afterMission;
  int32_t weatherChoice;      // 0 the mission's wind, 1 calm, 2 random
  int32_t hostWeatherChoice;  // the network host's own choice, same values
  char playerName[16];
  int32_t appearance;
  int32_t altModel;
  int32_t loadout[5];
  int32_t campaignBits;
  int32_t demoPlayback;
  int32_t demoRecord;
  int32_t connectionType;
  int32_t playerLimit;
};
extern GameSetup game_Setup;

// The end-of-mission record the client fills from the final score message.
struct MissionStats {
  int32_t ownTeam;
  int32_t winningTeam;
  uint8_t scores[2912];  // score rows and team totals, laid out by the scoring
};

// 0 running, 1 back to the menus, 2 end the program, 3 the server's mission
// is over, 4 restart.
extern int32_t game_MissionResult;
extern int32_t game_MissionOver;
extern int32_t game_TimeLeft;  // steps, -1 no limit
extern uint32_t game_MissionBits;
extern int32_t game_StepCount;
extern int32_t game_FrameDrawn;
extern int32_t game_MapScreen;
extern MissionStats game_Stats;

// The statistics latch: every 62 steps the frames drawn, the growth of the
// system timer's running total and the client's received bytes since the
// previous latch are kept for the statistics page.
struct StatisticsLatch {
  int32_t stepCounter;
  int32_t framesSince;
  int32_t lastTimerTotal;
  int32_t frames;
  int32_t timerTicks;
  int32_t receivedBytes;
};
extern StatisticsLatch game_Statistics;

// The mission's 2D screen and its two fonts (null until loaded).
extern VirtualScreen game_Screen;
extern BitmapFont* game_SmallFont;
extern BitmapFont* game_LargeFont;
// Frees both fonts, then loads "f_sml%i.pcx" (plain) and "f_LG%i.pcx"
// (anti-aliased) for the screen width, at most 800; a font that cannot be
// loaded stays null.
void game_LoadFonts(int width);
void game_FreeFonts();

// Game Loop's neighbours, one entry point each. The program's table holds
// the real services; tests put recording fakes in its place.
struct GameLoopServices {
  // Game server.
  void (*serverSetRunning)(int running);  // 0 "loading", 1 "running"
  int (*serverReceive)();                 // 1 when a message was taken
  void (*serverFlushAll)();
  void (*serverSetLocalPlayer)(const char* name, int appearance, int altModel, const int32_t* loadout);
  void (*serverReadyMission)();
  void (*serverCreatePlayerPersons)();
  void (*serverEndMission)();
  void (*serverFrame)();
  int (*serverStartHoldRunning)();
  void (*serverDrawStatusScreen)();
  // Client session. The requests answer 0 when the answer came, 1 when the
  // mission is already over, 3 when the player gave up with Escape.
  void (*comKeepAlive)();
  int (*comRequestGame)();
  int (*comRequestWorld)();
  void (*comClearCounters)();
  void (*comSendPlayerInfo)();
  void (*comResetClocks)();
  void (*comTickClocks)();
  int (*comPaused)();
  int (*comHeld)();
  void (*comClientFrame)();
  int32_t (*comTakeReceivedBytes)();
  void (*vonSetLocalSlot)();
  // Mission file and script.
  int (*missionLoad)(const char* file, const TexttoolTable* weaponStrings, int fromDisk);
  int (*missionReadHeader)(const char* file, MissionHeader* header, int fromDisk);
  const MissionHeader* (*missionHeader)();
  void (*eventRunStartEvents)();
  void (*eventRunEndEvents)();
  void (*eventRecountGroups)();
  void (*eventClearBoxes)();
  // World.
  void (*roundInitMission)();
  void (*worldInitUpdate)();
  void (*worldUpdate)(int32_t step);
  int (*playerInitMission)();  // 1 when the local person was found
  void (*playerEnableWeaponItems)();
  DCB* (*localPlayerDcb)();
  void (*animClearPlayer)(Animator* player);
  void (*animFreeAll)();
  void (*itemdefClearLoaded)();
  // Terrain, models, view and HUD.
  int (*terrainLoad)(const MissionHeader& header, int32_t waterLevel, int altColours);
  void (*terrainSetFogLevel)(int32_t level);
  void (*terrainSetFogColour)(uint32_t colour);
  void (*terrainReadyMission)();
  void (*terrainFlushCaches)();
  void (*terrainReadyRenderer)();
  void (*terrainFree)();
  void (*modelReadyMission)();
  const char* (*modelIntegrityCheck)();  // null when every model is sound
  void (*modelReadyDrawLists)();
  void (*modelFreeAll)();
  void (*crosshairClearRecoil)();
  void (*viewLabelsOn)();
  void (*showWaitScreen)();
  void (*resetDisplay)();
  uint8_t* (*attachScreen)();  // the frame buffer, null without one
  void (*setViewRows)(int top, int bottom);
  void (*loadFonts)(int width);
  void (*freeFonts)();
  void (*drawView)();
  void (*presentFrame)();
  void (*drawProgressText)(const char* text, int y);
  void (*resetScreenClip)();
  void (*setHudColours)();
  void (*hudLoad)(int width);
  void (*hudClearMessageLists)();
  void (*hudAddSystemLine)(const char* text, int32_t colour);
  void (*hudResetScoreboard)();
  void (*mapviewReset)();
  void (*overlayReset)();
  void (*cameraSet)(DCB* target, int mode);
  void (*cameraFollow)();
  // Weather.
  void (*weatherSetWind)(int32_t speed, int32_t direction);
  void (*weatherSetRandomWind)();
  void (*weatherSetKind)(int32_t kind);
  void (*weatherUpdate)(const DCB* at);
  void (*weatherClear)();
  // Input.
  void (*inputInitMission)();
  void (*inputClearDebug)();  // the debug flags and the exit question
  void (*inputRunDueCommands)(int32_t step);
  int (*serverScreenShown)();
  // Demos.
  void (*demoOpenPlayback)();  // the file the play request names
  void (*demoStartRecording)();
  void (*demoStopRecording)();
  void (*demoStopPlayback)();  // ends the program (result 2) when a playback was open
  // Sound.
  void (*soundInitMission)(const char* commonBank, const char* missionBank);
  void (*soundShutdownMission)();
  void (*soundStopAll)();
  void (*ambientUpdate)();
  void (*ambientStopAll)();
  void (*sound3dTickQueue)();
  void (*dlgUpdate)(int frameDrawn);
  // Settings and profiles.
  void (*settingsToGame)();
  void (*settingsFromGame)();
  void (*settingsKeepDisplay)(int driver, int size);
  void (*profileRecordMission)(const MissionStats& stats);
  int (*pumpMessages)();
};
const GameLoopServices& game_DefaultServices();
extern GameLoopServices game_Services;

void game_Enter();
void game_LoadMission(int restart);
int32_t game_Tick();
void game_Draw();
void game_Leave();
void game_SaveResults();
void game_RestartMission();
int game_ServeWhileLoading();
void game_KeepAlive();
void game_LoadMissionStrings();
void game_ShowTriggeredText(int n);
void game_AddSystemLine(const char* text, int32_t colour);
void game_SetOverlayTexts();

extern StateRecord GameLoopState;

}  // namespace ks2
