// Stand-in: the least of the menus that lets the shell run: "MainMenu" shows
// an empty screen until the window is closed, "OutroSplash" then ends.
#include "shooter/menus/standins_menus.h"

#include <cstring>

#include "shooter/system/app.h"
#include "shooter/system/display.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/window.h"

namespace ks2 {

void settings_Load() {}                                       // Stand-in: defaults only.
int settings_Save() { return 1; }                             // Stand-in: nothing to write yet.
void profile_Save() {}                                        // Stand-in: no profiles yet.
void profile_SetDefaultBindings(std::span<const uint8_t>) {}  // Stand-in: no profiles yet.
int32_t menumusic_IsPlaying() { return 0; }                   // Stand-in: no menu music yet.
void menumusic_SelectCue() {}                                 // Stand-in: no menu music yet.

namespace {

// Stand-in: the menu screen's tick: pump, and leave through "OutroSplash"
// once the window is closed.
int32_t MainMenuTick() {
  sys_PumpMessages();
  if (!SysMgr.quit) return 0;
  state_SetNext(&OutroSplashState);
  return 1;
}

// Stand-in: an empty screen.
void MainMenuDraw() {
  if (uint8_t* frame = disp_GetFrameBuffer()) {
    std::memset(frame, 0, static_cast<size_t>(disp_State.pictureWidth) * disp_State.pictureHeight * 4);
  }
  app_PresentFrame();
}

// Stand-in: the closing screen ends at once with no next state.
int32_t OutroSplashTick() {
  sys_PumpMessages();
  state_SetNext(nullptr);
  return 1;
}

}  // namespace

StateRecord MainMenuState{"MainMenu", nullptr, MainMenuTick, MainMenuDraw, nullptr};
StateRecord OutroSplashState{"OutroSplash", nullptr, OutroSplashTick, nullptr, nullptr};

}  // namespace ks2
