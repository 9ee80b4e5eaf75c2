/*
 * Draws a framed line of text into an offscreen image and copies it, centred, onto a port. The
 * frame is drawn once at construction; SetText repaints just the inside, and Present does the
 * copying. A second surface holds the part of the screen under the bar, which SetVisible saves on
 * showing and puts back on hiding. The program's one bar lives in a global that is null until
 * CreateStatusBar.
 */
#include "wargame/shell/status_bar.h"

#include <algorithm>
#include <cstring>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/media.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

StatusBar* g_bar = nullptr;

plat::Rect CentredIn(const plat::Rect& rect, const plat::Rect& within) {
  plat::Rect r = rect;
  CenterRectInRect(&r, within);
  return r;
}

}  // namespace

StatusBar::StatusBar() {
  image = AllocOffscreenSurface(rect);
  saved = AllocOffscreenSurface(rect);
  if (image == nullptr) return;
  ScopedCurrentPort current(image);
  if (!qd_OpenPortDC()) return;
  // Three rings, lines from corner to corner: top and left light, bottom and
  // right dark.
  const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  // Insets 0 to 2 are the frame, which is why SetText fills from 3 inwards. Each ring is one pen
  // path from the top right corner anticlockwise, changing colour at the bottom left.
  const struct {
    int inset, topLeft, bottomRight;
  } rings[] = {{0, 241, 244}, {1, 242, 245}, {2, 244, 243}};
  for (const auto& ring : rings) {
    SetTextColorIndex(ring.topLeft);
    qd_MoveTo(r - ring.inset, t + ring.inset);
    qd_LineTo(l + ring.inset, t + ring.inset);
    qd_LineTo(l + ring.inset, b - ring.inset);
    SetTextColorIndex(ring.bottomRight);
    qd_LineTo(r - ring.inset, b - ring.inset);
    qd_LineTo(r - ring.inset, t + ring.inset);
  }
  qd_ClosePortDC();
}

StatusBar::~StatusBar() {
  FreeOffscreenSurface(image);
  FreeOffscreenSurface(saved);
}

void StatusBar::SetText(const char* newText) {
  const char* source = newText != nullptr ? newText : "";
  // One byte is kept for the terminator, so longer text is cut.
  const size_t length = strnlen(source, sizeof text - 1);
  std::memcpy(text, source, length);
  text[length] = '\0';
  if (image == nullptr) return;
  ScopedCurrentPort current(image);
  if (!qd_OpenPortDC()) return;
  qd_SetTextStyle(20);
  const plat::Rect inset{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
  FillRectIndexOpen(inset, 247, nullptr);
  const int width = inset.right - inset.left, height = inset.bottom - inset.top;
  // In a width of 300, text 100 wide starts 150 - 50 = 100 from the left.
  DrawShadowedTextColour(text, inset.left + width / 2 - TextWidth(text) / 2, inset.bottom - height / 2 + 4, 240);
  qd_ClosePortDC();
}

void StatusBar::Present(DrawPort* target, const plat::Rect* within) {
  if (!visible || target == nullptr || image == nullptr || GetScreenNeighbours().isSuspended()) return;
  BlitSurfaceTracked(image, target, rect, CentredIn(rect, within != nullptr ? *within : target->portRect));
}

void StatusBar::ShowText(const char* newText, DrawPort* target, const plat::Rect* within) {
  SetText(newText);
  Present(target, within);
}

void StatusBar::SetVisible(bool on) {
  DrawPort* screen = GetScreenPort();
  // Copies only on a real change: showing twice would otherwise save the bar itself as background.
  // The flag below is set regardless, and Present draws nothing until it is.
  if (screen != nullptr && on != visible && GetCurrentMode() != kModeBattle && saved != nullptr) {
    const plat::Rect under = CentredIn(rect, screen->portRect);
    if (on) {
      BlitSurfaceTracked(screen, saved, under, rect);
    } else {
      BlitSurfaceTracked(saved, screen, rect, under);
    }
  }
  visible = on;
}

StatusBar* GetStatusBar() { return g_bar; }

void CreateStatusBar() {
  delete g_bar;
  g_bar = new StatusBar;
}

void DestroyStatusBar() {
  delete g_bar;
  g_bar = nullptr;
}

bool IsStatusBarVisible() { return g_bar != nullptr && g_bar->visible; }

}  // namespace hf4
