// The "Game Loop" state: loading in its fixed order, the logic step, the
// frame, and the tear-down.
#include "shooter/world/game.h"

#include <cstdio>
#include <cstring>

#include "shooter/menus/premenu.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/display.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "shooter/system/math.h"
#include "shooter/system/mem.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/texttool.h"
#include "shooter/system/timer.h"
#include "shooter/system/util.h"
#include "shooter/world/world.h"

namespace ks2 {

// Runs a mission from loading to tear-down as one program state. Entering resets the clocks,
// tables and counters, loads the mission and terrain, then readies display, sound, players and
// server; a tick advances the world one step and decides from game_MissionResult whether to go on,
// restart or leave; drawing presents the result. The stages share game_Setup, world_Setup and the
// result globals, and reach the rest of the program through the game_Services table. The load
// order matters, since later steps read what earlier ones filled in. A single-player restart
// repeats the load but skips the terrain, display and font work.
GameSetup game_Setup{};
// 0 keeps the mission going. 4 asks for a restart in single player and a reload on a client whose
// game type is not 0; any other value, or 4 elsewhere, leads to the post menu.
int32_t game_MissionResult = 0;
int32_t game_MissionOver = 0;
// Logic steps left, counted down on the host only. -1 means no limit, and the countdown stops at
// 0, so neither value is decremented.
int32_t game_TimeLeft = -1;
// Working copy of the campaign bits, taken at load. It goes back to game_Setup only after a
// single-player win, so a lost or restarted attempt leaves the campaign as it was.
uint32_t game_MissionBits = 0;
int32_t game_StepCount = 0;
// Set by a draw and cleared by the next tick after handing it to dlgUpdate, so when several ticks
// run between two frames only the first sees 1.
int32_t game_FrameDrawn = 0;
int32_t game_MapScreen = 0;
MissionStats game_Stats{};
StatisticsLatch game_Statistics{};
GameLoopServices game_Services = game_DefaultServices();
VirtualScreen game_Screen{};
BitmapFont* game_SmallFont = nullptr;
BitmapFont* game_LargeFont = nullptr;

namespace {

constexpr int32_t kStepsPerSecond = 62;
// Organic flag bits that mark one frame only.
constexpr uint32_t kFrameMarks = 0x1800;

// The game flags as they stood at load; game_Leave puts them back before the settings are taken
// from the game.
int32_t g_savedGameFlags = 0;

const GameLoopServices& S() { return game_Services; }

bool ShutDown() { return app_ShutDownFlag != 0; }

void Progress(const char* key, int y) {
  S().drawProgressText(texttool_GetGameString("Loading Text", key), y);
}

void ServeAndKeepAlive() {
  game_ServeWhileLoading();
  game_KeepAlive();
}

void SetWeather(int32_t choice, const MissionHeader* header) {
  switch (choice) {
    case 0:
      if (header) S().weatherSetWind(header->windSpeed, header->windDirection);
      break;
    case 1:
      S().weatherSetWind(0, 0);
      break;
    case 2:
      S().weatherSetRandomWind();
      break;
    default:
      break;  // any other value leaves the wind as it is
  }
}

// Reads the mission file into the tables; a failure goes to the program
// error box, which also shuts the program down.
void ReadMission() {
  const GameSetup& g = game_Setup;
  if (!S().missionLoad(g.missionFile, texttool_WeaponTable, g.missionFromDisk)) {
    app_ProgramError("Unable to load mission file!");
    return;
  }
  if (const MissionHeader* header = S().missionHeader()) {
    world_Setup.missionFlags = header->flags;
    world_Setup.colourScheme = header->colourScheme;
  }
}

// The world tables read the game being set up.
void ShareSetupWithTables() {
  world_Setup.networkGame = game_Setup.networkGame;
  world_Setup.gameType = game_Setup.gameType;
  world_Setup.gameFlags = game_Setup.gameFlags;
}

// Step 9 by case. Returns false when loading ends here (a client whose
// request did not bring the mission); *line is the next progress line.
bool LoadMissionData(int restart, int* line) {
  GameSetup& g = game_Setup;
  if (restart) {
    ReadMission();
    if (ShutDown()) return false;
    game_MapLoadoutChoices();
    SetWeather(g.weatherChoice, S().missionHeader());
    *line = 150;
    return true;
  }
  // A client gets the mission from the host in two requests, game then world. Answer 1 starts the
  // whole state again, 3 gives up to the post menu, and any other answer moves on. Both early
  // exits set the next state, which the first tick notices before touching the world.
  if (g.networkGame && !g.isHost) {
    Progress("STRLTEXT2", 150);
    for (int request = 0; request < 2; ++request) {
      if (request == 1) Progress("STRLTEXT3", 170);
      const int answer = request == 0 ? S().comRequestGame() : S().comRequestWorld();
      if (answer == 1) {
        state_SetNext(&GameLoopState);
        return false;
      }
      if (answer == 3) {
        game_MissionResult = 1;
        state_SetNext(&PostMenuState);
        return false;
      }
    }
    if (const MissionHeader* header = S().missionHeader())
      S().weatherSetWind(header->windSpeed, header->windDirection);
    *line = 190;
    return true;
  }
  if (!g.networkGame) S().serverSetLocalPlayer(g.playerName, g.appearance, g.altModel, g.loadout);
  Progress("STRLTEXT1", 150);
  // Only a first load does this; a restart plays the same mission and keeps the string table
  // already in memory.
  game_LoadMissionStrings();
  ReadMission();
  // ReadMission reports failure only through the program error, so the shutdown flag stands in for
  // a return value.
  if (ShutDown()) return false;
  game_MapLoadoutChoices();
  SetWeather(g.networkGame ? g.hostWeatherChoice : g.weatherChoice, S().missionHeader());
  // Turns the limit into logic steps of 16 ms: 10 gives 600000 >> 4 = 37500 steps. It has to
  // follow the reset to -1 in game_LoadMission, which would otherwise wipe it.
  if (g.networkGame && g.gameType != 0 && g.timeLimit != 0) game_TimeLeft = (g.timeLimit * 60000) >> 4;
  game_ServeWhileLoading();
  *line = 170;
  return true;
}

void LoadTerrain(int restart, int* line) {
  const MissionHeader* header = S().missionHeader();
  if (restart || !header) return;
  Progress("STRLTEXT5", *line);
  *line += 20;
  const uint32_t flags = header->flags;
  // Filling the upper half with ones makes the level negative before it is scaled: low bits 0xFFF0
  // become -16, and the shift by 15 gives -524288, which is -8 in 16.16. Without the water flag it
  // is 0, meaning no water.
  const int32_t water =
      (flags & 0x1) ? static_cast<int32_t>((static_cast<uint32_t>(header->waterLevel) | 0xFFFF0000u) << 15) : 0;
  S().terrainLoad(*header, water, (flags & kMissionAltPlayers) ? 1 : 0);
  if (flags & 0x2) S().terrainSetFogLevel(header->fogLevel);
  if (flags & 0x4) S().terrainSetFogColour(header->fogColour);
  if (flags & 0x8) S().weatherSetKind(header->precipitation);
}

// Halves every colour byte of the frame and presents it.
void DarkenFrame() {
  uint8_t* frame = S().attachScreen();
  if (!frame) return;
  // Four bytes a pixel, the fourth halved along with the colours; a byte of 200 becomes 100.
  const size_t bytes = static_cast<size_t>(disp_State.pictureWidth) * disp_State.pictureHeight * 4;
  for (size_t i = 0; i < bytes; ++i) frame[i] = static_cast<uint8_t>(frame[i] >> 1);
  S().presentFrame();
}

// Walks every slot, used or not, and must run while the table still holds its animators, so
// callers do it before world_Reset.
void ClearOrganicPlayers() {
  DCB* organics = world_Table(kOrganics);
  for (int32_t slot = 0; slot < kTableSize[kOrganics]; ++slot) S().animClearPlayer(organics[slot].animator);
}

}  // namespace

// Drains the host's waiting messages between loading steps, so clients are answered during a long
// load. Returns the number handled, 0 on a client or in single player.
int game_ServeWhileLoading() {
  if (!game_Setup.networkGame || !game_Setup.isHost) return 0;
  int messages = 0;
  while (S().serverReceive()) ++messages;
  S().serverFlushAll();
  S().pumpMessages();
  return messages;
}

void game_KeepAlive() {
  if (game_Setup.networkGame && !game_Setup.isHost) S().comKeepAlive();
}

void game_Enter() { game_LoadMission(0); }

void game_LoadMission(int restart) {
  GameSetup& g = game_Setup;
  // Every step runs only while the program is up: a program error shuts it
  // down, and the steps after it would work on freed caches and a closed
  // sound output. The first tick then ends the state.
  S().crosshairClearRecoil();
  // The server stays stopped until the last line of the load, so it does not run on a half-built
  // world.
  S().serverSetRunning(0);
  game_ServeWhileLoading();
  // Fixed seeds make the random draws of each load start from the same sequence.
  math_SetSeed(0x10101010);
  math_SetSeed2(0x10101010);
  S().resetScreenClip();
  if (!restart) {
    S().settingsToGame();
    S().viewLabelsOn();
  }
  ShareSetupWithTables();
  game_MissionBits = static_cast<uint32_t>(g.campaignBits);
  // Clears the last attempt's figures; game_RestartMission therefore saves its results before
  // loading again.
  game_Stats = MissionStats{};
  g_savedGameFlags = g.gameFlags;
  if (g.demoPlayback) S().demoOpenPlayback();
  if (!restart) S().showWaitScreen();
  S().hudClearMessageLists();
  game_MissionOver = 0;
  game_TimeLeft = -1;
  game_ServeWhileLoading();

  int line = 150;
  // `line` is the height of the next progress text. On a host it runs 150, 170 for STRLTEXT4, 190
  // for the terrain, then 210 to 270 for the four below.
  if (!LoadMissionData(restart, &line)) return;
  Progress("STRLTEXT4", line);
  line += 20;
  game_EnableMissionItems();
  S().playerEnableWeaponItems();
  game_SetOverlayTexts();
  S().roundInitMission();
  ServeAndKeepAlive();
  LoadTerrain(restart, &line);
  if (ShutDown()) return;
  ServeAndKeepAlive();
  game_SettleObjects();
  if (!restart) {
    static const char* const kKeys[] = {"STRLTEXT6", "STRLTEXT7", "STRLTEXT8", "STRLTEXT9"};
    for (int k = 0; k < 4; ++k) {
      Progress(kKeys[k], line);
      line += 20;
      if (k == 0) {
        S().terrainReadyMission();
        S().modelReadyMission();
      }
      if (k == 2) S().setHudColours();
      ServeAndKeepAlive();
    }
    S().soundInitMission("ks2.pwf", "new.pwf");
  }
  S().terrainFlushCaches();
  S().mapviewReset();
  game_AttachAmbientSounds();
  S().eventClearBoxes();
  S().comClearCounters();
  ServeAndKeepAlive();
  if (const char* problem = S().modelIntegrityCheck()) app_ProgramError(problem);
  if (ShutDown()) return;
  if (!restart) {
    S().resetDisplay();
    S().attachScreen();
    S().modelReadyDrawLists();
    S().terrainReadyRenderer();
    S().setViewRows(0, 0);
    S().loadFonts(disp_State.pictureWidth);
    S().hudLoad(disp_State.pictureWidth);
  }
  if (g.localPlayer) S().comSendPlayerInfo();
  mouse_SetHandler(nullptr);
  // Cleared only once loading has succeeded this far, so the 1 set by a refused client request
  // survives the early return.
  game_MissionResult = 0;
  S().inputClearDebug();
  S().worldInitUpdate();
  if (g.isHost) {
    S().eventRunStartEvents();
    S().eventRecountGroups();
    S().serverReadyMission();
  }
  S().hudResetScoreboard();
  S().inputInitMission();
  S().comResetClocks();
  game_StepCount = 0;
  if (g.isHost) S().serverCreatePlayerPersons();
  S().playerInitMission();
  if (g.networkGame) S().vonSetLocalSlot();
  S().overlayReset();
  S().cameraSet(S().localPlayerDcb(), 0);
  if (g.demoRecord) S().demoStartRecording();
  // Drops keys pressed during loading, which would otherwise act in the first steps of the
  // mission.
  kbd_FlushEvents();
  kbd_ClearState();
  S().serverSetRunning(1);
}

int32_t game_Tick() {
  const GameSetup& g = game_Setup;
  // Loading may already have chosen another state; leaving here keeps the tick off a world that
  // was never completed.
  if (state_GetNext()) return 1;
  S().dlgUpdate(game_FrameDrawn);
  game_FrameDrawn = 0;
  S().comTickClocks();
  if (g.isHost && !S().comPaused() && !S().comHeld() && !S().serverStartHoldRunning() && game_TimeLeft > 0)
    --game_TimeLeft;
  prof_Mark(9);
  ++game_StepCount;
  S().pumpMessages();
  S().ambientUpdate();
  prof_Mark(10);
  S().inputRunDueCommands(game_StepCount);
  prof_Mark(11);
  S().comClientFrame();
  S().sound3dTickQueue();
  prof_Mark(12);
  S().worldUpdate(game_StepCount);
  S().weatherUpdate(S().localPlayerDcb());
  prof_Mark(14);
  S().serverFrame();
  S().cameraFollow();
  prof_Mark(15);
  StatisticsLatch& latch = game_Statistics;
  // Once every 62 steps the running counts are latched as the last second's figures and start
  // afresh, so readers see a steady value between updates.
  if (++latch.stepCounter >= kStepsPerSecond) {
    latch.stepCounter -= kStepsPerSecond;
    const int32_t total = sys_Timer.tickCount.load();
    latch.frames = latch.framesSince;
    latch.timerTicks = total - latch.lastTimerTotal;
    latch.lastTimerTotal = total;
    latch.framesSince = 0;
    latch.receivedBytes = S().comTakeReceivedBytes();
  }

  if (game_MissionResult == 4 && !g.networkGame) {
    game_RestartMission();
    return 0;
  }
  if (game_MissionResult == 4 && g.networkGame && !g.isHost && g.gameType != 0) {
    state_SetNext(&GameLoopState);
    return 1;
  }
  if (SysMgr.quit || app_ShutDownFlag) {
    state_SetNext(nullptr);
    return 1;
  }
  if (game_MissionResult == 0) return 0;
  state_SetNext(&PostMenuState);
  return 1;
}

void game_Draw() {
  const GameSetup& g = game_Setup;
  prof_Mark(7);
  if (g.networkGame && g.isHost && (!g.localPlayer || S().serverScreenShown()))
    S().serverDrawStatusScreen();
  else
    S().drawView();
  // Cleared after the view is drawn, so a mark set during a tick lasts until a frame has used it.
  for (DCB& dcb : world_Used(kOrganics)) dcb.flags &= ~kFrameMarks;
  ++game_Statistics.framesSince;
  game_FrameDrawn = 1;
  prof_Mark(15);
}

void game_Leave() {
  DarkenFrame();
  S().demoStopRecording();
  S().demoStopPlayback();
  game_ServeWhileLoading();
  S().soundShutdownMission();
  S().weatherClear();
  // Has to precede game_SaveResults, whose last step copies the game's setup back into the
  // settings.
  game_Setup.gameFlags = g_savedGameFlags;
  game_SaveResults();
  S().serverEndMission();
  S().freeFonts();
  S().terrainFree();
  S().modelFreeAll();
  ClearOrganicPlayers();
  S().animFreeAll();
  world_Reset();
  S().itemdefClearLoaded();
}

void game_SaveResults() {
  GameSetup& g = game_Setup;
  if (g.isHost) S().eventRunEndEvents();
  S().settingsKeepDisplay(ModeTable.currentDriver, ModeTable.currentSize);
  if (!g.networkGame && game_Stats.winningTeam == 1) g.campaignBits = static_cast<int32_t>(game_MissionBits);
  S().profileRecordMission(game_Stats);
  S().settingsFromGame();
}

// Reloads in place without leaving the state. Fonts, terrain and models are kept, which is why
// game_LoadMission(1) can skip loading them.
void game_RestartMission() {
  DarkenFrame();
  S().soundStopAll();
  S().ambientStopAll();
  game_SaveResults();
  S().serverEndMission();
  ClearOrganicPlayers();
  world_Reset();
  game_LoadMission(1);
}

void game_LoadMissionStrings() {
  MissionHeader header{};
  // The old table goes first and the pointer is nulled, so a mission without strings, or one whose
  // header cannot be read, does not show the previous mission's texts.
  if (texttool_MissionTable) {
    mem_FreeMem(texttool_MissionTable);
    texttool_MissionTable = nullptr;
  }
  // A loose mission's header is read where the mission itself is read.
  if (!S().missionReadHeader(game_Setup.missionFile, &header, game_Setup.missionFromDisk)) return;
  // Eight spare bytes leave room for the new extension.
  char name[sizeof header.stringTable + 8];
  std::snprintf(name, sizeof name, "%s", header.stringTable);
  if (!name[0]) return;
  util_SetExtension(name, "bin");
  if (file_Exists(name)) texttool_MissionTable = texttool_Load(name);
}

void game_ShowTriggeredText(int n) {
  char key[16];
  // Pads to three digits: 7 asks for ID007. A missing or empty text shows nothing.
  std::snprintf(key, sizeof key, "ID%03i", n);
  const char* text = texttool_GetMissionString("Triggered Text", key);
  if (text && text[0]) S().hudAddSystemLine(text, -1);
}

void game_AddSystemLine(const char* text, int32_t colour) { S().hudAddSystemLine(text, colour); }

void game_SetOverlayTexts() {
  static constexpr struct {
    int32_t id;
    const char* key;
  } kTexts[] = {{3099, "STROVER66"}, {4035, "STROVER19"}, {4036, "STROVER20"}, {4043, "STROVER21"},
                {4044, "STROVER22"}, {4128, "STROVER60"}, {4136, "STROVER68"}, {4137, "STROVER67"},
                {6026, "STROVER23"}, {6027, "STROVER24"}, {6028, "STROVER25"}, {6092, "STROVER69"},
                {6093, "STROVER70"}};
  // Items, temporaries, decorations and markers lie back to back.
  DCB* first = world_Table(kItems);
  DCB* end = world_Table(kWaypoints);
  // One pass covers four tables because they are contiguous and the waypoints begin where the
  // markers end. Slots without an item or definition are skipped.
  for (DCB* dcb = first; dcb != end; ++dcb) {
    if (!dcb->itemIndex || !dcb->itemDef) continue;
    const char* key = nullptr;
    // These items are named by team, 1 or 2; for another team the key stays null and the name is
    // left alone.
    if (dcb->itemDef->attribBits & 0x1000) {
      key = dcb->team == 1 ? "STROVER71" : dcb->team == 2 ? "STROVER72" : nullptr;
    } else {
      for (const auto& t : kTexts)
        if (dcb->itemDef->id == t.id) key = t.key;
      if (dcb->itemDef->id == 3099 && dcb->spawnNumber == 0) dcb->spawnNumber = 6;
    }
    if (key) std::snprintf(dcb->name, sizeof dcb->name, "%s", texttool_GetGameString("Overlays", key));
  }
}

StateRecord GameLoopState{"Game Loop", game_Enter, game_Tick, game_Draw, game_Leave};

}  // namespace ks2
