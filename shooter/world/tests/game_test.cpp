// The "Game Loop" state: loading order, the step, result evaluation, the
// frame and the tear-down, with recording fakes for its neighbours.
#include "shooter/world/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "shooter/menus/font.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/server.h"
#include "shooter/render/terrain.h"
#include "shooter/system/ambient.h"
#include "shooter/system/sndtrig.h"
#include "shooter/system/dialogue.h"
#include "shooter/system/display.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/system/texttool.h"
#include "shooter/system/timer.h"
#include "shooter/world/mission.h"
#include "shooter/world/anim.h"
#include "shooter/render/view.h"
#include "shooter/render/chat.h"
#include "shooter/render/commands.h"
#include "shooter/render/render_modules.h"
#include "shooter/system/tests/golden.h"
#include "shooter/system/tests/image_tools.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/script.h"
#include "shooter/world/update.h"
#include "shooter/world/world.h"
#include "tools/lib/demo_ks2_ambient.h"
#include "tools/lib/demo_ks2_items.h"

namespace ks2::testing {
namespace {

// What the fakes were asked, in order, and what they answer.
struct Fakes {
  // One line for each recorded call. Tests compare the whole list, so a call that is missing,
  // extra or out of turn fails alike.
  std::vector<std::string> log;
  int missionLoads = 1;  // the mission reader's answer
  const char* integrity = nullptr;
  // Answers to the client's requests: 0 lets the loading go on, 1 starts the Game Loop state over,
  // and 3 gives the game up for the Post Menu.
  int requestGame = 0, requestWorld = 0;
  int paused = 0, held = 0, startHold = 0;
  int received = 0;  // messages waiting for the server
  int playbackOpen = 0;
  std::vector<int> dlgFlags;
  // Both header services answer from this one record, so a test sets the mission's water, fog and
  // wind here before loading.
  MissionHeader header{};
  // What attachScreen hands out. It is null unless a test supplies a picture, so most tests run
  // the attaching without pixels to work on.
  uint8_t* frame = nullptr;
} g;

void Log(const std::string& s) { g.log.push_back(s); }

// Builds the full set of fakes, which mostly write a line to g.log. Those that only answer a
// question, such as comPaused, comHeld, serverStartHoldRunning, missionHeader, localPlayerDcb and
// pumpMessages, write nothing, so they don't show up in the expected lists and may be called any
// number of times.
GameLoopServices RecordingServices() {
  GameLoopServices s{};
  s.serverSetRunning = [](int r) { Log(r ? "server running" : "server loading"); };
  // Hands out one waiting message per call and writes a line only when there was one. The final 0
  // ends a loop that reads until nothing is left, without leaving a trace in the log.
  s.serverReceive = [] {
    if (g.received == 0) return 0;
    --g.received;
    Log("server receive");
    return 1;
  };
  s.serverFlushAll = [] { Log("server flush"); };
  s.serverSetLocalPlayer = [](const char* name, int, int, const int32_t*) { Log(std::string("host player ") + name); };
  s.serverReadyMission = [] { Log("server ready"); };
  s.serverCreatePlayerPersons = [] { Log("server persons"); };
  s.serverEndMission = [] { Log("server end"); };
  s.serverFrame = [] { Log("server frame"); };
  s.serverStartHoldRunning = [] { return g.startHold; };
  s.serverDrawStatusScreen = [] { Log("server screen"); };
  s.comKeepAlive = [] { Log("keep alive"); };
  s.comRequestGame = [] {
    Log("request game");
    return g.requestGame;
  };
  s.comRequestWorld = [] {
    Log("request world");
    return g.requestWorld;
  };
  s.comClearCounters = [] { Log("client counters"); };
  s.comSendPlayerInfo = [] { Log("player info"); };
  s.comResetClocks = [] { Log("reset clocks"); };
  s.comTickClocks = [] { Log("tick clocks"); };
  s.comPaused = [] { return g.paused; };
  s.comHeld = [] { return g.held; };
  s.comClientFrame = [] { Log("client frame"); };
  s.comTakeReceivedBytes = [] {
    Log("received bytes");
    return 1234;
  };
  s.vonSetLocalSlot = [] { Log("voice slot"); };
  // The " disk" ending tells a loose mission file from one in the archive, so the log shows which
  // way the flag was passed on.
  s.missionLoad = [](const char* file, const TexttoolTable*, int fromDisk) {
    Log(std::string("mission ") + file + (fromDisk ? " disk" : ""));
    return g.missionLoads;
  };
  s.missionReadHeader = [](const char*, MissionHeader* h, int fromDisk) {
    Log(fromDisk ? "mission header disk" : "mission header");
    *h = g.header;
    return 1;
  };
  s.missionHeader = []() -> const MissionHeader* { return &g.header; };
  s.eventRunStartEvents = [] { Log("start events"); };
  s.eventRunEndEvents = [] { Log("end events"); };
  s.eventRecountGroups = [] { Log("groups"); };
  s.eventClearBoxes = [] { Log("event boxes"); };
  s.roundInitMission = [] { Log("rounds"); };
  s.worldInitUpdate = [] { Log("world ready"); };
  s.worldUpdate = [](int32_t step) { Log("world " + std::to_string(step)); };
  s.playerInitMission = [] {
    Log("player ready");
    return 0;
  };
  s.playerEnableWeaponItems = [] { Log("weapon items"); };
  // These tests run without a person for the local player, so the loop has to cope with null here.
  s.localPlayerDcb = []() -> DCB* { return nullptr; };
  s.animClearPlayer = [](Animator*) {};
  s.animFreeAll = [] { Log("anim free"); };
  s.itemdefClearLoaded = [] { Log("items cleared"); };
  s.terrainLoad = [](const MissionHeader&, int32_t water, int alt) {
    Log("terrain " + std::to_string(water) + " " + std::to_string(alt));
    return 1;
  };
  s.terrainSetFogLevel = [](int32_t v) { Log("fog " + std::to_string(v)); };
  s.terrainSetFogColour = [](uint32_t v) { Log("fog colour " + std::to_string(v)); };
  s.terrainReadyMission = [] { Log("terrain ready"); };
  s.terrainFlushCaches = [] { Log("terrain flush"); };
  s.terrainReadyRenderer = [] { Log("terrain renderer"); };
  s.terrainFree = [] { Log("terrain free"); };
  s.modelReadyMission = [] { Log("models ready"); };
  s.modelIntegrityCheck = [] {
    Log("integrity");
    return g.integrity;
  };
  s.modelReadyDrawLists = [] { Log("draw lists"); };
  s.modelFreeAll = [] { Log("models free"); };
  s.crosshairClearRecoil = [] { Log("recoil"); };
  s.viewLabelsOn = [] { Log("labels"); };
  s.showWaitScreen = [] { Log("wait screen"); };
  s.resetDisplay = [] { Log("reset display"); };
  s.attachScreen = []() -> uint8_t* {
    Log("attach");
    return g.frame;
  };
  s.setViewRows = [](int, int) { Log("view rows"); };
  s.loadFonts = [](int) { Log("fonts"); };
  s.freeFonts = [] { Log("fonts free"); };
  s.drawView = [] { Log("draw view"); };
  s.presentFrame = [] { Log("present"); };
  s.drawProgressText = [](const char* text, int y) { Log("text " + std::to_string(y) + " " + text); };
  s.resetScreenClip = [] { Log("clip"); };
  s.setHudColours = [] { Log("hud colours"); };
  s.hudLoad = [](int) { Log("hud"); };
  s.hudClearMessageLists = [] { Log("hud lists"); };
  s.hudAddSystemLine = [](const char* text, int32_t colour) {
    Log(std::string("line ") + text + " " + std::to_string(colour));
  };
  s.hudResetScoreboard = [] { Log("scoreboard"); };
  s.mapviewReset = [] { Log("map marks"); };
  s.overlayReset = [] { Log("overlays"); };
  s.cameraSet = [](DCB*, int mode) { Log("camera " + std::to_string(mode)); };
  s.cameraFollow = [] { Log("camera follow"); };
  s.weatherSetWind = [](int32_t speed, int32_t dir) {
    Log("wind " + std::to_string(speed) + " " + std::to_string(dir));
  };
  s.weatherSetRandomWind = [] { Log("random wind"); };
  s.weatherSetKind = [](int32_t k) { Log("precipitation " + std::to_string(k)); };
  s.weatherUpdate = [](const DCB*) { Log("weather"); };
  s.weatherClear = [] { Log("weather clear"); };
  s.inputInitMission = [] { Log("input"); };
  s.inputClearDebug = [] { Log("debug flags"); };
  s.inputRunDueCommands = [](int32_t step) { Log("commands " + std::to_string(step)); };
  s.serverScreenShown = [] { return 0; };
  s.demoOpenPlayback = [] { Log("demo play"); };
  s.demoStartRecording = [] { Log("demo record"); };
  s.demoStopRecording = [] { Log("demo record close"); };
  // Stands in for a playback that is being closed: with one open it sets the result to 2 itself,
  // which lets the tear-down test see that the call was made although nothing is logged.
  s.demoStopPlayback = [] {
    if (g.playbackOpen) game_MissionResult = 2;
  };
  s.soundInitMission = [](const char* a, const char* b) { Log(std::string("sounds ") + a + " " + b); };
  s.soundShutdownMission = [] { Log("sounds free"); };
  s.soundStopAll = [] { Log("stop sounds"); };
  s.ambientUpdate = [] { Log("ambient"); };
  s.ambientStopAll = [] { Log("stop ambient"); };
  s.sound3dTickQueue = [] { Log("3d queue"); };
  // The flag goes into a list of its own, so the log keeps a plain "dialogue" and order checks
  // don't depend on whether a frame was drawn.
  s.dlgUpdate = [](int drawn) {
    g.dlgFlags.push_back(drawn);
    Log("dialogue");
  };
  s.settingsToGame = [] { Log("settings to game"); };
  s.settingsFromGame = [] { Log("settings from game"); };
  s.settingsKeepDisplay = [](int, int) { Log("keep display"); };
  s.profileRecordMission = [](const MissionStats&) { Log("profile"); };
  s.pumpMessages = [] { return 0; };
  return s;
}

class GameLoopTest : public ShellTest {
 protected:
  // The order counts: InitGame runs first, and the fakes and the empty item table are put in its
  // place afterwards. The mission result, the statistics, the pending state and the table counts
  // are globals that outlive a test, so each is set back by hand.
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(app_PreInit("KS2.EXE"), 1);
    InitGame();
    g = Fakes{};
    game_Services = RecordingServices();
    world_Services = world_DefaultServices();
    game_Setup = GameSetup{};
    std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", "D01M01.BMS");
    std::snprintf(game_Setup.playerName, sizeof game_Setup.playerName, "%s", "Ames");
    game_Setup.isHost = 1;
    game_Setup.localPlayer = 1;
    game_MissionResult = 0;
    game_Statistics = StatisticsLatch{};
    state_SetNext(nullptr);
    std::memset(items_, 0, sizeof items_);
    // Sets a table of zeroed types that belongs to the test object; a test fills in just the slots
    // it needs.
    itemdef_SetTable(items_, kItemSlots);
    std::memset(world_Tables.count, 0, sizeof world_Tables.count);
    world_Tables.tempWrite = 0;
    world_Reset();
  }
  void TearDown() override {
    game_Services = game_DefaultServices();
    // items_ goes away with the test object, so the global table must not point at it any longer.
    itemdef_SetTable(nullptr, 0);
    state_SetNext(nullptr);
    ShellTest::TearDown();
  }

