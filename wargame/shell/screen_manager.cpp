// The screen manager: modes, their switching, dispatch, the screen port and
// the services every front-end screen shares.
#include <algorithm>
#include <array>
#include <atomic>
#include <string>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/chat_overlay.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/cursors.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/display_neighbours.h"
#include "wargame/shell/front_end_screens.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/hf_screen.h"
#include "wargame/shell/intro.h"
#include "wargame/shell/media.h"
#include "wargame/shell/movies.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/surface_wrapper.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
// Least time between two Tick calls of a screen object. ScreenTick and ScreenIdleMs both measure
// against it, so the idle time reported matches the moment the tick falls due.
constexpr uint32_t kScreenTickMs = 150;
constexpr int kSoundBattleStart = 78;
constexpr int kNetErrorColour = 6;
// The opponent's name comes from the peer: at most this much of it goes
// into a line.
constexpr size_t kOpponentNameMax = 63;

bool IsNetworkGameFlag() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game != nullptr && game->networkGame != 0;
}
void ClearNetworkGameFlag() {
  if (GameSettingsRecord* game = GetGameSettingsRecord()) game->networkGame = 0;
}
bool IsLinkUp() { return net_GetLinkState() == 3; }
bool IsChatOpen() { return IsChatOverlayOpen(); }
void PlayInterfaceSound(int sound) { PlaySoundEffect(sound, 0); }

ScreenNeighbours g_n = DefaultScreenNeighbours();

// Atomic: the sound thread reads the mode for its music.
std::atomic<int> g_mode{0};
// A mode held back while the program is suspended, or -1 for none. ApplyPendingMode finishes the
// switch; until then g_mode still holds the old mode, although that mode has already been left.
int g_pending = -1;
int g_requested = 0;
// EnterMode shifts g_entered into g_previous, so this is the mode entered before the present one.
// A switch that was refused or is still held back leaves both alone.
int g_previous = 0;
int g_entered = 0;
// While this is set, RepaintScreen only clears the display and mouse and key events are dropped,
// because the old mode may be closed and the new one not yet open.
bool g_switching = false;
std::array<HFScreen*, static_cast<size_t>(ScreenClass::Count)> g_screens{};
HFScreen* g_current = nullptr;
DrawPort* g_screenPort = nullptr;
plat::Rect g_screenRect{0, 0, kScreenWidth, kScreenHeight};
uint32_t g_lastTick = 0;
bool g_presentSkip = false;

int g_helpIndex = -1;
plat::Rect g_helpRect;
DrawPort* g_helpSaved = nullptr;

// The text now on the status line, which hover help may replace. g_netStatus below remembers the
// last network status apart from it, so that RedrawNetStatus can bring it back.
std::string g_statusText;
std::string g_netStatus;
GadgetList* g_indicator = nullptr;
bool g_unread = false;
uint32_t g_blinkTime = 0;

int g_listClick = -1;
bool g_localReady = false;
bool g_opponentReady = false;
int g_transferTotal = 0;
plat::Rect g_transferBar;

bool IsScreenMode(int mode) { return ScreenClassOfMode(mode) >= 0; }
bool IsIntroMode(int mode) { return mode >= 1 && mode <= 4; }

void ClearPort(DrawPort* port) {
  if (port != nullptr) FillRectIndex(port->portRect, 255, port);
}

void HideStatusBar() {
  if (StatusBar* bar = GetStatusBar()) bar->SetVisible(false);
}

// GoToMode's steps 1-6 for `mode`.
void SwitchTo(int mode) {
  HideStatusBar();
  if (mode == kModeNone) {
    g_mode = kModeNone;
    g_pending = -1;
    g_switching = false;
    return;
  }
  g_requested = mode;
  // A refused switch leaves the running mode as it was, though g_requested already names the new
  // one. g_switching has to be cleared here because NextIntroMode sets it before calling.
  if (g_n.isNetworkGame() && !g_n.confirmLeaveGame(mode)) {
    g_switching = false;
    return;
  }
  g_switching = true;
  const int current = g_mode;
  // The old mode is left once only. Going from 3 to 4 while suspended closes 3 and stores 4 as
  // pending; when ApplyPendingMode comes back with 4, mode equals g_pending and the second leave
  // is skipped.
  if (mode != g_pending && mode != current) LeaveMode(current);
  // Modes 1, 2 and 4 are not entered while suspended. g_switching stays true on this return, so
  // input and normal painting remain off until the pending mode is applied.
  if (g_n.isSuspended() && (mode == 1 || mode == 2 || mode == 4)) {
    g_pending = mode;
    return;
  }
  // The mode is set before EnterMode runs, so whatever the entering code calls already sees the
  // new mode through GetCurrentMode.
  g_mode = mode;
  g_pending = -1;
  EnterMode(mode);
  g_switching = false;
  // This has to follow the clearing of g_switching, or RepaintScreen would clear the display
  // instead of painting the battle.
  if (mode == kModeBattle) RepaintScreen(false);
}

