/*
 * Draws text into small offscreen ports and compares the pixels with pictures written as
 * characters, in both pixel formats. The fixed font turns each visible byte into a plain bar, so
 * expected pictures can be worked out by hand. Open leaves a fresh port current with its device
 * context open, the test draws, and Picture or RowInk closes the context, reads the pixels and
 * opens it again. A context pointer fetched before such a read must therefore be fetched anew.
 * Line splitting also needs a screen port, which is null until a test supplies one.
 */
#include "wargame/shell/text_primitives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "wargame/Tools/qdText.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/tests/display_fixture.h"

namespace hf4 {
namespace {

using testing::DisplayTest;

DrawPort* g_screenPort = nullptr;
// The first entry reads g_screenPort when it is called, so a test can change the port after the
// table is installed.
const TextNeighbours kTestNeighbours{[] { return g_screenPort; }, [] { return 4; }};

// Both indices must give pixels that differ from each other and from entries 0 and 255, or Picture
// could not tell them apart.
constexpr int kColour = 225;  // 'c' in pictures
constexpr int kGround = 50;   // '.'

// Ports drawn with the fixed font of size 4 (advance 2, ascent 3, descent 1:
// a byte above the blank is a 1 x 3 bar standing on the baseline).
class TextPrimitives : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // Installed before InitFonts, so that fonts made from there on have the fixed face. The height
    // may be negative in a LogFont, hence the abs.
    SetFontMakerForTest([](const LogFont& lf) {
      return plat::OpenFont({plat::kFixedFontFace, std::abs(lf.height), lf.weight, lf.italic != 0, lf.underline != 0});
    });
    InitFonts();
    SetTextNeighboursForTest(&kTestNeighbours);
  }
  void TearDown() override {
    // The context is closed while the port and fonts still exist; the hooks go next and the
    // display last.
    if (qd_GetDC()) qd_ClosePortDC();
    SetTextNeighboursForTest(nullptr);
    SetFontMakerForTest({});
    g_screenPort = nullptr;
    DisplayTest::TearDown();
  }
  // A port of w x h cleared to the ground colour, current, open, at size 4.
  DrawPort* Open(int w, int h) {
    // Lets a loop call Open once per case: the context of the previous port is closed before a new
    // port becomes current.
    if (qd_GetDC()) qd_ClosePortDC();
    DrawPort* port = AllocOffscreenSurface({0, 0, w, h});
    EXPECT_NE(port, nullptr);
    testing::Paint(port->surface, {0, 0, w, h}, Px(kGround));
    qd_SetGWorld(port);
    EXPECT_EQ(qd_OpenPortDC(), 1);
    qd_TextSize(4);
    return port;
  }
  // A 5-5-5 pixel uses 15 bits, so the top bit is masked off to make the value comparable with a
  // pixel read back.
  uint16_t Px(int index) const { return PaletteToPixel(index) & (is555() ? 0x7FFF : 0xFFFF); }
  // The current port read back: 'B' black (255), 'W' white (0), 'c' the
  // test colour, '.' the ground.
  std::string Picture() {
    DrawPort* port = qd_GetCurrentPort();
    qd_ClosePortDC();
    std::string s;
    for (int y = 0; y < port->portRect.bottom; ++y) {
      for (int x = 0; x < port->portRect.right; ++x) {
        const uint16_t p = testing::PixelAt(port->surface, x, y);
        // A '?' marks a pixel of none of the four colours, so a stray colour fails the comparison
        // visibly.
        s += p == Px(255) ? 'B' : p == Px(0) ? 'W' : p == Px(kColour) ? 'c' : p == Px(kGround) ? '.' : '?';
      }
      s += '\n';
    }
    qd_OpenPortDC();
    return s;
  }
  // The marks a text leaves on the row above its baseline.
  static std::string Ink(const std::string& text) {
    // Two columns per byte, trailing ground cut off: "a b" gives "c.", ".." and "c.", which
    // becomes "c...c". A text of blanks gives an empty string, as npos + 1 is 0.
    std::string s;
    for (char ch : text) s += static_cast<unsigned char>(ch) > ' ' ? "c." : "..";
    return s.substr(0, s.find_last_not_of('.') + 1);
  }
  // Picks row y out of the picture, whose rows are one character longer than the port is wide
  // because of the newline, and trims it the way Ink does.
  std::string RowInk(int y) {
    const std::string picture = Picture();
    const size_t width = picture.find('\n') + 1;
    std::string row = picture.substr(y * width, width - 1);
    return row.substr(0, row.find_last_not_of('.') + 1);
  }
};