  // The log from the first entry that starts with `from`.
  static std::vector<std::string> LogFrom(const std::string& from) {
    // Compares only the beginning of each entry, so "text 150" finds the line whatever its text
    // is. The first match counts, and the result is empty when there is none.
    for (size_t i = 0; i < g.log.size(); ++i)
      if (g.log[i].rfind(from, 0) == 0) return {g.log.begin() + static_cast<long>(i), g.log.end()};
    return {};
  }
  // Needs the whole entry to match. This matters where one entry begins another: "hud" is not
  // found in "hud lists", nor "mission header" in "mission header disk".
  static bool Logged(const std::string& entry) {
    for (const auto& e : g.log)
      if (e == entry) return true;
    return false;
  }

  // Room for the largest user, the overlay test, which fills slots 1 to 18 with one type per case
  // and leaves slot 0 alone.
  static constexpr int kItemSlots = 24;
  ItemDef items_[kItemSlots];
};

TEST_F(GameLoopTest, SinglePlayerLoadsInItsFixedOrder) {
  g.header.flags = 0x1 | 0x2 | 0x4 | 0x8 | kMissionAltPlayers;
  g.header.waterLevel = 0x1234;
  g.header.fogLevel = 77;
  g.header.fogColour = 0x112233;
  g.header.precipitation = 2;
  g.header.windSpeed = 12;
  g.header.windDirection = 270;
  game_Setup.demoRecord = 1;
  game_LoadMission(0);
  // The 16-bit level gets its upper half filled with ones before the shift: 0xFFFF1234 << 15 keeps
  // 0x891A0000 in 32 bits, which is -1994784768. Without the filling it would be the positive
  // 0x091A0000. The shift is done unsigned and only the result is made signed.
  const int32_t water = static_cast<int32_t>((0x1234u | 0xFFFF0000u) << 15);
  const std::vector<std::string> expected = {
      "recoil", "server loading", "clip", "settings to game", "labels", "wait screen", "hud lists",
      "host player Ames", "text 150 Reading the mission orders", "mission header", "mission D01M01.BMS",
      "wind 12 270", "text 170 Loading models", "weapon items", "rounds", "text 190 Loading sounds",
      "terrain " + std::to_string(water) + " 1", "fog 77", "fog colour 1122867", "precipitation 2",
      "text 210 Briefing the squad", "terrain ready", "models ready", "text 230 Checking equipment",
      "text 250 Waiting for the other players", "hud colours", "text 270 Ready", "sounds ks2.pwf new.pwf",
      "terrain flush", "map marks", "event boxes", "client counters", "integrity", "reset display", "attach",
      "draw lists", "terrain renderer", "view rows", "fonts", "hud", "player info", "debug flags",
      "world ready", "start events", "groups", "server ready", "scoreboard", "input", "reset clocks",
      "server persons", "player ready", "overlays", "camera 0", "demo record", "server running"};
  // The full list is compared, so a new loading step has to be entered here at its place. The
  // progress texts move down 20 rows at a time, from 150 to 270, and a text comes before the work
  // it announces.
  EXPECT_EQ(g.log, expected);
  // Single player has no time limit, which is written as -1 rather than 0.
  EXPECT_EQ(game_TimeLeft, -1);
  EXPECT_EQ(game_StepCount, 0);
  EXPECT_EQ(world_Setup.missionFlags, g.header.flags);
}

TEST_F(GameLoopTest, NetworkHostServesBetweenStepsAndSetsItsTimeLimit) {
  game_Setup.networkGame = 1;
  game_Setup.gameType = 2;
  game_Setup.timeLimit = 10;
  game_Setup.hostWeatherChoice = 1;
  game_Setup.weatherChoice = 2;
  g.received = 3;
  game_LoadMission(0);
  // A limit of 10 becomes 37500 steps, or 3750 steps for each unit of the setting. The host takes
  // one off per step.
  EXPECT_EQ(game_TimeLeft, 37500);
  EXPECT_FALSE(Logged("host player Ames"));
  EXPECT_TRUE(Logged("wind 0 0"));      // the host's own choice: calm
  EXPECT_FALSE(Logged("random wind"));  // not the single-player choice
  EXPECT_FALSE(Logged("keep alive"));
  EXPECT_TRUE(Logged("voice slot"));
  // The waiting messages are read (and dropped) at the first serve.
  const std::vector<std::string> head = {"recoil", "server loading", "server receive", "server receive",
                                         "server receive", "server flush"};
  // Three messages were waiting, so three reads come before the flush, and all of this happens
  // before the loading has shown its first text.
  EXPECT_EQ(std::vector<std::string>(g.log.begin(), g.log.begin() + 6), head);
}

TEST_F(GameLoopTest, ClientAsksForTheGameAndTheWorld) {
  // game and world are the answers to the two requests. tail is the log from the request that
  // decides the case; for a failed request it is a single entry, because the loading must stop
  // right there. result and next are what the loading leaves for the state runner.
  struct Case {
    int game, world;
    std::vector<std::string> tail;
    int result;
    StateRecord* next;
  };
  // In the first case both requests succeed and the wind 5 90 comes straight from the header. An
  // answer of 1 asks for Game Loop again with the result still 0, so the client tries once more;
  // an answer of 3 sets result 1 and leads to the Post Menu.
  const Case cases[] = {
      {0, 0, {"request world", "wind 5 90", "text 190 Loading models", "weapon items", "rounds", "keep alive"}, 0,
       nullptr},
      {1, 0, {"request game"}, 0, &GameLoopState},
      {0, 1, {"request world"}, 0, &GameLoopState},
      {3, 0, {"request game"}, 1, &PostMenuState},
      {0, 3, {"request world"}, 1, &PostMenuState},
  };
  for (const Case& c : cases) {
    g = Fakes{};
    g.header.windSpeed = 5;
    g.header.windDirection = 90;
    g.requestGame = c.game;
    g.requestWorld = c.world;
    game_Setup.networkGame = 1;
    game_Setup.isHost = 0;
    game_MissionResult = 0;
    state_SetNext(nullptr);
    game_LoadMission(0);
    std::vector<std::string> from = LogFrom("text 150");
    ASSERT_GE(from.size(), 2u);
    EXPECT_EQ(from[0], "text 150 Surveying the terrain");
    EXPECT_EQ(from[1], "request game");
    std::vector<std::string> tail = LogFrom(c.tail.front());
    // Cut to the length of the expected part, since a successful load goes on logging long after
    // it. A log that is too short stays short and so fails the comparison.
    tail.resize(std::min(tail.size(), c.tail.size()));
    EXPECT_EQ(tail, c.tail) << c.game << " " << c.world;
    EXPECT_FALSE(Logged("mission D01M01.BMS"));  // the client session reads it
    EXPECT_EQ(game_MissionResult, c.result);
    EXPECT_EQ(state_GetNext(), c.next);
    if (c.next) {
      // With a next state pending, the request is the very last entry, so nothing more was loaded
      // after the refusal.
      EXPECT_EQ(g.log.back(), c.tail.back());
      EXPECT_EQ(game_Tick(), 1);  // the pending state ends the next tick at once
      EXPECT_FALSE(Logged("dialogue"));
    }
  }
}

TEST_F(GameLoopTest, RestartReadsTheWorldAgainAndKeepsTheRest) {
  // This choice makes single player take a random wind, so the restart shows "random wind" where
  // the header's wind would otherwise be set.
  game_Setup.weatherChoice = 2;
  game_LoadMission(0);
  // Five steps bring the count to 5, so that its return to 0 after the restart means something.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(game_Tick(), 0);
  EXPECT_EQ(game_StepCount, 5);
  g.log.clear();
  game_MissionResult = 4;
  // One tick does the whole restart: it runs its step, ends the mission (the entries from "stop
  // sounds" to "server end") and loads again from "recoil" on. It returns 0 and sets no next
  // state, so the state runner doesn't notice that anything happened.
  EXPECT_EQ(game_Tick(), 0);  // single player restarts in place
  EXPECT_EQ(state_GetNext(), nullptr);
  EXPECT_EQ(game_StepCount, 0);
  EXPECT_EQ(game_MissionResult, 0);
  // Skips what the tick's own step logged before the restart began.
  std::vector<std::string> restart = LogFrom("stop sounds");
  const std::vector<std::string> expected = {
      "stop sounds", "stop ambient", "end events", "keep display", "profile", "settings from game", "server end",
      "recoil", "server loading", "clip", "hud lists", "mission D01M01.BMS", "random wind",
      "text 150 Loading models", "weapon items", "rounds", "terrain flush", "map marks", "event boxes",
      "client counters", "integrity", "player info", "debug flags", "world ready", "start events", "groups",
      "server ready", "scoreboard", "input", "reset clocks", "server persons", "player ready", "overlays",
      "camera 0", "server running"};
  // The terrain, models, sounds, HUD and display stay as loaded.
  for (const char* kept : {"terrain ready", "models ready", "hud", "fonts", "reset display", "wait screen",
                           "settings to game", "mission header"})
    EXPECT_FALSE(Logged(kept)) << kept;
  EXPECT_EQ(restart, expected);
}

TEST_F(GameLoopTest, ResultEvaluationAsOneTable) {
  // The first six columns are the situation, tick is the return value (1 leaves the state) and
  // next is the state left pending.
  struct Case {
    int result, network, host, type, quit, shutdown;
    int tick;
    StateRecord* next;
  };
  // Result 4 is the one that depends on the game: single player restarts in place with tick 0, a
  // network client in game type 2 goes through Game Loop again, and a network host or a client in
  // type 0 ends in the Post Menu. A quit request ends the tick without a next state for results 0
  // and 1, but with result 4 the client's reload and the single-player restart still take place.
  const Case cases[] = {
      {0, 0, 1, 0, 0, 0, 0, nullptr},        {1, 0, 1, 0, 0, 0, 1, &PostMenuState},
      {2, 0, 1, 0, 0, 0, 1, &PostMenuState}, {3, 1, 0, 2, 0, 0, 1, &PostMenuState},
      {4, 1, 1, 2, 0, 0, 1, &PostMenuState}, {4, 1, 0, 0, 0, 0, 1, &PostMenuState},
      {4, 1, 0, 2, 0, 0, 1, &GameLoopState}, {0, 0, 1, 0, 1, 0, 1, nullptr},
      {0, 0, 1, 0, 0, 1, 1, nullptr},        {1, 1, 1, 2, 1, 0, 1, nullptr},
      {4, 1, 0, 2, 1, 0, 1, &GameLoopState}, {4, 0, 1, 0, 1, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    game_Setup.networkGame = c.network;
    game_Setup.isHost = c.host;
    game_Setup.gameType = c.type;
    game_MissionResult = c.result;
    SysMgr.quit = c.quit;
    app_ShutDownFlag = c.shutdown;
    state_SetNext(nullptr);
    g.log.clear();
    EXPECT_EQ(game_Tick(), c.tick) << c.result << c.network << c.host << c.type << c.quit << c.shutdown;
    EXPECT_EQ(state_GetNext(), c.next) << c.result << c.network << c.host << c.type << c.quit << c.shutdown;
    EXPECT_TRUE(Logged("camera follow"));  // the step ran before the evaluation
  }
  // Both flags are globals that would end the first tick of a later test.
  SysMgr.quit = 0;
  app_ShutDownFlag = 0;
}

TEST_F(GameLoopTest, PendingNextStateEndsTheTickBeforeTheStep) {
  state_SetNext(&PostMenuState);
  EXPECT_EQ(game_Tick(), 1);
  EXPECT_TRUE(g.log.empty());
  EXPECT_EQ(game_StepCount, 0);
}

TEST_F(GameLoopTest, TickRunsItsStepsInOrderAndLatchesEvery62Steps) {
  game_StepCount = 0;
  // Marked as drawn by hand so that the first tick has a frame to hand on. The tick clears the
  // mark, game_Draw sets it again for the second tick, and the third finds none: 1, 1, 0.
  game_FrameDrawn = 1;
  EXPECT_EQ(game_Tick(), 0);
  const std::vector<std::string> expected = {"dialogue", "tick clocks", "ambient", "commands 1", "client frame",
                                             "3d queue", "world 1", "weather", "server frame", "camera follow"};
  EXPECT_EQ(g.log, expected);
  EXPECT_EQ(game_FrameDrawn, 0);
  game_Draw();
  game_Tick();
  game_Tick();
  EXPECT_EQ(g.dlgFlags, (std::vector<int>{1, 1, 0}));  // the frame drawn is handed on once

  sys_Timer.tickCount = 1000;
  // A fresh latch drops the three steps and the frame counted above, so the 62 steps start from
  // zero. lastTimerTotal matches the timer's 1000, which makes the later 1300 read as 300 ticks.
  game_Statistics = StatisticsLatch{};
  game_Statistics.lastTimerTotal = 1000;
  for (int step = 1; step <= 61; ++step) game_Tick();
  for (int f = 0; f < 7; ++f) game_Draw();
  // After 61 steps nothing has been taken over yet; the next step fills the latch, asks for the
  // received bytes, which also empties that counter, and starts the step and frame counts again at
  // 0.
  EXPECT_FALSE(Logged("received bytes"));
  sys_Timer.tickCount = 1300;
  game_Tick();
  EXPECT_TRUE(Logged("received bytes"));
  EXPECT_EQ(game_Statistics.frames, 7);
  EXPECT_EQ(game_Statistics.timerTicks, 300);
  EXPECT_EQ(game_Statistics.receivedBytes, 1234);
  EXPECT_EQ(game_Statistics.stepCounter, 0);
  EXPECT_EQ(game_Statistics.framesSince, 0);
}

TEST_F(GameLoopTest, OnlyTheHostCountsTheTimeDownAndNotWhilePausedOrHeld) {
  struct Case {
    int host, paused, held, startHold;
    int32_t after;
  };
  // Only the first row counts down, from 37500 to 37499. Each other row changes one thing, so any
  // one of being a client, paused, held or in the start hold is shown to stop the clock on its
  // own.
  const Case cases[] = {{1, 0, 0, 0, 37499}, {0, 0, 0, 0, 37500}, {1, 1, 0, 0, 37500},
                        {1, 0, 1, 0, 37500}, {1, 0, 0, 1, 37500}};
  for (const Case& c : cases) {
    game_Setup.isHost = c.host;
    g.paused = c.paused;
    g.held = c.held;
    g.startHold = c.startHold;
    game_TimeLeft = 37500;
    game_Tick();
    EXPECT_EQ(game_TimeLeft, c.after) << c.host << c.paused << c.held << c.startHold;
  }
  game_Setup.isHost = 1;
  g = Fakes{};
  // A clock that has run out stays at 0. It must not fall to -1, the value that means no limit.
  game_TimeLeft = 0;
  game_Tick();
  EXPECT_EQ(game_TimeLeft, 0);
}

TEST_F(GameLoopTest, ProgramErrorWhileLoadingStopsTheLoadingAndTheFirstTickEndsTheProgram) {
  struct Case {
    int missionLoads;
    const char* integrity;
    const char* box;
    const char* last;
  };
  // The two failures differ in where the text comes from: a mission that doesn't load gives a
  // fixed message, while the integrity check supplies the message itself. last is the step that
  // failed.
  const Case cases[] = {{0, nullptr, "Unable to load mission file!", "mission D01M01.BMS"},
                        {1, "Model tank.3di is damaged", "Model tank.3di is damaged", "integrity"}};
  for (const Case& c : cases) {
    game_Services = RecordingServices();
    g = Fakes{};
    g.missionLoads = c.missionLoads;
    g.integrity = c.integrity;
    // Static because the observer below is a lambda without captures, so it can only reach names
    // that need none. It is emptied for each case.
    static std::vector<std::string> boxes;
    boxes.clear();
    sys_SetBoxObserver([](const char* caption, const char* text) { boxes.push_back(std::string(caption) + ": " + text); });
    game_LoadMission(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string("Program Error: ") + c.box);
    EXPECT_EQ(app_ShutDownFlag, 1);
    // The failing step itself is the last entry, so the loading stopped at once and did not go on
    // with half a mission.
    EXPECT_EQ(g.log.back(), c.last);  // nothing ran after the failed step
    EXPECT_EQ(game_Tick(), 1);
    EXPECT_EQ(state_GetNext(), nullptr);
    game_Leave();  // copes with the half-loaded mission
    EXPECT_TRUE(Logged("items cleared"));
    // The observer and the shut-down flag are global; left set, they would catch the boxes of
    // later tests and end their first tick.
    sys_SetBoxObserver(nullptr);
    app_ShutDownFlag = 0;
  }
}

TEST_F(GameLoopTest, LeaveDarkensTheFrameAndTearsDownInOrder) {
  std::vector<uint8_t> frame(static_cast<size_t>(disp_State.pictureWidth) * disp_State.pictureHeight * 4);
  // Steps of 7 run through the byte values and put odd ones next to even ones. The first pixel is
  // 0, 7, 14, 21 and must become 0, 3, 7, 10. Shifting it as one 32-bit number would let the
  // lowest bit of 7 slip into the byte before it and turn that 0 into 0x80.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before = frame;
  g.frame = frame.data();
  g.playbackOpen = 1;
  // The flags are 0x20 when the mission is loaded and are changed to 0x7 during it. Leaving has to
  // bring back 0x20, so that what a mission does to the options doesn't reach the next one.
  game_Setup.gameFlags = 0x20;
  game_LoadMission(0);
  game_Setup.gameFlags = 0x7;
  // Emptied so that the list below holds only the tear-down. The picture is darkened and shown
  // first, then the results are saved, and the fonts, terrain, models and items are freed last.
  g.log.clear();
  game_Leave();
  for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(frame[i], before[i] >> 1) << i;
  const std::vector<std::string> expected = {
      "attach",     "present",      "demo record close", "sounds free", "weather clear", "end events",
      "keep display", "profile",    "settings from game", "server end", "fonts free",   "terrain free",
      "models free", "anim free",   "items cleared"};
  EXPECT_EQ(g.log, expected);
  EXPECT_EQ(game_MissionResult, 2);  // a demo was being played back
  EXPECT_EQ(game_Setup.gameFlags, 0x20);
}

TEST_F(GameLoopTest, WinningSinglePlayerMissionKeepsItsMissionBits) {
  struct Case {
    int network, winner;
    int32_t campaign;
  };
  // Of the three, only a single-player win by team 1 takes the mission's 0x5 into the campaign.
  // With team 2 winning, or in a network game, the 0x1 from before stays.
  for (const Case c : {Case{0, 1, 0x5}, Case{0, 2, 0x1}, Case{1, 1, 0x1}}) {
    game_Setup.networkGame = c.network;
    game_Setup.campaignBits = 0x1;
    game_MissionBits = 0x5;
    game_Stats.winningTeam = c.winner;
    game_SaveResults();
    EXPECT_EQ(game_Setup.campaignBits, c.campaign) << c.network << c.winner;
  }
}

TEST_F(GameLoopTest, DrawClearsTheFrameMarksOfEveryOrganic) {
  world_Tables.count[kOrganics] = 3;
  // Bits 0x1800 are the frame marks. The lowest bit and the slot number in bits 4 and up are there
  // to be kept: slot 2 holds 0x1821 before the frame and 0x21 after it.
  for (int i = 0; i < 3; ++i) world_Table(kOrganics)[i].flags = 0x1801 | (i << 4);
  game_Draw();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(world_Table(kOrganics)[i].flags, 0x1u | (i << 4));
  EXPECT_EQ(g.log, (std::vector<std::string>{"draw view"}));
  EXPECT_EQ(game_FrameDrawn, 1);
  game_Setup.networkGame = 1;
  // A network host without a player of its own has no view to draw and shows the status screen
  // instead.
  game_Setup.localPlayer = 0;
  g.log.clear();
  game_Draw();
  EXPECT_EQ(g.log, (std::vector<std::string>{"server screen"}));
}

TEST_F(GameLoopTest, OverlayTextsAsOneTable) {
  // An empty name means that the object keeps the "keep" it was given. Attribute 0x1000 marks a
  // target, whose text follows the team and not the id.
  struct Case {
    int32_t id;
    uint32_t attrib;
    int16_t team;
    WorldTable table;
    const char* name;
  };
  // The third row is the telling one: 4035 with the target attribute and team 3 keeps its name,
  // although the same id without the attribute becomes "Blue flag". The last two rows keep theirs
  // as well, a marker id without a text and a flag id in the organics table.
  const Case cases[] = {
      {4000, 0x1000, 1, kItems, "Blue target"},    {4000, 0x1000, 2, kDecorations, "Red target"},
      {4035, 0x1000, 3, kItems, ""},               {3099, 0, 0, kItems, "Supply point"},
      {4035, 0, 0, kTemps, "Blue flag"},           {4036, 0, 0, kItems, "Red flag"},
      {4043, 0, 0, kItems, "Gold flag"},           {4044, 0, 0, kItems, "Green flag"},
      {4128, 0, 0, kItems, "Flag"},                {4136, 0, 0, kItems, "Green base"},
      {4137, 0, 0, kItems, "Gold base"},           {6026, 0, 0, kMarkers, "Alpha"},
      {6027, 0, 0, kMarkers, "Bravo"},             {6028, 0, 0, kMarkers, "Charlie"},
      {6092, 0, 0, kMarkers, "Start point"},       {6093, 0, 0, kMarkers, "End point"},
      {6005, 0, 0, kMarkers, "keep"},              {4036, 0, 0, kOrganics, "keep"},
  };
  int slot = 1;
  std::vector<DCB*> placed;
  for (const Case& c : cases) {
    items_[slot].id = c.id;
    items_[slot].attribBits = c.attrib;
    DCB* dcb = world_Table(c.table) + slot;
    dcb->itemIndex = slot;
    dcb->itemDef = &items_[slot];
    dcb->team = c.team;
    std::snprintf(dcb->name, sizeof dcb->name, "%s", "keep");
    placed.push_back(dcb);
    // The slot serves as both the item index and the place in the world table. The fourth case,
    // 3099, is therefore slot 4 of the items, which the spawn number checks below rely on.
    ++slot;
  }
  world_Table(kItems)[4].spawnNumber = 0;
  game_SetOverlayTexts();
  for (size_t i = 0; i < placed.size(); ++i) {
    const char* want = cases[i].name[0] ? cases[i].name : "keep";
    EXPECT_STREQ(placed[i]->name, want) << cases[i].id;
  }
  EXPECT_EQ(world_Table(kItems)[4].spawnNumber, 6);  // 3099 gets spawn number 6
  // A number that is already set is left alone; only 0 is replaced by 6.
  world_Table(kItems)[4].spawnNumber = 3;
  game_SetOverlayTexts();
  EXPECT_EQ(world_Table(kItems)[4].spawnNumber, 3);
}

TEST_F(GameLoopTest, TriggeredTextsComeFromTheMissionTable) {
  game_ShowTriggeredText(4);  // no mission table: nothing shows
  EXPECT_TRUE(g.log.empty());
  game_AddSystemLine("Hello", 0x00FF00);
  EXPECT_EQ(g.log, (std::vector<std::string>{"line Hello 65280"}));
}

TEST_F(GameLoopTest, MissionStringsComeFromTheTableTheHeaderNames) {
  std::snprintf(g.header.stringTable, sizeof g.header.stringTable, "%s", "ks2game");
  game_LoadMissionStrings();
  ASSERT_NE(texttool_MissionTable, nullptr);
  EXPECT_STREQ(texttool_GetMissionString("Loading Text", "STRLTEXT1"), "Reading the mission orders");
  // A name without a table behind it. The strings of the earlier mission must not linger, so the
  // result is no table at all rather than the old one.
  std::snprintf(g.header.stringTable, sizeof g.header.stringTable, "%s", "nothere");
  game_LoadMissionStrings();  // the earlier table goes even when no new one comes
  EXPECT_EQ(texttool_MissionTable, nullptr);
  // A loose mission file's header is read from the disk, as the mission is.
  g.log.clear();
  game_Setup.missionFromDisk = 1;
  game_LoadMissionStrings();
  game_Setup.missionFromDisk = 0;
  EXPECT_EQ(g.log, (std::vector<std::string>{"mission header disk"}));
}

// Start-up reads the demo "items.def" from the archive and names its items.
TEST_F(ShellTest, StartUpLoadsTheDemoItemDefinitionsWithTheirNames) {
  ASSERT_EQ(app_PreInit("KS2.EXE"), 1);
  InitGame();
  const std::vector<std::string> lines = demo::Ks2ItemDefLines();
  // One "begin " line opens each definition in the source text, so their number is what the loader
  // must arrive at.
  const auto begins = std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("begin ", 0) == 0; });
  ASSERT_EQ(itemdef_Count(), begins);
  EXPECT_EQ(itemdef_FindById(0), 0);  // the placeholder
  const ItemDef& leader = itemdef_Table()[itemdef_FindById(5300)];
  EXPECT_STREQ(leader.name, "Squad leader");
  EXPECT_EQ(leader.type, 3);
  EXPECT_EQ(leader.attribBits, 0x45u);
  // The name field holds 31 characters and the ending zero, so this one stops in the middle of a
  // word.
  EXPECT_STREQ(itemdef_Table()[itemdef_FindById(2001)].name, "Light utility vehicle with a mo");
  for (int32_t i = 1; i < itemdef_Count(); ++i) EXPECT_NE(itemdef_Table()[i].id, 0) << i;
  // Every demo item carries its display name (cut to 31 characters).
  for (const auto& [id, display] : demo::Ks2ItemNames()) {
    const int32_t index = itemdef_FindById(id);
    // Index 0 is what an unknown id gives, so a demo item that isn't in the table stops the test
    // here.
    ASSERT_NE(index, 0) << id;
    EXPECT_EQ(itemdef_Table()[index].name, display.substr(0, 31)) << id;
  }
  // Every type is bound to the row of its codes, whatever their case.
  int coded = 0;
  for (int32_t i = 0; i < itemdef_Count(); ++i) {
    const ItemDef& item = itemdef_Table()[i];
    // Works out the expected handler from the function table without regard to case. A code that
    // matches no row leaves ai_null, the same as a type without any code.
    AiHandler ai = ai_null;
    for (const auto& row : ai_FunctionTable())
      if (strcasecmp(row.tag, item.aiFunction) == 0) ai = row.routine;
    MoveHandler move = move_DoNothing;
    for (const auto& row : move_FunctionTable())
      if (strcasecmp(row.tag, item.moveFunction) == 0) move = row.routine;
    EXPECT_EQ(item.aiHandler, ai) << item.name;
    EXPECT_EQ(item.moveHandler, move) << item.name;
    // Without this check a misspelt code would pass unnoticed, since the expected and the bound
    // handler would both be ai_null.
    if (item.aiFunction[0]) {
      EXPECT_NE(ai, ai_null) << item.name << " names no class";
      ++coded;
    }
  }
  // Makes sure that the loop really met types with codes and did not pass for want of any.
  EXPECT_GT(coded, 10);
  app_Shutdown();
  itemdef_Free();
}