// Forgets the help box without putting the covered pixels back; SaveHelpArea(false) restores them
// first and then calls this.
void FreeHelpArea() {
  FreeOffscreenSurface(g_helpSaved);
  g_helpSaved = nullptr;
  g_helpIndex = -1;
  g_helpRect = {};
}

void ChatIndicatorCallback(Gadget* gadget, bool accepted) {
  if (!accepted) return;
  g_n.showChat(!g_n.isChatOpen());
  SetGadgetChecked(gadget, 0);
  SetChatUnread(false);
}

// A bevel of rings, outermost first: each ring's top and left edge in the
// first colour of its pair, bottom and right in the second.
void DrawBevel(const plat::Rect& r, std::initializer_list<std::pair<int, int>> rings) {
  // Each ring lies one pixel further in. Right and bottom are exclusive, hence the extra 1: for a
  // box from 0 to 320, the first ring's sides are at x 0 and 319, the second's at 1 and 318.
  int inset = 0;
  for (const auto& [topLeft, bottomRight] : rings) {
    const int left = r.left + inset, top = r.top + inset, right = r.right - 1 - inset, bottom = r.bottom - 1 - inset;
    SetTextColorIndex(topLeft);
    qd_MoveTo(right, top);
    qd_LineTo(left, top);
    qd_LineTo(left, bottom);
    SetTextColorIndex(bottomRight);
    qd_LineTo(right, bottom);
    qd_LineTo(right, top);
    ++inset;
  }
}

plat::Rect CentredBox(int width, int height, const plat::Rect& within) {
  plat::Rect box{0, 0, width, height};
  CenterRectInRect(&box, within);
  return box;
}

plat::Rect Inset(const plat::Rect& r, int by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

}  // namespace

ScreenNeighbours DefaultScreenNeighbours() {
  return {&IsGameSuspended, &IsNetworkGameFlag, &ClearNetworkGameFlag, &net_ConfirmLeaveGame, &IsLinkUp,
          &net_SendFrontEndMode, &net_CloseSession, &net_SetLeaveRequest, &ReportAndFreeLobbyResult,
          &net_GetOpponentName, &ShouldPlayVideos, &net_IsLobbyLaunched, &CreateFrontEndScreen,
          &LoadAndStartBattle, &BattleInterfaceMouse, &BattleInterfaceMouseState, &BattleInterfaceKey,
          &RepaintBattleScreen, &ResetInterfaceState, &FreeBattleData, &BMMainScreenMouseUp,
          &StrategicScreenMouseUp, &PlayInterfaceSound, &IsChatOpen, &ShowChatOverlay, &ChatMouse, &ChatKey,
          &AddChatStatusLine, &CurrentHelpText, &IsMouseButtonDown, &GetCursorPosition};
}
void SetScreenNeighbours(const ScreenNeighbours& neighbours) { g_n = neighbours; }
const ScreenNeighbours& GetScreenNeighbours() { return g_n; }

// Modes 11 and 12, 14 and 15, and 21 and 22 share one object per pair, so those screens have to
// ask for the mode to tell the two uses apart. Modes 9, 10, 13, 16, 19 and 23 give -1 and get no
// screen input or ticks.
int ScreenClassOfMode(int mode) {
  switch (mode) {
    case 5: return static_cast<int>(ScreenClass::Main);
    case 6: return static_cast<int>(ScreenClass::Net);
    case 7: return static_cast<int>(ScreenClass::BMMain);
    case 8: return static_cast<int>(ScreenClass::Command);
    case 11: case 12: return static_cast<int>(ScreenClass::Debrief);
    case 14: case 15: return static_cast<int>(ScreenClass::Details);
    case 17: return static_cast<int>(ScreenClass::Strategic);
    case 18: return static_cast<int>(ScreenClass::BattleGroup);
    case 20: return static_cast<int>(ScreenClass::BootCamp);
    case 21: case 22: return static_cast<int>(ScreenClass::Map);
    default: return -1;
  }
}

void ResetScreenManager() {
  DestroyScreens();
  FreeHelpArea();
  DestroyChatIndicator();
  FreeOffscreenSurface(g_screenPort);
  g_screenPort = nullptr;
  g_mode = kModeNone;
  g_pending = -1;
  g_requested = g_previous = g_entered = 0;
  g_switching = false;
  g_current = nullptr;
  g_lastTick = 0;
  g_presentSkip = false;
  g_statusText = GetResString(19500);
  g_netStatus.clear();
  g_unread = false;
  g_blinkTime = 0;
  g_listClick = -1;
  g_localReady = g_opponentReady = false;
  g_transferTotal = 0;
  const plat::Rect display = GetDisplayRect();
  g_screenRect = {0, 0, kScreenWidth, kScreenHeight};
  // An empty display leaves the rectangle at the origin. On a 1920 x 1080 display the centred
  // rectangle starts at 560, 240.
  if (display.right > display.left && display.bottom > display.top) CenterRectInRect(&g_screenRect, display);
}

