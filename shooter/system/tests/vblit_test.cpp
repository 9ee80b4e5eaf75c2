// The 2D drawing library on a 640x480 target of its own: shapes and their
// clipping, the three blends against their formulas, pictures with their
// transparency and frame rules, and what stays inside the target and the
// picture whatever the caller gives.
#include "shooter/system/vblit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "shooter/system/mem.h"

namespace ks2 {
namespace {

// The colours differ in each of the three RGB channels, so a blend of the two is neither one nor
// the other. A pixel counts as drawn only if it differs from kBg, so a test must not draw in that
// value.
constexpr uint32_t kBg = 0x00102030;
constexpr uint32_t kInk = 0x00F0E0D0;
constexpr uint32_t kGuard = 0xA5A5A5A5;

// Each test draws into the fixture's own buffer and then compares the whole target with a computed
// mask. Tests that draw several cases call Reset between them, as pixels and the clip rectangle
// would otherwise carry over from one to the next.
class VBlitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mem_Init(), 0);
    Reset();
  }
  // A fresh background, target and clip. The target is the first 480 rows
  // of a buffer twice its height whose other rows hold guard pixels, so a
  // write past the target's end lands there instead of outside the buffer.
  void Reset() {
    buffer_.assign(size_t{kVBlitWidth} * kVBlitHeight * 2, kGuard);
    // Taken anew after assign, which may move the buffer; the library gets the pointer again below
    // for the same reason.
    screen_ = std::span(buffer_).first(size_t{kVBlitWidth} * kVBlitHeight);
    std::fill(screen_.begin(), screen_.end(), kBg);
    // This also opens the clip rectangle to the whole screen, on which cases that follow a
    // VBLIT_SETCLIP rely.
    VBLIT_INITTARGET(buffer_.data());
  }
  // Sees only writes after the last row. A write past the right edge of an earlier row lands at
  // the start of the next one, where the comparison with the mask finds it.
  bool GuardKept() const {
    return std::all_of(buffer_.begin() + static_cast<ptrdiff_t>(screen_.size()), buffer_.end(),
                       [](uint32_t p) { return p == kGuard; });
  }
  void TearDown() override {
    EXPECT_TRUE(GuardKept()) << "a pixel after row 479 was written";
    // The library must drop its pointer before the fixture and its buffer are destroyed.
    VBLIT_RESETTARGET();
    mem_ReleaseAll();
  }
  // No range check: x must be 0 to 639 and y 0 to 479.
  uint32_t& At(int x, int y) { return screen_[static_cast<size_t>(y) * kVBlitWidth + x]; }
  // Every pixel that differs from the background, as a mask over the target.
  std::vector<bool> Drawn() {
    std::vector<bool> drawn(screen_.size());
    for (size_t i = 0; i < screen_.size(); ++i) drawn[i] = screen_[i] != kBg;
    return drawn;
  }
  // The same as points (x, y), ordered by x.
  std::set<std::pair<int, int>> DrawnPoints() {
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < kVBlitHeight; ++y)
      for (int x = 0; x < kVBlitWidth; ++x)
        if (At(x, y) != kBg) drawn.insert({x, y});
    return drawn;
  }
  std::vector<uint32_t> buffer_;
  std::span<uint32_t> screen_;
};

// A 32-bit picture whose pixels are given row by row.
BMImage Picture32(int w, int h, std::vector<uint32_t>& pixels) {
  // The picture keeps a pointer into the vector, not a copy, so the vector must outlive it and
  // must not grow meanwhile.
  return {w, h, nullptr, 32, pixels.data()};
}

using Points = std::set<std::pair<int, int>>;

template <class Want>
std::vector<bool> Where(Want want) {
  // Row by row, the same order as Drawn, so that the two masks compare directly.
  std::vector<bool> mask(size_t{kVBlitWidth} * kVBlitHeight);
  for (int y = 0; y < kVBlitHeight; ++y)
    for (int x = 0; x < kVBlitWidth; ++x) mask[size_t(y) * kVBlitWidth + x] = want(x, y);
  return mask;
}

