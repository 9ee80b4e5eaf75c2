/*
 * Carries the intro modes and the single-movie mode through their stages: entering opens a movie
 * or loads the title, painting runs or draws it, and leaving closes or frees it. Keys and buttons
 * ask for the next mode, and the title also ends by itself when IntroTick finds the deadline
 * passed. Picture, rectangle and timer are shared between these calls, so each entry needs its
 * matching LeaveIntroMode.
 */
#include "wargame/shell/intro.h"

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {

int MovieToPlay = 0;
int ModeAfterMovie = 0;

namespace {

// Space and Escape reach the screens as characters.
constexpr uint32_t kEscape = 27;
constexpr uint32_t kSpace = ' ';

PicHandle g_title = nullptr;
plat::Rect g_titleRect;
bool g_timerArmed = false;
uint32_t g_deadline = 0;

bool Videos() { return GetScreenNeighbours().shouldPlayVideos(); }
bool Suspended() { return GetScreenNeighbours().isSuspended(); }
int EndOfIntro() { return GetScreenNeighbours().isLobbyLaunched() ? kModeNetSetUp : kModeMainMenu; }

void DrawTitle() {
  DrawPort* port = GetScreenPort();
  if (g_title == nullptr || port == nullptr) return;
  ScopedCurrentPort current(port);
  qd_DrawPicture(g_title, g_titleRect);
}

void FreeTitle() {
  if (g_title != nullptr) ReleasePicture(g_title);
  // Cleared so that a repeated call does nothing; both entering and leaving the title call this.
  g_title = nullptr;
}

}  // namespace

void EnterIntroMode(int mode) {
  switch (mode) {
    case 1: case 2: case 4:
      if (!Suspended()) ClearDisplay();
      // Modes 1, 2 and 4 open movies 2, 1 and 3.
      OpenMovie(mode == 1 ? 2 : mode == 2 ? 1 : 3);
      // The movie runs from the next paint.
      InvalidateScreen();
      break;
    case kModeTitle: {
      if (!Suspended()) ClearDisplay();
      FreeTitle();
      // The archive's missing-picture path would end the program with its
      // own text; the title has a text of its own.
      g_title = GetPicture(kPictureKind, kTitlePicture);
      if (g_title == nullptr) FatalErrorExit(GetResString(12));
      g_titleRect = PictureOf(g_title)->frame;
      // Moves the frame to the origin and keeps its size. The braces are evaluated before the
      // assignment, so the old left and top are subtracted.
      g_titleRect = {0, 0, g_titleRect.right - g_titleRect.left, g_titleRect.bottom - g_titleRect.top};
      if (DrawPort* port = GetScreenPort()) CenterRectInPort(&g_titleRect, *port);
      DrawTitle();
      if (!Suspended()) PresentScreen();
      g_timerArmed = true;
      g_deadline = ClockMs() + kTitleHoldMs;
      break;
    }
    case kModeMovie:
      OpenMovie(MovieToPlay);
      InvalidateScreen();
      break;
    default: break;
  }
}

void LeaveIntroMode(int mode) {
  switch (mode) {
    case 1: case 2: case 4:
      PauseMovie();
      CloseMovie();
      ClearDisplay();
      break;
    case kModeTitle:
      FreeTitle();
      ClearDisplay();
      // A key or click can leave the title early, and an armed timer would outlive it.
      g_timerArmed = false;
      break;
    case kModeMovie:
      PauseMovie();
      CloseMovie();
      break;
    default: break;
  }
}

void PaintIntroMode(int mode) {
  if (mode == kModeTitle) {
    DrawTitle();
    PresentScreen();
  } else {
    RunMovie();
  }
}

void IntroKey(const ScreenInputEvent& event) {
  if (event.code != kSpace && event.code != kEscape) return;
  const int mode = GetCurrentMode();
  // Escape passes this block by. Space falls through as well in mode 4, and in mode 3 with videos
  // off, so both end the intro.
  if (event.code == kSpace) {
    if (mode == 1) return GoToMode(Videos() ? 2 : 3);
    if (mode == 2) return GoToMode(3);
    if (mode == 3 && Videos()) return GoToMode(4);
  }
  GoToMode(EndOfIntro());
}

void IntroMouse(const ScreenInputEvent& event) {
  if (event.kind == ScreenInputEvent::kButtonDown) GoToMode(EndOfIntro());
}

void MovieKey(const ScreenInputEvent&) { NextIntroMode(); }

void MovieMouse(const ScreenInputEvent& event) {
  if (event.kind == ScreenInputEvent::kButtonDown) NextIntroMode();
}

void IntroTick() {
  // The signed difference holds when the clock wraps: clock 4294967290 against deadline 5 gives
  // -11, so the title stays.
  if (!g_timerArmed || static_cast<int32_t>(ClockMs() - g_deadline) <= 0) return;
  g_timerArmed = false;
  if (GetCurrentMode() == kModeTitle) NextIntroMode();
}

bool IsTitleTimerArmed() { return g_timerArmed; }

// Has meaning while the timer is armed. At the deadline itself it returns 1, since IntroTick still
// waits then.
uint32_t TitleTimerLeftMs() {
  // IntroTick acts once the clock is past the deadline.
  const int32_t left = static_cast<int32_t>(g_deadline + 1 - ClockMs());
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}

}  // namespace hf4
