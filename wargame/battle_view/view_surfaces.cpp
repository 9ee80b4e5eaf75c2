/*
 * Keeps the off-screen surface on which the battle view is composed, the geometry that ties it to
 * the map, and the routines that copy to it and draw lines and outlines in 16-bit pixels. The view
 * rectangle uses the same coordinates on the surface and on the screen, while the visible
 * rectangle is the part of the map shown there; scrolling moves only the latter. For a frame the
 * surface is captured, filled from the map, drawn over and released, after which it can be copied
 * to the screen. Drawing on the view reports dirty rectangles while tracking is on, except in the
 * routines that receive raw pixels.
 */
#include "wargame/battle_view/view_surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/sound_thread.h"

namespace hf4 {

namespace {

using plat::Rect;

BattleViewGeometry g_geometry;
DrawPort* g_viewPort = nullptr;
// While set, this port replaces the battle map as the source of the map copies. It stays the
// caller's and is not freed here.
DrawPort* g_testMap = nullptr;
// Raised by a scroll that really moved the view, and lowered by whoever reads it through
// TakeViewMoved.
bool g_viewMoved = false;
bool g_captured = false;
Rect g_presentedVisible;

// Length, then whether each step draws.
constexpr uint8_t kDashes[kDashPatterns][12] = {
    {1, 1}, {8, 1, 1, 1, 1, 0, 0, 0, 0}, {6, 1, 1, 0, 0, 0, 0}, {10, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0},
    {10, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0}};
// Dirty rectangles queued from which a line reports one box.
constexpr int kLinePieceLimit = 400;
// Route lines keep their small boxes up to a higher number of queued rectangles than tracked lines
// do.
constexpr int kRoutePieceLimit = 850;

Rect PortBounds(const DrawPort* port) { return {0, 0, port->surface.width, port->surface.height}; }

// The port's pixels for the scope: locked here unless they already were.
class PortPixels {
 public:
  explicit PortPixels(DrawPort* port) : port_(port) {
    if (port_ == nullptr || !port_->surface.surface) return;
    // A port that is already locked is used as it is and stays locked afterwards, so scopes can
    // nest inside a lock held by the caller.
    if (port_->surface.accessState != kAccessLocked) {
      if (!qd_LockPortPixels(port_)) return;
      lockedHere_ = true;
    }
    pixels_ = port_->surface.pixels;
    // The surface counts its pitch in bytes and pixels take two: 1280 bytes are 640 pixels per
    // row.
    pitch_ = port_->surface.pitch / 2;
  }
  ~PortPixels() {
    if (lockedHere_) qd_UnlockPortPixels(port_);
  }
  // A copy would unlock the port a second time, and too early for the other holder.
  PortPixels(const PortPixels&) = delete;
  PortPixels& operator=(const PortPixels&) = delete;
  // False for a null port, a port without a surface or a failed lock; row() may be used only when
  // this is true.
  bool ok() const { return pixels_ != nullptr; }
  uint16_t* row(int y) const { return pixels_ + static_cast<ptrdiff_t>(y) * pitch_; }
  uint16_t* pixels() const { return pixels_; }
  int pitch() const { return pitch_; }

