// The 2D drawing library over the 640x480 draw target.
#include "shooter/system/vblit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shooter/system/diag.h"
#include "shooter/system/mem.h"

namespace ks2 {

BMImage vblit_Target{};
VBlitClip vblit_Clip{};
StageHooks stage_Hooks{};

namespace {

constexpr int kW = kVBlitWidth;
constexpr int kH = kVBlitHeight;

// The draw-library's messages go to the program's debug trace, which
// discards them.
void Trace(const char* text) { stub_DoNothing("%s", text); }

uint32_t* Target() { return static_cast<uint32_t*>(vblit_Target.image); }

bool InScreen(int64_t x, int64_t y) { return x >= 0 && x < kW && y >= 0 && y < kH; }

bool InClip(int64_t x, int64_t y) {
  return x >= vblit_Clip.left && x <= vblit_Clip.right && y >= vblit_Clip.top && y <= vblit_Clip.bottom;
}

// The clip rectangle limited to the screen: what every clipped write uses,
// so that a clip set wider than the target never reaches past it. With the
// clip the menus set (the whole screen) it is the clip itself.
VBlitClip ScreenClip() {
  return {std::max(vblit_Clip.left, 0), std::min(vblit_Clip.right, kW - 1), std::max(vblit_Clip.top, 0),
          std::min(vblit_Clip.bottom, kH - 1)};
}

// A rectangle of picture pixels and where it lands: `cols` x `rows` pixels
// from picture pixel (srcX, srcY) to target pixel (dstX, dstY).
struct Cut {
  int32_t srcX, srcY, dstX, dstY, cols, rows;
};

// The part of a w x h region, taken at (sx, sy) of a picture of iw x ih and
// put at (x, y), that lies inside both the picture and the screen; false
// when nothing does.
bool CutRegion(int64_t x, int64_t y, int64_t sx, int64_t sy, int64_t w, int64_t h, int64_t iw, int64_t ih,
               Cut* cut) {
  const int64_t c0 = std::max({int64_t{0}, -sx, -x});
  const int64_t c1 = std::min({w, iw - sx, kW - x});
  const int64_t r0 = std::max({int64_t{0}, -sy, -y});
  const int64_t r1 = std::min({h, ih - sy, kH - y});
  if (c1 <= c0 || r1 <= r0) return false;
  *cut = {static_cast<int32_t>(sx + c0), static_cast<int32_t>(sy + r0), static_cast<int32_t>(x + c0),
          static_cast<int32_t>(y + r0), static_cast<int32_t>(c1 - c0), static_cast<int32_t>(r1 - r0)};
  return true;
}

// The checks every picture operation starts with.
bool HasPixels(const BMImage* image) {
  if (!image) {
    Trace("VBLIT_BLITIMAGE: 'srcimage' is NULL");
    return false;
  }
  if (!image->image) {
    Trace("VBLIT_BLITIMAGE: 'srcimage->image' is NULL");
    return false;
  }
  return true;
}

// An 8-bit picture whose palette could not be had keeps its pixels without
// one: it draws nothing.
bool Drawable(const BMImage& image) {
  return image.width > 0 && image.height > 0 && (image.bits != 8 || image.palette);
}

// Copies the cut of an 8-bit or 32-bit picture; `Put` gets the target pixel
// and the source pixel (8-bit ones through the palette) and index (8-bit)
// or pixel (32-bit).
template <class Put>
void DrawCut(const BMImage& image, const Cut& cut, Put put) {
  uint32_t* dst = Target() + static_cast<size_t>(cut.dstY) * kW + cut.dstX;
  const size_t stride = static_cast<size_t>(image.width);
  const size_t first = static_cast<size_t>(cut.srcY) * stride + static_cast<size_t>(cut.srcX);
  for (int32_t r = 0; r < cut.rows; ++r, dst += kW) {
    if (image.bits == 8) {
      const uint8_t* src = static_cast<const uint8_t*>(image.image) + first + r * stride;
      for (int32_t c = 0; c < cut.cols; ++c) put(dst[c], image.palette[src[c]], src[c]);
    } else {
      const uint32_t* src = static_cast<const uint32_t*>(image.image) + first + r * stride;
      for (int32_t c = 0; c < cut.cols; ++c) put(dst[c], src[c], src[c]);
    }
  }
}

int BlitWhole(int32_t x, int32_t y, const BMImage* image, bool transparent) {
  if (!HasPixels(image)) return 0;
  if (!Drawable(*image)) return 0;
  if (!Target() || (image->bits != 8 && image->bits != 32)) return 1;
  Cut cut;
  if (!CutRegion(x, y, 0, 0, image->width, image->height, image->width, image->height, &cut)) return 1;
  if (!transparent && image->bits == 32) {
    const auto* src = static_cast<const uint32_t*>(image->image);
    for (int32_t r = 0; r < cut.rows; ++r)
      std::memcpy(Target() + static_cast<size_t>(cut.dstY + r) * kW + cut.dstX,
                  src + static_cast<size_t>(cut.srcY + r) * image->width + cut.srcX, cut.cols * 4u);
    return 1;
  }
  const bool eight = image->bits == 8;
  DrawCut(*image, cut, [&](uint32_t& d, uint32_t s, uint32_t raw) {
    if (!transparent || (eight ? raw != 0 : (raw & 0xFFFFFFu) != 0)) d = s;
  });
  return 1;
}

// Frame k of n of a vertical strip; 0 when there is no such frame.
bool FrameRows(const BMImage& image, int32_t n, int32_t k, int64_t* top, int64_t* height) {
  if (n <= 0 || k < 0 || k >= n) return false;
  *height = static_cast<uint32_t>(image.height) / static_cast<uint32_t>(n);
  *top = k * *height;
  return *height > 0;
}

// The 32-bit frame path: cut by the clip rectangle one edge a direction (a
// frame starting left of the clip is cut there, otherwise one reaching past
// the right edge is cut to right - x columns), then kept inside the screen.
template <class Put>
void DrawFrame32(int64_t x, int64_t y, const BMImage& image, int64_t top, int64_t fh, Put put) {
  const VBlitClip& c = vblit_Clip;
  const int64_t w = image.width;
  if (x > c.right || y > c.bottom || x + w < c.left || y + fh < c.top) return;
  int64_t skipX = 0, cols = w, skipY = 0, rows = fh;
  if (x < c.left) {
    skipX = c.left - x;
    cols = w - skipX;
  } else if (x + w > c.right) {
    cols = c.right - x;
  }
  if (y < c.top) {
    skipY = c.top - y;
    rows = fh - skipY;
  } else if (y + fh > c.bottom) {
    rows = c.bottom - y;
  }
  Cut cut;
  if (cols <= 0 || rows <= 0 ||
      !CutRegion(x + skipX, y + skipY, skipX, top + skipY, cols, rows, image.width, top + fh, &cut))
    return;
  DrawCut(image, cut, put);
}

int BlitFrame(int32_t x, int32_t y, int32_t n, int32_t k, const BMImage* image, bool half) {
  if (!HasPixels(image)) return 0;
  int64_t top = 0, fh = 0;
  if (!Drawable(*image) || !FrameRows(*image, n, k, &top, &fh)) return 0;
  if (!Target()) return 1;
  if (image->bits == 8) {
    Cut cut;
    if (CutRegion(x, y, 0, top, image->width, fh, image->width, top + fh, &cut))
      DrawCut(*image, cut, [](uint32_t& d, uint32_t s, uint32_t raw) {
        if (raw) d = s;
      });
  } else if (image->bits == 32) {
    if (half)
      DrawFrame32(x, y, *image, top, fh, [](uint32_t& d, uint32_t s, uint32_t) {
        if (s & 0xFFFFFFu) d = vblit_Half(s & 0xFFFFFFu, d);
      });
    else
      DrawFrame32(x, y, *image, top, fh, [](uint32_t& d, uint32_t s, uint32_t) {
        if (s >> 24) d = s;
      });
  }
  return 1;
}

// A row blended channel by channel (the bytes of the pixels in memory
// order). With w below 128 each result lies between d and s, so the
// saturation of the blend never bites.
void BlendRow(uint8_t* dst, const uint8_t* src, size_t bytes, int32_t w) {
  for (size_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>(dst[i] + (((src[i] - dst[i]) * w) >> 7));
}

// Cohen-Sutherland cut of a segment to the rectangle r (all edges
// inclusive): first against the vertical edges, then the horizontal ones,
// each crossing by truncating division from the current end points. The
// products are formed in the compilers' 128-bit integers, since end points
// may lie anywhere in 32 bits. An empty rectangle takes nothing.
bool CutSegment(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2, const VBlitClip& r) {
  if (r.right < r.left || r.bottom < r.top) return false;
  auto code = [&](int64_t x, int64_t y) {
    int c = 0;
    if (x < r.left)
      c |= 8;
    else if (x > r.right)
      c |= 4;
    if (y < r.top)
      c |= 2;
    else if (y > r.bottom)
      c |= 1;
    return c;
  };
  // Moves (a, b) along the segment to where its first coordinate is `edge`.
  auto cross = [](int64_t& a, int64_t& b, int64_t oa, int64_t ob, int64_t edge) {
    using Wide = __int128;
    b += static_cast<int64_t>(Wide{ob - b} * (edge - a) / (oa - a));
    a = edge;
  };
  if (code(x1, y1) & code(x2, y2)) return false;
  if (!(code(x1, y1) | code(x2, y2))) return true;
  if (x1 < r.left) cross(x1, y1, x2, y2, r.left);
  else if (x1 > r.right) cross(x1, y1, x2, y2, r.right);
  if (x2 < r.left) cross(x2, y2, x1, y1, r.left);
  else if (x2 > r.right) cross(x2, y2, x1, y1, r.right);
  if (code(x1, y1) & code(x2, y2)) return false;
  if (y1 < r.top) cross(y1, x1, y2, x2, r.top);
  else if (y1 > r.bottom) cross(y1, x1, y2, x2, r.bottom);
  if (y2 < r.top) cross(y2, x2, y1, x1, r.top);
  else if (y2 > r.bottom) cross(y2, x2, y1, x1, r.bottom);
  return !(code(x1, y1) & code(x2, y2)) && !(code(x1, y1) | code(x2, y2));
}

// The 16.16 walk along the longer axis from the end with the smaller
// coordinate there (y-major when both differences are equal).
template <class Plot>
void WalkLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plot plot) {
  const int32_t dx = x2 - x1, dy = y2 - y1;
  if (dx == 0 && dy == 0) return;
  if (std::abs(dy) < std::abs(dx)) {
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    const int32_t step = (y2 - y1) * 65536 / (x2 - x1);
    int32_t fy = (y1 << 16) + 0x8000;
    for (int32_t x = x1; x <= x2; ++x, fy += step) plot(x, fy >> 16);
  } else {
    if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
    const int32_t step = (x2 - x1) * 65536 / (y2 - y1);
    int32_t fx = (x1 << 16) + 0x8000;
    for (int32_t y = y1; y <= y2; ++y, fx += step) plot(fx >> 16, y);
  }
}

template <class Blend>
void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Blend blend) {
  if (!Target()) return;
  const VBlitClip c = ScreenClip();
  x1 = std::clamp(x1, c.left, std::max(c.left, c.right));
  x2 = std::clamp(x2, c.left, std::max(c.left, c.right));
  y1 = std::clamp(y1, c.top, std::max(c.top, c.bottom));
  y2 = std::clamp(y2, c.top, std::max(c.top, c.bottom));
  for (int32_t y = y1; y < y2; ++y) {
    uint32_t* row = Target() + static_cast<size_t>(y) * kW;
    for (int32_t x = x1; x < x2; ++x) row[x] = blend(row[x]);
  }
}

}  // namespace

