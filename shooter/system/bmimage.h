// `BMImage`, the picture record of the shooter's 2D side (menu pictures,
// backgrounds, buttons, map pictures, cursors), and its loaders from PCX,
// TGA and JPEG files found through the file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ks2 {

struct BMImage {
  int32_t width;
  int32_t height;
  uint32_t* palette;  // 8-bit images: entry 0 is 0, the others 0xFFRRGGBB
  int32_t bits;       // 8 or 32 (a PCX of another depth keeps its own)
  void* image;        // width x height bytes or 32-bit words 0xAARRGGBB, top row first
};

// Largest side the loaders take.
inline constexpr int kBMImageMaxSide = 4096;

// Loaders: name and fileName must both be given; 1 loaded, 0 failed. Each
// empties the record first, even when it refuses its arguments.
int VBLIT_LOADPCX(const char* name, const char* fileName, BMImage* image);
int VBLIT_LOADPCX32(const char* name, const char* fileName, BMImage* image);
int VBLIT_LOADTGA(const char* name, const char* fileName, BMImage* image);
int VBLIT_LOADJPG(const char* name, const char* fileName, BMImage* image);
// Frees the palette and the pixels and zeroes the record; returns 0.
int VBLIT_FREEIMAGE(BMImage* image);

// PCX run-length decoding of one stream (not bounded by scan lines) into
// `out`, stopping when `out` is full or `data` ends; returns the bytes written.
size_t pcx_DecodeRle(std::span<uint8_t> out, std::span<const uint8_t> data);

// The loaders' work on a whole file held in memory (after reading it):
// 1 loaded, 0 refused. `fileName` tags the pixel block.
int bmimage_FromPcx(BMImage* image, std::span<const uint8_t> file, const char* fileName, bool to32);
int bmimage_FromJpg(BMImage* image, std::span<const uint8_t> file);

// A pool tag for a file name that lives for the whole run (blocks keep their
// tag as a pointer; the caller's name may not live that long).
const char* bmimage_Tag(const char* fileName);

}  // namespace ks2