 private:
  DrawPort* port_;
  uint16_t* pixels_ = nullptr;
  int pitch_ = 0;
  bool lockedHere_ = false;
};

// Bresenham from (x0, y0) to (x1, y1), both ends included; `visit(x, y,
// horizontal)` returns false to stop. A tie steps the minor axis.
template <class Visit>
void WalkLine(int x0, int y0, int x1, int y1, Visit&& visit) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  const bool steep = dy > dx;
  const int major = steep ? dy : dx, minor = steep ? dx : dy;
  // From (0, 0) to (4, 2) d starts at 0, a tie, so y steps at once; the points are (0, 0), (1, 1),
  // (2, 1), (3, 2) and (4, 2).
  int d = 2 * minor - major;
  int x = x0, y = y0;
  for (int i = 0;; ++i) {
    // The visit comes before the end test, so a line of one point is still drawn. Returning here
    // also keeps a zero length away from the loop below, which would not end with `major` at 0.
    if (!visit(x, y, !steep) || i == major) return;
    while (d >= 0) {
      if (steep)
        x += sx;
      else
        y += sy;
      d -= 2 * major;
    }
    if (steep)
      y += sy;
    else
      x += sx;
    d += 2 * minor;
  }
}

// Copies rectangles (destination coordinates) between two ports, the source
// at the rectangle moved by (dx, dy); both clipped; last rectangle first.
void CopyRects(DrawPort* from, int dx, int dy, DrawPort* to, std::span<const Rect> rects) {
  if (from == nullptr || to == nullptr || rects.empty()) return;
  PortPixels dst(to);
  PortPixels src(from);
  if (!dst.ok() || !src.ok()) return;
  const Rect dstBounds = PortBounds(to), srcBounds = PortBounds(from);
  for (size_t i = rects.size(); i-- > 0;) {
    // The rectangle is clipped in the target, moved onto the source, clipped there and moved back,
    // so what is left is valid in both ports.
    const Rect d = rects[i].Intersect(dstBounds).Offset(dx, dy).Intersect(srcBounds).Offset(-dx, -dy);
    if (d.empty()) continue;
    // The rows are copied with memcpy, so source and target must not overlap.
    const size_t bytes = static_cast<size_t>(d.width()) * 2;
    for (int y = d.top; y < d.bottom; ++y) std::memcpy(dst.row(y) + d.left, src.row(y + dy) + d.left + dx, bytes);
  }
}

// Keeps the visible rectangle inside the map, the view's size where the map
// allows.
void FitVisible() {
  BattleViewGeometry& g = g_geometry;
  // A map 640 wide in a view 800 wide gives a visible width of 640, and the left edge can then
  // only be 0.
  const int w = std::min(g.view.width(), g.mapWidth), h = std::min(g.view.height(), g.mapHeight);
  const int left = std::clamp(g.visible.left, 0, std::max(0, g.mapWidth - w));
  const int top = std::clamp(g.visible.top, 0, std::max(0, g.mapHeight - h));
  g.visible = Rect::XYWH(left, top, std::max(w, 0), std::max(h, 0));
}

// The battle view rectangle, inside the view surface.
void SyncViewRect() {
  Rect view = GetBattleViewRect();
  if (g_viewPort != nullptr) view = view.Intersect(PortBounds(g_viewPort));
  if (view.empty()) view = {};
  // An unchanged rectangle costs nothing, which lets CaptureFrameSurfaces call this for each
  // frame.
  if (view == g_geometry.view) return;
  g_geometry.view = view;
  FitVisible();
  // The remembered rectangles were made for the former view rectangle and would restore the wrong
  // pixels.
  ForgetLastDirtyRects();
}

bool IsViewPort(const DrawPort* port) { return port != nullptr && port == g_viewPort; }

void PutClipped(const PortPixels& p, const Rect& clip, int x, int y, uint16_t pixel) {
  if (clip.Contains(x, y)) p.row(y)[x] = pixel;
}

// The colours of a route line: before the first marked point, up to the
// second, after it.
struct RouteColours {
  int a, b, c;
};
RouteColours RouteLineColours(bool startIsFirst, bool startIsSecond, bool marksCoincide, int kind) {
  RouteColours k = kind == 5 ? RouteColours{28, 88, 92} : RouteColours{44, 40, 44};
  // The tests run from weak to strong and a later match overwrites an earlier one, so a route that
  // starts on its first marked point has one colour throughout.
  if (kind == 5) {
    if (startIsSecond) k.a = k.c = 92;
    if (marksCoincide) k = {28, 88, 88};
    if (startIsFirst) k = {88, 88, 88};
  } else {
    if (startIsSecond || marksCoincide) k.c = 40;
    if (startIsFirst) k = {40, 40, 40};
  }
  return k;
}

// The thick line shared by the tracked and the route line: end points
// pulled into the view, then per step two pixels on three rows (mostly
// horizontal) or three pixels of one row (mostly vertical).
template <class ColourAt>
void DrawThickLine(int x0, int y0, int x1, int y1, int pieceLimit, ColourAt&& colourAt) {
  if (g_viewPort == nullptr) return;
  if (IsTrackingDirtyRects()) {
    // Small boxes along the line keep the redrawn area low, but each adds to the queue. Once the
    // queue has reached the limit, a single box round the whole line is reported.
    if (static_cast<int>(DirtyRects().size()) < pieceLimit) {
      AddLineDirtyBoxes(x0, y0, x1, y1);
    } else {
      AddDirtyRect({std::min(x0, x1) - 4, std::min(y0, y1) - 4, std::max(x0, x1) + 5, std::max(y0, y1) + 5});
    }
  }
  PortPixels p(g_viewPort);
  if (!p.ok()) return;
  const Rect& view = g_geometry.view;
  const int r = view.right, b = view.bottom;
  // The end points are moved, not clipped, so a line that leaves the view changes its slope. In a
  // view from 0 to 640 a start at x 700 becomes 636 and an end at 700 becomes 638.
  if (x0 < view.left) x0 = view.left + 1;
  if (x0 >= r - 3) x0 = r - 4;
  if (x1 <= view.left) x1 = view.left + 1;
  if (x1 >= r - 3) x1 = r - 2;
  // std::clamp needs its lower bound not above the upper one, so the view must be at least 3 rows
  // high.
  y0 = std::clamp(y0, view.top + 1, b - 2);
  y1 = std::clamp(y1, view.top + 1, b - 2);
  WalkLine(x0, y0, x1, y1, [&](int x, int y, bool horizontal) {
    // The colour is asked for once per step, in order from the start point; DrawRouteLine keeps
    // state between these calls.
    const uint16_t pixel = PaletteToPixel(colourAt(x, y, horizontal));
    if (horizontal) {
      // Thickness is added across the walking direction. The pixels at the rim are clipped singly,
      // as they may lie just outside the view.
      for (int row = y - 1; row <= y + 1; ++row) {
        PutClipped(p, view, x, row, pixel);
        PutClipped(p, view, x + 1, row, pixel);
      }
    } else {
      for (int column = x - 1; column <= x + 1; ++column) PutClipped(p, view, column, y, pixel);
    }
    return true;
  });
}

// The streak walk: stops at the end or on leaving the view's inner part.
template <class PixelAt>
void DrawStreak(uint16_t* pixels, int pitch, int x0, int y0, int x1, int y1, int pattern, PixelAt&& pixelAt) {
  if (pixels == nullptr) return;
  const Rect& view = g_geometry.view;
  // A pattern number outside the table falls back to pattern 0.
  const uint8_t* dashes = kDashes[pattern >= 0 && pattern < kDashPatterns ? pattern : 0];
  int step = 1;
  WalkLine(x0, y0, x1, y1, [&](int x, int y, bool horizontal) {
    // Pixels are written without clipping, so the walk ends at the first point outside the inner
    // view. A streak that starts outside therefore draws nothing, even if it would cross the view
    // later.
    if (x < view.left + 1 || x > view.right - 2 || y < view.top + 1 || y > view.bottom - 2) return false;
    if (dashes[step] != 0) pixels[static_cast<ptrdiff_t>(y) * pitch + x] = pixelAt(horizontal);
    // Entry 0 holds the length, so the step runs from 1 up to that length and then returns to 1.
    // It advances on gaps as well as on drawn pixels.
    step = step == dashes[0] ? 1 : step + 1;
    return true;
  });
}

}  // namespace

