// PNG files of frames and surfaces: screenshots, headless frame capture and
// the golden pictures of the tests.
//
// The writer stores any pixel view as 8-bit RGB (16-bit pixels widened as
// UnpackRGB does, the top byte of 32-bit pixels dropped). The reader takes
// 8-bit RGB and RGBA, non-interlaced: what the writer and ordinary tools
// produce for such pictures. Everything else, and every damaged file, is
// refused with a reason.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/pixels.h"

namespace plat {

struct PngImage {
  int width = 0;
  int height = 0;
  bool alpha = false;            // the file had an alpha channel
  std::vector<uint32_t> pixels;  // 0xAARRGGBB row by row; alpha 0xFF without one

  // The pixels as a 32-bit view (the alpha byte is the unused top byte).
  PixelView View() {
    return {reinterpret_cast<uint8_t*>(pixels.data()), width * 4, width, height, PixelFormat::XRGB8888};
  }
};

// The largest picture the reader accepts.
inline constexpr int kPngMaxSide = 16384;
inline constexpr int64_t kPngMaxPixels = int64_t(1) << 24;

// An RGB PNG of the view; empty when the view is empty or its pitch cannot
// hold a row.
std::vector<uint8_t> EncodePng(const PixelView& view);
std::optional<PngImage> DecodePng(std::span<const uint8_t> bytes, std::string* error = nullptr);

// Whole files under the programs' names (paths.h); saving is atomic.
bool SavePng(const PixelView& view, std::string_view name);
std::optional<PngImage> LoadPng(std::string_view name, std::string* error = nullptr);

}  // namespace plat