// The quick-mission list takes the archive's ".bms" entries that begin with
// "D06" and whose header passes the probe without the flags 0xFE800000: the
// demo quick missions are listed, the campaign missions are not.
TEST_F(ShellTest, TheDemoQuickMissionPassesTheQuickMissionFilter) {
  ASSERT_EQ(app_PreInit("KS2.EXE"), 1);
  InitGame();
  const PffArchive* archive = file_GetCurrentArchive();
  ASSERT_NE(archive, nullptr);
  std::vector<std::string> listed, missions;
  for (uint32_t i = 0; i < archive->entryCount; ++i) {
    const std::string name = archive->entries[i].name;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Takes the ending from the first dot of the upper-case name, so "d06m01.bms" would count as
    // well, while a name with a second dot would not.
    const size_t dot = upper.find('.');
    if (dot == std::string::npos || upper.substr(dot) != ".BMS") continue;
    missions.push_back(name);
    if (upper.rfind("D06", 0) != 0) continue;
    MissionHeader header;
    // The mask covers bits 31 to 25 and bit 23. One of them set is enough to keep a mission off
    // the list, as is a header that can't be read.
    if (mission_ReadHeader(name.c_str(), &header) && (header.flags & 0xFE800000u) == 0) listed.push_back(name);
  }
  // The two campaign missions, the 28 of the campaign screen, the nine
  // quick missions and the two multiplayer maps.
  ASSERT_EQ(missions.size(), 41u);
  EXPECT_EQ(missions.front(), "D01M01.BMS");
  EXPECT_EQ(missions[2], "D03M01.BMS");
  EXPECT_EQ(missions[39], "D08M01.BMS");
  EXPECT_EQ(missions.back(), "D08M02.BMS");
  // The multiplayer maps, with their game-type bits, are not quick missions.
  EXPECT_EQ(listed, (std::vector<std::string>{"D06M01.BMS", "D06M02.BMS", "D06M03.BMS", "D06M04.BMS", "D06M05.BMS",
                                              "D06M06.BMS", "D06M07.BMS", "D06M08.BMS", "D06M09.BMS"}));
  MissionHeader header;
  ASSERT_EQ(mission_ReadHeader("D06M01.BMS", &header), 1);
  EXPECT_STREQ(header.title, "Skirmish");
  EXPECT_STREQ(header.stringTable, "D06M01");
  app_Shutdown();
  itemdef_Free();
}