TEST_F(VBlitTest, RectanglesAndLinesDrawTheirPixelsOnly) {
  struct Case {
    const char* what;
    std::function<void()> draw;
    std::function<bool(int, int)> want;
  } cases[] = {
      {"a full-screen fill stops short of the last column and row",
       [] { VBLIT_FILLRECT(0, 0, 640, 480, kInk); }, [](int x, int y) { return x <= 638 && y <= 478; }},
      {"an empty fill", [] { VBLIT_FILLRECT(10, 10, 10, 50, kInk); }, [](int, int) { return false; }},
      {"a fill inside a clip rectangle",
       [] {
         // VBLIT_SETCLIP takes left, top, right, bottom. A fill also stops short of the clip's
         // right and bottom values, so the last pixel here is (198, 148).
         VBLIT_SETCLIP(100, 100, 199, 149);
         VBLIT_FILLRECT(-50, 0, 900, 900, kInk);
       },
       [](int x, int y) { return x >= 100 && x < 199 && y >= 100 && y < 149; }},
      {"a one-point line", [] { VBLIT_DRAWLINE(5, 5, 5, 5, kInk); }, [](int, int) { return false; }},
      {"a diagonal is walked y-major", [] { VBLIT_DRAWLINE(0, 0, 3, 3, kInk); },
       [](int x, int y) { return x == y && x <= 3; }},
      {"an x-major line in 16.16 steps", [] { VBLIT_DRAWLINE(9, 3, 0, 0, kInk); },
       [](int x, int y) { return Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 3}, {9, 3}}
                                    .count({x, y}) > 0; }},
      {"cut at the left edge", [] { VBLIT_DRAWLINE(-10, 5, 10, 5, kInk); },
       [](int x, int y) { return y == 5 && x <= 10; }},
      {"cut at the right edge", [] { VBLIT_DRAWLINE(630, 7, 700, 7, kInk); },
       [](int x, int y) { return y == 7 && x >= 630; }},
      {"cut at the top edge", [] { VBLIT_DRAWLINE(3, -20, 3, 4, kInk); },
       [](int x, int y) { return x == 3 && y <= 4; }},
      {"cut at the bottom edge", [] { VBLIT_DRAWLINE(5, 470, 5, 900, kInk); },
       [](int x, int y) { return x == 5 && y >= 470; }},
      {"wholly outside", [] { VBLIT_DRAWLINE(-10, -5, 700, -1, kInk); }, [](int, int) { return false; }},
      {"far end points on a diagonal",
       [] { VBLIT_DRAWLINE(-2000000000, -2000000000, 2000000000, 2000000000, kInk); },
       [](int x, int y) { return x == y; }},
      {"far end points on the other diagonal",
       [] { VBLIT_DRAWLINE(-2000000000, 2000000479, 2000000000, -1999999521, kInk); },
       [](int x, int y) { return x + y == 479; }},
      {"a line keeps to the clip rectangle",
       [] {
         // Unlike a fill, a line draws on the clip's last column too: columns 10 to 20 make 11
         // pixels.
         VBLIT_SETCLIP(10, 10, 20, 20);
         VBLIT_DRAWLINE(0, 15, 639, 15, kInk);
       },
       [](int x, int y) { return y == 15 && x >= 10 && x <= 20; }},
      {"a clip rectangle off the screen takes nothing",
       [] {
         // The lines end on the visible pixel (0, 5) and the fill reaches visible columns, so each
         // would leave a mark if this clip were ignored.
         VBLIT_SETCLIP(-20, -20, -5, -5);
         VBLIT_DRAWLINE(-10, -3, 0, 5, kInk);
         VBLIT_DRAWLINETRANS(-10, -3, 0, 5, kInk);
         VBLIT_FILLRECT(-30, -30, 30, 30, kInk);
       },
       [](int, int) { return false; }},
      {"a clip wider and taller than the screen keeps to the screen",
       [] {
         // The clip is first cut to the screen. The fill then ends at column 638 and row 478,
         // while the lines reach column 639 and row 479.
         VBLIT_SETCLIP(0, 0, 1023, 767);
         VBLIT_FILLRECT(600, 470, 1023, 767, kInk);
         // Translucent lines along the last row and column, then inked over.
         VBLIT_DRAWLINETRANS(0, 479, 1023, 479, kInk);
         // Inking over these pixels keeps the check that each pixel is pure background or pure
         // ink; a translucent pixel outside the two lines would still be caught.
         VBLIT_DRAWLINETRANS(639, 0, 639, 767, kInk);
         VBLIT_DRAWLINE(0, 479, 1023, 479, kInk);
         VBLIT_DRAWLINE(639, 0, 639, 767, kInk);
       },
       [](int x, int y) { return (x >= 600 && x <= 638 && y >= 470 && y <= 478) || y == 479 || x == 639; }},
      {"a rectangle's outline", [] { VBLIT_DRAWRECT(2, 3, 6, 5, kInk); },
       [](int x, int y) { return x >= 2 && x <= 6 && y >= 3 && y <= 5 && (x == 2 || x == 6 || y == 3 || y == 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    c.draw();
    EXPECT_EQ(Drawn(), Where(c.want));
    // The mask tells only that a pixel changed, so this makes sure that it changed to the ink
    // itself.
    for (uint32_t p : screen_) ASSERT_TRUE(p == kBg || p == kInk);
    EXPECT_TRUE(GuardKept());
  }
}

TEST_F(VBlitTest, TranslucentLinesBlendAQuarterAndTheFrameCornersTwice) {
  VBLIT_DRAWRECTCLIP(10, 20, 30, 40, kInk);
  // Three quarters of the first colour and one of the second. In the lowest channel 48 and 208
  // give 24 + 12 + 52 = 88, and a second pass at a corner gives 44 + 22 + 52 = 118.
  const uint32_t once = vblit_Quarter(kBg, kInk);
  EXPECT_EQ(At(10, 20), vblit_Quarter(once, kInk));
  EXPECT_EQ(At(30, 40), vblit_Quarter(once, kInk));
  EXPECT_EQ(At(20, 20), once);
  EXPECT_EQ(At(10, 30), once);
  // Two rows of 21 pixels, and two columns of 21 less the corners they share with the rows.
  EXPECT_EQ(DrawnPoints().size(), 2u * 21 + 2u * 19);
  // The working rectangle is the clip rectangle.
  Reset();
  VBLIT_SETCLIP(100, 100, 199, 199);
  VBLIT_DRAWLINETRANS(0, 150, 639, 150, kInk);
  EXPECT_EQ(Drawn(), Where([](int x, int y) { return y == 150 && x >= 100 && x <= 199; }));
}

// Channel values spread over all four channels, so that every pair of
// values meets in every channel.
uint32_t Spread(int v) {
  // Each channel is a one-to-one mapping of 0 to 255 (7 is odd, so v * 7 keeps all values apart
  // modulo 256). Running v over 0 to 255 therefore takes each channel through all its values. For
  // v = 1 the result is 0x07A4FE01.
  return uint32_t(v) | uint32_t(255 - v) << 8 | uint32_t(v ^ 0xA5) << 16 | uint32_t((v * 7) & 255) << 24;
}

// Channel 0 is the lowest byte, 3 the highest.
int Channel(uint32_t p, int c) { return (p >> (8 * c)) & 255; }

int FloorWeighted(int d, int s, int w) {
  // The step towards s is rounded down, also when it is negative, whereas C++ division rounds
  // towards zero. For d = 10, s = 0, w = 1 the product is -10, the step -1 and the result 9; plain
  // division would leave 10.
  const int num = (s - d) * w;
  return d + (num >= 0 ? num / 128 : -((-num + 127) / 128));
}

TEST_F(VBlitTest, WeightedBlendsFollowTheirFormulaInEveryChannel) {
  for (int w : {0, 1, 64, 127}) {
    SCOPED_TRACE(w);
    // The weight is bits 16..23 of the weight source, halved; the rest is
    // ignored.
    const uint32_t weightSource = 0xFF00ABCDu | uint32_t(2 * w + 1) << 16;
    for (int d = 0; d < 256; ++d)
      for (int s = 0; s < 256; ++s) {
        // The pair is also the position, column s and row d, so each pair has a pixel of its own
        // within the 640x480 target.
        At(s, d) = Spread(d);
        VBLIT_BLENDPIXEL(s, d, Spread(s), weightSource);
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(Channel(At(s, d), c), FloorWeighted(Channel(Spread(d), c), Channel(Spread(s), c), w))
              << d << " " << s << " channel " << c;
      }
  }
  At(0, 0) = 0;
  // Even the largest weight does not reach the source colour: 255 halves to 127, and 255 * 127 /
  // 128 gives 253, or 0xFD.
  VBLIT_BLENDPIXEL(0, 0, 0x00FFFFFF, 0x00FF0000);
  EXPECT_EQ(At(0, 0), 0x00FDFDFDu);
}

TEST_F(VBlitTest, ConstantAlphaPicturesBlendByTheSameFormula) {
  // Row s of the picture holds one value and column d of the target another, so a single blit
  // covers all 65536 pairs.
  std::vector<uint32_t> pixels(256 * 256);
  for (int s = 0; s < 256; ++s)
    for (int x = 0; x < 256; ++x) pixels[s * 256 + x] = Spread(s);
  const BMImage img = Picture32(256, 256, pixels);
  // Halved, these are the weights 0, 1, 64 and 127. Alpha 255 is thus still a blend and not a
  // plain copy.
  for (int alpha : {0, 2, 128, 255}) {
    SCOPED_TRACE(alpha);
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) At(100 + d, 10 + s) = Spread(d);
    ASSERT_EQ(VBLIT_BLITIMAGEAB(100, 10, &img, alpha), 1);
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(Channel(At(100 + d, 10 + s), c),
                    FloorWeighted(Channel(Spread(d), c), Channel(Spread(s), c), alpha >> 1));
  }
}