// Hands out the live record, not a copy, so a change made through it takes effect here at once.
BattleViewGeometry& GetViewGeometry() { return g_geometry; }

bool CreateBattleViewSurface() {
  // Releases an earlier surface first, so a repeated call does not leak one.
  FreeBattleViewSurface();
  const Rect view = GetBattleViewRect();
  if (view.empty() || view.left < 0 || view.top < 0) return false;
  // The surface starts at 0, 0 rather than at the view's corner: a view from x 100 to 740 gets a
  // surface 740 wide. That is why view and screen share coordinates.
  g_viewPort = AllocOffscreenSurface({0, 0, view.right, view.bottom});
  // Beyond a map smaller than the view the view stays black.
  if (g_viewPort != nullptr && g_viewPort->surface.surface)
    g_viewPort->surface.surface->Fill({0, 0, view.right, view.bottom}, PaletteToPixel(255));
  // Emptied so that SyncViewRect finds a difference and fits the visible part again, even when the
  // rectangle is the same as before.
  g_geometry.view = {};
  SyncViewRect();
  return g_viewPort != nullptr;
}

void FreeBattleViewSurface() {
  // A lock still open from an interrupted frame is closed before the surface goes.
  if (g_viewPort != nullptr) qd_UnlockPortPixels(g_viewPort);
  FreeOffscreenSurface(g_viewPort);
  g_viewPort = nullptr;
  g_captured = false;
}

