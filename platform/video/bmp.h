// BMP pictures, the format the options sheet's credit rolls are stored in.
//
// The reader takes uncompressed Windows BMPs (a header of 40 bytes or more)
// of 8 bits with a palette or of 24 bits, stored bottom-up or top-down.
// The size is checked against the file before any pixel is read; every other
// kind, and every damaged file, is refused with a reason.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/pixels.h"

namespace plat {

struct BmpImage {
  int width = 0;
  int height = 0;
  int depth = 0;                 // 8 or 24, as stored
  std::vector<uint32_t> pixels;  // 0xFFRRGGBB row by row, top row first

  PixelView View() {
    return {reinterpret_cast<uint8_t*>(pixels.data()), width * 4, width, height, PixelFormat::XRGB8888};
  }
};

// The largest picture the reader accepts.
inline constexpr int kBmpMaxSide = 16384;
inline constexpr int64_t kBmpMaxPixels = int64_t(1) << 24;

std::optional<BmpImage> DecodeBmp(std::span<const uint8_t> bytes, std::string* error = nullptr);

// A whole file under the programs' names (paths.h).
std::optional<BmpImage> LoadBmp(std::string_view name, std::string* error = nullptr);

}  // namespace plat
