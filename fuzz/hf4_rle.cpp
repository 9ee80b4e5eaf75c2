// The sprite frame fix-up on any bytes: a 12-byte frame header, then the
// frame's run-length data. Malformed frames must come back as none without
// a read or write outside the data; the low bit of the first byte picks the
// display format (5-6-5 converts pixels as well as trimming). Every frame
// that also passes the loader's run check is drawn by every blitter into a
// guarded buffer: clipped at positions reaching past each edge, unclipped
// wholly inside, and no pixel outside the drawing area may change.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "wargame/battle_view/rle_sprites.h"
#include "wargame/shell/pixel_formats.h"

namespace {

constexpr uint16_t kGuardPixel = 0xA5A5;
constexpr int kGuard = 4;

// A drawing area of w x h inside a guard border.
struct Guarded {
  int w, h, pitch;
  std::vector<uint16_t> pixels;
  Guarded(int width, int height)
      : w(width), h(height), pitch(width + 2 * kGuard),
        pixels(static_cast<size_t>(pitch) * static_cast<size_t>(height + 2 * kGuard), kGuardPixel) {
    for (int y = 0; y < h; ++y) std::fill_n(&pixels[static_cast<size_t>((y + kGuard) * pitch + kGuard)], w, 0x1234);
  }
  hf4::RleTarget target() { return {&pixels[static_cast<size_t>(kGuard * pitch + kGuard)], pitch * 2, w, h}; }
  void CheckGuard() const {
    for (int y = 0; y < h + 2 * kGuard; ++y)
      for (int x = 0; x < pitch; ++x) {
        const bool inside = x >= kGuard && x < kGuard + w && y >= kGuard && y < kGuard + h;
        if (!inside && pixels[static_cast<size_t>(y * pitch + x)] != kGuardPixel) __builtin_trap();
      }
  }
};

using Routine = void (*)(const hf4::RleFrame&, int, int, const hf4::RleTarget&, uint16_t);

void DrawEverywhere(const hf4::RleFrame& frame) {
  const Routine clipped[] = {hf4::DrawRleClipped, hf4::DrawRleTranslucentClipped, hf4::DrawRleShadedClipped};
  const Routine unclipped[] = {hf4::DrawRleUnclipped, hf4::DrawRleTranslucentUnclipped,
                               hf4::DrawRleShadedUnclipped};
  const hf4::ColourRemapTable& table = hf4::GetColourRemapTable(frame.width % 57);
  Guarded view(24, 16);
  for (int x : {-frame.width + 1, -3, 5, 20})
    for (int y : {-frame.height + 1, -2, 3, 14})
      for (uint16_t fill : {hf4::kRleNoFill, uint16_t{0x7FFF}}) {
        for (Routine r : clipped) r(frame, x, y, view.target(), fill);
        hf4::DrawRleTinted555(frame, x, y, view.target(), fill, table);
        hf4::DrawRleTinted565(frame, x, y, view.target(), fill, table);
      }
  view.CheckGuard();
  // Unclipped only into an area the frame fits, and only for modest sizes.
  if (static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) <= (1u << 16)) {
    Guarded exact(std::max(frame.width, 1), std::max(frame.height, 1));
    for (Routine r : unclipped) r(frame, 0, 0, exact.target(), 0x7FFF);
    exact.CheckGuard();
  }
  for (int y = -1; y <= frame.height; ++y)
    for (int x = -1; x <= std::min(frame.width, 300); ++x) (void)hf4::RleHitTest(x, y, frame);
}

}  // namespace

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
    const size_t left = frame.size() - static_cast<size_t>(rows - frame.data());
    if (hf4::CheckRleFrame(rows, left, header.width, header.rowCount))
      DrawEverywhere({header.width, header.rowCount, rows});
  }
  return 0;
}
