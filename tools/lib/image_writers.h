// Writers of the picture formats the shooter reads: 8-bit PCX with its
// palette, uncompressed TGA and uncompressed BMP.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace demo {

// A one-plane 8-bit PCX of `width` x `height` pixels: `rows` holds height
// rows of bytesPerLine (>= width) bytes each, run-length coded row by row;
// the 256 red, green, blue triples follow behind the marker byte 12.
std::vector<uint8_t> PcxFile8(int width, int height, int bytesPerLine, std::span<const uint8_t> rows,
                              std::span<const uint8_t> paletteRgb);

// An uncompressed TGA of image type 2 (true colour) or 3 (grey) with the
// pixel bytes as they are to be stored (bottom row first), no id and no map.
std::vector<uint8_t> TgaFile(int type, int width, int height, int depth, std::span<const uint8_t> pixelBytes);

// An uncompressed BMP of 8 bits with a palette (`paletteRgb` holds the
// red, green, blue triples, at most 256) or of 24 bits (`paletteRgb` empty).
// `pixels` holds the rows top row first, width bytes (8 bits) or width red,
// green, blue triples (24 bits) each, unpadded; the file stores them
// bottom-up unless `topDown`.
std::vector<uint8_t> BmpFile(int width, int height, int depth, bool topDown, std::span<const uint8_t> pixels,
                             std::span<const uint8_t> paletteRgb = {});

}  // namespace demo
