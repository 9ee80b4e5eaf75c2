// Stand-in: the least of the front end that lets the shell run: "MainMenu"
// drives the menu engine over the menu "Main" with the menu score until Quit
// or a closed window, "OutroSplash" then ends.
#include "shooter/menus/standins_menus.h"

#include "shooter/menus/menuengine.h"
#include "shooter/menus/menusnd.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/display.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/vblit.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"

namespace ks2 {

int32_t campaign_Flag = 0;           // Stand-in: no Campaign screen yet.
int32_t campaign_MissionIndex = -1;  // Stand-in: no Campaign screen yet.
int pagelet_GetCookieValue(const char*, char*, int) { return 0; }  // Stand-in: no page pane yet.
bool score_LocalRow(const MissionStats&, int32_t*, int32_t*) { return false; }  // Stand-in: no score rows yet.
int32_t jm_SessionSearch = 0;       // Stand-in: no session search yet.
int32_t lobby_PaneShown = 0;        // Stand-in: no lobby page yet.
int32_t lobby_CloseRequest = 0;     // Stand-in: no lobby page yet.
void pagelet_OnKeyDown(int32_t) {}  // Stand-in: no page pane yet.
void pagelet_OnKeyUp(int32_t) {}    // Stand-in: no page pane yet.
void pagelet_OnChar(int32_t) {}     // Stand-in: no page pane yet.

// Stand-in: quitting leaves the menu; the menu's end ends the program.
int32_t mm_Quit(MenuButton*, int32_t event) {
  if (event == 4) MNU_LEAVEMENU();
  return 0;
}

namespace {

// Stand-in: the help box of the main menu, typing the welcome line.
Teletype g_welcome;
// Stand-in: the menu could not start (its fatal error is shown): the
// program ends at the first tick.
bool g_failed = false;

// Stand-in: the 2D draw target is 640x480; at another picture size the
// menus draw nothing. The frame buffer may move after a mode change.
void TargetFrameBuffer() {
  const bool fits = disp_State.pictureWidth == kVBlitWidth && disp_State.pictureHeight == kVBlitHeight;
  VBLIT_SETTARGETPIXELS(fits ? disp_GetFrameBuffer() : nullptr);
}

// Stand-in: "MainMenu" starts the menu system and its score, shows "Main"
// and types the welcome line in the help box.
void MainMenuEnter() {
  MNU_INITIALIZE();
  TargetFrameBuffer();
  menumusic_Start();
  MNU_TTYCLEAR(&g_welcome);
  // Without its cursor picture the menu system has shown its fatal error.
  g_failed = !mnu_Engine.cursor;
  MenuRecord* menu = MNU_FINDMENUS("Main");
  if (!menu && !g_failed) sys_FatalError("Unable to find menu Main in ks2.mnu");
  if (!menu) g_failed = true;
  if (g_failed) return;
  MNU_SETMENU(menu);
  MNU_PLAYSOUND(MNU_FINDSOUND("mnu_tran"), 0);
  const MenuButton* box = MNU_FINDBUTTONS("but_mm_hlrct");
  if (!box) return;
  const uint32_t colour = box->font && box->font->colour1 ? box->font->colour1->colour : 0;
  MNU_TTYSTART(MNU_GETSTRING(mnu_MenuTable, "Menu", "MM_WELCOME"), box->x + 5, box->y + 5,
               box->value4 - box->x - 10, box->value5 - box->y - 10, MNU_FINDFONT("LCD10N"), 0,
               static_cast<int32_t>(colour), &g_welcome, 0);
}

// Stand-in: the menu's tick; once the menu has left (Quit) the program ends,
// and a closed window leaves through "OutroSplash".
int32_t MainMenuTick() {
  MNU_TTYUPDATE(&g_welcome);
  const int32_t stage = MNU_UPDATE();
  if (g_failed) {
    state_SetNext(nullptr);
    return 1;
  }
  if (SysMgr.quit) {
    state_SetNext(&OutroSplashState);
    return 1;
  }
  if (stage != kStageLeft) return 0;
  state_SetNext(nullptr);
  return 1;
}

void MainMenuDraw() {
  TargetFrameBuffer();
  MNU_DRAW();
  MNU_TTYDRAW(&g_welcome);
  app_PresentFrame();
}

void MainMenuLeave() {
  MNU_TTYCLEAR(&g_welcome);
  MNU_SHUTDOWN();
  menumusic_Stop();
}

// Stand-in: the closing screen ends at once with no next state.
int32_t OutroSplashTick() {
  sys_PumpMessages();
  state_SetNext(nullptr);
  return 1;
}

// Stand-in: the screen after a mission ends the program on result 2 and
// goes back to the main menu otherwise.
int32_t PostMenuTick() {
  state_SetNext(game_MissionResult == 2 ? nullptr : &MainMenuState);
  return 1;
}

}  // namespace

StateRecord PostMenuState{"Post Menu", nullptr, PostMenuTick, nullptr, nullptr};
StateRecord MainMenuState{"MainMenu", MainMenuEnter, MainMenuTick, MainMenuDraw, MainMenuLeave};
StateRecord OutroSplashState{"OutroSplash", nullptr, OutroSplashTick, nullptr, nullptr};

}  // namespace ks2
