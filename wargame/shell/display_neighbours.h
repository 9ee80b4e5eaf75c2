// Entry points of other parts of the program that the display layer calls:
// the map pictures' battle fit, the screen manager's view rectangles, the
// battle view's dirty rectangles.
#pragma once

#include "platform/video/pixels.h"

namespace hf4 {

struct DrawPort;

// Fits settings "ScreenX"/"ScreenY" to the battle map's picture (height
// first); false when the picture cannot fill the screen.
bool FitBattleResolutionToMap(int height, int width);
// Copies the display rectangle into the screen manager's view rectangles.
void SetViewRectangles(const plat::Rect& display);
// The battle view's dirty-rectangle tracking.
bool IsTrackingDirtyRects();
void ClearDirtyTracking();
DrawPort* GetBattleViewPort();
void AddDirtyRect(const plat::Rect& rect);

}  // namespace hf4