int GetCurrentMode() { return g_mode; }
int GetPreviousMode() { return g_previous; }
int GetPendingMode() { return g_pending; }
int GetRequestedMode() { return g_requested; }
bool IsSwitchingMode() { return g_switching; }

void GoToMode(int mode) { SwitchTo(mode); }

void ApplyPendingMode() {
  if (g_pending == -1) return;
  SwitchTo(g_pending);
}

// Steps to the mode that follows the present one. With videos on, the chain from 9 is 1, 2, 3, 4,
// 5, 8; with them off it is 3, 5, 8. A lobby launch goes from 9 straight to 6. A mode without a
// successor stays as it is.
void NextIntroMode() {
  g_switching = true;
  int next = -1;
  switch (g_mode) {
    case 1: next = g_n.shouldPlayVideos() ? 2 : 3; break;
    case 2: next = 3; break;
    case 3: next = g_n.shouldPlayVideos() ? 4 : 5; break;
    case 4: next = 5; break;
    case 5: next = 8; break;
    case 9: next = g_n.isLobbyLaunched() ? 6 : g_n.shouldPlayVideos() ? 1 : 3; break;
    // Zero means that nothing follows the movie. It becomes -1 so that SwitchTo is not called with
    // mode 0, which would drop the current mode without leaving it.
    case 23: next = ModeAfterMovie != 0 ? ModeAfterMovie : -1; break;
    default: break;
  }
  if (next == -1) {
    g_switching = false;
    return;
  }
  SwitchTo(next);
}

// Goes back one step only, not through a history: after 8 to 18 and back to 8, g_previous is 18,
// so another call returns to 18. Modes outside the list below stay put, but they lose their chat
// indicator too unless they equal g_previous.
void GoToPreviousMode() {
  const int mode = g_mode;
  if (mode == g_previous) return;
  DestroyChatIndicator();
  if ((mode >= 6 && mode <= 8) || (mode >= 10 && mode <= 12) || (mode >= 14 && mode <= 16) || mode == 18 ||
      (mode >= 20 && mode <= 22))
    GoToMode(g_previous);
}

void LeaveMode(int mode) {
  if (IsIntroMode(mode) || mode == kModeMovie) {
    LeaveIntroMode(mode);
  } else if (IsScreenMode(mode)) {
    // The screen is closed, not deleted. It stays in g_screens, and g_current keeps pointing at it
    // until another screen mode is entered or the screens are destroyed.
    if (g_current != nullptr) g_current->Close();
  }
}

void EnterMode(int mode) {
  TraceStep("mode " + std::to_string(mode));
  if (g_n.isChatOpen()) g_n.showChat(false);
  DrawPort* previousPort = nullptr;
  if (mode == kModeBattle) {
    // The display becomes the current port before the screen port is freed, so drawing never goes
    // on into a freed port. The battle keeps the display as its current port; the other modes get
    // their former port back at the end.
    qd_SetGWorld(GetDisplayPort());
    FreeOffscreenSurface(g_screenPort);
    g_screenPort = nullptr;
  } else {
    if (!g_n.isSuspended()) ClearPort(GetDisplayPort());
    // The port is missing on first use and after a battle, which frees it. In other switches it is
    // reused, so it is cleared below to remove the last screen's picture.
    if (g_screenPort == nullptr) g_screenPort = AllocOffscreenSurface({0, 0, kScreenWidth, kScreenHeight});
    ClearPort(g_screenPort);
    qd_GetGWorld(&previousPort);
    qd_SetGWorld(g_screenPort);
  }
  g_previous = g_entered;
  g_entered = mode;
  if (IsIntroMode(mode) || mode == kModeMovie) {
    EnterIntroMode(mode);
  } else if (mode == kModeBattle) {
    g_n.playSound(kSoundBattleStart);
  } else if (mode == kModeBattleLoading) {
    g_n.loadAndStartBattle();
  } else if (const int cls = ScreenClassOfMode(mode); cls >= 0) {
    HFScreen*& screen = g_screens[static_cast<size_t>(cls)];
    // Created on first entry and kept until DestroyScreens, so a later entry opens the same object
    // with its state. If creation gives null, the next entry tries again.
    if (screen == nullptr) screen = g_n.createScreen(static_cast<ScreenClass>(cls));
    // Set before Open, so code called from there finds the new screen through GetCurrentScreen.
    g_current = screen;
    if (screen != nullptr) screen->Open();
    // When a debriefing follows a battle, the port that is current after Open is the one kept at
    // the end, not the one that was current when the switch began.
    if ((mode == 11 || mode == 12) && g_previous == kModeBattle) qd_GetGWorld(&previousPort);
  }
  FlushInputMessages();
  if (mode != kModeBattle) qd_SetGWorld(previousPort);
  SetCursorShape(0);
  if (g_n.isNetworkGame() && g_n.isLinkUp()) g_n.sendFrontEndMode(mode);
}

