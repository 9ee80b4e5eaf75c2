#include "wargame/shell/main_loop.h"

#include <cstdlib>
#include <new>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/wApplication.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/shell/crash_handler.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {

bool QuitRequest = false;
bool BattleEndRequest = false;
bool OperationEndLatch = false;
bool InputActivity = false;
uint32_t DoubleClickTimeMs = 500;
uint32_t DragDelayMs = 200;

namespace {

bool g_stop = false;

int CurrentGameMode() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game ? game->gameMode : 0;
}

// The longest a pass waits for a message when nothing is due at all.
constexpr uint32_t kLongestIdleWaitMs = 1000;
// While a gadget is held the interface tick follows the cursor this often.
constexpr uint32_t kHeldGadgetWaitMs = 15;

// While nothing is due the loop waits for the next message instead of
// polling round and round; it never waits past a due step.
uint32_t IdleWaitMs() {
  if (g_stop || QuitRequest || BattleEndRequest || IsGameSuspended() || GetPendingMode() != -1) return 0;
  // A battle paces its frames in its own pump.
  if (GetCurrentMode() == kModeBattle) return 0;
  if (GetInterfaceState() != 0) return ScreenIdleMs(kHeldGadgetWaitMs);
  return ScreenIdleMs(kLongestIdleWaitMs);
}

// A suspended program (its window inactive) ticks nothing, but the other
// player of a network game still searches, joins and waits for answers.
void ServiceNetworkGame() {
  if (net_IsHost() || net_IsClient()) NetPoll();
}

MainLoopServices g_services = DefaultMainLoopServices();
StartUpServices g_startUp = DefaultStartUpServices();

void OutOfMemoryHandler() {
  // Uninstalled first: the fatal path must not come back here if it runs out
  // itself.
  std::set_new_handler(nullptr);
  FatalError("Out of memory");
  std::exit(kFailureExitCode);
}

}  // namespace

MainLoopServices DefaultMainLoopServices() {
  return {&PumpMessagesWaiting, &IdleWaitMs,      &IsGameSuspended, &CurrentGameMode,
          &GetCurrentMode,      &IsOperationEnded, &EndOfBattle,     &ApplyPendingMode,
          &GameTick,            &IsBattleActive,   &BattleTeardown,  &ScreenTick,
          &ServiceNetworkGame};
}

void SetMainLoopServices(const MainLoopServices& services) { g_services = services; }

StartUpServices DefaultStartUpServices() { return {&LoadCampaignData}; }
void SetStartUpServices(const StartUpServices& services) { g_startUp = services; }

void RequestQuit() { g_stop = true; }
bool IsStopRequested() { return g_stop; }
void ClearStopFlag() { g_stop = false; }

int WinMain() {
  std::set_new_handler(&OutOfMemoryHandler);
  InstallCrashHandler();
  // A start-up that could not finish (its reason already reported) is a
  // failure to the shell that started the program.
  if (!StartApplication(0x17)) return kFailureExitCode;
  if (!InitGame()) return kFailureExitCode;
  RunMainLoop();
  ShutdownProgram();
  return 0;
}

int InitGame() {
  TraceStep("AllocateSystemInfo");
  if (!AllocateSystemInfo()) FatalError(GetResString(30405));
  TraceStep("OpenSettingsKey");
  OpenSettingsKey();
  TraceStep("LoadSettings");
  LoadSettings();
  TraceStep("CheckSystemRequirements");
  if (!CheckSystemRequirements()) return 0;
  TraceStep("TuneGdiBatching");
  TuneGdiBatching();
  TraceStep("InitInputState");
  InitInputState();
  TraceStep("InitFolderTable");
  InitFolderTable();
  TraceStep("CreateMainWindow");
  RegisterMainWindowClass();
  CreateMainWindow();
  ShowMainWindow();
  TraceStep("InitDirectDraw");
  if (!InitDirectDraw()) return 0;
  TraceStep("LoadCursors");
  LoadCursors();
  BuildPalette();
  CreatePenBrushCaches();
  LoadImeEntries();
  DisableIme();
  InitFonts();
  FlushInputMessages();
  BattleClockRunning = false;
  QuitRequest = false;
  DoubleClickTimeMs = 500;
  TraceStep("CreateStatusBar");
  CreateStatusBar();
  TraceStep("CreateScreenSurface");
  CreateScreenSurface();
  TraceStep("OpenImageArchive");
  OpenImageArchive();
  TraceStep("CreateSoundThread");
  CreateSoundThread();
  CreateSoundListener();
  TraceStep("GoToMode 9");
  ResetScreenManager();
  GoToMode(9);
  TraceStep("SeedRandom");
  SeedRandom(static_cast<int32_t>(ClockMs()));
  TraceStep("ChooseDefaultFontFace");
  ChooseDefaultFontFace();
  YieldWhilePaused();
  TraceStep("InitDirectionTables");
  InitDirectionTables();
  YieldWhilePaused();
  TraceStep("LoadGadgetImages");
  ResetGadgetImages();
  LoadGadgetImages(0);
  YieldWhilePaused();
  TraceStep("CreateChatOverlay");
  CreateChatOverlay();
  TraceStep("InitMovies");
  InitMovies();
  TraceStep("ClearVehicleDisplayTables");
  ClearVehicleDisplayTables();
  YieldWhilePaused();
  TraceStep("LoadCampaignData");
  if (g_startUp.loadCampaignData() == -1) return 0;
  TraceStep("CreateOperationTurnManager");
  CreateOperationTurnManager();
  YieldWhilePaused();
  TraceStep("CreateOrderQueues");
  CreateOrderQueues();
  ResetEffectCounters();
  InitNetworkDefaults();
  YieldWhilePaused();
  TraceStep("NextIntroMode");
  NextIntroMode();
  return 1;
}

void RunMainLoopPass() {
  const MainLoopServices& s = g_services;
  s.pumpMessages(s.idleWaitMs());
  const bool suspended = s.isGameSuspended();
  if (suspended) s.serviceNetwork();
  if (!suspended && s.gameMode() == 3 && s.currentMode() != 8 && !QuitRequest && s.isOperationEnded() &&
      !OperationEndLatch) {
    s.endOfBattle();
    OperationEndLatch = true;
  }
  if (!suspended && !BattleEndRequest) {
    s.applyPendingMode();
    s.gameTick();
  }
  if (!suspended && BattleEndRequest) {
    if (!QuitRequest && s.isBattleActive()) s.battleTeardown();
    BattleEndRequest = false;
  }
  if (QuitRequest) {
    QuitRequest = false;
    g_stop = true;
  }
  if (s.currentMode() != 10 && !s.isGameSuspended()) s.screenTick();
  // The pass's picture goes up once, as a flip would.
  PresentDisplayChanges();
}

void RunMainLoop() {
  g_stop = false;
  TraceStep("RunMainLoop");
  while (!g_stop) RunMainLoopPass();
}

}  // namespace hf4
