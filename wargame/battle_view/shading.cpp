/*
 * Works on 16-bit pixels in place: darkens, dims and blends them, and keeps copies of screen
 * areas. The routines that take a port do the checking, then lock its surface, pass the raw pixels
 * to a plain loop and unlock again; the loops that take bare pointers trust their caller for
 * bounds. Surface pitches are halved on the way because the loops count in pixels of two bytes,
 * not in bytes. Snapshots go through surface blits instead, and their life runs from
 * SnapshotScreenArea through resets and blits to FreeScreenAreaSnapshot.
 */
#include "wargame/battle_view/shading.h"

#include <algorithm>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

using plat::Rect;

// Runs `shade` over the rectangle without clipping, so the caller must keep it inside the buffer.
// The display format is read once and handed to `shade` with each pixel. An empty or inverted
// rectangle does nothing.
template <class Shade>
void ShadeRect(uint16_t* pixels, const Rect& rect, int pitch, Shade&& shade) {
  if (pixels == nullptr) return;
  const bool is555 = IsDisplay555() != 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    uint16_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = rect.left; x < rect.right; ++x) row[x] = shade(row[x], is555);
  }
}

Rect Bounds(const DrawPort* port) { return {0, 0, port->surface.width, port->surface.height}; }

}  // namespace

void ShadePixelsThreeQuarters(uint16_t* pixels, const Rect& rect, int pitch) {
  ShadeRect(pixels, rect, pitch, ShadeThreeQuarters);
}

void ShadePixelsThreeEighths(uint16_t* pixels, const Rect& rect, int pitch) {
  ShadeRect(pixels, rect, pitch, ShadeThreeEighths);
}

uint16_t ShadeSurfacePixel(uint16_t pixel, bool grey, int level, bool is555) {
  const int redShift = is555 ? 10 : 11, greenShift = is555 ? 5 : 6;
  int r = (pixel >> redShift) & 0x1F, g = (pixel >> greenShift) & 0x1F, b = pixel & 0x1F;
  auto shade = [level](int x) {
    switch (level) {
      case 0: return x / 2;
      case 1: return x / 2 + x / 4;
      case 2: return x / 2 + x / 4 + x / 8;
      default: return x;
    }
  };
  // The sum reaches 93 at most, and 93 / 8 + 4 is 15, so the grey fits five bits in each channel.
  // Black comes out as 4, not 0, before the level is applied.
  if (grey) r = g = b = (r + g + b) / 8 + 4;
  return static_cast<uint16_t>(shade(r) << redShift | shade(g) << greenShift | shade(b));
}

void ShadeSurfaceRect(DrawPort* port, const Rect& rect, bool grey, int level) {
  if (port == nullptr || !port->surface.surface) return;
  // Clipped before the lock, since the loop below writes without bounds checks.
  const Rect area = rect.Intersect(Bounds(port));
  if (area.empty() || !qd_LockPortPixels(port)) return;
  const bool is555 = IsDisplay555() != 0;
  const int pitch = port->surface.pitch / 2;
  for (int y = area.top; y < area.bottom; ++y) {
    uint16_t* row = port->surface.pixels + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = area.left; x < area.right; ++x) row[x] = ShadeSurfacePixel(row[x], grey, level, is555);
  }
  qd_UnlockPortPixels(port);
}

DrawPort* GetAlternateDrawSurface() { return nullptr; }

void DimPixels(uint16_t* pixels, int width, int height, int pitch) {
  for (int y = 0; y < height; ++y) {
    uint16_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
    // The start column alternates: row 0 blanks columns 0, 2, 4 and row 1 blanks 1, 3, 5, which
    // gives a checkerboard.
    for (int x = y % 2; x < width; x += 2) row[x] = 0;
  }
}

void DimScreen() {
  DrawPort* screen = GetDisplayPort();
  if (screen == nullptr || !screen->surface.surface || IsAppWindowMinimized()) return;
  // The screen is left alone while its surface is in another access state or cannot be locked;
  // dirty tracking then also stays as it was.
  if (screen->surface.accessState != kAccessIdle || !qd_LockPortPixels(screen)) return;
  DimPixels(screen->surface.pixels, screen->surface.width, screen->surface.height, screen->surface.pitch / 2);
  qd_UnlockPortPixels(screen);
  ClearDirtyTracking();
}