uint32_t vblit_Weighted(uint32_t target, uint32_t source, int32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t d = (target >> shift) & 0xFF, s = (source >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::clamp(d + (((s - d) * w) >> 7), 0, 255)) << shift;
  }
  return out;
}

void VBLIT_INITTARGET(void* pixels) {
  vblit_Target = {kW, kH, nullptr, 32, pixels};
  vblit_Clip = {0, kW - 1, 0, kH - 1};
}

void VBLIT_SETTARGETPIXELS(void* pixels) { vblit_Target.image = pixels; }

void VBLIT_RESETTARGET() { vblit_Target = BMImage{}; }

void VBLIT_SETCLIP(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  vblit_Clip = {left, right, top, bottom};
}

void VBLIT_SETPIXEL(int32_t x, int32_t y, uint32_t colour) {
  if (Target() && InClip(x, y) && InScreen(x, y)) Target()[static_cast<size_t>(y) * kW + x] = colour;
}

void VBLIT_PUTPIXELSCREEN(int32_t x, int32_t y, uint32_t colour) {
  if (Target() && InScreen(x, y)) Target()[static_cast<size_t>(y) * kW + x] = colour;
}

void VBLIT_GETPIXEL(int32_t x, int32_t y, uint32_t* colour) {
  *colour = Target() && InScreen(x, y) ? Target()[static_cast<size_t>(y) * kW + x] : 0;
}