// What the demo mission "D01M01.BMS" left in the world tables, taken right
// after the program's own mission reader ran.
std::vector<std::string> g_missionSeen;

// Writes an object as one line that can be compared as text. An object without an item type shows
// -1 as its id, and one without a behaviour record shows path -1 node -1, as most of the items do.
std::string Describe(const DCB& d) {
  char line[160];
  std::snprintf(line, sizeof line, "%d %s team %d group %d path %d node %d anim %d speed %d",
                d.itemDef ? d.itemDef->id : -1, d.name, d.team, d.group, d.ai ? d.ai->pathIndex : -1,
                d.ai ? d.ai->pathNode : -1, d.animation, d.speed);
  return line;
}

// Takes the place of the missionLoad service and calls the real reader. The picture is taken at
// once, because later loading steps and the running world move and change the objects. After a
// failed load the list stays empty.
int LoadAndLookAtMission(const char* file, const TexttoolTable* strings, int fromDisk) {
  const int ok = mission_Load(file, strings, fromDisk);
  g_missionSeen.clear();
  if (!ok) return ok;
  std::vector<std::string>& seen = g_missionSeen;
  seen.push_back(std::string("file ") + mission_FileName() + " " + mission_GetHeader()->title);
  const std::pair<WorldTable, const char*> tables[] = {
      {kItems, "item"}, {kDecorations, "decoration"}, {kMarkers, "marker"}, {kOrganics, "organic"}};
  for (const auto& [table, noun] : tables)
    for (const DCB& d : world_Used(table)) seen.push_back(std::string(noun) + " " + Describe(d));
  for (int p = 0; p < kMissionPaths; ++p) {
    const MissionPath& path = mission_Data.paths[p];
    // Unused paths are left out. The one-node flag chooses the word, as in "path 2 stops: 3"
    // against "path 1 loops: 0 1 2".
    if (path.nodeCount == 0) continue;
    std::string line = "path " + std::to_string(p) + (path.flags & kPathOneNode ? " stops" : " loops") + ":";
    for (int n = 0; n < path.nodeCount; ++n) line += " " + std::to_string(path.nodes[n]);
    seen.push_back(line);
  }
  // A group name may fill its field to the last byte without an ending zero, so its length is
  // limited to the size of the field.
  for (int g = 0; g < kMissionGroups; ++g)
    if (mission_Data.groups[g][0])
      seen.push_back("group " + std::to_string(g) + " " +
                     std::string(reinterpret_cast<const char*>(mission_Data.groups[g]),
                                 strnlen(reinterpret_cast<const char*>(mission_Data.groups[g]), kMissionGroupSize)));
  for (const MissionName& n : mission_Data.names)
    if (n.number) seen.push_back("name " + std::to_string(n.number) + " " + n.name);
  return ok;
}

