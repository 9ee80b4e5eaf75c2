#include "tools/lib/image_writers.h"

#include "platform/core/bytes.h"

namespace demo {

std::vector<uint8_t> PcxFile8(int width, int height, int bytesPerLine, std::span<const uint8_t> rows,
                              std::span<const uint8_t> paletteRgb) {
  plat::ByteWriter w;
  w.u8(10);  // maker
  w.u8(5);   // version
  w.u8(1);   // run-length coding
  w.u8(8);   // bits per pixel
  w.i16(0);
  w.i16(0);
  w.i16(static_cast<int16_t>(width - 1));
  w.i16(static_cast<int16_t>(height - 1));
  w.u16(72);
  w.u16(72);
  w.Zeros(48);  // 16-colour palette
  w.u8(0);
  w.u8(1);  // planes
  w.u16(static_cast<uint16_t>(bytesPerLine));
  w.u16(1);  // colour palette
  w.Zeros(58);
  for (int y = 0; y < height; ++y) {
    std::span<const uint8_t> row = rows.subspan(static_cast<size_t>(y) * bytesPerLine, bytesPerLine);
    for (size_t x = 0; x < row.size();) {
      size_t run = 1;
      while (x + run < row.size() && run < 63 && row[x + run] == row[x]) ++run;
      if (run > 1 || row[x] >= 0xC0) w.u8(static_cast<uint8_t>(0xC0 | run));
      w.u8(row[x]);
      x += run;
    }
  }
  w.u8(12);
  w.Bytes(paletteRgb.data(), paletteRgb.size());
  return w.Take();
}

std::vector<uint8_t> TgaFile(int type, int width, int height, int depth, std::span<const uint8_t> pixelBytes) {
  plat::ByteWriter w;
  w.u8(0);  // id length
  w.u8(0);  // no colour map
  w.u8(static_cast<uint8_t>(type));
  w.Zeros(5);
  w.u16(0);
  w.u16(0);
  w.u16(static_cast<uint16_t>(width));
  w.u16(static_cast<uint16_t>(height));
  w.u8(static_cast<uint8_t>(depth));
  w.u8(depth == 32 ? 8 : 0);  // alpha bits; origin bottom left
  w.Bytes(pixelBytes.data(), pixelBytes.size());
  return w.Take();
}

}  // namespace demo
