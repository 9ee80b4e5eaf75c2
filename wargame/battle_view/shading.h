// Small pixel services on the display's 16-bit surfaces (5-5-5 or 5-6-5 as
// the display reports): darkening a rectangle by fixed fractions, dimming
// the screen behind a modal box, fading one surface into another, and
// saving a screen area to put it back later (the snapshot calls are
// declared with the shell's battle services).
#pragma once

#include <cstdint>

#include "platform/video/pixels.h"
#include "platform/video/window.h"

namespace hf4 {

struct DrawPort;

// Each channel of each pixel of the rectangle to x/4 + x/2, or x/4 + x/8;
// `pitch` in pixels.
void ShadePixelsThreeQuarters(uint16_t* pixels, const plat::Rect& rect, int pitch);
void ShadePixelsThreeEighths(uint16_t* pixels, const plat::Rect& rect, int pitch);
// One pixel as ShadeSurfaceRect leaves it: green counts with its top five
// bits only (so a 5-6-5 pixel comes back with its lowest green bit clear),
// grey puts (red + green + blue) / 8 + 4 into every channel first; level 0
// halves, 1 keeps 3/4, 2 keeps 7/8, others keep the whole (each term
// truncated).
uint16_t ShadeSurfacePixel(uint16_t pixel, bool grey, int level, bool is555);
// The surface gadget drawing would use instead of the dimmed screen: none.
DrawPort* GetAlternateDrawSurface();
// Each destination pixel of the rectangle becomes d (31 - level) / 32 +
// s level / 32 per channel, s from the source at the same offset from
// `source`; dirty on the view surface while tracking.
void BlendRect(DrawPort* source, DrawPort* dest, plat::Point sourcePoint, const plat::Rect& destRect, int level);
// The same on pixel buffers (pitches in pixels).
void BlendPixels(const uint16_t* source, int sourcePitch, uint16_t* dest, int destPitch, int width, int height,
                 int level, bool is555);
// Every other pixel of each row to black, rows starting alternately at
// their first and second pixel; `pitch` in pixels.
void DimPixels(uint16_t* pixels, int width, int height, int pitch);

}  // namespace hf4