TEST_F(VBlitTest, HalfAndQuarterBlendsKeepEachChannelToItself) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const uint32_t half = vblit_Half(Spread(a), Spread(b));
      const uint32_t quarter = vblit_Quarter(Spread(a), Spread(b));
      for (int c = 0; c < 4; ++c) {
        const int pa = Channel(Spread(a), c), pb = Channel(Spread(b), c);
        // Each side is halved and rounded down before the sum, so no carry can reach the next
        // channel: 255 with 255 gives 127 + 127 = 254.
        ASSERT_EQ(Channel(half, c), pa / 2 + pb / 2);
        // Three quarters are built from two rounded halvings: pa = 3 gives 1 + 0 = 1, where 3 * 3
        // / 4 would give 2.
        ASSERT_EQ(Channel(quarter, c), pa / 2 + pa / 2 / 2 + pb / 4);
      }
    }
  EXPECT_EQ(vblit_Half(0x01FF01FF, 0x01FF01FF), 0x00FE00FEu);
  // The right and bottom coordinates are left out, so only (0, 0) and (1, 0) are blended.
  VBLIT_HALFBLENDRECT(0, 0, 2, 1, 0x00FFFFFF);
  EXPECT_EQ(At(0, 0), vblit_Half(kBg, 0x00FFFFFF));
  EXPECT_EQ(At(2, 0), kBg);
}