DrawPort* GetBattleViewPort() { return g_viewPort; }
DrawPort* BattleScreenPort() { return GetDisplayPort(); }
DrawPort* BattleMapSurface() { return g_testMap != nullptr ? g_testMap : GetBattleMapPort(); }
void SetMapSurfaceForTest(DrawPort* port) { g_testMap = port; }

void SetBattleViewExtents(int mapWidth, int mapHeight) {
  g_geometry.mapWidth = std::max(mapWidth, 0);
  g_geometry.mapHeight = std::max(mapHeight, 0);
  if (g_geometry.view.empty()) g_geometry.view = GetBattleViewRect();
  // A new map is shown from its top left corner; FitVisible then gives the rectangle its size.
  g_geometry.visible = {};
  FitVisible();
  if (SoundListener* listener = GetSoundListener()) listener->SetView(&g_geometry.visible);
  ForgetLastDirtyRects();
}

bool ScrollView(int dx, int dy) {
  if (IsLessonScrollLocked()) return false;
  BattleViewGeometry& g = g_geometry;
  // With the left edge at 30, a shift of -100 is cut to -30. The outer min keeps a request to the
  // left from turning into a move to the right.
  if (dx < 0) dx = std::min(0, std::max(dx, -g.visible.left));
  if (dx > 0) dx = std::max(0, std::min(dx, g.mapWidth - g.visible.right));
  if (dy < 0) dy = std::min(0, std::max(dy, -g.visible.top));
  if (dy > 0) dy = std::max(0, std::min(dy, g.mapHeight - g.visible.bottom));
  // At the border nothing moves, so neither the moved flag nor a full copy is triggered.
  if (dx == 0 && dy == 0) return false;
  g.visible = g.visible.Offset(dx, dy);
  if (SoundListener* listener = GetSoundListener()) listener->SetView(&g.visible);
  g_viewMoved = true;
  // After a scroll the old rectangles no longer match the map beneath them, so the next copy has
  // to cover the whole view.
  ForgetLastDirtyRects();
  return true;
}

bool TakeViewMoved() { return std::exchange(g_viewMoved, false); }

void CaptureFrameSurfaces() {
  SyncViewRect();
  g_captured = g_viewPort != nullptr;
}

void ReleaseFrameSurfaces() {
  UnlockViewSurface();
  g_captured = false;
}

bool AreFrameSurfacesCaptured() { return g_captured; }

bool LockViewSurface() {
  if (g_viewPort == nullptr) return false;
  // Succeeds at once when the port is already locked. Locks are not counted here, so one
  // UnlockViewSurface ends the lock for all its users.
  return g_viewPort->surface.accessState == kAccessLocked || qd_LockPortPixels(g_viewPort) != 0;
}

void UnlockViewSurface() {
  if (g_viewPort != nullptr) qd_UnlockPortPixels(g_viewPort);
}

bool GetViewPixels(uint16_t** pixels, int* pitch) {
  // Does not lock by itself: LockViewSurface has to come first, and on this return the outputs are
  // left unset.
  if (g_viewPort == nullptr || g_viewPort->surface.accessState != kAccessLocked) return false;
  *pixels = g_viewPort->surface.pixels;
  *pitch = g_viewPort->surface.pitch / 2;
  return *pixels != nullptr;
}