void DestroyScreens() {
  for (HFScreen*& screen : g_screens) {
    delete screen;
    screen = nullptr;
  }
  // The mode itself does not change here, so dispatch may still take the screen branch. It tests
  // this pointer for null and then does nothing, instead of reaching a deleted object.
  g_current = nullptr;
}

HFScreen* GetScreenObject(ScreenClass screenClass) {
  const auto i = static_cast<size_t>(screenClass);
  return i < g_screens.size() ? g_screens[i] : nullptr;
}
HFScreen* GetCurrentScreen() { return g_current; }
void SetCurrentScreen(HFScreen* screen) { g_current = screen; }
bool CommandScreenExists() { return GetScreenObject(ScreenClass::Command) != nullptr; }

// Returns to the network set-up from wherever the game stands. Mode 13 is the exception: during
// loading only a leave request is set and the mode stays.
bool LeaveNetworkGame() {
  switch (g_mode) {
    case 11:
    case 14:
    case 15:
      if (g_mode == 11 && g_n.isNetworkGame()) {
        g_n.closeSession();
        // The flag is cleared before GoToMode, since SwitchTo asks confirmLeaveGame as long as the
        // game counts as a network game. Modes 14 and 15 skip this block and keep the session
        // open.
        g_n.clearNetworkGame();
      }
      g_n.clearBattleInterface();
      g_n.freeBattleData();
      GoToMode(kModeNetSetUp);
      break;
    case 13:
      if (g_n.isNetworkGame()) g_n.setLeaveRequest();
      break;
    case 16:
      if (g_n.isNetworkGame()) {
        g_n.closeSession();
        g_n.clearNetworkGame();
      }
      DestroyChatIndicator();
      GoToMode(kModeNetSetUp);
      break;
    default: GoToMode(kModeNetSetUp); break;
  }
  // The flag is read afresh, after the steps above may have cleared it, so a session closed there
  // does not by itself lead to a report here.
  if (g_n.isNetworkGame()) g_n.reportLobbyResult();
  return true;
}

// ---------------------------------------------------------------- ports

void CreateScreenSurface() {
  const plat::Rect display = GetDisplayRect();
  SetViewRectangles(display);
  RecreateDisplayPort(display, !g_n.isSuspended());
}

DrawPort* GetScreenPort() { return g_screenPort; }
plat::Rect GetScreenRect() { return g_screenRect; }
void GetScreenOrigin(int32_t* x, int32_t* y) {
  *x = g_screenRect.left;
  *y = g_screenRect.top;
}

void ClearDisplay() { ClearPort(GetDisplayPort()); }

void InvalidateScreen() { InvalidateAppWindow(); }

void SetPresentSkip(bool on) { g_presentSkip = on; }
bool IsPresentSkipSet() { return g_presentSkip; }

void PaintCurrentScreen() {
  const plat::Rect display = GetDisplayRect();
  if (display.right <= display.left || display.bottom <= display.top) return;
  const ClipRegion region{display};
  SetScreenClipRegion(&region);
  RepaintScreen(true);
  // The region is a local variable that the drawing code holds by pointer, so the pointer has to
  // be withdrawn before this function returns.
  SetScreenClipRegion(nullptr);
}

void RepaintScreen(bool clear) {
  DrawPort* display = GetDisplayPort();
  if (g_switching) {
    ClearPort(display);
    return;
  }
  const int mode = g_mode;
  const bool suspended = g_n.isSuspended();
  if (!suspended && clear && mode != kModeBattle) ClearPort(display);
  switch (mode) {
    case 1: case 2: case 3: case 4: case 23:
      // The title is painted even while suspended, the movie modes only when not.
      if (!suspended || mode == kModeTitle) PaintIntroMode(mode);
      break;
    case kModeWait:
      if (StatusBar* bar = GetStatusBar()) {
        bar->SetVisible(true);
        bar->ShowText(GetResString(31226), display, nullptr);
      }
      PresentScreen();
      break;
    case kModeBattle:
      if (!suspended) g_n.repaintBattle();
      break;
    // Modes without a screen object that have no case above, such as 13 and 16, show whatever the
    // screen port holds.
    default: PresentScreen(); break;
  }
}

