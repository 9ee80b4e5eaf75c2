// Pixel formats and a non-owning view of pixel memory.
//
// The wargame draws in 16-bit pixels, 5-5-5 or 5-6-5 as chosen per run; the
// shooter draws in 32-bit pixels (0x00RRGGBB in a little-endian word).
// Presentation, frame capture and every copy routine take a PixelView.
#pragma once

#include <cstdint>

namespace plat {

enum class PixelFormat : uint8_t {
  RGB555,    // 16-bit, bit 15 unused: 0RRRRRGG GGGBBBBB
  RGB565,    // 16-bit: RRRRRGGG GGGBBBBB
  XRGB8888,  // 32-bit: 0x00RRGGBB
};

constexpr int BytesPerPixel(PixelFormat f) { return f == PixelFormat::XRGB8888 ? 4 : 2; }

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
