// The 2D drawing library of the menus: pixels, lines, rectangles and
// BMImage pictures drawn into one 640x480 buffer of 32-bit pixels 0x00RRGGBB
// (the draw target), plus the menus' stage hooks.
//
// Every write stays inside the 640x480 target and every read inside its
// source picture, also for the operations the menus call "unclipped"
// (positions and pictures come from the menu resource file); pixels inside
// both are drawn exactly as the operation says. Without a target nothing is
// drawn. Window thread only.
#pragma once

#include <cstdint>

#include "shooter/system/bmimage.h"

namespace ks2 {

inline constexpr int kVBlitWidth = 640;
inline constexpr int kVBlitHeight = 480;

// The clip rectangle, every edge inclusive.
struct VBlitClip {
  int32_t left, right, top, bottom;
};

// The draw target (640x480, 32 bits, no palette) and its clip rectangle.
extern BMImage vblit_Target;
extern VBlitClip vblit_Clip;

void VBLIT_INITTARGET(void* pixels);  // clip {0, 639, 0, 479}
void VBLIT_SETTARGETPIXELS(void* pixels);
void VBLIT_RESETTARGET();
void VBLIT_SETCLIP(int32_t left, int32_t top, int32_t right, int32_t bottom);

// Inside the clip rectangle only.
void VBLIT_SETPIXEL(int32_t x, int32_t y, uint32_t colour);
// Inside the screen (0..639, 0..479); outside, VBLIT_GETPIXEL stores 0.
void VBLIT_PUTPIXELSCREEN(int32_t x, int32_t y, uint32_t colour);
void VBLIT_GETPIXEL(int32_t x, int32_t y, uint32_t* colour);
// Blends with weight (bits 16..23 of weightSource) / 2 out of 128.
void VBLIT_BLENDPIXEL(int32_t x, int32_t y, uint32_t colour, uint32_t weightSource);

// x1 <= x < x2, y1 <= y < y2 after the corners are clamped into the clip
// rectangle (so the far column and row of the clip are never reached).
void VBLIT_FILLRECT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
void VBLIT_HALFBLENDRECT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// Lines include both end points; a one-point line draws nothing.
void VBLIT_DRAWLINE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// Each pixel becomes three quarters of itself plus a quarter of the colour.
void VBLIT_DRAWLINETRANS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
void VBLIT_DRAWRECT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// Translucent; the corners are blended twice.
void VBLIT_DRAWRECTCLIP(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);

// Pictures: 1 drawn, 0 missing picture or pixels (8-bit pictures also need
// their palette). Depths other than 8 and 32 draw nothing and give 1.
int VBLIT_BLITIMAGE(int32_t x, int32_t y, const BMImage* image);
// Skips index 0 of 8-bit pictures and pixels of RGB 0 of 32-bit ones.
int VBLIT_BLITIMAGETRANS(int32_t x, int32_t y, const BMImage* image);
int VBLIT_BLITIMAGECLIP(int32_t x, int32_t y, const BMImage* image);
// 32-bit pictures only, blended with weight alpha / 2 (alpha 0..255).
int VBLIT_BLITIMAGEAB(int32_t x, int32_t y, const BMImage* image, int32_t alpha);
// A 640x480 32-bit picture over the whole target.
int VBLIT_FULLSCREENBLITIMAGE(const BMImage* image);
// A w x h region from picture pixel (sx, sy) of a 32-bit picture to (dx, dy).
int VBLIT_BLITSUBIMAGE(int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w, int32_t h,
                       const BMImage* image);
// Frame k of a vertical strip of n equal frames. 8-bit: index 0 transparent;
// 32-bit: cut by the clip rectangle, pixels of alpha 0 skipped (HALF: pixels
// of RGB 0 skipped, the others blended 50%). A count of 0 or a frame at or
// past the count draws nothing (0).
int VBLIT_BLITFRAME(int32_t x, int32_t y, int32_t n, int32_t k, const BMImage* image);
int VBLIT_BLITFRAMEHALF(int32_t x, int32_t y, int32_t n, int32_t k, const BMImage* image);
// Note the order: frame, then count. 8-bit, index 0 transparent.
int VBLIT_BLITFRAME8(int32_t x, int32_t y, int32_t k, int32_t n, const BMImage* image);
// Copies x1 <= x < x2, y1 <= y < y2 (clamped to the screen) from a 640x480
// 32-bit buffer to the same place in the target.
void VBLIT_RESTORERECT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const void* source);
// Enlarges an 8- or 32-bit picture in place by factor 2..16 (at most 4 with
// flag bit 0 or 1): bit 0 repeats every pixel across, bit 1 every row down.
// 1 done, 0 refused.
int VBLIT_SCALEIMAGE(BMImage* image, int32_t factor, uint32_t flags);

// The menus' stage hooks: ten slots 0..9 around a screen's entering and
// leaving stages. Nothing installs a routine.
struct StageHooks {
  int32_t busy;
  int32_t (*poll)(int32_t slot);  // non-zero while the slot is busy
  void (*start)(int32_t slot);
  void (*stop)(int32_t slot);
};
extern StageHooks stage_Hooks;
void stage_ClearHooks();
int32_t stage_PollHooks();
int32_t stage_StartHooks();
void stage_StopHooks();

// The blends on whole 32-bit pixels (four channels, top byte included).
// Half: each channel the sum of both halves rounded down separately.
inline uint32_t vblit_Half(uint32_t a, uint32_t b) { return ((a & 0xFEFEFEFEu) >> 1) + ((b & 0xFEFEFEFEu) >> 1); }
// Three quarters of the pixel plus a quarter of the colour, by masked shifts.
inline uint32_t vblit_Quarter(uint32_t pixel, uint32_t colour) {
  const uint32_t h = (pixel & 0xFEFEFEFEu) >> 1;
  const uint32_t q = (h & 0xFEFEFEFEu) >> 1;
  const uint32_t c = (((colour & 0xFEFEFEFEu) >> 1) & 0xFEFEFEFEu) >> 1;
  return h + q + c;
}
// Each channel d + floor((s - d) x w / 128), w 0..127.
uint32_t vblit_Weighted(uint32_t target, uint32_t source, int32_t w);

}  // namespace ks2
