// Pixel formats, rectangles and a non-owning view of pixel memory.
//
// The wargame draws in 16-bit pixels, 5-5-5 or 5-6-5 as chosen per run; the
// shooter draws in 32-bit pixels (0x00RRGGBB in a little-endian word).
// Presentation, frame capture and every copy routine take a PixelView.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace plat {

enum class PixelFormat : uint8_t {
  RGB555,    // 16-bit, bit 15 unused: 0RRRRRGG GGGBBBBB
  RGB565,    // 16-bit: RRRRRGGG GGGBBBBB
  XRGB8888,  // 32-bit: 0x00RRGGBB
};

constexpr int BytesPerPixel(PixelFormat f) { return f == PixelFormat::XRGB8888 ? 4 : 2; }

// The bits of a pixel that carry colour: what a colour key compares.
constexpr uint32_t ColourMask(PixelFormat f) {
  switch (f) {
    case PixelFormat::RGB555: return 0x7FFF;
    case PixelFormat::RGB565: return 0xFFFF;
    case PixelFormat::XRGB8888: return 0x00FFFFFF;
  }
  return 0;
}

struct RGB8 {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const RGB8&, const RGB8&) = default;
};

// 8-bit channels to a pixel of the format (the low bits are dropped).
constexpr uint32_t PackRGB(PixelFormat f, uint8_t r, uint8_t g, uint8_t b) {
  switch (f) {
    case PixelFormat::RGB555: return uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(b >> 3);
    case PixelFormat::RGB565: return uint32_t(r >> 3) << 11 | uint32_t(g >> 2) << 5 | uint32_t(b >> 3);
    case PixelFormat::XRGB8888: return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
  }
  return 0;
}
constexpr uint32_t PackRGB(PixelFormat f, RGB8 c) { return PackRGB(f, c.r, c.g, c.b); }

// A pixel to 8-bit channels. Short channels are widened by repeating their
// top bits, so full intensity stays 255 and black stays 0.
constexpr RGB8 UnpackRGB(PixelFormat f, uint32_t p) {
  auto w5 = [](uint32_t v) { return uint8_t(v << 3 | v >> 2); };
  auto w6 = [](uint32_t v) { return uint8_t(v << 2 | v >> 4); };
  switch (f) {
    case PixelFormat::RGB555: return {w5(p >> 10 & 31), w5(p >> 5 & 31), w5(p & 31)};
    case PixelFormat::RGB565: return {w5(p >> 11 & 31), w6(p >> 5 & 63), w5(p & 31)};
    case PixelFormat::XRGB8888: return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
  }
  return {};
}

// A rectangle as the programs' RECTs: right and bottom exclusive.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;

  static constexpr Rect XYWH(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr bool empty() const { return right <= left || bottom <= top; }
  constexpr bool Contains(int x, int y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  constexpr Rect Intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  }
  constexpr Rect Offset(int dx, int dy) const {
    return {left + dx, top + dy, right + dx, bottom + dy};
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Pixels somebody else owns: a surface's memory while it is locked, a frame
// buffer, a window's streaming texture. Cheap to copy. Narrowing with Sub()
// is the one place a view is clipped; its coordinates then start at the
// top-left of what remained.
struct PixelView {
  uint8_t* pixels = nullptr;
  int pitch = 0;  // bytes from one row to the next
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::RGB565;

  bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
  uint8_t* Row(int y) const { return pixels + static_cast<intptr_t>(y) * pitch; }
  Rect Bounds() const { return {0, 0, width, height}; }
  int RowBytes() const { return width * BytesPerPixel(format); }

  // The part of `r` inside the view; empty when they do not meet.
  PixelView Sub(const Rect& r) const {
    Rect c = r.Intersect(Bounds());
    if (empty() || c.empty()) return {nullptr, pitch, 0, 0, format};
    return {Row(c.top) + static_cast<intptr_t>(c.left) * BytesPerPixel(format), pitch, c.width(),
            c.height(), format};
  }

  // One pixel; the caller keeps (x, y) inside the view.
  uint32_t Get(int x, int y) const {
    const uint8_t* p = Row(y) + static_cast<intptr_t>(x) * BytesPerPixel(format);
    if (format == PixelFormat::XRGB8888) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  void Set(int x, int y, uint32_t v) const {
    uint8_t* p = Row(y) + static_cast<intptr_t>(x) * BytesPerPixel(format);
    if (format == PixelFormat::XRGB8888) {
      std::memcpy(p, &v, 4);
    } else {
      uint16_t s = static_cast<uint16_t>(v);
      std::memcpy(p, &s, 2);
    }
  }
};

}  // namespace plat
