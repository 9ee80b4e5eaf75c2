// The sprite frame fix-up on any bytes: a 12-byte frame header, then the
// frame's run-length data. Malformed frames must come back as none without
// a read or write outside the data; the low bit of the first byte picks the
// display format (5-6-5 converts pixels as well as trimming).
#include <cstdint>
#include <span>
#include <vector>

#include "wargame/shell/pixel_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < hf4::kSpriteFrameHeaderSize) return 0;
  hf4::SetDisplay555(data[0] & 1);
  hf4::SpriteFrameHeader header =
      hf4::ReadSpriteFrameHeader(std::span<const uint8_t, hf4::kSpriteFrameHeaderSize>(data, hf4::kSpriteFrameHeaderSize));
  // Exactly the data bytes in their own allocation, so any overrun is seen.
  std::vector<uint8_t> frame(data + hf4::kSpriteFrameHeaderSize, data + size);
  hf4::FrameRect rect;
  if (uint8_t* rows = hf4::FixUpSpriteFrame(frame, rect, header)) {
    if (rows < frame.data() || rows > frame.data() + frame.size()) __builtin_trap();
    if (rect.right < rect.left || rect.bottom < rect.top) __builtin_trap();
  }
  return 0;
}