void VBLIT_BLENDPIXEL(int32_t x, int32_t y, uint32_t colour, uint32_t weightSource) {
  if (!Target() || !InClip(x, y) || !InScreen(x, y)) return;
  uint32_t& d = Target()[static_cast<size_t>(y) * kW + x];
  d = vblit_Weighted(d, colour, static_cast<int32_t>((weightSource >> 16) & 0xFF) >> 1);
}

void VBLIT_FILLRECT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  FillRect(x1, y1, x2, y2, [colour](uint32_t) { return colour; });
}

void VBLIT_HALFBLENDRECT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  FillRect(x1, y1, x2, y2, [colour](uint32_t d) { return vblit_Half(d, colour); });
}

void VBLIT_DRAWLINE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  if (!Target()) return;
  // The left and top edges of the cut are 0; the pixels still pass the
  // whole clip rectangle.
  const VBlitClip c = ScreenClip();
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  if (!CutSegment(ax, ay, bx, by, {0, c.right, 0, c.bottom})) return;
  WalkLine(static_cast<int32_t>(ax), static_cast<int32_t>(ay), static_cast<int32_t>(bx), static_cast<int32_t>(by),
           [colour](int32_t x, int32_t y) { VBLIT_SETPIXEL(x, y, colour); });
}

void VBLIT_DRAWLINETRANS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  if (!Target()) return;
  const VBlitClip c = ScreenClip();
  if (c.right - c.left <= 0 || c.bottom - c.top <= 0) return;
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  if (!CutSegment(ax, ay, bx, by, c)) return;
  WalkLine(static_cast<int32_t>(ax), static_cast<int32_t>(ay), static_cast<int32_t>(bx), static_cast<int32_t>(by),
           [colour](int32_t x, int32_t y) {
             uint32_t& d = Target()[static_cast<size_t>(y) * kW + x];
             d = vblit_Quarter(d, colour);
           });
}

