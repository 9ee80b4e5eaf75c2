// The status bar: one 400x30 message bar shown over the front-end screens
// and the battle, drawn into a port of its own and blitted centred onto
// its target. One bar for the run, made at start-up.
#pragma once

#include "platform/video/pixels.h"

namespace hf4 {

struct DrawPort;

class StatusBar {
 public:
  StatusBar();
  ~StatusBar();
  StatusBar(const StatusBar&) = delete;
  StatusBar& operator=(const StatusBar&) = delete;

  // Draws the text centred in the bar (at most 255 bytes kept).
  void SetText(const char* text);
  // When visible and not suspended: the bar centred in `within`, or in the
  // target's bounds without one.
  void Present(DrawPort* target, const plat::Rect* within);
  void ShowText(const char* text, DrawPort* target, const plat::Rect* within);
  // Outside the battle, showing saves the screen port under the centred bar
  // and hiding puts it back; the bar itself shows at the next presentation.
  void SetVisible(bool on);

  plat::Rect rect{0, 0, 400, 30};
  DrawPort* image = nullptr;
  DrawPort* saved = nullptr;
  char text[256] = " ";
  bool visible = false;
};

// The bar of the run; null before start-up made it and after shutdown.
StatusBar* GetStatusBar();

}  // namespace hf4
