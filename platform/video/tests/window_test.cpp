// Scaling between the window and the program's picture, and the code page
// of the programs' texts.
#include "platform/video/window.h"

#include <gtest/gtest.h>

#include "platform/backends/backend.h"

namespace {

using plat::Point;
using plat::Rect;

TEST(FitPicture, KeepsTheAspectAndCentres) {
  struct Case {
    int outW, outH, progW, progH;
    Rect want;
  };
  const Case cases[] = {
      {640, 480, 640, 480, Rect::XYWH(0, 0, 640, 480)},     // windowed: one to one
      {1920, 1080, 800, 600, Rect::XYWH(240, 0, 1440, 1080)},  // wide desktop: bars left and right
      {1280, 1024, 640, 480, Rect::XYWH(0, 32, 1280, 960)},  // 5:4 desktop: bars above and below
      {1024, 768, 320, 240, Rect::XYWH(0, 0, 1024, 768)},
      {0, 768, 320, 240, Rect{}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::FitPicture(c.outW, c.outH, c.progW, c.progH), c.want) << c.outW << "x" << c.outH;
}

TEST(MouseScaling, WindowPixelsMapToProgramPixelsAndBack) {
  struct Case {
    Point out;
    Point prog;
  };
  // 800x600 shown on a 1920x1080 desktop: picture at x 240..1679, scale 1.8.
  const Case cases[] = {
      {{240, 0}, {0, 0}},       {{1679, 1079}, {799, 599}}, {{960, 540}, {400, 300}},
      {{241, 1}, {0, 0}},       {{242, 2}, {1, 1}},         {{0, 500}, {0, 277}},      // left bar: clamped
      {{1919, -40}, {799, 0}},  {{1678, 1078}, {798, 598}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::OutputToProgram(c.out, 1920, 1080, 800, 600), c.prog) << c.out.x << "," << c.out.y;
  // Back to the window and out again lands on the same program pixel.
  for (int x : {0, 1, 399, 798, 799}) {
    Point out = plat::ProgramToOutput({x, x * 3 / 4}, 1920, 1080, 800, 600);
    EXPECT_EQ(plat::OutputToProgram(out, 1920, 1080, 800, 600), (Point{x, x * 3 / 4}));
  }
}

TEST(CodePage, WesternBytesRoundTripThroughUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) all += static_cast<char>(b);
  EXPECT_EQ(plat::detail::Utf8ToAnsi(plat::detail::AnsiToUtf8(all)), all);
  EXPECT_EQ(plat::detail::AnsiToUtf8("\x80 \xE9"), "\xE2\x82\xAC \xC3\xA9");
  // Characters the code page lacks and broken sequences keep their place.
  EXPECT_EQ(plat::detail::Utf8ToAnsi("a\xD0\x96z\xC3"), "a?z?");
  EXPECT_EQ(plat::detail::Utf8ToAnsi("\xF0\x9F\x98\x80!"), "?!");
  // Over-long forms and values past Unicode are broken too: no NUL, '/' or
  // 'A' hides behind them; each of their bytes is one unknown character.
  EXPECT_EQ(plat::detail::Utf8ToAnsi(std::string("\xC0\x80x")), "??x");
  EXPECT_EQ(plat::detail::Utf8ToAnsi("\xC1\x81"), "??");
  EXPECT_EQ(plat::detail::Utf8ToAnsi("\xE0\x80\xAF."), "???.");
  EXPECT_EQ(plat::detail::Utf8ToAnsi("\xF0\x80\x81\x81"), "????");
  EXPECT_EQ(plat::detail::Utf8ToAnsi("\xF4\x90\x80\x80"), "????");
  EXPECT_EQ(plat::detail::Utf8ToAnsi("\xC2\xA0\xE2\x82\xAC"), "\xA0\x80");  // the shortest forms still read
}

}  // namespace
