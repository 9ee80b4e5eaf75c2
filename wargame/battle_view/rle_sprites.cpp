/*
 * Draws run-length coded sprite frames into 16-bit pixel targets in 555 or 565 layout, and checks
 * and hit-tests the same data. A frame starts with one 16-bit offset per row, counted from the end
 * of that table, and each row is a chain of codes closed by an end code. The public draw calls
 * choose a mode, clipping and pixel layout and hand over to one template, DrawFrame, which walks
 * the rows. Tinted drawing first scales a uniform remap table into per-channel steps. Drawing and
 * hit testing know no data size and rely on the codes being well formed, which CheckRleFrame tests
 * beforehand.
 */
#include "wargame/battle_view/rle_sprites.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "wargame/shell/pixel_formats.h"

namespace hf4 {

namespace {

// Built from single bytes because run data can start at an odd address; the low byte comes first.
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One uniform scheme: entries 1..6 as red/green/blue offsets, and the
// tables that use it.
struct RemapScheme {
  // An initializer_list does not own its numbers, so a scheme must not be copied out to outlive
  // the array it is written in.
  std::initializer_list<int> tables;
  int offsets[6][3];
};

// Each offset is cut to its two's complement byte, so it must lie in -128..127: {-5, -3, -4} packs
// to 0xFBFDFC. ScaleEntry restores the signs.
constexpr uint32_t PackOffsets(const int (&rgb)[3]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(rgb[0])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(rgb[1])) << 8) | static_cast<uint8_t>(rgb[2]);
}

std::array<ColourRemapTable, kColourRemapTables> BuildRemapTables() {
  // The uniforms of both sides, their vehicle crews and the special troops.
  const RemapScheme schemes[] = {
      {{0, 11}, {{-5, -3, -4}, {-6, -4, -5}, {1, 3, 3}, {0, 0, 0}, {0, 0, 0}, {1, -5, -7}}},
      {{1, 12}, {{-5, -3, -4}, {-6, -4, -5}, {1, 3, 3}, {0, 0, 0}, {0, 0, 0}, {-8, -8, -8}}},
      {{2, 13}, {{-5, -3, -4}, {-6, -4, -5}, {1, 3, 3}, {0, 0, 0}, {0, 0, 0}, {6, 1, -7}}},
      {{3}, {{-10, -6, -15}, {-6, -4, -5}, {-1, 3, -3}, {0, 0, 0}, {0, 0, 0}, {1, -5, -7}}},
      {{4}, {{-10, -6, -15}, {-6, -4, -5}, {-1, 3, -3}, {0, 0, 0}, {0, 0, 0}, {-8, -8, -8}}},
      {{5}, {{-10, -6, -15}, {-6, -4, -5}, {-1, 3, -3}, {0, 0, 0}, {0, 0, 0}, {6, 1, -7}}},
      {{6}, {{-10, -6, -15}, {-11, -7, -14}, {-3, 3, -1}, {0, 0, 0}, {0, 0, 0}, {1, -5, -7}}},
      {{7}, {{-10, -6, -15}, {-11, -7, -14}, {-3, 3, -1}, {0, 0, 0}, {0, 0, 0}, {-8, -8, -8}}},
      {{8}, {{-10, -6, -15}, {-11, -7, -14}, {-3, 3, -1}, {0, 0, 0}, {0, 0, 0}, {6, 1, -7}}},
      {{9, 37}, {{-10, -10, -10}, {-10, -10, -10}, {1, -2, -7}, {0, 0, 0}, {0, 0, 0}, {1, -5, -7}}},
      {{10, 38}, {{-10, -10, -10}, {-10, -10, -10}, {1, -2, -7}, {0, 0, 0}, {0, 0, 0}, {-8, -8, -8}}},
      {{14, 15, 16, 17, 18, 19, 23, 24, 25, 26, 27, 51, 52, 53, 54, 55},
       {{-2, -2, -11}, {-3, -1, -12}, {4, 3, 1}, {2, -4, -9}, {14, 9, 10}, {-14, -9, -25}}},
      {{20, 21, 22}, {{-8, -11, -16}, {-8, -11, -16}, {4, 3, 1}, {2, -4, -9}, {14, 9, 10}, {-14, -9, -25}}},
      {{28, 39}, {{6, 6, 6}, {-6, -4, -5}, {6, 8, 8}, {0, 0, 0}, {0, 0, 0}, {1, -5, -7}}},
      {{29, 40}, {{-5, -3, -4}, {-6, -4, -5}, {6, 8, 8}, {0, 0, 0}, {0, 0, 0}, {-8, -8, -8}}},
      {{30, 41}, {{-5, -3, -4}, {-6, -4, -5}, {6, 8, 8}, {0, 0, 0}, {0, 0, 0}, {10, 10, 10}}},
      {{31}, {{6, 6, 6}, {6, 6, 6}, {4, 8, 2}, {0, 0, 0}, {0, 0, 0}, {1, -5, -7}}},
      {{32}, {{-5, -3, -4}, {6, 6, 6}, {4, 8, 2}, {0, 0, 0}, {0, 0, 0}, {-8, -8, -8}}},
      {{33}, {{-5, -3, -4}, {6, 6, 6}, {4, 8, 2}, {0, 0, 0}, {0, 0, 0}, {10, 10, 10}}},
      {{34, 35}, {{6, 6, 6}, {6, 6, 6}, {2, 8, 4}, {6, 6, 6}, {6, 6, 6}, {4, 4, 4}}},
      {{36}, {{6, 6, 6}, {6, 6, 6}, {2, 8, 4}, {6, 6, 6}, {6, 6, 6}, {10, 10, 10}}},
      {{42}, {{6, 6, 6}, {-4, -5, -14}, {10, 10, -4}, {7, 3, 1}, {8, 3, 3}, {1, -5, -7}}},
      {{43, 44, 45, 46, 47}, {{0, 1, 1}, {-3, -1, -12}, {14, 17, 13}, {12, 10, 4}, {14, 9, 10}, {-14, -9, -25}}},
      {{48, 49, 50}, {{0, 1, 1}, {1, 1, 2}, {14, 17, 13}, {12, 10, 4}, {14, 9, 10}, {-14, -9, -25}}},
  };
  // The zero start matters: entry 0 is never written below, and a table number missing from the
  // schemes would shift no colour.
  std::array<ColourRemapTable, kColourRemapTables> tables{};
  for (const RemapScheme& scheme : schemes)
    for (int number : scheme.tables)
      for (int entry = 0; entry < 6; ++entry)
        tables[static_cast<size_t>(number)][static_cast<size_t>(entry + 1)] = PackOffsets(scheme.offsets[entry]);
  return tables;
}