TEST_F(VBlitTest, TransparencyDiffersBetweenPlainPicturesAndFrames) {
  // Opaque black, white without alpha, a single blue step without alpha, and a colour with alpha.
  // The set separates the two rules: plain transparent pictures skip a pixel whose RGB is 0, and
  // full 32-bit frames skip one whose top byte is 0.
  std::vector<uint32_t> pixels = {0xFF000000, 0x00FFFFFF, 0x00000001, 0x80123456};
  const BMImage img = Picture32(4, 1, pixels);
  ASSERT_EQ(VBLIT_BLITIMAGETRANS(0, 0, &img), 1);
  ASSERT_EQ(VBLIT_BLITIMAGECLIP(0, 1, &img), 1);
  ASSERT_EQ(VBLIT_BLITFRAME(0, 2, 1, 0, &img), 1);
  ASSERT_EQ(VBLIT_BLITFRAMEHALF(0, 3, 1, 0, &img), 1);
  ASSERT_EQ(VBLIT_BLITIMAGE(0, 4, &img), 1);
  for (int y : {0, 1}) {
    EXPECT_EQ(At(0, y), kBg);  // RGB 0
    EXPECT_EQ(At(1, y), 0x00FFFFFFu);
    EXPECT_EQ(At(2, y), 0x00000001u);
    EXPECT_EQ(At(3, y), 0x80123456u);
  }
  EXPECT_EQ(At(0, 2), 0xFF000000u);  // alpha set
  EXPECT_EQ(At(1, 2), kBg);
  EXPECT_EQ(At(2, 2), kBg);
  EXPECT_EQ(At(3, 2), 0x80123456u);
  // Half-blended frames go by RGB, unlike full frames: opaque black is skipped and white without
  // alpha is drawn. The expected value for the last pixel has its top byte cleared before the
  // blend.
  EXPECT_EQ(At(0, 3), kBg);
  EXPECT_EQ(At(1, 3), vblit_Half(0x00FFFFFF, kBg));
  EXPECT_EQ(At(3, 3), vblit_Half(0x00123456, kBg));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(At(x, 4), pixels[x]);

  // 8-bit: index 0 is transparent and the others go through the palette.
  std::vector<uint8_t> indices = {0, 1, 2, 0};
  uint32_t palette[256] = {0, 0xFF0000AA, 0xFF00BB00};
  const BMImage img8{4, 1, palette, 8, indices.data()};
  Reset();
  ASSERT_EQ(VBLIT_BLITIMAGETRANS(0, 0, &img8), 1);
  ASSERT_EQ(VBLIT_BLITIMAGE(0, 1, &img8), 1);
  // VBLIT_BLITFRAME8 takes the frame number first and the count second, the reverse of
  // VBLIT_BLITFRAME.
  ASSERT_EQ(VBLIT_BLITFRAME8(0, 2, 0, 1, &img8), 1);
  // In row 1 the plain blit also writes index 0 through the palette. Entry 0 holds 0, which
  // differs from the background and so counts as drawn.
  EXPECT_EQ(DrawnPoints(), (Points{{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}}));
  EXPECT_EQ(At(0, 1), 0u);
  EXPECT_EQ(At(2, 2), 0xFF00BB00u);
}