void PresentScreen() {
  if (g_presentSkip) {
    g_presentSkip = false;
    return;
  }
  // There is no screen port in battle, so a call from there shows nothing.
  if (g_screenPort == nullptr || GetDisplayPort() == nullptr) return;
  // The popup box and then the status bar are drawn into the screen port before the copy, so the
  // display gets the whole picture in one step. The bar comes second and lies on top where they
  // overlap.
  if (IsPopupBoxShown()) PresentPopupBox(g_screenPort);
  if (StatusBar* bar = GetStatusBar(); bar != nullptr && bar->visible) bar->Present(g_screenPort, nullptr);
  BlitSurfaceTracked(g_screenPort, GetDisplayPort(), {0, 0, kScreenWidth, kScreenHeight}, g_screenRect);
}

// ---------------------------------------------------------------- input

void DispatchMouse(const ScreenInputEvent& event) {
  if (g_switching) return;
  const int mode = g_mode;
  // Releases go to three modes only and are handled before the chat and help checks, so a release
  // still arrives when the chat overlay or a help box is open.
  if (event.kind == ScreenInputEvent::kButtonUp) {
    if (mode == kModeScenarioSetUp) g_n.scenarioMouseUp(event);
    else if (mode == kModeBattle) g_n.battleMouseState(event);
    else if (mode == kModeStrategic) g_n.strategicMouseUp(event);
    return;
  }
  if (g_n.isChatOpen()) {
    g_n.chatMouse(event);
    return;
  }
  if (g_n.isNetworkGame()) {
    // In a network game a visible status bar blocks further mouse handling, except in modes 11 and
    // 16.
    if (IsStatusBarVisible() && mode != 11 && mode != 16) return;
    // The indicator does not consume the event: the same click goes on to the help check and the
    // screen.
    ChatIndicatorMouse(event);
  }
  if (mode != kModeBattle && HelpClick(event, true)) return;
  ScreenInputEvent copy = event;
  if (mode == kModeBattle) {
    g_n.battleMouse(event);
  } else if (IsScreenMode(mode)) {
    // A click ends a pending skip, so whatever the screen draws in answer is presented and its
    // ticks resume.
    g_presentSkip = false;
    if (g_current != nullptr) g_current->Mouse(&copy);
  } else if (IsIntroMode(mode)) {
    IntroMouse(event);
  } else if (mode == kModeMovie) {
    MovieMouse(event);
  }
}

void DispatchKey(const ScreenInputEvent& event) {
  if (g_switching) return;
  // Any key closes an open help box and is used up by that. With no box open, HelpClick lets keys
  // through.
  if (HelpClick(event, false)) return;
  // The overlay sees every key first; the mode gets it whatever it did.
  g_n.chatKey(event);
  const int mode = g_mode;
  ScreenInputEvent copy = event;
  if (mode == kModeBattle) {
    g_n.battleKey(event);
  } else if (IsScreenMode(mode)) {
    if (g_current != nullptr) g_current->Key(&copy);
  } else if (IsIntroMode(mode)) {
    IntroKey(event);
  } else if (mode == kModeMovie) {
    MovieKey(event);
  }
}

void ScreenTick() {
  IntroTick();
  const int mode = g_mode;
  if (IsScreenMode(mode)) {
    // A tick could draw over the help box or over what a screen put straight onto the display, so
    // ticks pause in both cases.
    if (g_presentSkip || g_helpIndex >= 0) return;
    const uint32_t now = ClockMs();
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFC0 to
    // 0x60 it gives 160, so the tick is due. The last tick is then set to now, so ticks missed
    // during a delay are not made up.
    if (now - g_lastTick < kScreenTickMs) return;
    g_lastTick = now;
    if (g_current != nullptr) g_current->Tick();
  } else if (mode != kModeBattle) {
    MovieTick();
  }
}

// Mirrors the conditions in ScreenTick, and the two have to change together. With a limit of 500
// and 40 ms since the last tick the answer is 110, unless the title timer ends sooner. While a
// help box is open the screen's tick does not shorten the wait.
uint32_t ScreenIdleMs(uint32_t limit) {
  const uint32_t now = ClockMs();
  uint32_t wait = limit;
  if (IsTitleTimerArmed()) wait = std::min(wait, TitleTimerLeftMs());
  const int mode = g_mode;
  if (IsScreenMode(mode)) {
    if (!g_presentSkip && g_helpIndex < 0) {
      const uint32_t since = now - g_lastTick;
      wait = std::min(wait, since >= kScreenTickMs ? 0 : kScreenTickMs - since);
    }
  } else if (mode != kModeBattle && IsMovieLoaded()) {
    return 0;  // the movie's frames keep their own time
  }
  return wait;
}

// ---------------------------------------------------------------- help boxes

