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

// The fields of a PCX file's 128-byte header that the 2D side reads: width
// from the bytes per line, height from ymin/ymax, the bits per pixel. False
// when the header is short or a side is not 1..kBMImageMaxSide.
inline constexpr size_t kPcxHeaderSize = 128;
inline constexpr size_t kPcxPaletteSize = 768;
struct PcxHeader {
  int32_t width;
  int32_t height;
  int32_t bits;
};
bool pcx_ReadHeader(std::span<const uint8_t> file, PcxHeader* header);
// An 8-bit file ends in its palette block: a marker byte and the 768 bytes
// of red, green, blue triples (the palette is taken from the last 768).
inline constexpr size_t kPcxPaletteBlock = 1 + kPcxPaletteSize;
inline bool pcx_HasPalette(std::span<const uint8_t> file) {
  return file.size() >= kPcxHeaderSize + kPcxPaletteBlock;
}
// The run-length data of a file with a palette block: from the header to
// where the block begins (the file holds one, pcx_HasPalette).
inline std::span<const uint8_t> pcx_PaletteData(std::span<const uint8_t> file) {
  return file.subspan(kPcxHeaderSize, file.size() - kPcxHeaderSize - kPcxPaletteBlock);
}

// The loaders' work on a whole file held in memory (after reading it):
// 1 loaded, 0 refused. `fileName` tags the pixel block.
int bmimage_FromPcx(BMImage* image, std::span<const uint8_t> file, const char* fileName, bool to32);
int bmimage_FromJpg(BMImage* image, std::span<const uint8_t> file);

// Reads a whole file found through the file layer into a new block of the
// main pool tagged `tag` (the caller frees it). Size first, then open, then
// one read: a missing file also brings up the file layer's own box.
enum class WholeFileRead { Read, NotOpened, NoMemory, Short };
WholeFileRead bmimage_ReadWhole(const char* fileName, const char* tag, void** block, int32_t* size);

// A pool tag for a file name that lives for the whole run (blocks keep their
// tag as a pointer; the caller's name may not live that long).
const char* bmimage_Tag(const char* fileName);

}  // namespace ks2
