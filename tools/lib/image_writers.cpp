/*
 * Builds whole PCX, TGA and BMP pictures in memory: a function writes its header field by field,
 * then the palette and pixels in the order the format wants, and hands the bytes over with Take.
 * The functions share no state. PCX packs its rows, TGA copies the pixels through untouched, and
 * BMP reorders colours and rows and pads them.
 */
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
  // The header holds the last column and row, not the size: a width of 640 is stored as 639.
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
      // A count byte has its top two bits set, leaving six for the run, hence the limit of 63.
      // Three 5s become C3 05; a lone C8 must be written C1 C8, or it would be read as a count.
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

std::vector<uint8_t> BmpFile(int width, int height, int depth, bool topDown, std::span<const uint8_t> pixels,
                             std::span<const uint8_t> paletteRgb) {
  const uint32_t colors = depth == 8 ? static_cast<uint32_t>(paletteRgb.size() / 3) : 0;
  const size_t rowBytes = size_t(width) * size_t(depth / 8);
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
  const size_t stride = (rowBytes + 3) & ~size_t(3);
  const uint32_t dataOffset = 14 + 40 + colors * 4;
  plat::ByteWriter w;
  w.u8('B');
  w.u8('M');
  w.u32(static_cast<uint32_t>(dataOffset + stride * size_t(height)));
  w.u32(0);
  w.u32(dataOffset);
  w.u32(40);
  w.u32(static_cast<uint32_t>(width));
  // A negative height marks the rows as stored top first.
  w.u32(static_cast<uint32_t>(topDown ? -height : height));
  w.u16(1);
  w.u16(static_cast<uint16_t>(depth));
  w.u32(0);  // uncompressed
  w.u32(static_cast<uint32_t>(stride * size_t(height)));
  w.u32(2835);  // 72 dots an inch
  w.u32(2835);
  w.u32(colors);
  w.u32(0);
  for (uint32_t i = 0; i < colors; ++i) {
    w.u8(paletteRgb[i * 3 + 2]);
    w.u8(paletteRgb[i * 3 + 1]);
    w.u8(paletteRgb[i * 3]);
    w.u8(0);
  }
  for (int row = 0; row < height; ++row) {
    const int y = topDown ? row : height - 1 - row;
    const uint8_t* src = pixels.data() + size_t(y) * rowBytes;
    for (size_t i = 0; i < rowBytes; i += size_t(depth / 8)) {
      if (depth == 8) {
        w.u8(src[i]);
      } else {
        w.u8(src[i + 2]);  // stored blue, green, red
        w.u8(src[i + 1]);
        w.u8(src[i]);
      }
    }
    w.Zeros(stride - rowBytes);
  }
  return w.Take();
}

}  // namespace demo