bool HelpClick(const ScreenInputEvent& event, bool isMouse) {
  // With a box open, every event that gets here closes it and goes no further, whichever button or
  // key it was.
  if (g_helpIndex >= 0) {
    SaveHelpArea(false);
    return true;
  }
  if (!isMouse || (event.flags & ScreenInputEvent::kRightButton) == 0) return false;
  if (const HelpText* help = g_n.helpText()) {
    for (size_t i = 0; i < help->spots.size(); ++i) {
      const HelpHotSpot& spot = help->spots[i];
      if (event.x < spot.rect.left || event.x >= spot.rect.right || event.y < spot.rect.top ||
          event.y >= spot.rect.bottom)
        continue;
      if (spot.lines.empty()) {
        g_n.playSound(kSoundRefused);
      } else {
        ShowHelpBox(static_cast<int>(i));
      }
      break;
    }
  }
  // A right click counts as consumed even when it hits no hot spot or the screen has no help, so
  // it does not reach the screen as an ordinary click.
  return true;
}

void ShowHelpBox(int index) {
  const HelpText* help = g_n.helpText();
  if (help == nullptr || index < 0 || static_cast<size_t>(index) >= help->spots.size() || g_screenPort == nullptr)
    return;
  const HelpHotSpot& spot = help->spots[static_cast<size_t>(index)];
  const int count = std::min(static_cast<int>(spot.lines.size()), kHelpBoxMaxLines);
  ScopedCurrentPort current(g_screenPort);
  if (!qd_OpenPortDC()) return;
  qd_TextSize(12);
  int widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max<int>(widest, TextWidth(spot.lines[static_cast<size_t>(i)].c_str()));
  // Rounds the width up to an even number so that halving it for centring loses nothing: 301
  // becomes 302, 300 stays 300.
  const int w = (widest + 1) / 2 * 2;
  const int h = 20 * count;
  const plat::Rect port = g_screenPort->portRect;
  const int x0 = (port.right - port.left) / 2 - w / 2;
  const int y0 = (port.bottom - port.top) / 2 - h / 2;
  qd_ClosePortDC();
  // The old box goes first. Otherwise its pixels would be saved as background for the new one, and
  // this call would also wipe the rectangle and index set below.
  if (g_helpIndex >= 0) SaveHelpArea(false);
  // For three lines with a widest of 300 on the 800 x 600 port, x0 is 250 and y0 is 270, which
  // gives a box from 244, 264 to 562, 342 with text starting at x 256.
  g_helpRect = {x0 - 6, y0 - 6, x0 + w + 12, y0 + h + 12};
  g_helpIndex = index;
  SaveHelpArea(true);
  if (!qd_OpenPortDC()) return;
  FillRectIndexOpen(g_helpRect, 255, nullptr);
  SetTextColorIndex(56);
  qd_FrameRect(g_helpRect);
  qd_TextSize(12);
  for (int i = 0; i < count; ++i)
    DrawShadowedText(spot.lines[static_cast<size_t>(i)].c_str(), x0 + 6, y0 + 20 * i + 13);
  qd_ClosePortDC();
  PresentScreen();
}

// With true, copies what lies under g_helpRect out of the screen port; the rectangle has to be set
// beforehand. With false, puts it back, forgets the box and presents the screen. If no copy could
// be allocated, closing restores nothing.
void SaveHelpArea(bool save) {
  if (g_screenPort == nullptr) {
    FreeHelpArea();
    return;
  }
  const plat::Rect size{0, 0, g_helpRect.right - g_helpRect.left, g_helpRect.bottom - g_helpRect.top};
  if (save) {
    FreeOffscreenSurface(g_helpSaved);
    g_helpSaved = AllocOffscreenSurface(size);
    if (g_helpSaved != nullptr) BlitSurfaceTracked(g_screenPort, g_helpSaved, g_helpRect, size);
    return;
  }
  if (g_helpSaved != nullptr) BlitSurfaceTracked(g_helpSaved, g_screenPort, size, g_helpRect);
  FreeHelpArea();
  PresentScreen();
}

bool IsHelpBoxShown() { return g_helpIndex >= 0; }
plat::Rect GetHelpBoxRect() { return g_helpRect; }

void UpdateHoverHelp(GadgetList* list) {
  int32_t x = 0, y = 0;
  g_n.cursorPosition(&x, &y);
  if (list != nullptr) UpdateGadgetHover(list, x, y);
  // Only the status text stops here; the gadget hover above is updated in any case. In a network
  // game the line is left to network messages.
  if (g_n.isChatOpen() || g_n.isNetworkGame() || g_n.isButtonDown()) return;
  const char* text = GetResString(19500);
  if (const HelpText* help = g_n.helpText()) {
    for (const HelpHotSpot& spot : help->spots)
      if (x >= spot.rect.left && x < spot.rect.right && y >= spot.rect.top && y < spot.rect.bottom) {
        if (!spot.noStatus) text = spot.status.c_str();
        break;
      }
  }
  // Compares the contents, so the line is redrawn only when the text under the cursor changes, not
  // on every call.
  if (g_statusText != text) SetNetStatusText(text);
}

