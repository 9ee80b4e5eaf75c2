#include "platform/text/draw_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/text/font.h"

namespace plat {
namespace {

// A small 16-bit canvas whose pixels read back as a picture of '#' and '.'.
struct Canvas {
  explicit Canvas(int w, int h, PixelFormat f) : pixels(w * h, 0), view{reinterpret_cast<uint8_t*>(pixels.data()), w * 2, w, h, f} {}
  std::string Picture() const {
    std::string s;
    for (int y = 0; y < view.height; ++y) {
      for (int x = 0; x < view.width; ++x) s += pixels[y * view.width + x] ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  std::vector<uint16_t> pixels;
  PixelView view;
};

class DrawRules : public ::testing::TestWithParam<PixelFormat> {};

TEST_P(DrawRules, OnePixelLinesLeaveOutTheirLastPixel) {
  Canvas c(6, 4, GetParam());
  DrawContext dc(c.view);
  dc.SelectPen({MakeColorRef(255, 255, 255), 1});
  dc.MoveTo(0, 0);
  dc.LineTo(4, 0);  // pixels 0..3
  dc.MoveTo(5, 3);
  dc.LineTo(5, 1);  // pixels (5,3) and (5,2)
  dc.MoveTo(0, 1);
  dc.LineTo(3, 4);  // diagonal (0,1) (1,2) (2,3)
  EXPECT_EQ(c.Picture(),
            "####..\n"
            "#.....\n"
            ".#...#\n"
            "..#..#\n");
  EXPECT_EQ(dc.curX(), 3);
  EXPECT_EQ(dc.curY(), 4);
}

TEST_P(DrawRules, LinesWithEndsAnywhereInTheIntRangeAreClipped) {
  constexpr int kFar = 2000000000;
  Canvas c(6, 4, GetParam());
  DrawContext dc(c.view);
  dc.SelectPen({MakeColorRef(255, 255, 255), 1});
  dc.MoveTo(-kFar, -3);
  dc.LineTo(kFar, -7);  // above the target: nothing, and no walk across it
  dc.MoveTo(-kFar, kFar);
  dc.LineTo(kFar, kFar);
  dc.MoveTo(kFar, -kFar);
  dc.LineTo(kFar, kFar);
  EXPECT_EQ(c.Picture(), "......\n......\n......\n......\n");
  EXPECT_EQ(dc.curX(), kFar);
  dc.MoveTo(2, -1000);
  dc.LineTo(2, 2);  // crosses the top edge from above
  EXPECT_EQ(c.Picture(), "..#...\n..#...\n......\n......\n");

  // A pen as wide as the int range covers the target; one far away misses it.
  Canvas wide(3, 2, GetParam());
  DrawContext w(wide.view);
  w.SelectPen({MakeColorRef(255, 255, 255), INT32_MAX});
  w.MoveTo(INT32_MIN, INT32_MIN);
  w.LineTo(INT32_MAX, INT32_MAX);
  EXPECT_EQ(wide.Picture(), "###\n###\n");
  Canvas none(3, 2, GetParam());
  DrawContext n(none.view);
  n.SelectPen({MakeColorRef(255, 255, 255), 3});
  n.MoveTo(INT32_MIN, INT32_MIN);
  n.LineTo(INT32_MIN, INT32_MAX);
  EXPECT_EQ(none.Picture(), "...\n...\n");
}

// Lines that cross the target from far outside draw the pixels of the full
// walk (worked out once by walking them step by step) without walking the
// billions of steps outside.
TEST_P(DrawRules, LinesCrossingTheTargetFromFarAwayDrawTheirPixelsOnTheTarget) {
  constexpr int kFar = 2000000000;
  Canvas c(6, 4, GetParam());
  DrawContext dc(c.view);
  dc.SelectPen({MakeColorRef(255, 255, 255), 1});
  dc.MoveTo(-kFar, 1);
  dc.LineTo(kFar, 1);
  dc.MoveTo(-kFar, -kFar);
  dc.LineTo(kFar, kFar);
  dc.MoveTo(5, kFar);
  dc.LineTo(4, -kFar);  // steep: turns to column 4 at its middle, row 0
  EXPECT_EQ(c.Picture(),
            "#...#.\n"
            "######\n"
            "..#..#\n"
            "...#.#\n");
}

TEST_P(DrawRules, FrameOfFourLinesClosesItsCorners) {
  Canvas c(5, 5, GetParam());
  DrawContext dc(c.view);
  dc.SelectPen({MakeColorRef(0, 255, 0), 1});
  // A frame of {1, 1, 4, 4} drawn as the port layer draws it.
  dc.MoveTo(1, 1);
  dc.LineTo(3, 1);
  dc.LineTo(3, 3);
  dc.LineTo(1, 3);
  dc.LineTo(1, 1);
  EXPECT_EQ(c.Picture(),
            ".....\n"
            ".###.\n"
            ".#.#.\n"
            ".###.\n"
            ".....\n");
  EXPECT_EQ(c.pixels[6], GetParam() == PixelFormat::RGB555 ? 0x03E0 : 0x07E0);
}

TEST_P(DrawRules, WidePensAreTheirWidthAcross) {
  for (int width : {2, 3, 4}) {
    Canvas c(12, 12, GetParam());
    DrawContext dc(c.view);
    dc.SelectPen({MakeColorRef(255, 0, 0), width});
    dc.MoveTo(2, 6);
    dc.LineTo(9, 6);
    int rows = 0;
    for (int y = 0; y < 12; ++y) rows += c.pixels[y * 12 + 5] != 0;
    EXPECT_EQ(rows, width) << "width " << width;
    EXPECT_NE(c.pixels[6 * 12 + 9], 0) << "a wide stroke keeps its end";
  }
}

TEST_P(DrawRules, FillsAndLinesStayInsideTheClipList) {
  Canvas c(6, 4, GetParam());
  DrawContext dc(c.view);
  dc.SetClipRects({{0, 0, 2, 2}, {4, 2, 6, 4}});
  dc.FillRect({-5, -5, 50, 50}, MakeColorRef(255, 255, 255));
  EXPECT_EQ(c.Picture(),
            "##....\n"
            "##....\n"
            "....##\n"
            "....##\n");
  dc.SetClipRects({});
  dc.FillRect({2, 1, 4, 3}, MakeColorRef(8, 8, 8));
  EXPECT_EQ(c.pixels[1 * 6 + 2], PackColor16(MakeColorRef(8, 8, 8), GetParam()));
  EXPECT_EQ(c.pixels[3 * 6 + 3], 0);  // bottom edge exclusive
}

// Glyphs of random boxes and coverage (bytes other than 1 count as covered
// too), some wider than 64 pixels, some empty.
class RandomFont : public Font {
 public:
  explicit RandomFont(uint32_t seed) : seed_(seed) {
    ascent_ = 9;
    descent_ = 3;
  }

 protected:
  Glyph Render(uint8_t byte) const override {
    std::mt19937 rng(seed_ * 257 + byte);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Glyph g;
    g.left = pick(-3, 3);
    g.top = pick(-2, 14);
    g.width = pick(0, 9) == 0 ? pick(60, 140) : pick(0, 9);
    g.height = pick(0, 14);
    g.advance = pick(0, 11);
    const int density = pick(0, 4);
    g.bits.resize(static_cast<size_t>(g.width) * g.height);
    for (uint8_t& b : g.bits) b = pick(0, 4) < density ? static_cast<uint8_t>(pick(0, 3) == 0 ? pick(1, 255) : 1) : 0;
    return g;
  }

 private:
  uint32_t seed_;
};

// Text pixels as they were set before runs of covered pixels were found a
// word at a time: every glyph byte tested against every clip rectangle.
void ReferenceGlyphs(const PixelView& target, const std::vector<Rect>& clips, const Font& font, int x, int y,
                     const std::string& text, uint16_t pixel) {
  constexpr int64_t kFar = int64_t{1} << 30;
  auto clamp = [kFar](int64_t v) { return static_cast<int>(std::clamp(v, -kFar, kFar)); };
  const int64_t baseline = int64_t{y} + font.ascent();
  int64_t pen = x;
  for (size_t i = 0; i < text.size() && pen < target.width + kFar / 2; ++i) {
    const Glyph& g = font.GlyphOf(static_cast<uint8_t>(text[i]));
    const int64_t left = pen + g.left, top = baseline - g.top;
    pen += g.advance;
    if (g.bits.empty() || left <= -kFar || top <= -kFar || left + g.width >= kFar || top + g.height >= kFar) continue;
    const Rect box{clamp(left), clamp(top), clamp(left + g.width), clamp(top + g.height)};
    const Rect onTarget = box.Intersect(target.Bounds());
    for (size_t c = 0; c < std::max<size_t>(clips.size(), 1); ++c) {
      const Rect area = clips.empty() ? onTarget : onTarget.Intersect(clips[c]);
      for (int py = area.top; py < area.bottom; ++py)
        for (int px = area.left; px < area.right; ++px)
          if (g.bits[static_cast<size_t>(py - box.top) * g.width + (px - box.left)] != 0)
            reinterpret_cast<uint16_t*>(target.Row(py))[px] = pixel;
    }
  }
}

TEST(TextPixels, RandomGlyphsClipListsAndPlacesSetTheSamePixelsAsTestingEachByte) {
  std::mt19937 rng(20260);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 3000; ++round) {
    const int w = pick(1, 150), h = pick(1, 40);
    std::vector<uint16_t> drawn(static_cast<size_t>(w) * h);
    for (uint16_t& p : drawn) p = static_cast<uint16_t>(pick(0, 0xFFFF));
    std::vector<uint16_t> expected = drawn;
    const PixelView view{reinterpret_cast<uint8_t*>(drawn.data()), w * 2, w, h, PixelFormat::RGB565};
    const PixelView reference{reinterpret_cast<uint8_t*>(expected.data()), w * 2, w, h, PixelFormat::RGB565};
    // Clip lists: none, rectangles cutting the glyphs, reaching past the
    // target, overlapping, empty, or wholly off the target.
    std::vector<Rect> clips;
    for (int n = pick(0, 4); n > 0; --n) {
      const int left = pick(-20, w + 5), top = pick(-10, h + 5);
      clips.push_back({left, top, left + pick(-2, w), top + pick(-2, h)});
    }
    const auto font = std::make_shared<RandomFont>(static_cast<uint32_t>(round % 40));
    std::string text;
    for (int n = pick(1, 12); n > 0; --n) text += static_cast<char>(pick(0, 255));
    int x = pick(-30, w + 10), y = pick(-20, h + 5);
    if (round % 50 == 0) x = pick(0, 1) ? INT_MAX - pick(0, 40) : INT_MIN + pick(0, 40);
    if (round % 70 == 0) y = pick(0, 1) ? INT_MAX - pick(0, 40) : INT_MIN + pick(0, 40);
    const ColorRef colour = MakeColorRef(pick(0, 255), pick(0, 255), pick(0, 255));

    DrawContext dc(view);
    dc.SelectFont(font);
    dc.SetBkMode(BkMode::Transparent);
    dc.SetTextColor(colour);
    dc.SetClipRects(clips);
    dc.TextOut(x, y, text.data(), text.size());
    ReferenceGlyphs(reference, clips, *font, x, y, text, PackColor16(colour, PixelFormat::RGB565));
    ASSERT_EQ(drawn, expected) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, DrawRules, ::testing::Values(PixelFormat::RGB555, PixelFormat::RGB565),
                         [](const auto& info) { return info.param == PixelFormat::RGB555 ? "555" : "565"; });

}  // namespace
}  // namespace plat
