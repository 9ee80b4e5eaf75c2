/*
 * Shows the program's message boxes, keeps the flags that tell how the run is ending, and takes
 * the program down in one fixed order. A fatal error marks the run as failed, shows its box and
 * goes on to ShutdownProgram, which ends the process itself; a warning shows its box and returns
 * to its caller. Both paths share the plain globals below: the error state is on while their box
 * is up, and the shutdown flag turns a nested ShutdownProgram into a plain return.
 */
#include "wargame/shell/errors.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/wApplication.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/shell/archives.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

bool g_shutdownStarted = false;
bool g_fatalErrorShown = false;
FatalExitHook g_fatalExitHook = nullptr;
bool g_errorState = false;
bool g_runFailed = false;

enum : int { kSoundResume = 1025, kSoundPause = 1027 };

// Boxes go without owner while the main window is minimised.
AppWindow* BoxOwner() {
  // Null also stands for a main window that does not exist; the callers then add kMbTaskModal,
  // since no owner is there to be blocked by the box.
  AppWindow* window = GetAppWindow();
  return window && IsWindowMinimized(window) ? nullptr : window;
}

// The caption of error boxes; a literal once the texts are gone (an error
// raised late in the shutdown).
const char* ErrorCaption() { return GetStringCache() ? GetResString(30628) : "Hedgefire Error"; }

}  // namespace

bool IsErrorStateSet() { return g_errorState; }
void SetErrorState(bool on) { g_errorState = on; }
bool WasFatalErrorShown() { return g_fatalErrorShown; }
void MarkFatalErrorShown() { g_fatalErrorShown = true; }
bool HasShutdownStarted() { return g_shutdownStarted; }
void MarkRunFailed() { g_runFailed = true; }
bool HasRunFailed() { return g_runFailed; }

int ShowMessageBox(AppWindow* owner, std::string_view text, std::string_view caption, uint32_t flags) {
  // Tested here too, because callers may pass a window of their own without going through
  // BoxOwner.
  if (owner && IsWindowMinimized(owner)) owner = nullptr;
  if (owner) {
    SuspendScreenSaver();
    SetOpenBoxCaption(std::string(caption));
  }
  TraceStep("box [" + std::string(caption) + "] " + std::string(text));
  const int answer = SystemMessageBox(owner != nullptr, text, caption, flags);
  // The owner has not changed since the first test, so exactly what was set up for the box is
  // undone.
  if (owner) {
    SetOpenBoxCaption({});
    RestoreScreenSaver();
  }
  return answer;
}

void FatalError(std::string_view text) {
  // Set before the early return, so that even an error that shows no box gives the run its failure
  // exit code.
  g_runFailed = true;
  if (g_fatalErrorShown) return;
  // A copy: the text may live in a buffer the shutdown frees.
  const std::string message(text);
  g_errorState = true;
  ReleaseAllPortAccess();
  PostSoundMessage(kSoundPause);
  AppWindow* owner = BoxOwner();
  const uint32_t flags = kMbIconHand | kMbSetForeground | (owner ? 0 : kMbTaskModal);
  ShowMessageBox(owner, message, ErrorCaption(), flags);
  // From here on a further fatal error, such as one raised by a shutdown step, returns without a
  // box.
  g_fatalErrorShown = true;
  ShutdownProgram();
}

void SetFatalExitHook(FatalExitHook hook) { g_fatalExitHook = hook; }

void FatalErrorExit(std::string_view text) {
  // A hook that does return does not cancel the exit: the box and the shutdown follow.
  if (g_fatalExitHook) g_fatalExitHook(text);
  FatalError(text);
  // Needed when FatalError returned at once because a fatal box had been shown before and no
  // shutdown has begun yet.
  ShutdownProgram();
  // Reached only when a shutdown is already under way: this path may not
  // go on with what failed.
  std::exit(kFailureExitCode);
}

void ShowErrorWarning(std::string_view text) {
  // After a fatal box warnings are dropped whole, without touching the sound or the error state.
  if (g_fatalErrorShown) return;
  g_errorState = true;
  AppWindow* owner = BoxOwner();
  PostSoundMessage(kSoundPause);
  const uint32_t flags = kMbIconWarning | kMbSetForeground | (owner ? 0 : kMbTaskModal);
  ShowMessageBox(owner, text, ErrorCaption(), flags);
  g_errorState = false;
  PostSoundMessage(kSoundResume);
}

// The battle's pending terrain-damage records and its smoke and fire
// effects, sized at start-up and kept over every battle, go at shutdown.
void FreeTerrainAndAreaBuffers() {
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  std::vector<TerrainChange>().swap(TerrainChanges);
  TerrainChangeCount = 0;
  std::vector<MapEffect>().swap(MapEffectPool);
  MapEffectCount = 0;
}

void ShutdownProgram() {
  if (g_shutdownStarted) return;
  // Set before the first step, so that a step which fails and calls back in here returns instead
  // of starting over.
  g_shutdownStarted = true;
  TraceStep("shutdown: begin");
  BattleClockRunning = false;
  RequestQuit();
  net_Shutdown();
  DestroyChatOverlay();
  FreeBattleData();
  DestroyOperationTurnManager();
  FreeCampaignData();
  ShutdownMovies();
  ShowArrowCursor();
  DestroySoundThread();
  PostQuitMessage();
  FreeMapOverlay();
  DestroyScreens();
  ReleaseAllPortDCs();
  FreeTerrainAndAreaBuffers();
  ReleaseBattlePanels();
  DestroyGameFileLists();
  FreeGameSettingsRecord();
  FreeBattleClock();
  DestroyStatusBar();
  DestroySoundListener();
  CloseArchives();
  FreeVehicleDisplayObjects();
  qd_DisposeAllPorts();
  DeletePenBrushCaches();
  FreeImageArchive();
  ShutdownDirectDraw();
  TraceStep("shutdown: settings");
  // The settings are written while their strings and the settings key still exist; the next two
  // calls give those up.
  SaveSettings();
  FreeSettingStrings();
  CloseSettingsKey();
  FreeSystemFolders();
  FreeSystemInfo();
  UnloadSoundBanks();
  EndApplication();
  RestoreIme();
  FreeStringCache();
  FreeHelpText();
  FreeOrderQueues();
  UnloadGadgetImages();
  FreeFolders();
  DestroyMainWindow();
  TraceStep("shutdown: end");
  // The failure mark is read last, so an error during the steps above still counts.
  std::exit(g_runFailed ? kFailureExitCode : 0);
}

}  // namespace hf4