void BlendPixels(const uint16_t* source, int sourcePitch, uint16_t* dest, int destPitch, int width, int height,
                 int level, bool is555) {
  // The level must be 0 to 31, or the unsigned subtraction wraps; BlendRect clamps it first. Both
  // products are truncated separately: at level 15 a channel of 16 under a source of 8 gives 16 *
  // 16 / 32 + 8 * 15 / 32 = 8 + 3 = 11.
  const uint32_t keep = static_cast<uint32_t>(31 - level), take = static_cast<uint32_t>(level);
  const int redShift = is555 ? 10 : 11;
  const uint32_t greenMask = is555 ? 0x1F : 0x3F;
  for (int y = 0; y < height; ++y) {
    const uint16_t* s = source + static_cast<ptrdiff_t>(y) * sourcePitch;
    uint16_t* d = dest + static_cast<ptrdiff_t>(y) * destPitch;
    for (int x = 0; x < width; ++x) {
      auto mix = [&](int shift, uint32_t mask) {
        const uint32_t dc = (d[x] >> shift) & mask, sc = (s[x] >> shift) & mask;
        return ((dc * keep / 32 + sc * take / 32) & mask) << shift;
      };
      d[x] = static_cast<uint16_t>(mix(redShift, 0x1F) | mix(5, greenMask) | mix(0, 0x1F));
    }
  }
}

void BlendRect(DrawPort* source, DrawPort* dest, plat::Point sourcePoint, const Rect& destRect, int level) {
  if (source == nullptr || dest == nullptr || source == dest || !source->surface.surface || !dest->surface.surface)
    return;
  level = std::clamp(level, 0, 31);
  // Offset from a destination pixel to its source pixel. The rectangle is clipped to the
  // destination, moved into source coordinates, clipped there and moved back, so one rectangle is
  // valid on both surfaces. With destRect.left 10 and sourcePoint.x 0, dx is -10 and destination
  // column 12 reads source column 2.
  const int dx = sourcePoint.x - destRect.left, dy = sourcePoint.y - destRect.top;
  const Rect d = destRect.Intersect(Bounds(dest)).Offset(dx, dy).Intersect(Bounds(source)).Offset(-dx, -dy);
  if (d.empty()) return;
  if (dest == GetBattleViewPort() && IsTrackingDirtyRects()) AddDirtyRect(d);
  if (!qd_LockPortPixels(dest)) return;
  if (qd_LockPortPixels(source)) {
    const int sp = source->surface.pitch / 2, dp = dest->surface.pitch / 2;
    BlendPixels(source->surface.pixels + static_cast<ptrdiff_t>(d.top + dy) * sp + d.left + dx, sp,
                dest->surface.pixels + static_cast<ptrdiff_t>(d.top) * dp + d.left, dp, d.width(), d.height(), level,
                IsDisplay555() != 0);
    qd_UnlockPortPixels(source);
  }
  qd_UnlockPortPixels(dest);
}

// A saved area: the working copy callers may change, the saved copy it is
// reset from.
struct ScreenSnapshot {
  // The port the area came from; it is borrowed, and freeing the snapshot leaves it alone.
  DrawPort* port = nullptr;
  Rect rect;
  // The same size as `rect` but starting at 0, 0: the coordinates of both copies.
  Rect local;
  DrawPort* work = nullptr;
  DrawPort* saved = nullptr;
};

// Returns null when nothing of the rectangle lies on the port or a copy cannot be allocated.
// Otherwise the caller owns the snapshot and ends it with FreeScreenAreaSnapshot.
ScreenSnapshot* SnapshotScreenArea(DrawPort* port, const Rect& rect) {
  if (port == nullptr || !port->surface.surface) return nullptr;
  const Rect area = rect.Intersect(Bounds(port));
  if (area.empty()) return nullptr;
  auto* snapshot = new ScreenSnapshot{port, area, {0, 0, area.width(), area.height()}, nullptr, nullptr};
  snapshot->work = AllocOffscreenSurface(snapshot->local);
  snapshot->saved = AllocOffscreenSurface(snapshot->local);
  if (snapshot->work == nullptr || snapshot->saved == nullptr) {
    FreeScreenAreaSnapshot(snapshot);
    return nullptr;
  }
  BlitSurface(snapshot->saved->surface, snapshot->local, port->surface, area, 0);
  BlitSurface(snapshot->work->surface, snapshot->local, port->surface, area, 0);
  return snapshot;
}

void ResetSnapshotWorkCopy(ScreenSnapshot* snapshot) {
  if (snapshot != nullptr)
    BlitSurface(snapshot->work->surface, snapshot->local, snapshot->saved->surface, snapshot->local, 0);
}

// Puts back the working copy, not the saved one. To restore the original picture after drawing on
// the working copy, call ResetSnapshotWorkCopy first.
void BlitSnapshotToScreen(ScreenSnapshot* snapshot) {
  if (snapshot == nullptr) return;
  if (snapshot->port == GetBattleViewPort() && IsTrackingDirtyRects()) AddDirtyRect(snapshot->rect);
  BlitSurface(snapshot->port->surface, snapshot->rect, snapshot->work->surface, snapshot->local, 0);
}

void FreeScreenAreaSnapshot(ScreenSnapshot* snapshot) {
  if (snapshot == nullptr) return;
  FreeOffscreenSurface(snapshot->work);
  FreeOffscreenSurface(snapshot->saved);
  delete snapshot;
}

}  // namespace hf4