TEST_F(VBlitTest, ThirtyTwoBitFramesAreCutByTheClipOneEdgeADirection) {
  // A 64-wide strip of three 16-row frames; pixel = frame << 16 | row << 8 | column.
  std::vector<uint32_t> pixels(64 * 48);
  // Each pixel names its own frame, row and column, so a pixel on the target tells where it was
  // read from.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) pixels[y * 64 + x] = 0xFF000000u | (y / 16) << 16 | (y % 16) << 8 | x;
  const BMImage img = Picture32(64, 48, pixels);
  struct Case {
    const char* what;
    VBlitClip clip;
    int x, y;
    int firstX, cols, firstRow, rows;  // on the target, and the frame row shown first
  } cases[] = {
      {"whole", {0, 639, 0, 479}, 10, 10, 10, 64, 0, 16},
      {"right edge: 639 - 600 columns", {0, 639, 0, 479}, 600, 10, 600, 39, 0, 16},
      {"left edge", {0, 639, 0, 479}, -10, 10, 0, 54, 0, 16},
      {"bottom edge: 479 - 470 rows", {0, 639, 0, 479}, 10, 470, 10, 64, 0, 9},
      {"top edge", {0, 639, 0, 479}, 10, -5, 10, 64, 5, 11},
      {"left and top of a smaller clip", {100, 300, 50, 200}, 90, 45, 100, 54, 5, 11},
      {"right and bottom of a smaller clip", {100, 300, 50, 200}, 250, 190, 250, 50, 0, 10},
      {"past the clip", {100, 300, 50, 200}, 301, 60, 0, 0, 0, 0},
  };
  // A 32-bit frame stops short of the clip's right and bottom values but starts on its left and
  // top ones. Frame 1 is the middle of the strip, so a read that strays into a neighbour shows 0
  // or 2 in the frame bits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    // VBlitClip is filled as left, right, top, bottom, but the call wants left, top, right,
    // bottom.
    VBLIT_SETCLIP(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
    // The result is 1 even where the clip leaves nothing: it reports a usable picture and frame,
    // not that pixels were drawn.
    ASSERT_EQ(VBLIT_BLITFRAME(c.x, c.y, 3, 1, &img), 1);
    const Points drawn = DrawnPoints();
    EXPECT_EQ(drawn.size(), size_t(c.cols) * c.rows);
    if (drawn.empty()) continue;
    // The set is ordered by x first, so its first point lies in the leftmost column drawn.
    EXPECT_EQ(drawn.begin()->first, c.firstX);
    for (const auto& [x, y] : drawn) {
      // Measured from the asked-for corner, also when that is off the target: with x = -10, target
      // column 0 must show frame column 10.
      const int column = x - c.x, row = y - c.y;
      ASSERT_EQ(At(x, y), 0xFF010000u | uint32_t(row) << 8 | uint32_t(column)) << x << "," << y;
      ASSERT_GE(row, c.firstRow);
    }
  }
}