void VBLIT_DRAWRECT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  VBLIT_DRAWLINE(x1, y1, x2, y1, colour);
  VBLIT_DRAWLINE(x1, y2, x2, y2, colour);
  VBLIT_DRAWLINE(x1, y1, x1, y2, colour);
  VBLIT_DRAWLINE(x2, y1, x2, y2, colour);
}

void VBLIT_DRAWRECTCLIP(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  VBLIT_DRAWLINETRANS(x1, y1, x2, y1, colour);
  VBLIT_DRAWLINETRANS(x1, y2, x2, y2, colour);
  VBLIT_DRAWLINETRANS(x1, y1, x1, y2, colour);
  VBLIT_DRAWLINETRANS(x2, y1, x2, y2, colour);
}

int VBLIT_BLITIMAGE(int32_t x, int32_t y, const BMImage* image) { return BlitWhole(x, y, image, false); }

int VBLIT_BLITIMAGETRANS(int32_t x, int32_t y, const BMImage* image) { return BlitWhole(x, y, image, true); }

// Tested against the screen pixel by pixel: with every blit kept inside the
// screen this is the transparent copy.
int VBLIT_BLITIMAGECLIP(int32_t x, int32_t y, const BMImage* image) { return BlitWhole(x, y, image, true); }

int VBLIT_BLITIMAGEAB(int32_t x, int32_t y, const BMImage* image, int32_t alpha) {
  if (!HasPixels(image)) return 0;
  if (image->bits != 32) {
    Trace("VBLIT_BLITIMAGEAB: source image must be 32bit");
    return 0;
  }
  Cut cut;
  if (!Target() || !CutRegion(x, y, 0, 0, image->width, image->height, image->width, image->height, &cut)) return 1;
  const int32_t w = std::clamp(alpha, 0, 255) >> 1;
  const auto* src = static_cast<const uint32_t*>(image->image);
  for (int32_t r = 0; r < cut.rows; ++r)
    BlendRow(reinterpret_cast<uint8_t*>(Target() + static_cast<size_t>(cut.dstY + r) * kW + cut.dstX),
             reinterpret_cast<const uint8_t*>(src + static_cast<size_t>(cut.srcY + r) * image->width + cut.srcX),
             cut.cols * 4u, w);
  return 1;
}

