// The screen manager's entry points as the shell needs them until the screen
// manager and its screens are built: the mode numbers are kept, nothing is
// shown.
#include "wargame/shell/screens.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/trace.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/services_battle.h"

#include <atomic>
#include <string>

namespace hf4 {

namespace {
// Atomic: the sound thread reads the mode for its music.
std::atomic<int> g_mode{0};
int g_pendingMode = 0;
}  // namespace

// Stand-in: the mode number alone.
int GetCurrentMode() { return g_mode; }
// Stand-in: the mode change waits for ApplyPendingMode.
void GoToMode(int mode) { g_pendingMode = mode; }
// Stand-in: no screens to reset.
void ResetScreenManager() {
  g_mode = 0;
  g_pendingMode = 0;
}
// Stand-in: takes the pending mode number.
void ApplyPendingMode() {
  if (g_pendingMode == 0 || g_pendingMode == g_mode) return;
  g_mode = g_pendingMode;
  g_pendingMode = 0;
  TraceStep("mode " + std::to_string(g_mode));
}
// Stand-in: no screens to tick.
void ScreenTick() {}
// Stand-in: the first mode after the wait mode, as the intro sequence picks it.
void NextIntroMode() {
  if (g_mode != 9 && g_pendingMode != 9) return;
  GoToMode(net_IsLobbyLaunched() ? 6 : ShouldPlayVideos() ? 1 : 3);
  ApplyPendingMode();
}
// Stand-in: the display port over the whole display, cleared to black unless
// suspended, without the view rectangles of the battle view.
void CreateScreenSurface() { RecreateDisplayPort(GetDisplayRect(), !IsGameSuspended()); }
// Stand-in: no screens to destroy.
void DestroyScreens() {}
// Stand-in: the display as it stands until the screens draw.
void PaintCurrentScreen() { PresentPrimarySurface(); }
// Stand-in: no screen takes keys yet.
void DispatchKey(const ScreenInputEvent&) {}
// Stand-in: no screen takes the mouse yet.
void DispatchMouse(const ScreenInputEvent&) {}
// Stand-in: screens sit at the origin.
void GetScreenOrigin(int32_t* x, int32_t* y) { *x = *y = 0; }
// Stand-in: no command screen yet.
bool CommandScreenExists() { return false; }
// Stand-in: no screen port yet.
DrawPort* GetScreenPort() { return nullptr; }

}  // namespace hf4
