/*
 * Draws each message box once into an offscreen port held in one shared record, and leaves it
 * there for PresentPopupBox to blit onto a target. The show functions stop the battle clock where
 * the type asks for it, fill in text, type and sizes, then build the port; ClosePopupBox undoes
 * this by restoring the clock and freeing the port. DrawTextPanel works differently: it draws,
 * blits to the screen port and frees its port in one call, using the shared record just for its
 * sizes and rectangles.
 */
#include "wargame/shell/popup_box.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_view/lesson_records.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr int kBootCampGameMode = 4;
constexpr int kPanelTextSize = 14;

PopupBox g_box;

bool InBootCamp() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game != nullptr && game->gameMode == kBootCampGameMode;
}

// Copies into a fixed buffer, cut at its end.
template <size_t N>
void CopyCut(char (&to)[N], std::string_view from) {
  // One byte is held back for the terminator, so the 1200-byte text takes at most 1199 characters.
  const size_t n = std::min(from.size(), N - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// Joins lines [first, count) of a record without separators, each line up
// to its first zero byte or its end, cut at the buffer's end.
template <size_t N, size_t L>
void JoinLines(char (&to)[N], const std::vector<std::array<char, L>>& lines, int32_t first, int32_t count) {
  size_t used = 0;
  const auto last = std::min<int64_t>(count, static_cast<int64_t>(lines.size()));
  for (int64_t i = std::max<int32_t>(first, 0); i < last && used < N - 1; ++i) {
    const auto& line = lines[static_cast<size_t>(i)];
    const size_t n = std::min(strnlen(line.data(), L), N - 1 - used);
    std::memcpy(to + used, line.data(), n);
    used += n;
  }
  to[used] = '\0';
}

// The state is taken before the stop, so that ClosePopupBox can put back the clock as it stood
// when the box opened.
void StopClock() {
  g_box.clock = SaveBattleClockState();
  StopBattleClock();
}

plat::Rect PlaceCentred(const plat::Rect& box) {
  plat::Rect place = box;
  CenterRectInRect(&place, IsMapPanelOpen() ? GetMapPanelRect() : GetBattleViewRect());
  return place;
}

// Needs g_box.box set first, as it gives the port its size. The former port is freed here, so one
// box can replace another without a close between them. When the allocation fails the port stays
// null: the builders return early and PresentPopupBox draws nothing.
void NewBoxPort() {
  FreeOffscreenSurface(g_box.port);
  g_box.port = AllocOffscreenSurface(g_box.box);
  if (g_box.port != nullptr) FillRectIndex(g_box.box, 255, g_box.port);
}

// The body text style; the size is the caller's.
void UseBodyText(int size) {
  // Both callers open the port's DC before this. Text comes out white on the black that NewBoxPort
  // filled in, with lines two pixels higher than the size: 12 for size 10.
  qd_SetTextStyle(InBootCamp() ? 13 : 6);
  qd_TextSize(size);
  g_box.lineHeight = static_cast<int16_t>(size + 2);
  SetTextColorIndex(0);
  SetBackColorIndex(255);
}

// The 400x140 box of ShowPopupBox and the lesson steps.
void BuildSmallBox() {
  NewBoxPort();
  if (g_box.port == nullptr) return;
  DrawGadgetImage(g_box.port, 284, 4, 4, 0, false);
  DrawGadgetImage(g_box.port, 283, 4, g_box.box.bottom - 20, 0, false);
  ScopedCurrentPort current(g_box.port);
  // Without a DC the box keeps its two bars and shows no text.
  if (!qd_OpenPortDC()) return;
  UseBodyText(g_box.textSize);
  DrawTextLines(g_box.text, 0, {9, 29});
  qd_ClosePortDC();
}

void BuildLessonBox() {
  g_box.box = {0, 0, 480, 264};
  g_box.place = g_box.box;
  // Unlike PlaceCentred, this stays on the battle view even while the map panel is open.
  CenterRectInRect(&g_box.place, GetBattleViewRect());
  NewBoxPort();
  if (g_box.port == nullptr) return;
  const plat::Rect inner{g_box.box.left + 4, g_box.box.top + 4, g_box.box.right - 4, g_box.box.bottom - 4};
  int32_t w = 0, h = 0;
  GetGadgetImageSize(284, 0, &w, &h);
  const plat::Rect titleBar{inner.left, inner.top, inner.right + 1, inner.top + h - 1};
  FillRectIndex(titleBar, 247, g_box.port);
  DrawGadgetImage(g_box.port, 284, inner.left + 40, inner.top, 0, false);
  plat::Rect bottomBar;
  GetGadgetImageRect(283, &bottomBar);
  // The image's top and bottom move down by 260 - 16 = 244, the row where the image itself is
  // drawn below. The sides come from `inner`, so the fill also covers the width beside the image.
  bottomBar = {inner.left, bottomBar.top + inner.bottom - 16, inner.right, bottomBar.bottom + inner.bottom - 16};
  FillRectIndex(bottomBar, 247, g_box.port);
  DrawGadgetImage(g_box.port, 283, inner.left + 40, inner.bottom - 16, 0, false);
  ScopedCurrentPort current(g_box.port);
  if (!qd_OpenPortDC()) return;
  SetTextColorIndex(24);
  qd_PenSize(3, 3);
  qd_MoveTo(titleBar.left + 1, titleBar.bottom - 1);
  qd_LineTo(titleBar.right - 1, titleBar.bottom - 1);
  qd_PenSize(1, 1);
  UseBodyText(g_box.textSize);
  plat::Point origin{inner.left + 5, inner.top + 25};
  // The body starts at y 29, or one title line lower when there is a title: a title size of 24
  // makes the line height 26 and the body start at 55. Both sizes are set back to the body's
  // afterwards.
  if (g_box.title[0] != '\0') {
    qd_TextSize(g_box.titleSize);
    g_box.lineHeight = static_cast<int16_t>(g_box.titleSize + 2);
    DrawTextLines(g_box.title, 0, origin);
    origin.y += g_box.lineHeight;
  }
  qd_TextSize(g_box.textSize);
  g_box.lineHeight = static_cast<int16_t>(g_box.textSize + 2);
  DrawTextLines(g_box.text, 0, origin);
  qd_ClosePortDC();
}

// Covers [x0, x1) x [y0, y1) of the port with image 0 of the set, whole
// images first and a part copy for the last piece of each row and column.
void TileImage(DrawPort* port, int set, int x0, int y0, int x1, int y1) {
  int32_t w = 0, h = 0;
  // A size of zero would keep the loops below from advancing.
  if (!GetGadgetImageSize(set, 0, &w, &h) || w <= 0 || h <= 0) return;
  for (int y = y0; y < y1; y += h)
    for (int x = x0; x < x1; x += w) {
      if (x + w <= x1 && y + h <= y1) {
        DrawGadgetImage(port, set, x, y, 0, false);
      } else {
        // With an image 64 wide and 150 to cover, whole images go at 0 and 64 and a part 22 wide
        // at 128.
        CopyGadgetImagePart(port, set, {0, 0, std::min(w, x1 - x), std::min(h, y1 - y)}, x, y);
      }
    }
}

// Painted back to front: the background, the four edges over it, then the corners over the places
// where the edges meet. Positions count from the port's own corner, so just the size of `box`
// matters. The bottom and right edges are strips 7 pixels thick, whatever the size of their
// images.
void DrawTiledPanel(DrawPort* port, const plat::Rect& box) {
  const int width = box.right - box.left, height = box.bottom - box.top;
  TileImage(port, 337, 0, 0, width, height);
  int32_t w = 0, h = 0;
  GetGadgetImageSize(343, 0, &w, &h);
  TileImage(port, 343, 0, 0, width, h);
  TileImage(port, 338, 0, height - 7, width, height);
  GetGadgetImageSize(339, 0, &w, &h);
  TileImage(port, 339, 0, 0, w, height);
  TileImage(port, 342, width - 7, 0, width, height);
  DrawGadgetImage(port, 344, 0, 0, 0, false);
  GetGadgetImageSize(345, 0, &w, &h);
  DrawGadgetImage(port, 345, width - w, 0, 0, false);
  GetGadgetImageSize(340, 0, &w, &h);
  DrawGadgetImage(port, 340, 0, height - h, 0, false);
  GetGadgetImageSize(341, 0, &w, &h);
  DrawGadgetImage(port, 341, width - w, height - h, 0, false);
}

}  // namespace

const PopupBox& GetPopupBox() { return g_box; }

void ShowPopupBox(const char* text, int, int type) {
  // A box of the clock-running type saves no clock state, and ClosePopupBox skips the restore for
  // the same type; the two tests must stay in step.
  if (type != kPopupClockRunning) StopClock();
  CopyCut(g_box.text, text != nullptr ? text : "");
  g_box.title[0] = '\0';
  g_box.type = type;
  g_box.textSize = 10;
  g_box.box = {0, 0, 400, 140};
  g_box.place = PlaceCentred(g_box.box);
  BuildSmallBox();
  ClearViewDirtyFlags();
}

void ShowLessonTitlePopup(const LessonPopupText& lesson) {
  StopClock();
  if (lesson.lineCount > 0 && !lesson.lines.empty()) {
    JoinLines(g_box.title, lesson.lines, 0, 1);
  } else {
    g_box.title[0] = '\0';
  }
  JoinLines(g_box.text, lesson.lines, 1, lesson.lineCount);
  g_box.type = kPopupLesson;
  g_box.textSize = lesson.textSize;
  g_box.titleSize = lesson.titleSize;
  BuildLessonBox();
}

void ShowLessonStepPopup(const LessonStep& step, plat::Rect* rect) {
  StopClock();
  JoinLines(g_box.text, step.lines, 0, step.lineCount);
  g_box.title[0] = '\0';
  g_box.type = kPopupLesson;
  g_box.textSize = step.textSize;
  g_box.box = {0, 0, 400, 140};
  if (step.placement == kLessonPlacementCentred || rect == nullptr) {
    g_box.place = PlaceCentred(g_box.box);
  } else {
    // Just the corner of the rectangle is read: left 100 and top 50 give a place of 100, 50, 500,
    // 190. Without a rectangle the box is centred whatever the step's placement says.
    g_box.place = {rect->left, rect->top, rect->left + 400, rect->top + 140};
  }
  BuildSmallBox();
  if (rect != nullptr) *rect = g_box.place;
}

void ClosePopupBox() {
  // A second close does nothing, so an old clock state is not restored again.
  if (g_box.type == kPopupNone) return;
  if (g_box.type != kPopupClockRunning) RestoreBattleClockState(g_box.clock);
  g_box.type = kPopupNone;
  g_box.text[0] = '\0';
  FreeOffscreenSurface(g_box.port);
  g_box.port = nullptr;
}

void ClosePopupOnClick(const ScreenInputEvent& event) {
  if (event.kind != ScreenInputEvent::kButtonDown) return;
  // Read before the close, which resets the type. The waiting notice must come after it, or the
  // close would act on the new state.
  const bool waiting = g_box.type == kPopupDeployment && net_IsWaitingForPeerData();
  ClosePopupBox();
  if (waiting) net_ShowWaitingForPeer();
  net_SetSharedStateFlags(254, 1);
}

void PresentPopupBox(DrawPort* target) {
  if (g_box.port == nullptr || target == nullptr) return;
  BlitSurfaceTracked(g_box.port, target, g_box.box, g_box.place);
}

bool IsPopupBoxShown() { return g_box.type != kPopupNone; }
// Lessons are shown without blocking; the clock-running box does block.
bool IsBlockingPopupShown() { return g_box.type != kPopupNone && g_box.type != kPopupLesson; }
bool IsPauseBoxShown() { return g_box.type == kPopupPause; }
int GetPopupLineHeight() { return g_box.lineHeight; }

void DrawTextPanel(plat::Rect* rect, const char* text, int maxWidth) {
  *rect = {};
  const char* shown = text != nullptr ? text : "";
  DrawPort* screen = GetScreenPort();
  // The panel's port can't be sized until the text is measured, and measuring needs a port with an
  // open DC, hence this small scratch one.
  DrawPort* measure = AllocOffscreenSurface({0, 0, 128, 128});
  if (measure == nullptr || screen == nullptr) {
    FreeOffscreenSurface(measure);
    return;
  }
  int textWidth = 0;
  {
    ScopedCurrentPort current(measure);
    if (!qd_OpenPortDC()) {
      FreeOffscreenSurface(measure);
      return;
    }
    qd_SetFont(1, kPanelTextSize, 0);
    textWidth = TextWidth(shown);
    qd_ClosePortDC();
  }
  FreeOffscreenSurface(measure);
  g_box.textSize = kPanelTextSize;
  g_box.lineHeight = kPanelTextSize + 2;
  const int h = g_box.lineHeight;
  int width = textWidth, height = 3 * h;
  if (maxWidth > 0 && textWidth > maxWidth) {
    width = maxWidth;
    // A text 700 wide with a limit of 300 gets 700 / 300 + 4 = 6 lines of 16, so 96 high and a
    // panel of 306 x 102. Text that fits, or a limit of zero or less, gets three lines and no
    // wrapping width.
    height = h * (textWidth / maxWidth + 4);
  }
  g_box.box = {0, 0, width + 6, height + 6};
  g_box.place = g_box.box;
  CenterRectInPort(&g_box.place, *screen);
  DrawPort* port = AllocOffscreenSurface(g_box.box);
  if (port == nullptr) return;
  DrawTiledPanel(port, g_box.box);
  {
    ScopedCurrentPort current(port);
    if (qd_OpenPortDC()) {
      SetTextColorIndex(0);
      SetBackColorIndex(255);
      qd_SetFont(1, kPanelTextSize, 0);
      DrawTextWrapped(shown, static_cast<int>(std::strlen(shown)), width - 5, 10, 25, 0, g_box.lineHeight, 100);
      qd_ClosePortDC();
      BlitSurfaceTracked(port, screen, g_box.box, g_box.place);
    }
  }
  FreeOffscreenSurface(port);
  *rect = g_box.place;
}

}  // namespace hf4
