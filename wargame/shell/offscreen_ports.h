// The 16-bit off-screen ports the screens, gadgets, menus, panels and the
// battle view compose into, and the copy between ports that tells the battle
// view which parts of its port changed.
#pragma once

#include "wargame/Tools/qdPenBrush.h"

namespace hf4 {

// A port with its own off-screen surface of the rectangle's size (right and
// bottom give the size), not made current; null when the port table is full.
DrawPort* AllocOffscreenSurface(const plat::Rect& rect);
// Null is ignored.
void FreeOffscreenSurface(DrawPort* port);
// BlitSurface between the ports' surfaces, without a colour key; a copy into
// the battle view's port while it tracks dirty rectangles notes the
// destination rectangle first.
int BlitSurfaceTracked(DrawPort* source, DrawPort* dest, const plat::Rect& sourceRect,
                       const plat::Rect& destRect);

}  // namespace hf4
