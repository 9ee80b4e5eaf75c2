#include "wargame/shell/colour_index.h"

#include "wargame/shell/display_glue.h"
#include "wargame/shell/palette.h"

namespace hf4 {

bool BuildPalette() {
  const auto clut = FindProgramResource(kPaletteResourceType, kPaletteResourceId);
  if (clut && BuildPaletteFrom(*clut)) return true;
  // Every colour the program draws comes from this table: without it every
  // screen would come out black, so a damaged resource file ends the run.
  DisplayFatalError("The colour palette of the program's resources is missing or damaged.");
  return false;
}

void SetTextColorIndex(int index) { qd_SetForeColorIndex(qd_GetCurrentPort(), index, 0); }
void SetBackColorIndex(int index) { qd_SetBackColorIndex(qd_GetCurrentPort(), index, 0); }

namespace {
void FillOn(const plat::Rect& rect, int index, DrawPort* port, bool openHere) {
  if (!port) {
    DrawPort* current = qd_GetCurrentPort();
    if (!current) return;
    // A context the caller already holds is used as it is.
    openHere = openHere && current->surface.accessState == kAccessIdle;
    if (openHere && !qd_OpenPortDC()) return;
    qd_SetForeColorIndex(current, index, 0);
    qd_PaintRect(rect);
    if (openHere) qd_ClosePortDC();
    return;
  }
  DrawPort* saved = nullptr;
  qd_GetGWorld(&saved);
  qd_SetGWorld(port);
  if (qd_OpenPortDC()) {
    qd_SetForeColorIndex(port, index, 0);
    qd_PaintRect(rect);
    qd_ClosePortDC();
  }
  qd_SetGWorld(saved);
}
}  // namespace

void FillRectIndex(const plat::Rect& rect, int index, DrawPort* port) { FillOn(rect, index, port, true); }
void FillRectIndexOpen(const plat::Rect& rect, int index, DrawPort* port) {
  FillOn(rect, index, port, false);
}

bool ShouldExitAfterNetGame() { return false; }

}  // namespace hf4