// ---------------------------------------------------------------- network status

void SetNetStatusText(const char* text) {
  g_statusText = text != nullptr ? text : GetResString(19500);
  DrawNetStatus();
}

void DrawNetStatus() {
  if (g_screenPort == nullptr) return;
  ScopedCurrentPort current(g_screenPort);
  // The background image covers the old text before the new one is drawn. This function only draws
  // into the screen port and does not present it.
  DrawGadgetImage(g_screenPort, 329, 7, 577, 0, false);
  if (qd_OpenPortDC()) {
    int32_t originX = 0, originY = 0;
    GetLayoutOrigin(&originX, &originY);
    qd_SetTextStyle(14);
    // With a chat indicator the text is centred 50 pixels further right. The indicator is drawn
    // again last, so the background cannot hide it.
    const int centre = originX + (g_indicator != nullptr ? 450 : 400);
    int left = 0;
    CenteredTextLeft(g_statusText.c_str(), 0, centre, &left);
    DrawShadowedTextColour(g_statusText.c_str(), left, originY + kScreenHeight - 7, 0);
    qd_ClosePortDC();
  }
  if (g_indicator != nullptr) DrawGadgetList(g_indicator);
}

const std::string& GetNetStatusText() { return g_statusText; }

// In battle the text is only remembered; RedrawNetStatus can show it later on a front-end screen.
// Outside a network game the call does nothing.
void SetNetStatus(const char* text) {
  if (!g_n.isNetworkGame()) return;
  g_netStatus = text != nullptr ? text : "";
  if (g_mode != kModeBattle) SetNetStatusText(g_netStatus.c_str());
}

void RedrawNetStatus() {
  if (!g_n.isLinkUp() || g_screenPort == nullptr) return;
  if (g_mode != kModeBattle) SetNetStatusText(g_netStatus.empty() ? nullptr : g_netStatus.c_str());
  else if (g_indicator != nullptr) DrawGadgetList(g_indicator);
}

void CreateChatIndicator(int x, int y) {
  DestroyChatIndicator();
  g_indicator = CreateGadgetList(g_screenPort, 0);
  plat::Rect rect;
  GetGadgetImageRect(335, &rect);
  // The image's own rectangle is moved by x and y, so any offset it has is added to the given
  // position.
  rect = {rect.left + x, rect.top + y, rect.right + x, rect.bottom + y};
  auto* gadget = new Gadget(kGadgetRepeatToggleHover, rect, 335, nullptr);
  gadget->index = 335;
  gadget->port = g_screenPort;
  SetGadgetChecked(gadget, 0);
  SetGadgetCallback(gadget, &ChatIndicatorCallback);
  AddGadgetToList(gadget, g_indicator, -1);
  g_unread = false;
  g_blinkTime = 0;
}

void DestroyChatIndicator() {
  DeleteGadgetList(g_indicator);
  g_indicator = nullptr;
}

GadgetList* GetChatIndicator() { return g_indicator; }

void ChatIndicatorMouse(const ScreenInputEvent& event) {
  if (g_indicator == nullptr || event.kind != ScreenInputEvent::kButtonDown) return;
  DispatchGadgetMouse(g_indicator, event.x, event.y, (event.flags & ScreenInputEvent::kRightButton) ? 2 : 1);
}

void TickChatIndicator() {
  if (!g_n.isLinkUp() || g_indicator == nullptr) return;
  UpdateHoverHelp(g_indicator);
  if (g_unread && !g_n.isChatOpen()) {
    const uint32_t now = ClockMs();
    // An unread message makes the indicator change state at most once a second, and only while the
    // chat is closed. SetChatUnread(true) restarts the time, so the first change comes a full
    // second after the message.
    if (now - g_blinkTime > 999) {
      if (Gadget* gadget = GetGadget(g_indicator, 0))
        SetGadgetChecked(gadget, (gadget->flags & kGadgetChecked) ? 0 : 1);
      g_blinkTime = now;
    }
  }
  // The status text as it stands (the last chat line, say) is drawn again,
  // not replaced by the remembered network status.
  if (g_mode != kModeBattle) DrawNetStatus();
  else DrawGadgetList(g_indicator);
}

void SetChatUnread(bool on) {
  g_unread = on;
  if (on) {
    g_blinkTime = ClockMs();
  } else if (Gadget* gadget = GetGadget(g_indicator, 0)) {
    // Blinking may have stopped in the lit state, so the mark is taken off explicitly.
    SetGadgetChecked(gadget, 0);
  }
}
bool IsChatUnread() { return g_unread; }

