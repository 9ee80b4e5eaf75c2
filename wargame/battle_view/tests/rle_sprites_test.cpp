// The run-length sprite blitters, remap tables, frame check and hit test.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "wargame/battle_view/rle_sprites.h"
#include "wargame/shell/pixel_formats.h"

namespace hf4 {
namespace rle_sprites_checks {
namespace {

// A frame from its rows' bytes; an empty row list entry is an empty row.
struct Frame {
  // Holds the row offset table first, two bytes a row with the low byte in front, and then the
  // rows' run codes end to end.
  std::vector<uint8_t> bytes;
  int width = 0, height = 0;
  // The view borrows bytes.data(), so the Frame has to outlive it and its bytes must not be
  // resized while a view is in use.
  RleFrame view() const { return {width, height, bytes.data()}; }
};

Frame MakeFrame(int width, std::initializer_list<std::vector<uint8_t>> rows) {
  Frame f;
  f.width = width;
  f.height = static_cast<int>(rows.size());
  std::vector<uint8_t> stream;
  for (const std::vector<uint8_t>& row : rows) {
    // Offsets count from the end of the offset table, not from the start of the buffer: after an
    // 11-byte first row the second row's entry is 11. An empty row gets the marker instead and
    // adds nothing to the stream.
    const uint16_t offset = row.empty() ? kRleEmptyRow : static_cast<uint16_t>(stream.size());
    f.bytes.push_back(static_cast<uint8_t>(offset));
    f.bytes.push_back(static_cast<uint8_t>(offset >> 8));
    stream.insert(stream.end(), row.begin(), row.end());
  }
  // The codes are joined on only when every row has its table entry, so the table fills exactly
  // the first 2 * height bytes.
  f.bytes.insert(f.bytes.end(), stream.begin(), stream.end());
  return f;
}

// Little-endian pixel operands.
std::vector<uint8_t> Px(std::initializer_list<uint16_t> pixels) {
  std::vector<uint8_t> out;
  for (uint16_t p : pixels) {
    out.push_back(static_cast<uint8_t>(p));
    out.push_back(static_cast<uint8_t>(p >> 8));
  }
  return out;
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An 8 x 3 destination inside a guard border that must stay untouched.
struct Canvas {
  // With 8 guard pixels on every side a canvas line is 24 pixels and the buffer has 19 lines, so a
  // routine that overshoots by a few pixels still writes inside the vector, where GuardChanges can
  // count it.
  static constexpr int kW = 8, kH = 3, kGuard = 8, kPitch = kW + 2 * kGuard;
  std::vector<uint16_t> all = std::vector<uint16_t>(static_cast<size_t>(kPitch * (kH + 2 * kGuard)), 0xABCD);
  explicit Canvas(uint16_t background) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) at(x, y) = background;
  }
  // The guard is added before indexing, so coordinates down to -8 are valid: at(0, 0) is element 8
  // * 24 + 8 = 200.
  uint16_t& at(int x, int y) { return all[static_cast<size_t>((y + kGuard) * kPitch + x + kGuard)]; }
  // The pitch is given in bytes, 48 for 24 two-byte pixels, while width and height are in pixels
  // and leave the guard out. The target points into `all`, so it is good only as long as the
  // canvas.
  RleTarget target() { return {&at(0, 0), kPitch * 2, kW, kH}; }
  std::vector<uint16_t> Row(int y) {
    std::vector<uint16_t> out;
    for (int x = 0; x < kW; ++x) out.push_back(at(x, y));
    return out;
  }
  int GuardChanges() {
    int changed = 0;
    for (int y = -kGuard; y < kH + kGuard; ++y)
      for (int x = -kGuard; x < kW + kGuard; ++x)
        if ((x < 0 || x >= kW || y < 0 || y >= kH) && at(x, y) != 0xABCD) ++changed;
    return changed;
  }
};

constexpr uint16_t kBack = 0x4210;
constexpr uint16_t kA = 0x7C00, kB = 0x03E0, kFill = 0x001F;

TEST(RleSprites, PixelArithmeticMatchesItsWorkedValues) {
  // A full channel of 31 comes out as 18, which is 31 halved and rounded down to 15, plus 3;
  // 0x4A52 is 18 / 18 / 18.
  EXPECT_EQ(ShadeRlePixel(0x7FFF, true), 0x4A52);
  // 5-6-5 shading keeps the 0x1863 mask: 0x7BEF + 0x1863.
  EXPECT_EQ(ShadeRlePixel(0xFFFF, false), 0x9452);
  // Truncated channel means.
  EXPECT_EQ(BlendRlePixels(0x7C00 | 0x3E0 | 31, 0x0400 | 0x20 | 2, true), (16 << 10) | (16 << 5) | 16);
  // Red is (31 + 1) / 2 = 16, green (63 + 1) / 2 = 32 and blue (31 + 2) / 2 = 16, the half being
  // dropped.
  EXPECT_EQ(BlendRlePixels(0xF800 | 0x7E0 | 31, 0x0800 | 0x20 | 2, false), 0x8000 | (32 << 5) | 16);
  const struct {
    uint16_t pixel;
    int dr, dg, db;
    bool is555;
    uint16_t expected;
  } tints[] = {
      {0x7C02, 6, 0, -7, true, 0x7C00},              // red 31 + 6 stays 31, blue 2 - 7 gives 0
      {0x7FFF, -8, -8, -8, true, 0x5EF7},            // 23 / 23 / 23
      {(1 << 10) | (1 << 5) | 1, -1, -1, -1, true, 0},  // below one step gives 0
      {0xFFFF, -8, -8, -8, false, 0xBDF7},           // green moves two 6-bit steps per offset
      {0x0000, 3, 2, 1, false, (3 << 11) | (4 << 5) | 1},
  };
  for (const auto& t : tints) {
    // A table entry packs three signed byte offsets, red in bits 16-23, green in 8-15, blue in
    // 0-7. The cast to uint8_t comes first because a negative offset widened directly would set
    // all the bits above its own byte: 6 / 0 / -7 has to pack to 0x0600F9.
    const uint32_t entry = (static_cast<uint32_t>(static_cast<uint8_t>(t.dr)) << 16) |
                           (static_cast<uint32_t>(static_cast<uint8_t>(t.dg)) << 8) | static_cast<uint8_t>(t.db);
    EXPECT_EQ(TintRlePixel(t.pixel, entry, t.is555), t.expected) << std::hex << t.pixel;
  }
}

TEST(RleSprites, RemapTablesHoldTheUniformOffsets) {
  for (int n = 0; n < kColourRemapTables; ++n) {
    const ColourRemapTable& t = GetColourRemapTable(n);
    // A zero entry leaves a pixel as it is, so tint runs coded 0xC0 and 0xC8, which use entries 0
    // and 8, look the same under every table.
    EXPECT_EQ(t[0], 0u) << n;
    EXPECT_EQ(t[7], 0u) << n;
    EXPECT_EQ(t[8], 0u) << n;
    EXPECT_NE(t[1] | t[3] | t[6], 0u) << n;  // every table tints something
  }
  // Each byte reads as a signed offset: 0xF8 is -8, here in all three channels.
  EXPECT_EQ(GetColourRemapTable(1)[6], 0xF8F8F8u);
  EXPECT_EQ(GetColourRemapTable(3)[1], 0xF6FAF1u);   // -10 / -6 / -15
  EXPECT_EQ(GetColourRemapTable(55)[6], 0xF2F7E7u);  // -14 / -9 / -25
  // -8 / -11 / -16.
  EXPECT_EQ(GetColourRemapTable(20)[2], 0xF8F5F0u);
  // Offsets can be positive too: +8 / +3 / +3.
  EXPECT_EQ(GetColourRemapTable(42)[5], 0x080303u);
  // The valid numbers are 0 to 55, so -1 and 56 are the nearest ones outside. The lookup still
  // gives a table, with zeros in it, and the caller can draw with it without a range check.
  for (int outside : {-1, 56, 1000})
    for (uint32_t entry : GetColourRemapTable(outside)) EXPECT_EQ(entry, 0u);
}

using Plain = void (*)(const RleFrame&, int, int, const RleTarget&, uint16_t);
struct RoutinePair {
  const char* name;
  // Both have the same signature and must give the same picture when the frame lies wholly inside
  // the target; `clipped` also tells the tests which kind of pair it is.
  Plain clipped, unclipped;
};
const RoutinePair kPairs[] = {
    {"plain", DrawRleClipped, DrawRleUnclipped},
    {"translucent", DrawRleTranslucentClipped, DrawRleTranslucentUnclipped},
    {"shaded", DrawRleShadedClipped, DrawRleShadedUnclipped},
};

class RleDraw : public ::testing::TestWithParam<bool> {
 protected:
  // The routines in kPairs take no format argument, so the display format has to be set before
  // they draw.
  void SetUp() override { SetDisplay555(GetParam()); }
  // The format outlives the test, so it is put back to 5-6-5 for whatever runs next in the
  // process.
  void TearDown() override { SetDisplay555(false); }
  bool is555() const { return GetParam(); }
  uint16_t S(uint16_t p) const { return ShadeRlePixel(p, is555()); }
};

TEST_P(RleDraw, EveryCodeDrawsWhatItMeansInEveryRoutine) {
  // Columns: 0-1 skipped, 2-3 literal, 4 fill, 5 outline, 6 shade, 7 after
  // a one-byte code 1; a zero count draws nothing.
  const Frame frame = MakeFrame(8, {Cat({{0, 2, 255, 2}, Px({kA, kB}), {247, 1, 249, 1, 245, 1, 255, 0, 1, 255, 1},
                                         Px({kA}), {237}})});
  for (const RoutinePair& pair : kPairs) {
    for (uint16_t fill : {kFill, kRleNoFill}) {
      SCOPED_TRACE(std::string(pair.name) + (fill == kRleNoFill ? " without fill" : " with fill"));
      // Literal pixels are where the three pairs differ: the translucent one averages the pixel
      // with the background, the shaded one shades the pixel itself, and the plain one copies it.
      auto literal = [&](uint16_t p) {
        if (pair.clipped == DrawRleTranslucentClipped) return BlendRlePixels(p, kBack, is555());
        if (pair.clipped == DrawRleShadedClipped) return S(p);
        return p;
      };
      // The fill colour takes over both fill and outline runs. Without one, a fill run leaves the
      // background alone and an outline run shades it; a shade run shades the background in either
      // case.
      const std::vector<uint16_t> expected = {
          kBack,      kBack, literal(kA), literal(kB), fill == kRleNoFill ? kBack : fill,
          fill == kRleNoFill ? S(kBack) : fill, S(kBack), literal(kA)};
      for (Plain routine : {pair.clipped, pair.unclipped}) {
        // Each routine needs a fresh canvas, because blending and shading read what is already
        // there and a second pass would start from changed pixels.
        Canvas canvas(kBack);
        // The frame is exactly as wide as the target and lands on its middle line, so the
        // unclipped routine may be used and a write to the line above would show.
        routine(frame.view(), 0, 1, canvas.target(), fill);
        EXPECT_EQ(canvas.Row(1), expected);
        EXPECT_EQ(canvas.Row(0), std::vector<uint16_t>(8, kBack));
        EXPECT_EQ(canvas.GuardChanges(), 0);
      }
    }
  }
}

TEST_P(RleDraw, ClippedRoutinesCutAtEveryEdge) {
  std::vector<uint16_t> ramp;
  for (uint16_t i = 1; i <= 8; ++i) ramp.push_back(i);
  const std::vector<uint8_t> row = Cat({{255, 8}, Px({1, 2, 3, 4, 5, 6, 7, 8}), {237}});
  // The empty middle row checks that a row without codes still moves the drawing down one line.
  const Frame frame = MakeFrame(8, {row, {}, row});
  const struct {
    const char* name;
    int x, y;
    std::vector<std::vector<uint16_t>> rows;
  } cases[] = {
      {"left at x = -5", -5, 0, {{6, 7, 8, kBack, kBack, kBack, kBack, kBack}, std::vector<uint16_t>(8, kBack),
                                 {6, 7, 8, kBack, kBack, kBack, kBack, kBack}}},
      {"right", 6, 0, {{kBack, kBack, kBack, kBack, kBack, kBack, 1, 2}, std::vector<uint16_t>(8, kBack),
                        {kBack, kBack, kBack, kBack, kBack, kBack, 1, 2}}},
      {"bottom", 0, 1, {std::vector<uint16_t>(8, kBack), ramp, std::vector<uint16_t>(8, kBack)}},
      {"top", 0, -2, {ramp, std::vector<uint16_t>(8, kBack), std::vector<uint16_t>(8, kBack)}},
      {"wholly outside", 8, 0, {std::vector<uint16_t>(8, kBack), std::vector<uint16_t>(8, kBack),
                                std::vector<uint16_t>(8, kBack)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(kBack);
    // Only clipping routines are run here, since every one of these positions puts part of the
    // frame outside the target.
    DrawRleClipped(frame.view(), c.x, c.y, canvas.target(), kRleNoFill);
    Canvas tinted(kBack);
    (is555() ? DrawRleTinted555 : DrawRleTinted565)(frame.view(), c.x, c.y, tinted.target(), kRleNoFill,
                                                   GetColourRemapTable(0));
    for (int y = 0; y < 3; ++y) {
      EXPECT_EQ(canvas.Row(y), c.rows[static_cast<size_t>(y)]) << y;
      EXPECT_EQ(tinted.Row(y), c.rows[static_cast<size_t>(y)]) << y;
    }
    EXPECT_EQ(canvas.GuardChanges(), 0);
    EXPECT_EQ(tinted.GuardChanges(), 0);
  }
}

TEST_P(RleDraw, EmptyFramesDrawNothing) {
  // These frames consist of the offset table alone, six bytes, so treating the marker as a real
  // offset would read past the data.
  const Frame frame = MakeFrame(4, {{}, {}, {}});
  for (const RoutinePair& pair : kPairs)
    for (Plain routine : {pair.clipped, pair.unclipped}) {
      Canvas canvas(kBack);
      routine(frame.view(), 0, 0, canvas.target(), kFill);
      for (int y = 0; y < 3; ++y) EXPECT_EQ(canvas.Row(y), std::vector<uint16_t>(8, kBack)) << pair.name;
    }
}

TEST_P(RleDraw, TintedRoutinesChangeTintRunsByTheirTable) {
  const Frame frame = MakeFrame(4, {Cat({{0xC6, 1}, Px({0x7FFF}), {0xC0, 1}, Px({0x1234}), {255, 1},
                                         Px({0x7FFF}), {0xC8, 1}, Px({0x0421}), {237}})});
  // 0x7FFF is white only in 5-5-5; in 5-6-5 its red is 15 of 31, so the brightness check needs a
  // pixel of its own for each format.
  const uint16_t white = is555() ? 0x7FFF : 0xFFFF;
  const Frame whiteFrame = MakeFrame(1, {Cat({{0xC6, 1}, Px({white}), {237}})});
  auto tinted = is555() ? DrawRleTinted555 : DrawRleTinted565;
  Canvas canvas(kBack);
  // Code 0xC6 picks entry 6 of the table. The 0x7FFF in the literal run has the same value but
  // must stay, as tinting goes by the run's code and not by colour.
  tinted(frame.view(), 0, 0, canvas.target(), kRleNoFill, GetColourRemapTable(1));
  tinted(whiteFrame.view(), 5, 1, canvas.target(), kRleNoFill, GetColourRemapTable(1));
  tinted(whiteFrame.view(), 6, 1, canvas.target(), kRleNoFill, GetColourRemapTable(77));
  EXPECT_EQ(canvas.Row(0), (std::vector<uint16_t>{TintRlePixel(0x7FFF, 0xF8F8F8, is555()), 0x1234, 0x7FFF,
                                                  0x0421, kBack, kBack, kBack, kBack}));
  // Table 1's sixth entry darkens every channel by 8 steps; a remap number
  // outside the tables draws untinted.
  EXPECT_EQ(canvas.at(5, 1), is555() ? 0x5EF7 : 0xBDF7);
  EXPECT_EQ(canvas.at(6, 1), white);
  // The plain routines copy tint runs as they are.
  Canvas plain(kBack);
  DrawRleUnclipped(frame.view(), 0, 0, plain.target(), kRleNoFill);
  EXPECT_EQ(plain.Row(0), (std::vector<uint16_t>{0x7FFF, 0x1234, 0x7FFF, 0x0421, kBack, kBack, kBack, kBack}));
}

INSTANTIATE_TEST_SUITE_P(BothFormats, RleDraw, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "f555" : "f565"; });

TEST(RleSprites, HitTestFindsDrawnPixelsOnly) {
  // Row 0 has literals in columns 0-1, a skip over 2-3 and a fill in 4, and ends before column 5.
  // Row 2 has an outline in 0, shade in 1-2 and a tint run in 3.
  const Frame frame = MakeFrame(6, {Cat({{255, 2}, Px({kA, kB}), {0, 2, 247, 1, 237}}), {},
                                    Cat({{249, 1, 245, 2, 0xC0, 1}, Px({kA}), {237}})});
  const struct {
    int x, y, hit;
  } cases[] = {
      {0, 0, 1}, {1, 0, 1}, {2, 0, 0},  // first column after the literal run, where a skip follows
      {3, 0, 0}, {4, 0, 1}, {5, 0, 0},  // the fill run counts; past the row's end does not
      {0, 1, 0},                        // empty row
      {0, 2, 1}, {2, 2, 1},             // outline and shade runs
      {3, 2, 0},                        // 0xC0 is not picked
      {-1, 0, 0}, {6, 0, 0}, {0, 3, 0}, {0, -1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RleHitTest(c.x, c.y, frame.view()), c.hit) << c.x << "," << c.y;
  const Frame empty = MakeFrame(3, {{}, {}});
  EXPECT_EQ(RleHitTest(1, 1, empty.view()), 0);
}

TEST(RleSprites, FrameCheckRefusesRunsOutsideTheDataOrWidth) {
  // Takes 1 + 2 + 1 = 4 columns and 11 bytes, so it just fits a width of 4 and is refused at 3.
  const std::vector<uint8_t> good = Cat({{0, 1, 255, 2}, Px({kA, kB}), {245, 1, 237}});
  // The tint codes end at 0xC8, the last of nine table entries. In the last case the codes 1, 2
  // and 0xEE take neither a count nor a column, so the single literal pixel still fits a width of
  // 1.
  const struct {
    const char* name;
    Frame frame;
    bool ok;
  } cases[] = {
      {"runs filling the width", MakeFrame(4, {good, {}}), true},
      {"runs past the width", MakeFrame(3, {good}), false},
      {"a skip past the width", MakeFrame(4, {{0, 5, 237}}), false},
      {"no end code", MakeFrame(4, {{0, 1, 245, 1}}), false},
      {"literal pixels past the data", MakeFrame(4, {{255, 3, 1, 2, 3}}), false},
      {"a count past the data", MakeFrame(4, {{247}}), false},
      {"tint 0xC8", MakeFrame(4, {Cat({{0xC8, 1}, Px({kA}), {237}})}), true},
      {"tint 0xC9", MakeFrame(4, {Cat({{0xC9, 1}, Px({kA}), {237}})}), false},
      {"tint 0xCF", MakeFrame(4, {{0xCF, 237}}), false},
      {"one-byte codes", MakeFrame(1, {{1, 2, 0xEE, 255, 1, 0, 0, 237}}), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckRleFrame(c.frame.bytes.data(), c.frame.bytes.size(), c.frame.width, c.frame.height), c.ok)
        << c.name;
  // A row offset past the data, and a row table longer than the data.
  Frame outside = MakeFrame(4, {good});
  // Changes the low byte of the only table entry; the frame has 2 + 11 = 13 bytes, so offset 200
  // is far outside.
  outside.bytes[0] = 200;
  EXPECT_FALSE(CheckRleFrame(outside.bytes.data(), outside.bytes.size(), 4, 1));
  // One byte cannot hold even the two-byte entry of a single row.
  EXPECT_FALSE(CheckRleFrame(outside.bytes.data(), 1, 4, 1));
  // Every cut of a good frame is refused without reading past the cut.
  const Frame whole = MakeFrame(4, {good, good});
  for (size_t size = 0; size < whole.bytes.size(); ++size) {
    // A copy of exactly that length lets a memory checker see a read past the cut, which would go
    // unnoticed inside the whole frame. At size 0 the data pointer may be null.
    const std::vector<uint8_t> cut(whole.bytes.begin(), whole.bytes.begin() + static_cast<ptrdiff_t>(size));
    EXPECT_FALSE(CheckRleFrame(cut.data(), cut.size(), 4, 2)) << size;
  }
}

}  // namespace
}  // namespace rle_sprites_checks
}  // namespace hf4