// Filled at run time before main, so static initialisers in other files should not count on it.
const std::array<ColourRemapTable, kColourRemapTables> kRemapTables = BuildRemapTables();
constexpr ColourRemapTable kNoRemap{};

// The distance of such a code from kRleTintFirst is its index into TintSteps, so this range must
// not grow past the nine steps.
bool IsTintCode(uint8_t code) { return code >= kRleTintFirst && code <= kRleTintTableLast; }

// Signed per-channel offsets of one remap entry, already scaled to the
// channel's place in the pixel.
struct TintStep {
  int red = 0, green = 0, blue = 0;
};
using TintSteps = std::array<TintStep, 9>;

// Offsets count in five-bit levels for both layouts, which is why six-bit green is scaled by 64,
// two of its levels, instead of 32. In 565 the entry 0xFBFDFC gives red -10240, green -192 and
// blue -4.
template <bool k555>
TintStep ScaleEntry(uint32_t entry) {
  const int dr = static_cast<int8_t>(entry >> 16), dg = static_cast<int8_t>(entry >> 8),
            db = static_cast<int8_t>(entry);
  return k555 ? TintStep{dr * 1024, dg * 32, db} : TintStep{dr * 2048, dg * 64, db};
}

// Darkens by adding a half and an eighth of each channel, both rounded down: a five-bit 31 becomes
// 15 + 3 = 18. The masks remove bits that the shifts push into the channel below.
template <bool k555>
inline uint16_t Shade(uint16_t d) {
  constexpr uint16_t a = k555 ? 0x3DEF : 0x7BEF, b = k555 ? 0x0C63 : 0x1863;
  return static_cast<uint16_t>(((d >> 1) & a) + ((d >> 3) & b));
}