// The codes follow the mode numbers, with both modes of a pair sharing a text. Code 14 gives the
// name, string 19508 and string 19556, separated by spaces; a code without an entry ends in the
// fixed text instead.
std::string NetErrorLine(const char* opponentName, int code) {
  uint32_t id = 0;
  switch (code) {
    case 0: id = 2049; break;
    case 5: id = 19567; break;
    case 6: id = 19568; break;
    case 7: id = 19563; break;
    case 8: id = 19557; break;
    // Both debriefing modes: a peer that has reached the debriefing is
    // there, not in error.
    case 11: case 12: id = 19572; break;
    case 14: case 15: id = 19556; break;
    case 17: id = 19560; break;
    case 18: id = 19562; break;
    case 21: case 22: id = 19569; break;
    default: break;
  }
  std::string name = opponentName != nullptr ? opponentName : "";
  if (name.size() > kOpponentNameMax) name.resize(kOpponentNameMax);
  return name + " " + GetResString(19508) + " " + (id != 0 ? GetResString(id) : "ERROR!!! PLEASE REPORT");
}

void PostNetError(int code) {
  const std::string line = NetErrorLine(g_n.opponentName(), code);
  g_n.addChatStatusLine(line.c_str(), kNetErrorColour);
  SetNetStatus(line.c_str());
}

// ---------------------------------------------------------------- progress boxes

void DrawCalcProgress(DrawPort* port, const char* text) {
  if (g_n.isSuspended() || port == nullptr) return;
  ScopedCurrentPort current(port);
  if (!qd_OpenPortDC()) return;
  const plat::Rect box = CentredBox(320, 30, port->portRect);
  FillRectIndexOpen(box, 255, nullptr);
  // The bevel below covers insets 0 and 1 and this fill starts at 3, so a one-pixel line of colour
  // 255 remains between them.
  FillRectIndexOpen(Inset(box, 3), 247, nullptr);
  DrawBevel(box, {{245, 240}, {244, 244}});
  qd_SetTextStyle(20);
  const char* shown = text != nullptr ? text : "";
  int left = 0;
  CenteredTextLeft(shown, 0, (box.left + box.right) / 2, &left);
  DrawTextPlain(shown, left, box.bottom - 10, 58);
  qd_ClosePortDC();
}

// Has to come before DrawTransferBar, which takes both the total and the bar's rectangle from
// here. The total is stored even when there is no display to draw on.
void DrawTransferBox(const char* title, int total) {
  g_transferTotal = total;
  DrawPort* port = GetDisplayPort();
  if (port == nullptr) return;
  ScopedCurrentPort current(port);
  if (!qd_OpenPortDC()) return;
  const plat::Rect box = CentredBox(320, 50, port->portRect);
  FillRectIndexOpen(box, 255, nullptr);
  FillRectIndexOpen(Inset(box, 3), 247, nullptr);
  DrawBevel(box, {{241, 244}, {242, 245}, {244, 243}});
  qd_SetFont(1000, 12, 1);
  const char* shown = title != nullptr ? title : "";
  int left = 0;
  CenteredTextLeft(shown, 0, (box.left + box.right) / 2, &left);
  DrawTextPlain(shown, left, box.top + 18, 240);
  g_transferBar = {box.left + 14, box.bottom - 22, box.right - 15, box.bottom - 12};
  DrawBevel(g_transferBar, {{244, 243}});
  qd_ClosePortDC();
}

void DrawTransferBar(int value) {
  DrawPort* port = GetDisplayPort();
  if (port == nullptr || g_transferBar.right <= g_transferBar.left) return;
  const plat::Rect inner = Inset(g_transferBar, 1);
  const int width = inner.right - inner.left;
  // The bar is 291 pixels wide, 289 inside its bevel, so 50 of 200 fills 72. The 64-bit product
  // cannot overflow, the clamp keeps values below zero or above the total inside the bar, and a
  // total of zero or less leaves it empty.
  const int filled = g_transferTotal > 0
                         ? static_cast<int>(std::clamp<int64_t>(int64_t{value} * width / g_transferTotal, 0, width))
                         : 0;
  FillRectIndex({inner.left, inner.top, inner.left + filled, inner.bottom}, 241, port);
  // The rest is painted as well, so a smaller value than last time shortens the bar.
  FillRectIndex({inner.left + filled, inner.top, inner.right, inner.bottom}, 255, port);
}

// ---------------------------------------------------------------- list click, ready flags

void ResetListClick() { g_listClick = -1; }
bool HasListClick() { return g_listClick != -1; }
int GetListClick() { return g_listClick; }
void SetListClick(int value) { g_listClick = value; }
void ClearReadyFlags() { g_localReady = g_opponentReady = false; }
bool IsLocalReady() { return g_localReady; }
bool IsOpponentReady() { return g_opponentReady; }
void SetLocalReady(bool on) { g_localReady = on; }
void SetOpponentReady(bool on) { g_opponentReady = on; }

}  // namespace hf4