// The program as a whole: start-up, then the state runner from "Game Loop"
// on the program's own services, until the window is closed.
TEST_F(ShellTest, GameLoopRunsAMissionUntilTheWindowIsClosed) {
  // The close arrives after 5000 ms of the scripted clock and is what ends state_Run. The checks
  // at step 200 must have happened by then.
  auto script = plat::headless::ParseScript("5000 close\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);
  ASSERT_TRUE(sys_RegisterWindowClass());
  ASSERT_EQ(app_PreInit("KS2.EXE"), 1);
  ASSERT_TRUE(sys_CreateMainWindow(1));
  sys_InitRecord();
  InitGame();
  game_Services = game_DefaultServices();
  // The program's own font loading, watched: both mission fonts come out of
  // the archive with their glyphs.
  static int fontsLoaded;
  // The services take lambdas without captures, so what they count is kept in static variables.
  // Those outlive the test body, hence each is set to its start value here in case the test is run
  // again in one process.
  fontsLoaded = 0;
  game_Services.missionLoad = LoadAndLookAtMission;
  g_missionSeen.clear();
  game_Services.loadFonts = [](int width) {
    // Loads with the program's own function first and then looks at the two globals it fills. A
    // complete load gives 2; a second load without a restart would show up as 4.
    game_LoadFonts(width);
    for (const BitmapFont* f : {game_SmallFont, game_LargeFont})
      if (f && f->glyphs && f->glyphCount > 90) ++fontsLoaded;
  };
  // One frame of step 200 from a fixed camera 15 units from the farm
  // house's lookout, looking at him on the roof; the camera is put back
  // after it.
  static std::vector<uint32_t> beside;
  beside.clear();
  game_Services.drawView = [] {
    DCB* lookout = nullptr;
    // The lookout has no name to go by, so he is found by his place at 200, 200, where he stands
    // still.
    for (DCB& d : world_Used(kOrganics))
      if (d.itemIndex && d.x == 200 * 65536 && d.y == 200 * 65536) lookout = &d;
    // Frames before step 200, and those after the picture has been taken, are drawn as usual. If
    // the lookout isn't there the picture is never taken, and the size check at the end fails.
    if (game_StepCount < 200 || !beside.empty() || !lookout) return game_DrawView();
    // The picture is of the view alone: a prompt over it (none is asked for
    // in this run) is closed first.
    chat_ClosePrompt();
    // The whole camera is kept and put back after this one frame. Left in mode 3, it would break
    // the later check that the listener goes with the first-person camera.
    const CameraState saved = camera_State;
    camera_Set(lookout, 3);
    // 12 across and 9 back make the 15 units (144 + 81 = 225). The height is 5 units over the
    // ground at the camera's own spot, so a slope doesn't put it underground.
    camera_State.spot[0] = lookout->x + 12 * 65536;
    camera_State.spot[1] = lookout->y - 9 * 65536;
    camera_State.spot[2] = terrain_GetHeight(camera_State.spot[0], camera_State.spot[1]) + 5 * 65536;
    game_DrawView();
    camera_State = saved;
    const uint8_t* frame = disp_GetFrameBuffer();
    for (int32_t y = 0; frame && y < disp_State.pictureHeight; ++y) {
      // A row of the frame buffer is modeWidth pixels long, which may be more than the picture's
      // width. Stepping by the one and copying the other leaves out what lies beyond the picture.
      const auto* row = reinterpret_cast<const uint32_t*>(frame + size_t(y) * size_t(disp_State.modeWidth) * 4);
      beside.insert(beside.end(), row, row + disp_State.pictureWidth);
    }
  };
  // The mission's terrain is loaded and the settled objects stand on it.
  static int settled, raised;
  settled = raised = 0;
  game_Services.terrainReadyMission = [] {
    // Without a terrain nothing is counted, and the check that settled is above 0 then fails.
    if (!terrain_IsLoaded()) return;
    for (WorldTable t : {kItems, kDecorations, kMarkers})
      for (const DCB& dcb : world_Used(t)) {
        // Empty slots are passed over, and so are stacked objects, which rest on something other
        // than the ground.
        if (!dcb.itemIndex || (dcb.flags & kDcbStack)) continue;
        ++settled;
        EXPECT_EQ(dcb.z, terrain_GetHeight(dcb.x, dcb.y));
        // Counts those more than two units up. On a terrain that had come out flat at zero the
        // height check above would still hold, but this count would not match settled.
        if (dcb.z > 0x20000) ++raised;
      }
    EXPECT_STREQ(terrain_Def.terrainName, "demo");
  };
  // The mission's sound: the rows resolved against both demo banks, the
  // ambient markers' loops attached (seen at the first tick).
  static std::vector<std::string> soundSeen;
  soundSeen.clear();
  game_Services.soundInitMission = [](const char* common, const char* mission) {
    sound_InitMission(common, mission);
    // The first two rows are looked up by name and stand for one sound of each bank; 605 and 650
    // are the rows of the two ambient loops. Each line shows whether the row has its samples,
    // whether it came from the mission's bank, and which loop it plays.
    for (int32_t id : {ambient_FindSound("GS_UDPISTOL"), ambient_FindSound("BULLET_DIRT"), 605, 650}) {
      const SoundDef& row = sound_Table()[id];
      soundSeen.push_back(std::string(row.name) + (row.set ? " set" : "") +
                          (row.flags & kSoundDefMission ? " mission" : "") +
                          (row.ambient ? std::string(" loop ") + row.ambient->sampleFile : ""));
    }
  };
  game_Services.sound3dTickQueue = [] {
    // At the first step the markers' emitters have been attached, and looking once keeps the list
    // short. The real queue is ticked afterwards in every step, so the sound goes on as in the
    // program.
    if (game_StepCount == 1) {
      for (int i = 0; i < kAmbientEmitters; ++i)
        if (const AmbientEmitter& e = ambient_Emitters()[i]; e.object)
          soundSeen.push_back(std::string("emitter ") + std::to_string(e.object->itemDef->id) + " " +
                              e.definition->name);
    }
    sound3d_TickQueue();
  };
  plat::headless::SetAudioClock(true);
  // The real client frame runs every step and reaches the local player's
  // controls; the client's clocks tick with it.
  static int controls;
  controls = 0;
  com_Services = com_DefaultServices();
  com_Services.playerControls = [] { ++controls; };
  // The real world update runs every step: the demo people stand on the
  // ground and animate, the listener follows the first-person camera on the
  // local player's person (the host's, which the server made and the start
  // information put in the world), and the items count their think delays
  // down.
  static int people, standing, onRoof, animated, listened, followed, itemSteps, ownPersonInWorld;
  people = standing = onRoof = animated = listened = followed = itemSteps = ownPersonInWorld = 0;
  game_Services.worldUpdate = [](int32_t step) {
    const DCB* crate = world_Table(kItems);
    // The delay is read before the update and compared after it. A step counts only when the delay
    // was above 1 and fell by exactly 1; steps in which the crate thinks and its delay starts over
    // are left out, which is why the final check asks for more than half the steps and not for
    // all.
    const int32_t before = crate->thinkDelay;
    world_Update(step);
    itemSteps += crate->itemIndex && before > 1 && crate->thinkDelay == before - 1;
    if (step != 200) return;
    const DCB* me = player_GetLocalDcb();
    // The person is accepted only if the client and the server mean the same object, it has been
    // put into the world, the camera is on it and its kit has something in slot 3.
    ownPersonInWorld = me && me == server_Slots[0].person && !(me->flags & kDcbOutOfWorld) &&
                       camera_State.target == me && player_Local.kit[3] != 0;
    for (const DCB& d : world_Used(kOrganics)) {
      if (!d.itemIndex || !d.animator) continue;
      ++people;
      animated += d.animator->current != nullptr && d.animation != 0;
      // The object's height is not that of its feet: the lowest point of the current animation
      // frame is added, scaled by 256 to the 16.16 of the world.
      const int32_t feet = d.z + anim_ReadFrame(d.animator->current).footHeight * 256;
      // The patrol walks its path over the slopes: its feet may be a little off the ground between steps.
      standing += !(d.flags & kPersonFalling) && std::abs(feet - terrain_GetHeight(d.x, d.y)) <= 0x4000;
      // More than two units over the terrain without falling means that something other than the
      // ground holds the person up.
      onRoof += !(d.flags & kPersonFalling) && feet > terrain_GetHeight(d.x, d.y) + 2 * 65536;
    }
  };
  update_Services.setListener = [](int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch) {
    ++listened;
    const DCB* eye = player_Local.person;
    // The listener must match the person's position and heading to the last bit. Each call counts
    // in listened, so the two numbers being equal at the end means that it was never anywhere
    // else.
    followed += camera_State.mode == 0 && eye && eye->x == x && eye->y == y && eye->z == z && eye->heading == heading;
    sound_SetListener(x, y, z, heading, pitch);
  };
  // The real server runs every step: slot 0 has its person, its client's
  // player information came through the loopback and put it in the game,
  // and the mission script's slice and recount ran on the server's clock.
  static int serverFrames, hostInGame, hostPerson, slices, recounts;
  serverFrames = hostInGame = hostPerson = slices = recounts = 0;
  game_Services.serverFrame = [] {
    // The real frame runs first, so the slot is looked at as the server left it in this step.
    server_Frame();
    ++serverFrames;
    const PlayerSlot& host = server_Slots[0];
    hostInGame += host.state == kSlotInGame;
    hostPerson += host.person && (host.person->flags & kDcbPlayer) && host.person->playerSlot == 0;
  };
  server_Services = server_DefaultServices();
  // Counts and then does the real work; the mission's script has to run, since its texts and bits
  // are checked at the end.
  server_Services.eventSlice = [] { ++slices, event_UpdateSlice(); };
  server_Services.recountGroups = [] { ++recounts, group_CountAlive(); };
  game_Setup = GameSetup{};
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", "D01M01.BMS");
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 1;
  state_Run(&GameLoopState);
  server_Services = server_DefaultServices();
  EXPECT_EQ(serverFrames, game_StepCount);
  EXPECT_EQ(hostPerson, game_StepCount);
  EXPECT_GE(hostInGame, game_StepCount - 1);  // from the first flush of the client on
  EXPECT_GT(server_Slots[0].packetsReceived, 0);
  EXPECT_GT(server_Slots[0].bytesSent, 0);  // the start information, back through the loopback
  // The whole part of the division is the number of finished intervals: 200 steps give 12 slices
  // and 3 recounts.
  EXPECT_EQ(slices, game_StepCount / 16);
  EXPECT_EQ(recounts, game_StepCount / 63);
  EXPECT_EQ(soundSeen, (std::vector<std::string>{"GS_UDPISTOL set mission", "BULLET_DIRT set", "antloop1 loop birds",
                                                 "nightloop1 loop crickets", "emitter 6045 antloop1",
                                                 "emitter 6070 nightloop1"}));
  // The demo script's start event played dlg001: its first line was heard
  // (the listener never moved, so no ambient loop is in range) and its
  // subtitle reached the chat list.
  const std::vector<int16_t> audio = plat::headless::TakeAudio();
  ASSERT_GT(audio.size(), 2u * 22050);
  size_t heard = 0;
  // A sample has to be above 256 of about 32768 to count, so that faint noise isn't taken for
  // speech. A quarter of 22050 such samples, 5512, is asked for.
  for (int16_t sample : audio) heard += std::abs(sample) > 256;
  EXPECT_GT(heard, 22050u / 4);
  // The chat history's oldest entry is the first subtitle.
  ASSERT_GT(hud_ChatList.historyCount, 0);
  EXPECT_EQ(hud_ChatList.history[hud_ChatList.historyCount - 1].text, demo::Ks2DemoSubtitles().keys[0].second);
  EXPECT_EQ(dlg_Dialogues(), nullptr);  // freed with the mission
  com_Services = com_DefaultServices();
  EXPECT_EQ(controls, game_StepCount);
  update_Services = update_DefaultServices();
  // The person belonged to the mission that has ended, so the global must not go on pointing to it
  // in the tests that follow.
  player_Local.person = nullptr;
  EXPECT_EQ(ownPersonInWorld, 1) << "the local player found the host's person, which stands at the start";
  EXPECT_EQ(people, 6) << "five soldiers and the host's person";
  EXPECT_EQ(standing, people - 1) << "everyone but the lookout on the ground";
  EXPECT_EQ(onRoof, 1) << "the lookout on the farm house's roof, held by its collision boxes";
  EXPECT_EQ(animated, people);
  // Checked before the comparison with the stored picture, because the view below reads this many
  // pixels from the vector; an empty one would be read past its end.
  ASSERT_EQ(beside.size(), size_t(disp_State.pictureWidth) * size_t(disp_State.pictureHeight));
  testing::ExpectGolden(plat::PixelView{reinterpret_cast<uint8_t*>(beside.data()), disp_State.pictureWidth * 4,
                                        disp_State.pictureWidth, disp_State.pictureHeight, plat::PixelFormat::XRGB8888},
                        "ks2_farm_house_lookout");
  EXPECT_EQ(listened, followed);
  EXPECT_GT(listened, 0);
  EXPECT_GT(itemSteps, game_StepCount / 2);
  EXPECT_EQ(com_State.clocks.steps, game_StepCount);
  EXPECT_EQ(com_State.clocks.play, game_StepCount);
  EXPECT_GT(settled, 0);
  EXPECT_EQ(raised, settled);
  EXPECT_FALSE(terrain_IsLoaded());  // freed when the state is left
  EXPECT_EQ(fontsLoaded, 2);
  // The demo mission out of the archive: every object on a defined item type,
  // the people's and waypoints' names from the weapon string table (cut to
  // 15 characters), the marker keys, the paths, groups and names.
  EXPECT_EQ(g_missionSeen, (std::vector<std::string>{
                               "file D01M01.BMS Bridgehead",
                               "item 4000  team 2 group 0 path -1 node -1 anim 0 speed 0",
                               "item 4054  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "item 4010  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "item 4045  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "item 4118  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "item 4035  team 0 group 0 path 0 node 0 anim 0 speed 0",
                               "item 4036  team 0 group 0 path 0 node 0 anim 0 speed 0",
                               "item 4043  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "item 4044  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "item 4128  team 0 group 0 path 0 node 0 anim 0 speed 0",
                               "item 4008  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "item 1066  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "decoration 3001  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "decoration 1042  team 0 group 3 path -1 node -1 anim 0 speed 0",
                               "decoration 1016  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "decoration 1013  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "decoration 3072  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "marker 6005 Bridge team 0 group 0 path -1 node -1 anim 1 speed 131072",
                               "marker 6005 Radio mast team 0 group 0 path -1 node -1 anim 2 speed 131072",
                               "marker 6005 Southern checkp team 0 group 0 path -1 node -1 anim 3 speed 131072",
                               "marker 6006  team 0 group 0 path -1 node -1 anim 0 speed 65536",
                               "marker 6038  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "marker 6094  team 1 group 0 path -1 node -1 anim 0 speed 0",
                               "marker 6094  team 1 group 0 path -1 node -1 anim 0 speed 0",
                               "marker 6094  team 1 group 0 path -1 node -1 anim 0 speed 0",
                               "marker 6094  team 1 group 0 path -1 node -1 anim 0 speed 0",
                               "marker 6013  team 0 group 0 path -1 node -1 anim 0 speed 1",
                               "marker 6013  team 0 group 0 path -1 node -1 anim 0 speed 1",
                               "marker 6045  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "marker 6070  team 0 group 0 path -1 node -1 anim 0 speed 0",
                               "organic 5000 Sgt. Harrow team 2 group 2 path 1 node 0 anim 0 speed 0",
                               "organic 5000 Cpl. Lindqvist team 2 group 2 path 1 node 1 anim 0 speed 0",
                               "organic 5000 Lt. Marsh team 2 group 3 path 2 node 0 anim 0 speed 0",
                               "organic 5038 Pvt. Okonkwo-De team 2 group 3 path 0 node 0 anim 0 speed 0",
                               "organic 5000  team 2 group 0 path 0 node 0 anim 0 speed 0",
                               "path 1 loops: 0 1 2",
                               "path 2 stops: 3",
                               "group 1 Squad",
                               "group 2 Bridge patrol",
                               "group 3 Mast guard",
                               "name 1 Patrol",
                               "name 2 Guard",
                               "name 3 Bridge",
                           }));
  EXPECT_EQ(game_SmallFont, nullptr);  // freed when the state is left
  EXPECT_GT(game_StepCount, 50);
  EXPECT_EQ(SysMgr.quit, 1);
  EXPECT_EQ(state_GetNext(), nullptr);
  const auto rec = plat::headless::Recorded();
  EXPECT_GT(rec.framesPresented, 50u);
  // The program reports its errors in message boxes, which nobody sees in a headless run. Each one
  // becomes a failure that carries its text.
  for (const auto& box : rec.messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
  // The demo script: the start event's bit 3, the bit event's text and bit 4,
  // the won mission, and the end event's bit 7 as the mission was left.
  EXPECT_EQ(game_MissionBits, (1u << 3) | (1u << 4) | (1u << 7));
  ASSERT_EQ(hud_SystemList.historyCount, 1);
  EXPECT_STREQ(hud_SystemList.history[0].text, "The radio net is up. Move on the bridge.");
  EXPECT_EQ(game_MissionOver, 1);
  EXPECT_EQ(script_State.eventCount, 0);  // freed with the mission
  app_Shutdown();
}

// The program as a whole, played by keys through the input layer: the
// console key, "gamma 40" and Enter put the gamma line into the system
// list, and 'I' writes a screenshot that ImageMagick reads back.
TEST_F(ShellTest, GameLoopRunsTypedCommandsAndTakesScreenshots) {
  std::string text;
  int32_t at = 3000;
  // Writes one key press: down and its character at the same moment, up 20 ms later, the next key
  // after 80. The console key has no character of its own, so it passes 0 and types nothing.
  auto key = [&](int vk, int character) {
    text += std::to_string(at) + " key-down " + std::to_string(vk) + "\n";
    if (character) text += std::to_string(at) + " char " + std::to_string(character) + "\n";
    text += std::to_string(at + 20) + " key-up " + std::to_string(vk) + "\n";
    at += 80;
  };
  key(192, 0);
  // Letters and digits have their upper-case character as key code, so 'g' is sent as key 'G' with
  // the character 'g', and '4' is the same in both.
  for (char c : std::string("gamma 40")) key(std::toupper(static_cast<unsigned char>(c)), c);
  key(13, 13);
  key('I', 'i');
  // Eleven keys have moved the time from 3000 to 3880, so the window closes at 4380 and leaves
  // half a second for the screenshot to be written.
  text += std::to_string(at + 500) + " close\n";
  auto script = plat::headless::ParseScript(text);
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);
  ASSERT_TRUE(sys_RegisterWindowClass());
  ASSERT_EQ(app_PreInit("KS2.EXE"), 1);
  ASSERT_TRUE(sys_CreateMainWindow(1));
  sys_InitRecord();
  InitGame();
  game_Services = game_DefaultServices();
  com_Services = com_DefaultServices();
  // Starts from the default options, so that the 40 found at the end can only have come from the
  // typed command.
  game_Options = GameOptions{};
  game_Setup = GameSetup{};
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", "D01M01.BMS");
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 1;
  // Removes the file of an earlier run, which would otherwise pass for this one's.
  plat::DeleteFile("SS0000.pcx");
  state_Run(&GameLoopState);
  EXPECT_EQ(game_Options.gamma, 40);
  bool gammaLine = false;
  for (int i = 0; i < hud_SystemList.historyCount; ++i)
    gammaLine = gammaLine || std::string(hud_SystemList.history[i].text) == "Gamma set to 40";
  EXPECT_TRUE(gammaLine);
  for (const auto& box : plat::headless::Recorded().messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
  app_Shutdown();
  const std::vector<uint8_t> pcx = ReadBytes("SS0000.pcx");
  ASSERT_GT(pcx.size(), 128u);
  // The PCX header holds its corners as little-endian 16-bit numbers, the left edge at byte 4 and
  // the right at byte 8. Both edges belong to the picture, hence the 1 added: 639 - 0 + 1 = 640.
  const int width = (pcx[8] | pcx[9] << 8) - (pcx[4] | pcx[5] << 8) + 1;
  const int height = (pcx[10] | pcx[11] << 8) - (pcx[6] | pcx[7] << 8) + 1;
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  // The size has been checked from the header by now, so only the reading back by another program
  // is skipped where the tool is missing.
  if (!HaveTool("convert")) GTEST_SKIP() << "convert not installed";
  ASSERT_TRUE(RunTool("convert SS0000.pcx -depth 8 rgb:ss.rgb"));
  // Three bytes for each pixel without any header: 640 x 480 x 3 = 921600. A picture cut short
  // would not come out at this size.
  EXPECT_EQ(ReadBytes("ss.rgb").size(), size_t(3 * width * height));
}

}  // namespace
}  // namespace ks2::testing