// Averages sprite and target channel by channel, rounding down. The mask after each halving drops
// the odd half, which would otherwise land in the top bit of the next channel: red 31 over red 10
// gives 20.
template <bool k555>
inline uint16_t Blend(uint16_t s, uint16_t d) {
  const int blue = ((s & 0x1F) + (d & 0x1F)) >> 1;
  if constexpr (k555) {
    const int red = (((s & 0x7C00) + (d & 0x7C00)) >> 1) & 0x7C00;
    const int green = (((s & 0x3E0) + (d & 0x3E0)) >> 1) & 0x3E0;
    return static_cast<uint16_t>(red | green | blue);
  } else {
    const int red = (((s >> 11) + (d >> 11)) << 10) & 0xF800;
    const int green = (((s & 0x7E0) + (d & 0x7E0)) >> 1) & 0x7E0;
    return static_cast<uint16_t>(red | green | blue);
  }
}

// Adds the steps with the channels still in place, using int so that a sum may go negative or past
// the mask. Each channel is clamped before the parts are joined, or it would spill into its
// neighbours: red 3 with offset -5 ends at 0, red 30 with offset 14 at 31.
template <bool k555>
inline uint16_t Tint(uint16_t p, const TintStep& step) {
  constexpr int redMask = k555 ? 0x7C00 : 0xF800, redLow = k555 ? 1024 : 2048;
  constexpr int greenMask = k555 ? 0x3E0 : 0x7E0;
  int r = (p & redMask) + step.red;
  r = r > redMask ? redMask : (r < redLow ? 0 : r);
  int g = (p & greenMask) + step.green;
  g = g > greenMask ? greenMask : (g < 32 ? 0 : g);
  int b = (p & 0x1F) + step.blue;
  b = b > 31 ? 31 : (b < 0 ? 0 : b);
  return static_cast<uint16_t>(r | g | b);
}

// The mode changes only copy and tint-code runs; shadow and fill runs act alike in all modes.
// Outside kTinted, a tint-code run is treated as a plain copy run.
enum class Mode { kPlain, kTranslucent, kShaded, kTinted };

// Draws one frame. Every run is walked whole; with kClip only the columns
// 0..clipWidth-1 and rows 0..clipHeight-1 of the target are written, the
// run's visible part found once per run rather than per pixel.
template <Mode kMode, bool kClip, bool k555>
void DrawFrame(const RleFrame& frame, int x, int y, const RleTarget& target, uint16_t fill,
               const TintSteps* steps) {
  if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || target.pixels == nullptr) return;
  int firstRow = 0, lastRow = frame.height - 1, right = 0;
  // With y = -3, height 10 and clipHeight 5, rows 3 to 7 are drawn. Without kClip nothing limits
  // the writes, so the caller must keep the whole frame inside the target.
  if constexpr (kClip) {
    if (y < 0) firstRow = -y;
    lastRow = std::min(lastRow, target.clipHeight - y - 1);
    right = std::min(x + frame.width, target.clipWidth);  // exclusive
    if (right <= 0 || x >= target.clipWidth) return;
  }
  const uint8_t* stream = frame.data + 2 * static_cast<size_t>(frame.height);
  uint8_t* base = reinterpret_cast<uint8_t*>(target.pixels);
  for (int row = firstRow; row <= lastRow; ++row) {
    const uint16_t offset = Load16(frame.data + 2 * row);
    if (offset == kRleEmptyRow) continue;
    const uint8_t* p = stream + offset;
    // The pitch is in bytes, so the row address is worked out on the byte pointer before it is
    // used as pixels.
    uint16_t* line = reinterpret_cast<uint16_t*>(base + static_cast<ptrdiff_t>(y + row) * target.pitchBytes);
    int col = x;
    // The part [from, to) of the run [col, col + n) that is written.
    auto span = [&](int n, int& from, int& to) {
      // A run wholly outside leaves from at or beyond to, which the writers below must take as
      // empty. With x = -4, a first run of 6 gives from 0 and to 2.
      if constexpr (kClip) {
        from = std::max(col, 0);
        to = std::min(col + n, right);
      } else {
        from = col;
        to = col + n;
      }
    };
    for (;;) {
      const uint8_t code = *p++;
      if (code == kRleEndOfRow) break;
      int from = 0, to = 0;
      if (code == kRleSkip) {
        col += *p++;
      } else if (code == kRleCopy || IsTintCode(code)) {
        const int n = *p++;
        span(n, from, to);
        // Jumps the pixels clipped off at the left, two bytes each; p itself stays at the start of
        // the run so that the full length can be stepped over afterwards.
        const uint8_t* src = p + 2 * (from - col);
        if constexpr (kMode == Mode::kTinted) {
          // A copy run has no tint index; it binds entry 0 merely to have a valid reference and
          // leaves it unused.
          const TintStep& step = (*steps)[code == kRleCopy ? 0 : code - kRleTintFirst];
          if (code == kRleCopy)
            for (int c = from; c < to; ++c, src += 2) line[c] = Load16(src);
          else
            for (int c = from; c < to; ++c, src += 2) line[c] = Tint<k555>(Load16(src), step);
        } else if constexpr (kMode == Mode::kTranslucent) {
          for (int c = from; c < to; ++c, src += 2) line[c] = Blend<k555>(Load16(src), line[c]);
        } else if constexpr (kMode == Mode::kShaded) {
          for (int c = from; c < to; ++c, src += 2) line[c] = Shade<k555>(Load16(src));
        } else {
          // The test is needed because a negative length would turn into a huge size_t.
          if (to > from) std::memcpy(line + from, src, 2 * static_cast<size_t>(to - from));
        }
        // Advances by the whole run, not the visible part, so that the next byte read is a code
        // and the column stays right.
        p += 2 * n;
        col += n;
      } else if (code == kRleShadow || (code == kRleFillOrShadow && fill == kRleNoFill)) {
        const int n = *p++;
        span(n, from, to);
        for (int c = from; c < to; ++c) line[c] = Shade<k555>(line[c]);
        col += n;
      } else if (code == kRleFill || code == kRleFillOrShadow) {
        const int n = *p++;
        // Without a fill colour a kRleFill run leaves the target untouched but still takes up its
        // columns.
        if (fill != kRleNoFill) {
          span(n, from, to);
          std::fill(line + from, line + std::max(from, to), fill);
        }
        col += n;
      }
      // Any other code stands alone and is passed over.
    }
  }
}

