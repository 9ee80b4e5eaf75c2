// The mission side's picture records and their PCX and TGA readers: 8-bit
// PCX files with their palette into an `Image` (terrain maps, HUD sprites,
// overlay pictures, bitmap fonts) and TGA files into 32-bit pixels in a
// `TgaImage` (also behind the 2D library's TGA loader). Files come through
// the file layer, so they may lie on disk or in an archive.
#pragma once

#include <cstdint>
#include <span>

namespace ks2 {

inline constexpr uint32_t kImageHasIndexZero = 0x01;  // some pixel has index 0
inline constexpr uint32_t kImagePowerOfTwo = 0x10;    // both sides powers of two

// Largest side either reader takes; the 1024 x 1024 terrain maps and the
// 1280 x 960 pictures lie well inside.
inline constexpr int kImageMaxSide = 4096;

struct Image {
  char name[12];  // base name: at most 8 characters, always terminated
  uint32_t unused;
  uint32_t pixelCount;
  uint32_t flags;
  uint32_t widthMask;   // 2^log2Width - 1
  uint32_t heightMask;
  int16_t width;
  int16_t height;
  int16_t log2Width;    // set when the side is 2^1 .. 2^14
  int16_t log2Height;
  uint8_t* pixels;      // pool block: width x height bytes, top row first,
  uint32_t* palette;    // then 256 entries 0x00RRGGBB in the same block
};

struct TgaImage {
  char name[12];
  uint32_t unused;
  uint32_t pixelCount;
  uint32_t flags;  // always 0
  int16_t width;
  int16_t height;
  uint32_t* pixels;  // pool block: width x height pixels 0xAARRGGBB, top row first
};

// Results of the loaders.
inline constexpr int kImageLoaded = 0;
inline constexpr int kImageNotFound = 1;
inline constexpr int kImageNoMemory = 2;  // also: a damaged or truncated file
inline constexpr int kImageNot8Bit = 3;

void image_Clear(Image* image);
void image_ClearTga(TgaImage* image);
// Frees the pixel block and zeroes the record.
void image_Free(Image* image);
void image_FreeTga(TgaImage* image);

// Reads an 8-bit PCX file: 0 loaded, 1 not found, 2 out of memory (or a
// damaged file), 3 not 8 bits per pixel.
int image_LoadPcx(Image* image, const char* fileName);
// Reads a TGA file: 0 loaded, 1 not found, 2 out of memory or truncated.
// Types 1 (24-bit colour map), 2 (24 or 32 bits), 3 (8-bit grey) and 10
// (run-length, 24 or 32 bits) are converted; other types and depths give a
// black picture of the file's size.
int image_LoadTga(TgaImage* image, const char* fileName);

// Base name, powers of two, masks and flags of a loaded picture.
void image_SetInfo(Image* image, const char* fileName);

// The readers' decoding of a whole file held in memory (the loaders above
// after reading the file); same results, minus "not found".
int image_DecodePcx(Image* image, std::span<const uint8_t> file, const char* fileName);
int image_DecodeTga(TgaImage* image, std::span<const uint8_t> file, const char* fileName);

}  // namespace ks2