namespace {

// Beside a map smaller than the view, what was drawn over the view there
// (a popup box, a label) goes back to black when the map is copied again:
// the parts of `rects` inside the view that no map pixel covers.
void BlackenBeyondMap(DrawPort* map, std::span<const Rect> rects) {
  if (map == nullptr || g_viewPort == nullptr || rects.empty()) return;
  const Rect area = g_geometry.view.Intersect(PortBounds(g_viewPort));
  // The part of the map that is really shown, moved into view coordinates; pixels of the view
  // outside it have no map behind them.
  const Rect mapped = PortBounds(map)
                          .Intersect(g_geometry.visible)
                          .Offset(g_geometry.view.left - g_geometry.visible.left,
                                  g_geometry.view.top - g_geometry.visible.top);
  PortPixels dst(g_viewPort);
  if (!dst.ok()) return;
  const uint16_t black = PaletteToPixel(255);
  const auto fill = [&](const Rect& r) {
    if (r.empty()) return;
    for (int y = r.top; y < r.bottom; ++y) std::fill_n(dst.row(y) + r.left, r.width(), black);
  };
  for (const Rect& dirty : rects) {
    const Rect r = dirty.Intersect(area);
    if (r.empty()) continue;
    // Without any overlap the whole rectangle is beyond the map, and the strips below would not
    // describe it correctly.
    if (mapped.empty() || r.Intersect(mapped).empty()) {
      fill(r);
      continue;
    }
    // Above and below the map's rows, then left and right of it between them.
    const int top = std::max(r.top, mapped.top), bottom = std::min(r.bottom, mapped.bottom);
    fill({r.left, r.top, r.right, top});
    fill({r.left, bottom, r.right, r.bottom});
    // For a map ending at x 640 in a view up to 800, a dirty box from 600 to 700 has an empty left
    // strip and a right strip from 640 to 700.
    fill({r.left, top, std::min(r.right, mapped.left), bottom});
    fill({std::max(r.left, mapped.right), top, r.right, bottom});
  }
}

}  // namespace

void CopyMapToView() {
  DrawPort* map = BattleMapSurface();
  if (map == nullptr || g_viewPort == nullptr) return;
  const Rect src = g_geometry.visible.Intersect(PortBounds(map));
  // Done before the test for an empty source, so a view with no map part to show is still
  // blackened.
  BlackenBeyondMap(map, std::span<const Rect>(&g_geometry.view, 1));
  if (src.empty()) return;
  // The target takes the size of the source, so nothing is stretched when the map is smaller than
  // the view.
  const Rect dst = Rect::XYWH(g_geometry.view.left, g_geometry.view.top, src.width(), src.height());
  BlitSurface(g_viewPort->surface, dst, map->surface, src, 0);
}

void CopyDirtyMapToView(std::span<const Rect> rects) {
  // The shift leads from view to map coordinates: with the view at x 100 and the visible part at
  // 480 it is 380, so view column 120 reads map column 500.
  CopyRects(BattleMapSurface(), g_geometry.visible.left - g_geometry.view.left,
            g_geometry.visible.top - g_geometry.view.top, g_viewPort, rects);
  // CopyRects clips to the map and leaves the area beyond it alone, which is then filled here.
  BlackenBeyondMap(BattleMapSurface(), rects);
}

void PresentWholeView() {
  DrawPort* screen = BattleScreenPort();
  if (screen == nullptr || g_viewPort == nullptr) return;
  const Rect view = g_geometry.view.Intersect(PortBounds(screen));
  if (!view.empty()) BlitSurface(screen->surface, view, g_viewPort->surface, view, 0);
}

void CopyDirtyViewToScreen(std::span<const Rect> rects) { CopyRects(g_viewPort, 0, 0, BattleScreenPort(), rects); }

void RememberPresentedView() { g_presentedVisible = g_geometry.visible; }
Rect PresentedVisibleRect() { return g_presentedVisible; }

void DrawLine(int x0, int y0, int x1, int y1, int colour, DrawPort* port) {
  if (port == nullptr || !port->surface.surface) return;
  const Rect bounds = PortBounds(port);
  if (bounds.empty()) return;
  // Ends are pulled to the port's border, not clipped, so a line reaching outside bends. In return
  // each walked point lies inside, and the pixels need no test.
  x0 = std::clamp(x0, 0, bounds.right - 1);
  x1 = std::clamp(x1, 0, bounds.right - 1);
  y0 = std::clamp(y0, 0, bounds.bottom - 1);
  y1 = std::clamp(y1, 0, bounds.bottom - 1);
  if (IsViewPort(port) && IsTrackingDirtyRects())
    AddDirtyRect({std::min(x0, x1) - 1, std::min(y0, y1) - 1, std::max(x0, x1) + 2, std::max(y0, y1) + 2});
  PortPixels p(port);
  if (!p.ok()) return;
  const uint16_t pixel = PaletteToPixel(colour);
  WalkLine(x0, y0, x1, y1, [&](int x, int y, bool) {
    p.row(y)[x] = pixel;
    return true;
  });
}

