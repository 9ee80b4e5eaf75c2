#include "platform/text/draw_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

INSTANTIATE_TEST_SUITE_P(BothFormats, DrawRules, ::testing::Values(PixelFormat::RGB555, PixelFormat::RGB565),
                         [](const auto& info) { return info.param == PixelFormat::RGB555 ? "555" : "565"; });

}  // namespace
}  // namespace plat
