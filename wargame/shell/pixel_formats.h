// The wargame's 16-bit pixels and its run-length coded sprite frames.
//
// Stored images hold 5-5-5 pixels. A display that is not 5-5-5 counts as
// 5-6-5, and stored pixels are converted once, when they are loaded, so that
// drawing copies pixels without converting them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace hf4 {

// Non-zero when the display is 5-5-5, 0 for 5-6-5. Set once at start-up by
// the display set-up from the primary surface's masks.
int IsDisplay555();
void SetDisplay555(bool is555);

// The display form of a stored 5-5-5 pixel: unchanged on a 5-5-5 display,
// else red and green move up a bit and full green stays full (63).
uint16_t Convert555To565(uint16_t pixel);
// The same rule applied to a row of pixels in place (always converts: the
// callers ask only when the display is not 5-5-5).
void ConvertPixels555To565(uint16_t* pixels, size_t count);

// Header stored before each sprite frame's run-length data (12 bytes).
struct SpriteFrameHeader {
  uint16_t width = 0;     // rewritten by the fix-up
  uint16_t rowCount = 0;
  int16_t anchorX = 0;    // reference point, from the frame's left edge
  int16_t anchorY = 0;    // reference point, from the top row
  uint32_t dataSize = 0;  // bytes of run-length data that follow
};
constexpr size_t kSpriteFrameHeaderSize = 12;
SpriteFrameHeader ReadSpriteFrameHeader(std::span<const uint8_t, kSpriteFrameHeaderSize> bytes);
void WriteSpriteFrameHeader(const SpriteFrameHeader& header,
                            std::span<uint8_t, kSpriteFrameHeaderSize> bytes);

// Run-length codes of a sprite row.
enum SpriteCode : uint8_t {
  kRleSkip = 0x00,
  kRleCopy = 0xFF,
  kRleTintFirst = 0xC0,
  kRleTintLast = 0xCF,
  kRleShadow = 0xF5,
  kRleFill = 0xF7,
  kRleFillOrShadow = 0xF9,
  kRleEndOfRow = 0xED,
};
constexpr uint16_t kRleEmptyRow = 0xFFFF;

// The trimmed frame relative to its reference point; right and bottom are
// exclusive.
struct FrameRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Fixes up a frame once after loading: converts its pixels for a 5-6-5
// display and trims empty rows at the top and bottom and empty columns at the
// left. `data` is the frame's run-length data (row table first). Returns the
// new start of the row table inside `data`, or null when the frame is
// malformed (a row offset, count or pixel run outside the data, or a row
// without its end code); nothing outside `data` is ever read or written.
uint8_t* FixUpSpriteFrame(std::span<uint8_t> data, FrameRect& rect, SpriteFrameHeader& header);

}  // namespace hf4