void FrameRectangle(const Rect& rect, int colour, DrawPort* port) {
  // Right and bottom are exclusive, as in the other rectangles, so the last drawn column and row
  // are one less.
  DrawLine(rect.left, rect.top, rect.right - 1, rect.top, colour, port);
  DrawLine(rect.left, rect.bottom - 1, rect.right - 1, rect.bottom - 1, colour, port);
  DrawLine(rect.left, rect.top, rect.left, rect.bottom - 1, colour, port);
  DrawLine(rect.right - 1, rect.top, rect.right - 1, rect.bottom - 1, colour, port);
}

void FrameEllipse(const Rect& box, int colour, const Rect& clip, DrawPort* port) {
  if (port == nullptr || !port->surface.surface || box.width() < 1 || box.height() < 1) return;
  const Rect limit = clip.Intersect(PortBounds(port));
  if (limit.Intersect(box).empty()) return;
  if (IsViewPort(port) && IsTrackingDirtyRects()) AddDirtyRect(box);
  PortPixels p(port);
  if (!p.ok()) return;
  const uint16_t pixel = PaletteToPixel(colour);
  auto put = [&](int x, int y) {
    if (x >= limit.left && x < limit.right && y >= limit.top && y < limit.bottom) p.row(y)[x] = pixel;
  };
  // Half axes a and b between the outer pixel centres; each column, then
  // each row, gets its two outline pixels, as far in from the box's edges
  // on both sides, so no step leaves a gap and the outline is symmetric.
  const double cx = (box.left + box.right - 1) / 2.0, cy = (box.top + box.bottom - 1) / 2.0;
  const double a = (box.width() - 1) / 2.0, b = (box.height() - 1) / 2.0;
  // Gives how far the outline lies in from the edge at t, which runs from -1 to 1: nothing in the
  // middle, the whole half axis at the ends. The max keeps rounding from putting a negative number
  // under the root.
  auto inset = [](double half, double t) {
    return static_cast<int>(std::lround(half - half * std::sqrt(std::max(0.0, 1 - t * t))));
  };
  for (int x = box.left; x < box.right; ++x) {
    // In a 10 by 10 box the half axis is 4.5: column 0 gets an inset of 5 and marks rows 5 and 4,
    // column 4 gets 0 and marks rows 0 and 9. A box one pixel wide skips the division by zero.
    const int k = inset(b, a > 0 ? (x - cx) / a : 0);
    put(x, box.top + k);
    put(x, box.bottom - 1 - k);
  }
  // The columns alone leave holes where the outline runs steeply; the rows fill those in.
  for (int y = box.top; y < box.bottom; ++y) {
    const int k = inset(a, b > 0 ? (y - cy) / b : 0);
    put(box.left + k, y);
    put(box.right - 1 - k, y);
  }
}

void FillBlock(int x, int y, int size, int colour, DrawPort* port) {
  // Size 8 gives a block 4 wide and 8 high that starts 2 left of and 4 above the point. Sizes
  // below 2 have no width and draw nothing.
  const int length = size / 2, left = x - size / 4, top = y - 2 * (size / 4);
  if (length <= 0) return;
  for (int i = 0; i < size; ++i) DrawLine(left, top + i, left + length - 1, top + i, colour, port);
}

void DrawDottedLine(int x0, int y0, int x1, int y1, int colour) {
  if (g_viewPort == nullptr) return;
  if (IsTrackingDirtyRects())
    AddDirtyRect({std::min(x0, x1) - 3, std::min(y0, y1) - 3, std::max(x0, x1) + 4, std::max(y0, y1) + 4});
  PortPixels p(g_viewPort);
  if (!p.ok()) return;
  const Rect& view = g_geometry.view;
  const uint16_t pixel = PaletteToPixel(colour);
  int step = 0;
  WalkLine(x0, y0, x1, y1, [&](int x, int y, bool) {
    // A block of 3 by 3 is set on each second step. The counter also runs on steps that are too
    // low to draw, so the rhythm is kept.
    if (step++ % 2 == 0 && y <= view.bottom - 4)
      for (int row = y; row < y + 3; ++row)
        for (int column = x; column < x + 3; ++column) PutClipped(p, view, column, row, pixel);
    return true;
  });
}

