// Pixel formats and a non-owning view of pixel memory.
//
// The wargame draws in 16-bit pixels, 5-5-5 or 5-6-5 as chosen per run; the
// shooter draws in 32-bit pixels (0x00RRGGBB in a little-endian word).
// Presentation, frame capture and every copy routine take a PixelView.
#pragma once

#include <algorithm>
#include <cstdint>

namespace plat {

enum class PixelFormat : uint8_t {
  RGB555,    // 16-bit, bit 15 unused: 0RRRRRGG GGGBBBBB
  RGB565,    // 16-bit: RRRRRGGG GGGBBBBB
  XRGB8888,  // 32-bit: 0x00RRGGBB
};

constexpr int BytesPerPixel(PixelFormat f) { return f == PixelFormat::XRGB8888 ? 4 : 2; }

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

struct PixelView {
  uint8_t* pixels = nullptr;
  int pitch = 0;  // bytes from one row to the next
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::RGB565;

  bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
  uint8_t* Row(int y) const { return pixels + static_cast<intptr_t>(y) * pitch; }
};

}  // namespace plat