int VBLIT_FULLSCREENBLITIMAGE(const BMImage* image) {
  if (!image) {
    Trace("VBLIT_FULLSCREENBLITIMAGE: 'srcimage' is NULL");
    return 0;
  }
  if (!image->image) {
    Trace("VBLIT_FULLSCREENBLITIMAGE: 'srcimage->image' is NULL");
    return 0;
  }
  if (image->width != kW || image->height != kH || image->bits != 32) {
    Trace("VBLIT_FULLSCREENBLITIMAGE: Image properties are invalid");
    return 0;
  }
  if (Target()) std::memcpy(Target(), image->image, size_t{kW} * kH * 4);
  return 1;
}

int VBLIT_BLITSUBIMAGE(int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w, int32_t h,
                       const BMImage* image) {
  if (!HasPixels(image)) return 0;
  if (image->bits != 32) return 0;
  Cut cut;
  const int64_t cols = std::min(w, image->width), rows = std::min(h, image->height);
  if (!Target() || !CutRegion(dx, dy, sx, sy, cols, rows, image->width, image->height, &cut)) return 1;
  const auto* src = static_cast<const uint32_t*>(image->image);
  for (int32_t r = 0; r < cut.rows; ++r)
    std::memcpy(Target() + static_cast<size_t>(cut.dstY + r) * kW + cut.dstX,
                src + static_cast<size_t>(cut.srcY + r) * image->width + cut.srcX, cut.cols * 4u);
  return 1;
}

int VBLIT_BLITFRAME(int32_t x, int32_t y, int32_t n, int32_t k, const BMImage* image) {
  return BlitFrame(x, y, n, k, image, false);
}

int VBLIT_BLITFRAMEHALF(int32_t x, int32_t y, int32_t n, int32_t k, const BMImage* image) {
  return BlitFrame(x, y, n, k, image, true);
}