TEST_F(VBlitTest, PicturesStayInsideTheTargetAndTheirSource) {
  std::vector<uint32_t> pixels(64 * 64);
  // Each pixel has its own value, and none of them is 0 or the background.
  for (int i = 0; i < 64 * 64; ++i) pixels[i] = 0x00010000u | uint32_t(i);
  const BMImage img = Picture32(64, 64, pixels);
  std::vector<uint8_t> indices(64 * 64, 5);
  uint32_t palette[256] = {};
  palette[5] = 0x00ABCDEF;
  const BMImage img8{64, 64, palette, 8, indices.data()};
  // Each call reaches past an edge of the target or of the picture; the
  // sanitizer run catches any write or read outside.
  for (const auto& [x, y] : {std::pair{600, 460}, {-30, -40}, {-2000000000, 5}, {5, 2000000000}}) {
    Reset();
    EXPECT_EQ(VBLIT_BLITIMAGE(x, y, &img), 1);
    EXPECT_EQ(VBLIT_BLITIMAGETRANS(x, y, &img8), 1);
    EXPECT_EQ(VBLIT_BLITIMAGEAB(x, y, &img, 200), 1);
    EXPECT_EQ(VBLIT_BLITFRAME(x, y, 2, 1, &img8), 1);
    EXPECT_EQ(VBLIT_BLITFRAME8(x, y, 1, 2, &img8), 1);
    EXPECT_EQ(VBLIT_BLITSUBIMAGE(x, y, 10, 10, 64, 64, &img), 1);
  }
  Reset();
  VBLIT_BLITIMAGE(600, 460, &img);
  EXPECT_EQ(Drawn(), Where([](int x, int y) { return x >= 600 && y >= 460; }));
  // Plain pictures do reach the last column and row: 639 - 600 = 39 and 479 - 460 = 19.
  EXPECT_EQ(At(639, 479), pixels[19 * 64 + 39]);

  // A region from (sx, sy) keeps to the picture: only its part inside both
  // the picture and the target is copied, from the same picture pixels.
  Reset();
  // Columns 50 to 79 are cut to 50 to 63, 14 in all. Rows -5 to 14 lose the first five, and the
  // rest keep their place, so picture row 0 lands on target row 105.
  ASSERT_EQ(VBLIT_BLITSUBIMAGE(100, 100, 50, -5, 30, 20, &img), 1);
  EXPECT_EQ(Drawn(), Where([](int x, int y) { return x >= 100 && x < 114 && y >= 105 && y < 120; }));
  EXPECT_EQ(At(100, 105), pixels[0 * 64 + 50]);
  EXPECT_EQ(At(113, 119), pixels[14 * 64 + 63]);
  Reset();
  // The region starts past the picture's 64 columns; the call still returns 1 although nothing is
  // copied.
  ASSERT_EQ(VBLIT_BLITSUBIMAGE(0, 0, 70, 0, 30, 20, &img), 1);
  EXPECT_TRUE(DrawnPoints().empty());
}

