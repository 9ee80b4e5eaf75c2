// The popup box (the battle's one modal message box: the deployment
// notice, the pause box, the boot camp lessons, and a box that leaves the
// battle clock running) and the tiled text panel of the front-end screens.
// Both are drawn into ports of their own and blitted onto their target.
#pragma once

#include <cstdint>

#include "platform/video/pixels.h"
#include "wargame/shell/services_battle.h"

namespace hf4 {

struct DrawPort;
struct ScreenInputEvent;
struct LessonPopupText;
struct LessonStep;

enum PopupType : int {
  kPopupNone = 0, kPopupDeployment = 1, kPopupPause = 2, kPopupLesson = 3, kPopupClockRunning = 4,
};

struct PopupBox {
  int type = kPopupNone;
  char title[120] = "";
  char text[1200] = "";
  int16_t textSize = 10;
  int16_t titleSize = 24;
  int16_t lineHeight = 12;
  plat::Rect box;    // in the box's own coordinates
  plat::Rect place;  // where it shows
  DrawPort* port = nullptr;
  BattleClockState clock;  // saved while the box stands the clock
};
const PopupBox& GetPopupBox();

// A 400x140 box with the text; the second argument is not used.
void ShowPopupBox(const char* text, int unused, int type);
// The lesson's title and text in a 480x264 box.
void ShowLessonTitlePopup(const LessonPopupText& lesson);
// The step's text in a 400x140 box, centred or with its top-left at the
// rectangle's; the rectangle becomes the box's place.
void ShowLessonStepPopup(const LessonStep& step, plat::Rect* rect);
void ClosePopupBox();
// Button-down events only.
void ClosePopupOnClick(const ScreenInputEvent& event);
void PresentPopupBox(DrawPort* target);
bool IsPopupBoxShown();
bool IsBlockingPopupShown();
bool IsPauseBoxShown();
int GetPopupLineHeight();

// A tiled panel sized to the text (font 1, size 14, wrapped at `maxWidth`),
// centred on the screen port and presented there; its rectangle, empty when
// it could not be drawn.
void DrawTextPanel(plat::Rect* rect, const char* text, int maxWidth);

}  // namespace hf4