void AddLineDirtyBoxes(int x0, int y0, int x1, int y1) {
  const int w = std::abs(x1 - x0), h = std::abs(y1 - y0);
  // The length is estimated as the longer side plus half the shorter, with one box per 16 pixels:
  // 160 by 40 gives 180 / 16 = 11 pieces.
  const int pieces = (std::max(w, h) + std::min(w, h) / 2) / 16;
  auto box = [](float ax, float ay, float bx, float by) {
    AddDirtyRect({static_cast<int>(std::min(ax, bx)) - 4, static_cast<int>(std::min(ay, by)) - 4,
                  static_cast<int>(std::max(ax, bx)) + 5, static_cast<int>(std::max(ay, by)) + 5});
  };
  // Lines under 16 pixels get one box, which also avoids dividing by zero below.
  if (pieces < 1) {
    box(float(x0), float(y0), float(x1), float(y1));
    return;
  }
  const float stepX = float(x1 - x0) / float(pieces), stepY = float(y1 - y0) / float(pieces);
  float x = float(x0), y = float(y0);
  // Runs one box more than there are pieces, so the last one reaches past the end point and covers
  // what float rounding leaves short.
  for (int i = 0; i <= pieces; ++i, x += stepX, y += stepY) box(x, y, x + stepX, y + stepY);
}

void DrawMapLineTracked(int x0, int y0, int x1, int y1, int colour) {
  DrawThickLine(x0, y0, x1, y1, kLinePieceLimit, [colour](int, int, bool) { return colour; });
}

// The end point comes before the start point in the parameters; the line is walked from (x0, y0),
// which matters for the order of the colours.
void DrawRouteLine(int x1, int y1, int x0, int y0, int firstX, int firstY, int secondX, int secondY, int kind) {
  const RouteColours k = RouteLineColours(x0 == firstX && y0 == firstY, x0 == secondX && y0 == secondY,
                                          firstX == secondX && firstY == secondY, kind);
  int colour = k.a;
  DrawThickLine(x0, y0, x1, y1, kRoutePieceLimit, [&](int x, int y, bool horizontal) {
    // Only the coordinate along the walking direction is compared, because the other one may be
    // off by rounding. The colour then holds until the next mark is met.
    const int at = horizontal ? x : y;
    if (at == (horizontal ? firstX : firstY) && colour == k.a) colour = k.b;
    if (at == (horizontal ? secondX : secondY)) colour = k.c;
    return colour;
  });
}

void DrawDashedLine(uint16_t* pixels, int pitch, int x0, int y0, int x1, int y1, uint16_t pixel, int pattern) {
  // `pitch` counts pixels, as GetViewPixels returns it, and the caller must hold the lock. No
  // dirty rectangle is reported.
  DrawStreak(pixels, pitch, x0, y0, x1, y1, pattern, [pixel](bool) { return pixel; });
}

void DrawColourCycleLine(uint16_t* pixels, int pitch, int x0, int y0, int x1, int y1, int pattern) {
  static constexpr int kCycle[4] = {88, 24, 255, 249};
  int index = 0;
  DrawStreak(pixels, pitch, x0, y0, x1, y1, pattern, [&index](bool horizontal) {
    const int colour = kCycle[index];
    // Steep lines use just the first two colours, flat ones all four. The index moves on drawn
    // pixels only, so gaps in the pattern do not use up a colour.
    index = (index + 1) % (horizontal ? 4 : 2);
    return PaletteToPixel(colour);
  });
}

void AddTextDirtyRect(int width, int height, int x, int y) {
  if (!IsTrackingDirtyRects()) return;
  // Only the left side is limited to 0. Text 50 wide and 10 high at (20, 100) reports the box 19,
  // 89, 72, 103, a small margin included.
  x = std::max(x, 0);
  AddDirtyRect({x - 1, y - height - 1, x + width + 2, y + 3});
}

}  // namespace hf4
