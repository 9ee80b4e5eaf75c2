// The battle view's surfaces and its own drawing services: the view
// geometry and scrolling, the per-frame capture, the copies between the map
// surface (the whole battle map picture), the view surface (the back buffer
// of the map view, in screen coordinates) and the screen, and the line
// drawers every overlay of the battle screen uses. Every drawer on the view
// surface reports what it touched as dirty rectangles and never writes
// outside the map view.
#pragma once

#include <cstdint>
#include <span>

#include "platform/video/pixels.h"

namespace hf4 {

struct DrawPort;

struct BattleViewGeometry {
  int mapWidth = 0, mapHeight = 0;  // map pixels
  plat::Rect visible;               // the shown part of the map, map pixels
  plat::Rect view;                  // where the map view lies on the screen
};
BattleViewGeometry& GetViewGeometry();
// Map pixels to view-surface (screen) pixels and back.
inline int MapToViewX(int x) { return x - GetViewGeometry().visible.left + GetViewGeometry().view.left; }
inline int MapToViewY(int y) { return y - GetViewGeometry().visible.top + GetViewGeometry().view.top; }

// The view surface: made with the battle view (the display's size), freed at
// teardown. GetBattleViewPort is null without one.
bool CreateBattleViewSurface();
void FreeBattleViewSurface();
DrawPort* GetBattleViewPort();
// The map surface the view copies from: the battle map's port (tests may
// put another in its place; null restores it).
DrawPort* BattleMapSurface();
void SetMapSurfaceForTest(DrawPort* port);
// The screen the view is presented on: the display port.
DrawPort* BattleScreenPort();

// Limits the move to the map; false when nothing moves (or the lesson
// forbids scrolling). A move tells the sound listener, sets the view-moved
// flag and forgets last frame's dirty rectangles.
bool ScrollView(int dx, int dy);
// The view-moved flag, cleared by reading it.
bool TakeViewMoved();

// The frame's surfaces: the view rectangle is brought in line with the
// battle view; a release unlocks what the frame left locked.
void CaptureFrameSurfaces();
void ReleaseFrameSurfaces();
bool AreFrameSurfacesCaptured();
bool LockViewSurface();
void UnlockViewSurface();
// The locked view surface's pixels (pitch in pixels); false when not locked.
bool GetViewPixels(uint16_t** pixels, int* pitch);

// Map surface to view surface: the whole visible part, or the rectangles
// (screen coordinates) last first.
void CopyMapToView();
void CopyDirtyMapToView(std::span<const plat::Rect> rects);
// View surface to screen: the whole battle view rectangle, or rectangles.
void PresentWholeView();
void CopyDirtyViewToScreen(std::span<const plat::Rect> rects);
// The visible rectangle at the last present.
void RememberPresentedView();
plat::Rect PresentedVisibleRect();

// Dash patterns: length, then 1 draw or 0 skip per step.
inline constexpr int kDashPatterns = 5;

// A one-pixel line in a palette colour on any port, end points limited to
// the port; on the view surface while tracking, its box widened by 1 is
// dirty first.
void DrawLine(int x0, int y0, int x1, int y1, int colour, DrawPort* port);
// Top and bottom edge from left to right - 1, left and right from top to
// bottom - 1.
void FrameRectangle(const plat::Rect& rect, int colour, DrawPort* port);
// The outline of the ellipse inside `box` (right and bottom exclusive) in a
// palette colour, only inside `clip`; the box is dirty first on the view
// surface while tracking.
void FrameEllipse(const plat::Rect& box, int colour, const plat::Rect& clip, DrawPort* port);
// `size` horizontal lines of size / 2 pixels from (x - size/4, y - 2 (size/4) + i).
void FillBlock(int x, int y, int size, int colour, DrawPort* port);
// 3 x 3 squares on every other step of the line, none below the map view's
// bottom - 4; the box widened by 3 is dirty first.
void DrawDottedLine(int x0, int y0, int x1, int y1, int colour);
// Three-pixel lines on the view surface (view-surface coordinates).
void DrawMapLineTracked(int x0, int y0, int x1, int y1, int colour);
// From (x0, y0) to (x1, y1), switching colour where the walk reaches the
// first and second marked points (kind 5 the order colours, others the
// route's).
void DrawRouteLine(int x1, int y1, int x0, int y0, int firstX, int firstY, int secondX, int secondY, int kind);
// Streak lines on the locked view surface's pixels, in a pixel value and a
// dash pattern; the walk stops at the end or on leaving the map view's
// inner columns 1 .. right - 2 and rows 1 .. bottom - 2.
void DrawDashedLine(uint16_t* pixels, int pitch, int x0, int y0, int x1, int y1, uint16_t pixel, int pattern);
// The same, the colour cycling through 88, 24, 255, 249 (mostly horizontal)
// or 88, 24 (mostly vertical) after every drawn pixel.
void DrawColourCycleLine(uint16_t* pixels, int pitch, int x0, int y0, int x1, int y1, int pattern);
// Dirty boxes along a line: 16-pixel pieces while fewer than `limit`
// rectangles are queued, else one box of the whole line widened by 4.
void AddLineDirtyBoxes(int x0, int y0, int x1, int y1);
// (x - 1, y - height - 1, x + width + 2, y + 3) while tracking; x below 0
// counts as 0.
void AddTextDirtyRect(int width, int height, int x, int y);

}  // namespace hf4
