// The shooter's own JPEG decoder: baseline sequential JFIF files with Huffman
// coding, three components (YCbCr), turned into 32-bit pixels 0x00RRGGBB
// (memory order blue, green, red, 0), rows top first, stride = width.
//
// It serves the 2D picture loader and the terrain colour maps. Both ask for
// the dimensions first, prepare width x height pixels and decode into them.
// Stream errors show the program's error box; progressive and other coding
// processes are refused without one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ks2 {

// Largest picture side the decoder takes (the terrain maps are 1024 x 1024,
// the menu pictures at most 1280 x 960).
inline constexpr int kJpgMaxSide = 4096;

// Finds the frame size of a JFIF file: 1 with width and height set, or 0
// (both set to 0) when the file has no JFIF header before its baseline frame
// header, the frame is larger than kJpgMaxSide, or the data ends first.
int jpg_GetDimensions(std::span<const uint8_t> source, int* width, int* height);

// Decodes into the caller's pixels: the frame must be exactly width x height
// and `pixels` must hold at least width x height words. 1 when the
// end-of-image marker is reached after the last MCU, 0 otherwise (an image
// that ends early is no picture, and raises no box).
int jpg_JPGToRGB(std::span<const uint8_t> source, int* width, int* height,
                 std::span<uint32_t> pixels);

// Decodes into pixels of the decoder's own allocation (width, height and
// pixels are reset first; the pixels are released again when decoding fails).
int jpg_JPGToRGB(std::span<const uint8_t> source, int* width, int* height,
                 std::vector<uint32_t>* pixels);

// The text of the last error box the decoder raised (empty after a call that
// raised none): lets the loaders and the tests tell the refusals apart.
const std::string& jpg_LastError();

// The first start-of-frame marker (0xC0 to 0xCF, less 0xC4, 0xC8 and 0xCC)
// that the last call met, 0 when it met none: names the coding process of a
// file refused without a box (progressive, arithmetic-coded, ...).
int jpg_LastFrameMarker();

}  // namespace ks2
