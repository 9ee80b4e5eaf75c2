/*
 * Creates and frees 16-bit drawing ports and copies between their surfaces, noting changes to the
 * battle view's port.
 */
#include "wargame/shell/offscreen_ports.h"

#include "wargame/shell/display_neighbours.h"

namespace hf4 {

DrawPort* AllocOffscreenSurface(const plat::Rect& rect) {
  DrawPort* port = nullptr;
  if (qd_NewGWorld(&port, 16, rect) != 0) return nullptr;
  return port;
}

void FreeOffscreenSurface(DrawPort* port) {
  if (port) qd_DisposeGWorld(port);
}

int BlitSurfaceTracked(DrawPort* source, DrawPort* dest, const plat::Rect& sourceRect,
                       const plat::Rect& destRect) {
  if (!source || !dest) return 0;
  // Noted before the copy, so the rectangle counts as changed even if the blit fails.
  if (IsTrackingDirtyRects() && dest == GetBattleViewPort()) AddDirtyRect(destRect);
  return BlitSurface(dest->surface, destRect, source->surface, sourceRect, 0);
}

}  // namespace hf4