// The display format is asked once per frame, so the pixel loops carry no format test. The steps
// may be null because only kTinted reads them.
template <Mode kMode, bool kClip>
void DrawByFormat(const RleFrame& frame, int x, int y, const RleTarget& target, uint16_t fill) {
  if (IsDisplay555())
    DrawFrame<kMode, kClip, true>(frame, x, y, target, fill, nullptr);
  else
    DrawFrame<kMode, kClip, false>(frame, x, y, target, fill, nullptr);
}

// Scales the table once per frame rather than per pixel. The layout comes from the caller, not
// from IsDisplay555, and drawing is always clipped.
template <bool k555>
void DrawTinted(const RleFrame& frame, int x, int y, const RleTarget& target, uint16_t fill,
                const ColourRemapTable& table) {
  TintSteps steps;
  for (size_t i = 0; i < steps.size(); ++i) steps[i] = ScaleEntry<k555>(table[i]);
  DrawFrame<Mode::kTinted, true, k555>(frame, x, y, target, fill, &steps);
}

}  // namespace

// A number out of range yields the all-zero table, whose steps leave the channels unchanged.
const ColourRemapTable& GetColourRemapTable(int number) {
  return number >= 0 && number < kColourRemapTables ? kRemapTables[static_cast<size_t>(number)] : kNoRemap;
}

// Walks every row as the drawers do, but tests each read against size. A frame of height 0 passes
// even with null data; an offset beyond the data fails at the first code read.
bool CheckRleFrame(const uint8_t* data, size_t size, int width, int height) {
  if (width < 0 || height < 0) return false;
  const size_t table = 2 * static_cast<size_t>(height);
  if (height == 0) return true;
  if (data == nullptr || table > size) return false;
  for (int row = 0; row < height; ++row) {
    const uint16_t offset = Load16(data + 2 * row);
    if (offset == kRleEmptyRow) continue;
    size_t pos = table + offset;
    long columns = 0;
    for (;;) {
      if (pos >= size) return false;
      const uint8_t code = data[pos++];
      if (code == kRleEndOfRow) break;
      // These codes have no remap entry, and the drawers would pass over one as a lone byte, so
      // the frame is refused.
      if (code > kRleTintTableLast && code <= kRleTintLast) return false;
      const bool counted = code == kRleSkip || code == kRleCopy || IsTintCode(code) || code == kRleShadow ||
                           code == kRleFill || code == kRleFillOrShadow;
      if (!counted) continue;
      if (pos >= size) return false;
      const size_t n = data[pos++];
      if (code == kRleCopy || IsTintCode(code)) {
        // Compares with the bytes left instead of adding to pos; a run of 5 pixels needs 10 more
        // bytes.
        if (2 * n > size - pos) return false;
        pos += 2 * n;
      }
      // Skips count too, so no run can reach past the frame's right edge: at width 10, a skip of 4
      // and a copy of 7 make 11 and are refused.
      columns += static_cast<long>(n);
      if (columns > width) return false;
    }
  }
  return true;
}

