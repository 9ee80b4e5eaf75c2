// Stand-in: the least of the menus that lets the shell run: "MainMenu" shows
// a framed test line in each menu font and plays the menu score until the
// window is closed, "OutroSplash" then ends.
#include "shooter/menus/standins_menus.h"

#include <cstring>

#include "shooter/system/app.h"
#include "shooter/system/display.h"
#include "shooter/system/music.h"
#include "shooter/system/sound.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"

namespace ks2 {

void settings_Load() {}                                       // Stand-in: defaults only.
int settings_Save() { return 1; }                             // Stand-in: nothing to write yet.
void profile_Save() {}                                        // Stand-in: no profiles yet.
void profile_SetDefaultBindings(std::span<const uint8_t>) {}  // Stand-in: no profiles yet.
namespace {
int32_t g_menuMusicPlaying = 0;  // Stand-in: the menus' music flag.
// Stand-in: the menus read the music volume from the settings file.
constexpr int32_t kMenuMusicVolume = 200;
}  // namespace

int32_t menumusic_IsPlaying() { return g_menuMusicPlaying; }  // Stand-in: the flag "MainMenu" sets.
void menumusic_SelectCue() { music_SetVar(1, 0); }           // Stand-in: the main menu's cue only.
uint32_t menusnd_PlayFile(const char*, int32_t) { return 0; }  // Stand-in: no menu sample cache yet.
void settings_ToGame() {}                                     // Stand-in: the set-up stays as filled.
void settings_FromGame() {}                                   // Stand-in: no settings record yet.
void settings_KeepDisplay(int, int) {}                        // Stand-in: no settings record yet.
void profile_RecordMission(const MissionStats&) {}            // Stand-in: no profiles yet.

namespace {

// Stand-in: the two menu fonts, loaded while "MainMenu" runs.
VFont* g_smallFont = nullptr;
VFont* g_largeFont = nullptr;

// Stand-in: the menus make the frame buffer the draw target and load their
// fonts when they start.
void MainMenuEnter() {
  VBLIT_INITTARGET(disp_GetFrameBuffer());
  g_smallFont = VFONT_LOADFONT("font_small.pcx");
  g_largeFont = VFONT_LOADFONT("font_large.pcx");
  // Stand-in: the menus start their score as the menu engine will.
  snd_SetWaveFill(1);
  g_menuMusicPlaying = music_OpenStream("KS2MUSIC.SBF", "KS2MUSIC.BIN", "KS2MENU");
  if (g_menuMusicPlaying) music_SetVolume(kMenuMusicVolume);
}

// Stand-in: the menu screen's tick: pump, and leave through "OutroSplash"
// once the window is closed.
int32_t MainMenuTick() {
  sys_PumpMessages();
  if (!SysMgr.quit) return 0;
  state_SetNext(&OutroSplashState);
  return 1;
}

// Stand-in: a framed panel with one line in each font. The frame buffer may
// move after a mode change, so the target is set again every frame; the
// draw target is 640x480, so nothing is drawn at another picture size.
void MainMenuDraw() {
  uint8_t* frame = disp_GetFrameBuffer();
  if (frame) {
    std::memset(frame, 0, static_cast<size_t>(disp_State.pictureWidth) * disp_State.pictureHeight * 4);
    if (disp_State.pictureWidth == kVBlitWidth && disp_State.pictureHeight == kVBlitHeight) {
      VBLIT_SETTARGETPIXELS(frame);
      VBLIT_FILLRECT(120, 180, 520, 300, 0x00182838);
      VBLIT_DRAWRECT(120, 180, 519, 299, 0x00C8A040);
      VFONT_BLITTEXTALIGN(g_largeFont, "Kestrane 2", 320, 200, 0x00F0E0B0, kVFontAlignCentre);
      VFONT_BLITTEXTALIGN(g_smallFont, "Close the window to leave.", 320, 250, 0x00A0C8F0, kVFontAlignCentre);
    }
  }
  app_PresentFrame();
}

// Stand-in: the fonts go and the draw target is cleared when the menus end.
void MainMenuLeave() {
  VFONT_FREEFONT(g_smallFont);
  VFONT_FREEFONT(g_largeFont);
  g_smallFont = g_largeFont = nullptr;
  VBLIT_RESETTARGET();
  music_CloseStream();
  g_menuMusicPlaying = 0;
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
