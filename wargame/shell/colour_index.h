// Colours by palette index on the drawing ports: the palette resource, the
// port colour helpers and rectangle fills.
#pragma once

#include "wargame/Tools/qdPenBrush.h"

namespace hf4 {

// Loads the palette resource ("clut" 1000 of the program's resources),
// patches it and builds the pixel table for the display format. A resource
// that is missing or not 768 bytes takes the fatal path; then false.
bool BuildPalette();

void SetTextColorIndex(int index);
void SetBackColorIndex(int index);
// Fills `rect` with the palette colour on `port` (opening and closing its
// context), or on the current port when `port` is null.
void FillRectIndex(const plat::Rect& rect, int index, DrawPort* port);
// The same, except that without a port the current port's context is
// already open and nothing is opened or closed.
void FillRectIndexOpen(const plat::Rect& rect, int index, DrawPort* port);

// Whether the program must end when a network session closes: nothing sets
// either condition, so never.
bool ShouldExitAfterNetGame();

}  // namespace hf4
