// The mission's 2D layer (HUD, notices, name tags, command map, overlay
// windows) draws into a `VirtualScreen`: row tables over the current frame's
// colour plane and, where the display has one, its depth plane, with a clip
// rectangle. Most callers place things in a fixed 1024 x 768 virtual space
// scaled to the surface; lines and shapes work in surface pixels. Lines and
// text also write a 16-bit depth so that the hardware display, which draws
// the 3D objects after the 2D layer, keeps them in front.
//
// The clip rectangle may be larger than the surface (the reset clip is the
// whole virtual screen on every surface): pixels outside the clip rectangle
// are clipped as the clip says, and on top of that no pixel outside the
// attached surface is ever written.
//
// Also here: the screenshot writer and the dirty rectangle the menu screens
// use to limit their redraws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ks2 {

struct BitmapFont;

inline constexpr int kVScreenRows = 1024;     // row-table entries: the tallest surface
inline constexpr int kVScreenMaxWidth = 2048;
inline constexpr int kVirtualWidth = 1024, kVirtualHeight = 768;

struct VirtualScreen {
  uint32_t* colour;
  uint32_t* colourRows[kVScreenRows];
  uint32_t* depth;  // null without a depth plane
  uint32_t* depthRows[kVScreenRows];
  int32_t width, height, pitch;  // pitch in bytes
  int32_t clipX1, clipY1, clipX2, clipY2;  // inclusive
};

// What `vscreen_Attach` binds: pitch 0 stands for width x 4.
struct VScreenFrame {
  int32_t width, height, pitch;
  uint32_t* colour;
  uint32_t* depth;
};

// Rebuilds the row tables when the frame differs from the bound one and
// returns the depth plane. A frame wider than 2048 or taller than 1024
// pixels (or without a colour plane) is refused: the screen is left with no
// surface, so nothing draws, and the result is null.
uint32_t* vscreen_Attach(VirtualScreen* screen, VScreenFrame* frame);

void vscreen_ResetClip(VirtualScreen* screen);  // 0, 0, 1023, 767
void vscreen_SetClip(VirtualScreen* screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

void vscreen_VirtualToSurface(const VirtualScreen* screen, int32_t* x, int32_t* y);
void vscreen_SurfaceToVirtual(const VirtualScreen* screen, int32_t* x, int32_t* y);

inline constexpr int32_t kVScreenAlignLeft = 0, kVScreenAlignRight = 1, kVScreenAlignCentre = 2;
// (x, y) virtual.
void vscreen_DrawText(const VirtualScreen* screen, int32_t x, int32_t y, int32_t depth, const char* text,
                      const BitmapFont* font, uint32_t colour, int32_t alignment);
// (x, y) in surface pixels.
void vscreen_DrawTextAt(const VirtualScreen* screen, int32_t x, int32_t y, int32_t depth, const char* text,
                        const BitmapFont* font, uint32_t colour, int32_t alignment);

// Surface pixels; the depth runs from one end's depth to the other's.
void vscreen_DrawLine(const VirtualScreen* screen, int32_t x1, int32_t y1, int32_t depth1, int32_t x2,
                      int32_t y2, int32_t depth2, uint32_t colour);
// The ends in virtual coordinates (clipped there, then scaled).
void vscreen_DrawLineVirtual(const VirtualScreen* screen, int32_t x1, int32_t y1, int32_t depth1, int32_t x2,
                             int32_t y2, int32_t depth2, uint32_t colour);
// Each pixel becomes the average of itself and the colour; no depth.
void vscreen_BlendLine(const VirtualScreen* screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       uint32_t colour);

struct VScreenCircle {
  int32_t x, y;
  int32_t unused;
  int32_t radius;
  uint32_t outline, fill;  // 0: not drawn
};
void vscreen_DrawCircle(const VirtualScreen* screen, const VScreenCircle* circle);

// Shapes drawn with `vscreen_DrawLine`, surface pixels, one depth.
void vscreen_DrawRect(const VirtualScreen* screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t depth,
                      uint32_t colour);
void vscreen_DrawBox(const VirtualScreen* screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t depth,
                     uint32_t outline, uint32_t fill);
void vscreen_DrawDiamond(const VirtualScreen* screen, int32_t x, int32_t y, int32_t depth, int32_t s,
                         uint32_t colour);
void vscreen_DrawTriangle(const VirtualScreen* screen, int32_t x, int32_t y, int32_t depth, int32_t s,
                          uint32_t colour);
void vscreen_DrawPlus(const VirtualScreen* screen, int32_t x, int32_t y, int32_t depth, int32_t s,
                      uint32_t colour);
void vscreen_DrawCross(const VirtualScreen* screen, int32_t x, int32_t y, int32_t depth, int32_t s,
                       uint32_t colour);

// Adds an 8-bit picture's palette words to the frame byte by byte,
// saturating at 255; clipped to the surface. Any width: an odd width's last
// pixel is added alone.
void vscreen_AddSprite(const VirtualScreen* screen, int32_t x, int32_t y, const uint8_t* pixels, int32_t width,
                       int32_t rows, const uint32_t* palette);

// Run-length codes one scan line of a screenshot plane into `out` (room for
// 2n bytes) and gives the coded length: runs of at most 63 equal bytes; a
// single byte below 192 stands alone, anything else is a count byte (192 +
// the run) and the byte.
size_t vscreen_CodeScanLine(const uint8_t* in, size_t n, uint8_t* out);

// Writes the frame as "SS0000.pcx" .. "SS9998.pcx" (the first name not on
// disk), a 24-bit run-length PCX; nothing when every name is taken, the
// file cannot be created or no buffer can be had.
void vscreen_WriteScreenshot(const VirtualScreen* screen);

struct DirtyRect {
  int32_t minX, maxX, minY, maxY;
};
DirtyRect& dirty_Get();
void dirty_Reset();  // 320, 320, 200, 200
void dirty_AddRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

}  // namespace ks2