int VBLIT_BLITFRAME8(int32_t x, int32_t y, int32_t k, int32_t n, const BMImage* image) {
  if (!HasPixels(image)) return 0;
  int64_t top = 0, fh = 0;
  if (!Drawable(*image) || !image->palette || !FrameRows(*image, n, k, &top, &fh)) return 0;
  Cut cut;
  if (!Target() || !CutRegion(x, y, 0, top, image->width, fh, image->width, top + fh, &cut)) return 1;
  // Read as indices whatever the depth says.
  const auto* pixels = static_cast<const uint8_t*>(image->image);
  for (int32_t r = 0; r < cut.rows; ++r) {
    uint32_t* dst = Target() + static_cast<size_t>(cut.dstY + r) * kW + cut.dstX;
    const uint8_t* src = pixels + static_cast<size_t>(cut.srcY + r) * image->width + cut.srcX;
    for (int32_t c = 0; c < cut.cols; ++c)
      if (src[c]) dst[c] = image->palette[src[c]];
  }
  return 1;
}

void VBLIT_RESTORERECT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const void* source) {
  if (!source || !Target()) return;
  x1 = std::clamp(x1, 0, kW);
  x2 = std::clamp(x2, 0, kW);
  y1 = std::clamp(y1, 0, kH);
  y2 = std::clamp(y2, 0, kH);
  if (x2 <= x1) return;
  const auto* src = static_cast<const uint32_t*>(source);
  for (int32_t y = y1; y < y2; ++y) {
    const size_t at = static_cast<size_t>(y) * kW + x1;
    std::memcpy(Target() + at, src + at, static_cast<size_t>(x2 - x1) * 4);
  }
}

int VBLIT_SCALEIMAGE(BMImage* image, int32_t factor, uint32_t flags) {
  const bool grows = (flags & 3) != 0;
  if (factor < 2 || factor > 16 || (flags & 0xFF) == 0 || (factor > 4 && grows) || !image || !image->image)
    return 0;
  // Only the depths whose pixels fill width x height x bytes of the block.
  if ((image->bits != 8 && image->bits != 32) || image->width <= 0 || image->height <= 0 ||
      image->width > kBMImageMaxSide || image->height > kBMImageMaxSide)
    return 0;
  const size_t bytes = static_cast<size_t>(image->bits / 8);
  const size_t w = static_cast<size_t>(image->width), h = static_cast<size_t>(image->height);
  auto* block = static_cast<uint8_t*>(
      mem_GetMemEx(w * h * bytes * static_cast<size_t>(factor) * (grows ? factor : 1), 4, 0, "BlahDeBlah"));
  if (!block) return 0;
  const size_t across = (flags & 1) ? factor : 1, down = (flags & 2) ? factor : 1;
  const size_t rowBytes = w * bytes * across;
  const auto* src = static_cast<const uint8_t*>(image->image);
  uint8_t* out = block;
  for (size_t y = 0; y < h; ++y) {
    uint8_t* row = out;
    for (size_t x = 0; x < w; ++x)
      for (size_t i = 0; i < across; ++i, out += bytes) std::memcpy(out, src + (y * w + x) * bytes, bytes);
    for (size_t i = 1; i < down; ++i, out += rowBytes) std::memcpy(out, row, rowBytes);
  }
  mem_FreeMem(image->image);
  image->image = block;
  image->width = static_cast<int32_t>(w * across);
  image->height = static_cast<int32_t>(h * down);
  return 1;
}

void stage_ClearHooks() { stage_Hooks = StageHooks{}; }

int32_t stage_PollHooks() {
  stage_Hooks.busy = 0;
  if (stage_Hooks.poll)
    for (int32_t slot = 0; slot < 10; ++slot)
      if (stage_Hooks.poll(slot)) stage_Hooks.busy = 1;
  return stage_Hooks.busy;
}

int32_t stage_StartHooks() {
  stage_Hooks.busy = 1;
  if (stage_Hooks.start)
    for (int32_t slot = 0; slot < 10; ++slot) stage_Hooks.start(slot);
  return 1;
}

void stage_StopHooks() {
  stage_Hooks.busy = 0;
  if (stage_Hooks.stop)
    for (int32_t slot = 0; slot < 10; ++slot) stage_Hooks.stop(slot);
}

}  // namespace ks2