TEST_F(VBlitTest, MissingPicturesFramesAndPalettesDrawNothing) {
  std::vector<uint32_t> pixels(8 * 8, 0xFF445566);
  const BMImage img = Picture32(8, 8, pixels);
  std::vector<uint8_t> indices(8 * 8, 1);
  const BMImage noPalette{8, 8, nullptr, 8, indices.data()};
  const BMImage noPixels{8, 8, nullptr, 32, nullptr};
  EXPECT_EQ(VBLIT_BLITIMAGE(0, 0, nullptr), 0);
  EXPECT_EQ(VBLIT_BLITIMAGE(0, 0, &noPixels), 0);
  EXPECT_EQ(VBLIT_FULLSCREENBLITIMAGE(&img), 0);  // not 640x480
  EXPECT_EQ(VBLIT_BLITIMAGEAB(0, 0, &noPalette, 255), 0);
  EXPECT_EQ(VBLIT_BLITSUBIMAGE(0, 0, 0, 0, 8, 8, &noPalette), 0);
  // A frame count of 0, a number equal to the count, and a negative number are each refused.
  EXPECT_EQ(VBLIT_BLITFRAME(0, 0, 0, 0, &img), 0);
  EXPECT_EQ(VBLIT_BLITFRAME(0, 0, 2, 2, &img), 0);
  EXPECT_EQ(VBLIT_BLITFRAMEHALF(0, 0, 2, -1, &img), 0);
  EXPECT_EQ(VBLIT_BLITFRAME8(0, 0, 0, 0, &noPalette), 0);
  EXPECT_EQ(VBLIT_BLITIMAGE(0, 0, &noPalette), 0);
  EXPECT_EQ(VBLIT_BLITIMAGETRANS(0, 0, &noPalette), 0);
  EXPECT_EQ(VBLIT_BLITFRAME(0, 0, 1, 0, &noPalette), 0);
  EXPECT_EQ(VBLIT_BLITFRAME8(0, 0, 0, 1, &noPalette), 0);
  EXPECT_TRUE(DrawnPoints().empty());
  // Without a target nothing is drawn.
  VBLIT_RESETTARGET();
  VBLIT_SETPIXEL(1, 1, kInk);
  VBLIT_FILLRECT(0, 0, 10, 10, kInk);
  VBLIT_DRAWLINE(0, 0, 10, 10, kInk);
  VBLIT_BLITIMAGE(0, 0, &img);
  // The test's buffer still exists here, so a pixel written through a kept pointer would show up.
  EXPECT_TRUE(DrawnPoints().empty());
}

TEST_F(VBlitTest, ScreenCopiesAndRestoredRectangles) {
  std::vector<uint32_t> full(size_t{kVBlitWidth} * kVBlitHeight);
  // An odd multiplier gives each index a different value modulo 2^32, so a pixel taken from a
  // wrong place cannot match.
  for (size_t i = 0; i < full.size(); ++i) full[i] = uint32_t(i * 2654435761u);
  const BMImage img = Picture32(kVBlitWidth, kVBlitHeight, full);
  ASSERT_EQ(VBLIT_FULLSCREENBLITIMAGE(&img), 1);
  EXPECT_TRUE(std::equal(screen_.begin(), screen_.end(), full.begin(), full.end()));
  // Widths that are and are not multiples of 8 give the same pixels.
  for (int width : {16, 13}) {
    Reset();
    // The source is a full-screen picture, and each pixel comes from the same position as it goes
    // to. Right and bottom are left out, and the rows above the screen are dropped, which leaves
    // rows 0 to 2.
    VBLIT_RESTORERECT(630 - width, -5, 630, 3, full.data());
    EXPECT_EQ(Drawn(), Where([&](int x, int y) { return x >= 630 - width && x < 630 && y < 3; }));
    for (const auto& [x, y] : DrawnPoints()) ASSERT_EQ(At(x, y), full[size_t(y) * kVBlitWidth + x]);
  }
  VBLIT_RESTORERECT(0, 0, 640, 480, nullptr);
}