// With the pen at (x, y) a byte marks column x on rows y - 3 to y - 1. Shadowed text at (3, 4)
// thus has black in column 3 on rows 1 to 3 and white in column 2 on rows 0 to 2, one pixel up and
// to the left.
TEST_P(TextPrimitives, ShadowedOutlinedAndPlainPasses) {
  const struct {
    const char* name;
    std::function<void()> draw;
    const char* picture;
  } cases[] = {
      {"shadowed at (0, 0) draws at (1, 1) and (0, 0)", [] { DrawShadowedText("a", 0, 0); },
       ".B......\n........\n........\n........\n"},
      {"shadowed", [] { DrawShadowedText("a", 3, 4); }, "..W.....\n..WB....\n..WB....\n...B....\n"},
      {"shadowed in a colour", [] { DrawShadowedTextColour("a", 3, 4, kColour); },
       "..c.....\n..cB....\n..cB....\n...B....\n"},
      {"outlined", [] { DrawOutlinedText("a", 3, 4, kColour); }, "..B.....\n..Bc....\n..BcB...\n...cB...\n"},
      {"drop shadow", [] { DrawTextDropShadow("a", 3, 3, kColour); }, "...c....\n..Bc....\n..Bc....\n..B.....\n"},
      {"a number centred", [] { DrawNumberCentredShadowed(-5, 4, 4, kColour); },
       ".c.c....\n.cBcB...\n.cBcB...\n..B.B...\n"},
      {"a number shadowed", [] { DrawNumberShadowed(17, 0, -3, kColour); }, ".B.B....\n........\n........\n........\n"},
      {"opaque", [] { qd_TextMode(0); DrawTextPlain("a b", 1, 3, kColour); }, ".cBBBcB.\n.cBBBcB.\n.cBBBcB.\n.BBBBBB.\n"},
      {"transparent", [] { DrawTextPlain("a b", 1, 3, kColour); }, ".c...c..\n.c...c..\n.c...c..\n........\n"},
      {"past the port's edges", [] { DrawTextPlain("abcdefgh", -3, 1, kColour); },
       ".c.c.c.c\n........\n........\n........\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(8, 4);
    qd_TextFace(2);
    c.draw();
    EXPECT_EQ(Picture(), c.picture);
  }
  // The last case was a plain draw, which has kept the style 2 set in the loop.
  EXPECT_EQ(qd_GetCurrentPort()->textStyle, 2);
  DrawTextDropShadow("a", 3, 3, kColour);
  EXPECT_EQ(qd_GetCurrentPort()->textStyle, 0);  // the drop shadow leaves the style plain
}

TEST_P(TextPrimitives, ThePenAfterADrawAndCentring) {
  Open(200, 30);
  plat::DrawContext* dc = qd_GetDC();
  DrawNumberCentredShadowed(-5, 100, 20, kColour);
  EXPECT_EQ(dc->curX(), 97 + 4);  // the colour pass at 100 - 4 / 2 - 1
  EXPECT_EQ(dc->curY(), 19);
  const std::string picture = Picture();
  // A row takes 201 characters. The black pass has its pen at (98, 20) and ends on row 19; the
  // colour pass at (97, 19) ends on row 18.
  EXPECT_EQ(picture[19 * 201 + 98], 'B');
  EXPECT_EQ(picture[18 * 201 + 97], 'c');
  // Picture has closed and reopened the context, so the old pointer must not be used.
  dc = qd_GetDC();
  qd_MoveTo(10, 10);
  DrawTextAtPen("abc");
  EXPECT_EQ(dc->curX(), 16);
  int left = 0;
  CenteredTextLeft("abcd", 0, 50, &left);
  // "abcd" is 8 wide, so it starts at 50 - 4; a null text counts as width 0.
  EXPECT_EQ(left, 46);
  CenteredTextLeft(nullptr, 0, 50, &left);
  EXPECT_EQ(left, 50);
  // Only the first 4 bytes are measured, at 2 pixels each.
  EXPECT_EQ(TextExtentWidth(dc, "abcdef", 4), 8);
  EXPECT_EQ(TextWidth("abc"), 6);
  // The result is the position just after the blank or carriage return; with no break left it is
  // the end of the text, 5.
  EXPECT_EQ(NextBreakPosition("ab cd", 0, 5), 3);
  EXPECT_EQ(NextBreakPosition("ab\rcd", 0, 5), 3);
  EXPECT_EQ(NextBreakPosition("ab cd", 3, 5), 5);
}

TEST_P(TextPrimitives, FittingToAWidth) {
  Open(8, 8);
  const struct {
    const char* text;
    int width;
    bool suffix;
    const char* fitted;
  } cases[] = {
      {"abc", 6, true, "abc"},                // fits: unchanged, without the suffix
      {"abcdef", 10, true, "abcd\x85"},       // four letters are tried first
      {"abcdef", 10, false, "abcd"},
      {"abcdef", 6, true, "ab\x85"},
      {"a", 1, true, ""},                     // a single character that does not fit
      {"abcdef", 1, true, "\x85"},            // not even the empty head fits
      {"abcdef", 1, false, ""},
  };
  for (const auto& c : cases) {
    char buffer[16] = {};
    std::snprintf(buffer, sizeof buffer, "%s", c.text);
    // The suffix is one byte and 2 pixels wide: four letters and the suffix need exactly 10, two
    // letters and the suffix exactly 6.
    FitTextToWidth(buffer, sizeof buffer, c.width, c.suffix);
    EXPECT_STREQ(buffer, c.fitted) << c.text << " " << c.width;
  }
  char small[4] = {'a', 'b', 'c', 'd'};  // no terminator within its capacity
  // The result must be terminated inside the four bytes. "abc" would be 6 wide and does not fit
  // into 4; as with the six letters above, the first try is two letters shorter, which leaves "a".
  FitTextToWidth(small, sizeof small, 4, false);
  EXPECT_STREQ(small, "a");
}

TEST_P(TextPrimitives, WrappingOverLines) {
  // Line height 4: the lines' marks are on rows 3, 7, 11 and 15.
  const struct {
    const char* name;
    std::function<void()> draw;
    std::vector<std::string> lines;
  } cases[] = {
      {"two lines, the second indented by 5",
       [] {
         int yOut = 0;
         // The whole text is 10 wide and does not fit into 6, so "cd" moves down one line height,
         // and yOut reports that line's y, 4 + 4.
         DrawWrappedText("ab cd", 6, 0, 4, kColour, 4, &yOut);
         EXPECT_EQ(yOut, 8);
       },
       {"c.c", ".....c.c"}},
      {"a text that fits leaves yOut at y",
       [] {
         int yOut = 0;
         DrawWrappedText("ab cd", 10, 0, 4, kColour, 4, &yOut);
         EXPECT_EQ(yOut, 4);
       },
       {"c.c...c.c"}},
      {"maxLines 0 draws every line", [] { DrawTextWrapped("aa bb cc", 8, 12, 0, 4, kColour, 4, 0); },
       {"c.c", "c.c...c.c"}},
      {"a rest too wide is drawn whole", [] { DrawTextWrapped("aa bbbbbb", 9, 12, 0, 4, kColour, 4, 0); },
       {"c.c", "c.c.c.c.c.c"}},
      {"a word wider than the line takes a line of its own",
       [] { DrawTextWrapped("aa bb cc", 8, 8, 0, 4, kColour, 4, 3); }, {"c.c", "c.c", "c.c"}},
      {"lines of a popup",
       [] {
         // DrawTextLines takes no colour argument, so the port's foreground colour is set first.
         qd_SetForeColorIndex(qd_GetCurrentPort(), kColour, 0);
         DrawTextLines("ab\r\nc", 0, {1, 0});
       },
       {".c.c", "", ".c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(16, 16);
    c.draw();
    // All four rows are compared, and a row without an entry must be blank, so an extra line drawn
    // by mistake is caught too.
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(RowInk(static_cast<int>(3 + 4 * i)), i < c.lines.size() ? c.lines[i] : "") << "line " << i;
  }
  EXPECT_EQ(Ink("a b"), "c...c");
}

TEST_P(TextPrimitives, SplittingHelpTexts) {
  DrawPort* current = Open(8, 8);
  char* lines[8] = {};
  char none[] = "a\r\nb";
  // Without a screen port the split reports -1, which differs from a count of 0 lines.
  EXPECT_EQ(SplitHelpTextLines(none, 100, lines), -1);  // no screen port
  g_screenPort = AllocOffscreenSurface({0, 0, 800, 600});
  qd_ClosePortDC();
  // The help font is size 14 here: 7 pixels a byte.
  const struct {
    const char* text;
    // The width includes a margin of 4: "aa bb" needs 35 pixels, so 4 + 28 splits it and 4 + 36
    // keeps it whole.
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb", 100, {"a", "b"}},
      {"a\r\n\r\nb", 100, {"a", "", "b"}},
      {"aa bb", 4 + 28, {"aa", "bb"}},
      {"aa bb", 4 + 36, {"aa bb"}},
      {"ab\r\n\x01", 100, {"ab"}},
      {"a", 100, {}},
  };
  for (const auto& c : cases) {
    // A writable copy, because the lines are ended in place: lines[i] points into this string and
    // is valid only as long as it lives.
    std::string text = c.text;
    const int n = SplitHelpTextLines(text.data(), c.width, lines);
    ASSERT_EQ(n, static_cast<int>(c.lines.size())) << c.text;
    for (int i = 0; i < n; ++i) EXPECT_EQ(lines[i], c.lines[i]) << c.text << " line " << i;
    // Whatever port the measuring uses, the caller's port has to be current again afterwards.
    EXPECT_EQ(qd_GetCurrentPort(), current);
  }
  std::string two = "a\r\n\r\nb";
  SplitHelpTextLines(two.data(), 100, lines);
  EXPECT_EQ(lines[1], two.data() + 3);  // the middle line starts at the second carriage return
  std::string many = "a b c d e f";
  // Six words at a width that leaves no room beside the margin would need more than three lines;
  // the span's size ends the split.
  EXPECT_EQ(SplitHelpTextLines(many.data(), 4, std::span<char*>(lines, 3)), 3);  // never past the lines given
}

INSTANTIATE_TEST_SUITE_P(BothFormats, TextPrimitives, ::testing::Values(false, true), testing::FormatName);

}  // namespace
}  // namespace hf4
