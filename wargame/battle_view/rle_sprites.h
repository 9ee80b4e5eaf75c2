// Run-length sprites: the blitters that draw the battle view's soldier,
// marker and shadow frames straight into the locked view surface, the colour
// remap tables of uniforms, and the pixel-exact hit test used to pick
// soldiers.
//
// A frame is a row table (one 16-bit offset per row, 0xFFFF for an empty
// row, counted from the end of the table) followed by run bytes; codes are
// those of pixel_formats.h. The blitters walk runs without bounds tests, so
// they draw only frames that `CheckRleFrame` accepted: the sprite loader
// refuses every other frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hf4 {

struct SpriteSlot;

// The fixed-up frame as the blitters see it.
struct RleFrame {
  int width = 0;
  int height = 0;
  const uint8_t* data = nullptr;  // the row table
};

// The destination: the pixel the frame position counts from, its pitch in
// bytes, and (for the clipped routines) the size of the area drawn into.
struct RleTarget {
  uint16_t* pixels = nullptr;
  int pitchBytes = 0;
  int clipWidth = 0;
  int clipHeight = 0;
};

// "No fill colour": 247 runs are skipped and 249 runs shade.
inline constexpr uint16_t kRleNoFill = 0x8000;

// Entries 0..8 for codes 0xC0..0xC8: 0x00RRGGBB of signed 8-bit channel
// offsets in 5-bit steps.
using ColourRemapTable = std::array<uint32_t, 9>;
inline constexpr int kColourRemapTables = 56;
inline constexpr uint8_t kRleTintTableLast = 0xC8;
// Table `number`; a number outside 0..55 gives the all-zero table (untinted).
const ColourRemapTable& GetColourRemapTable(int number);

// True when every row of the frame stays inside `size` bytes (row offsets,
// counts, pixel operands and the end code), the runs of each row add up to
// at most `width`, and no code 0xC9..0xCF appears.
bool CheckRleFrame(const uint8_t* data, size_t size, int width, int height);

// (x, y) is the frame's top-left pixel relative to `target.pixels`. The
// unclipped routines test nothing: the caller keeps the frame wholly inside.
void DrawRleClipped(const RleFrame& frame, int x, int y, const RleTarget& target, uint16_t fill);
void DrawRleUnclipped(const RleFrame& frame, int x, int y, const RleTarget& target, uint16_t fill);
void DrawRleTranslucentClipped(const RleFrame& frame, int x, int y, const RleTarget& target, uint16_t fill);
void DrawRleTranslucentUnclipped(const RleFrame& frame, int x, int y, const RleTarget& target, uint16_t fill);
void DrawRleShadedClipped(const RleFrame& frame, int x, int y, const RleTarget& target, uint16_t fill);
void DrawRleShadedUnclipped(const RleFrame& frame, int x, int y, const RleTarget& target, uint16_t fill);
// Clipped; literal runs of codes 0xC0..0xC8 are changed by the table's entry.
void DrawRleTinted555(const RleFrame& frame, int x, int y, const RleTarget& target, uint16_t fill,
                      const ColourRemapTable& table);
void DrawRleTinted565(const RleFrame& frame, int x, int y, const RleTarget& target, uint16_t fill,
                      const ColourRemapTable& table);

// 1 when the frame pixel at (x, y) from the frame's top-left is drawn by a
// literal, tinted (0xC1..0xC8), shade, fill or outline run; else 0.
int RleHitTest(int x, int y, const RleFrame& frame);

// Frame `index` of a sprite-store slot; false for an index outside its
// tables.
bool SpriteSlotFrame(const SpriteSlot& slot, int index, RleFrame* frame);

// The pixel arithmetic, shared with tests.
uint16_t ShadeRlePixel(uint16_t pixel, bool is555);
uint16_t BlendRlePixels(uint16_t sprite, uint16_t under, bool is555);
uint16_t TintRlePixel(uint16_t pixel, uint32_t entry, bool is555);

}  // namespace hf4