TEST_F(VBlitTest, ScalingRepeatsPixelsAndRows) {
  // Taken from the memory pools, as the picture is given to VBLIT_FREEIMAGE in the end.
  auto* block = static_cast<uint32_t*>(mem_GetMemEx(4 * 4, 4, 0, "test picture"));
  block[0] = 1, block[1] = 2, block[2] = 3, block[3] = 4;
  BMImage img{2, 2, nullptr, 32, block};
  // The last argument is a set of bits: 1 scales the width, 2 the height, 3 both. Factors 1, 5 and
  // 17 are refused, and so is the bit 0x100.
  EXPECT_EQ(VBLIT_SCALEIMAGE(&img, 5, 3), 0);
  EXPECT_EQ(VBLIT_SCALEIMAGE(&img, 1, 3), 0);
  EXPECT_EQ(VBLIT_SCALEIMAGE(&img, 17, 4), 0);
  EXPECT_EQ(VBLIT_SCALEIMAGE(&img, 2, 0x100), 0);
  // Factor 8 is accepted, but 4 names neither direction, so the call succeeds and the size stays
  // 2x2.
  EXPECT_EQ(VBLIT_SCALEIMAGE(&img, 8, 4), 1);
  EXPECT_EQ(img.width, 2);
  EXPECT_EQ(img.height, 2);
  ASSERT_EQ(VBLIT_SCALEIMAGE(&img, 2, 3), 1);
  ASSERT_EQ(img.width, 4);
  ASSERT_EQ(img.height, 4);
  const auto* p = static_cast<const uint32_t*>(img.image);
  EXPECT_EQ(std::vector<uint32_t>(p, p + 16),
            (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  ASSERT_EQ(VBLIT_SCALEIMAGE(&img, 3, 2), 1);
  EXPECT_EQ(img.width, 4);
  EXPECT_EQ(img.height, 12);
  // With rows tripled, row 5 repeats old row 5 / 3 = 1, which is 1, 1, 2, 2.
  EXPECT_EQ(static_cast<const uint32_t*>(img.image)[5 * 4 + 3], 2u);
  VBLIT_FREEIMAGE(&img);

  auto* bytes = static_cast<uint8_t*>(mem_GetMemEx(3, 4, 0, "test picture"));
  bytes[0] = 7, bytes[1] = 8, bytes[2] = 9;
  BMImage img8{3, 1, nullptr, 8, bytes};
  // A PCX of another depth keeps width x height bytes: scaling it by
  // bits / 8 bytes a pixel would read past them.
  img8.bits = 24;
  // At 24 bits a pixel this row would take 9 bytes from a block of 3.
  EXPECT_EQ(VBLIT_SCALEIMAGE(&img8, 2, 1), 0);
  img8.bits = 8;
  // The picture has no palette; scaling only repeats the index bytes and does not need one.
  ASSERT_EQ(VBLIT_SCALEIMAGE(&img8, 2, 1), 1);
  EXPECT_EQ(img8.width, 6);
  const auto* q = static_cast<const uint8_t*>(img8.image);
  EXPECT_EQ(std::vector<uint8_t>(q, q + 6), (std::vector<uint8_t>{7, 7, 8, 8, 9, 9}));
  VBLIT_FREEIMAGE(&img8);
}

TEST_F(VBlitTest, StageHooksCallEverySlot) {
  // stage_Hooks is shared by the whole program, so the test clears it here and again at its end.
  // With no hook set, polling gives 0, while starting still returns 1 and marks the hooks busy.
  stage_ClearHooks();
  EXPECT_EQ(stage_PollHooks(), 0);
  EXPECT_EQ(stage_StartHooks(), 1);
  EXPECT_EQ(stage_Hooks.busy, 1);
  stage_StopHooks();
  EXPECT_EQ(stage_Hooks.busy, 0);
  // Static, so that the lambda can reach it without a capture and still serve as a plain function
  // pointer; it outlives the test, hence the clear.
  static std::vector<int32_t> calls;
  calls.clear();
  stage_Hooks.poll = [](int32_t slot) -> int32_t {
    calls.push_back(slot);
    // Only slot 7 answers 1, yet slots 8 and 9 are polled after it: the answers are gathered
    // without stopping at the first hit.
    return slot == 7;
  };
  EXPECT_EQ(stage_PollHooks(), 1);
  EXPECT_EQ(calls, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  stage_ClearHooks();
  EXPECT_EQ(stage_Hooks.poll, nullptr);
}

}  // namespace
}  // namespace ks2