void DrawRleClipped(const RleFrame& f, int x, int y, const RleTarget& t, uint16_t fill) {
  DrawByFormat<Mode::kPlain, true>(f, x, y, t, fill);
}
void DrawRleUnclipped(const RleFrame& f, int x, int y, const RleTarget& t, uint16_t fill) {
  DrawByFormat<Mode::kPlain, false>(f, x, y, t, fill);
}
void DrawRleTranslucentClipped(const RleFrame& f, int x, int y, const RleTarget& t, uint16_t fill) {
  DrawByFormat<Mode::kTranslucent, true>(f, x, y, t, fill);
}
void DrawRleTranslucentUnclipped(const RleFrame& f, int x, int y, const RleTarget& t, uint16_t fill) {
  DrawByFormat<Mode::kTranslucent, false>(f, x, y, t, fill);
}
void DrawRleShadedClipped(const RleFrame& f, int x, int y, const RleTarget& t, uint16_t fill) {
  DrawByFormat<Mode::kShaded, true>(f, x, y, t, fill);
}
void DrawRleShadedUnclipped(const RleFrame& f, int x, int y, const RleTarget& t, uint16_t fill) {
  DrawByFormat<Mode::kShaded, false>(f, x, y, t, fill);
}
// The caller must pick the function that matches the target's pixel layout; nothing here checks
// it.
void DrawRleTinted555(const RleFrame& f, int x, int y, const RleTarget& t, uint16_t fill,
                      const ColourRemapTable& table) {
  DrawTinted<true>(f, x, y, t, fill, table);
}
void DrawRleTinted565(const RleFrame& f, int x, int y, const RleTarget& t, uint16_t fill,
                      const ColourRemapTable& table) {
  DrawTinted<false>(f, x, y, t, fill, table);
}

// Takes x and y relative to the frame's top left corner and walks the one row up to x. Shadow and
// fill runs count as hits like copied pixels. After a skip of 3 and a copy of 4, x = 2 misses and
// x = 5 hits.
int RleHitTest(int x, int y, const RleFrame& frame) {
  if (frame.data == nullptr || x < 0 || x >= frame.width || y < 0 || y >= frame.height) return 0;
  const uint16_t offset = Load16(frame.data + 2 * y);
  if (offset == kRleEmptyRow) return 0;
  const uint8_t* p = frame.data + 2 * static_cast<size_t>(frame.height) + offset;
  int start = 0;
  for (;;) {
    const uint8_t code = *p++;
    if (code == kRleEndOfRow) return 0;
    if (code == kRleSkip) {
      start += *p++;
      if (x < start) return 0;
    } else if (code == kRleCopy || IsTintCode(code) || code == kRleShadow || code == kRleFill ||
               code == kRleFillOrShadow) {
      const int n = *p++;
      // A 0xC0 run draws its pixels untinted but does not count for picking.
      if (x >= start && x < start + n) return code == kRleTintFirst ? 0 : 1;
      // Pixel bytes must be stepped over, or they would be read as codes.
      if (code == kRleCopy || IsTintCode(code)) p += 2 * n;
      start += n;
    }
  }
}

// These single-pixel forms use the same templates as the frame drawers, so their results match
// drawn pixels exactly.
uint16_t ShadeRlePixel(uint16_t pixel, bool is555) { return is555 ? Shade<true>(pixel) : Shade<false>(pixel); }
uint16_t BlendRlePixels(uint16_t sprite, uint16_t under, bool is555) {
  return is555 ? Blend<true>(sprite, under) : Blend<false>(sprite, under);
}
// Scales the packed entry on each call, unlike DrawTinted, which does it once for a whole frame.
uint16_t TintRlePixel(uint16_t pixel, uint32_t entry, bool is555) {
  return is555 ? Tint<true>(pixel, ScaleEntry<true>(entry)) : Tint<false>(pixel, ScaleEntry<false>(entry));
}

}  // namespace hf4
