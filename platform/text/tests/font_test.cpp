/*
 * Checks text drawing against exact pictures and font lookup against the installed faces. The
 * FixedText cases run once per 16-bit format, drawing the built-in font through a DrawContext onto
 * a TextCanvas and comparing its picture. The Faces cases open real fonts, take fc-match as an
 * independent answer, and switch to a temporary fontconfig configuration, which is process-wide
 * and so has to be switched back.
 */
#include "platform/text/font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/text/draw_context.h"

namespace plat {
namespace {

// A 16-bit canvas read back as a picture: '.' untouched, '#' the text
// colour (white), 'o' the background colour (grey).
struct TextCanvas {
  // The view points into pixels, which is declared first and therefore already allocated when the
  // view is built. The stride is in bytes, hence w * 2.
  TextCanvas(int w, int h, PixelFormat f)
      : pixels(static_cast<size_t>(w) * h, 0), view{reinterpret_cast<uint8_t*>(pixels.data()), w * 2, w, h, f} {}
  std::string Picture() const {
    const uint16_t text = PackColor16(kText, view.format), back = PackColor16(kBack, view.format);
    std::string s;
    for (int y = 0; y < view.height; ++y) {
      for (int x = 0; x < view.width; ++x) {
        const uint16_t p = pixels[static_cast<size_t>(y) * view.width + x];
        // A '?' marks a pixel that is none of the three expected values, so a wrongly packed
        // colour shows up in the picture.
        s += p == 0 ? '.' : p == text ? '#' : p == back ? 'o' : '?';
      }
      s += '\n';
    }
    return s;
  }
  static constexpr ColorRef kText = MakeColorRef(255, 255, 255);
  static constexpr ColorRef kBack = MakeColorRef(128, 128, 128);
  std::vector<uint16_t> pixels;
  PixelView view;
};

std::shared_ptr<const Font> Fixed(int size, int weight = 400, bool underline = false) {
  FontSpec spec;
  spec.face = kFixedFontFace;
  spec.pixelSize = size;
  spec.weight = weight;
  spec.underline = underline;
  return OpenFont(spec);
}

// At size 4 a regular block is 1 x 3 pixels and a bold one 2 x 3, each in a cell 2 wide and 4
// high; the pictures below follow from that.
class FixedText : public ::testing::TestWithParam<PixelFormat> {
 protected:
  // A context with the fixed font of size 4 (advance 2, ascent 3, descent 1).
  DrawContext Context(TextCanvas& c) {
    DrawContext dc(c.view);
    dc.SelectFont(Fixed(4));
    dc.SetTextColor(TextCanvas::kText);
    dc.SetBkColor(TextCanvas::kBack);
    return dc;
  }
};

TEST_P(FixedText, TopAndBaselineAlignmentAndThePenMovingOn) {
  TextCanvas c(12, 6, GetParam());
  DrawContext dc = Context(c);
  dc.SetBkMode(BkMode::Transparent);
  // Advances of 2 put the blocks in columns 0, 2 and 6, with the blank taking columns 4 and 5.
  dc.TextOut(0, 0, "ab c", 4);  // top aligned: the pen stays
  EXPECT_EQ(dc.curX(), 0);
  dc.SetTextAlign(kAlignBaseline | kAlignUpdateCP);
  dc.MoveTo(8, 5);
  // The coordinates 99, 99 must be ignored. Baseline 5 less ascent 3 puts the blocks in rows 2 to
  // 4, and the pen ends at 8 + 2 * 2 = 12.
  dc.TextOut(99, 99, "xy", 2);  // at the pen, on the baseline
  EXPECT_EQ(dc.curX(), 12);
  EXPECT_EQ(dc.curY(), 5);
  EXPECT_EQ(c.Picture(),
            "#.#...#.....\n"
            "#.#...#.....\n"
            "#.#...#.#.#.\n"
            "........#.#.\n"
            "........#.#.\n"
            "............\n");
}

TEST_P(FixedText, OpaqueTextFillsItsCellBoldAndUnderline) {
  TextCanvas c(8, 5, GetParam());
  DrawContext dc = Context(c);
  // Three advances by ascent plus descent make a background of 6 x 4, so row 3, below the
  // baseline, is all background.
  dc.TextOut(0, 0, "a b", 3);
  dc.SelectFont(Fixed(4, 700, true));
  dc.SetBkMode(BkMode::Transparent);
  // The bold block fills rows 1 to 3 of columns 6 and 7; the underline lies in row 4, just below
  // the baseline.
  dc.TextOut(6, 1, "c", 1);
  EXPECT_EQ(c.Picture(),
            "#ooo#o..\n"
            "#ooo#o##\n"
            "#ooo#o##\n"
            "oooooo##\n"
            "......##\n");
}

TEST_P(FixedText, TextPastTheEdgesAndOutsideTheClipListDrawsNothingThere) {
  TextCanvas c(6, 4, GetParam());
  DrawContext dc = Context(c);
  dc.SetBkMode(BkMode::Transparent);
  // Blocks start at x = -3, -1, 1, 3 and so on, in rows -1 to 1, which leaves columns 1, 3 and 5
  // of the top two rows.
  dc.TextOut(-3, -1, "abcdefgh", 8);  // cut at every side; a sanitizer run sees no stray write
  // The second byte's pen position lies beyond the int range, so it must neither wrap round nor
  // reach the canvas.
  dc.TextOut(INT32_MAX - 1, 0, "ab", 2);
  dc.TextOut(INT32_MIN, INT32_MIN, "ab", 2);
  EXPECT_EQ(c.Picture(),
            ".#.#.#\n"
            ".#.#.#\n"
            "......\n"
            "......\n");
  TextCanvas clipped(6, 4, GetParam());
  DrawContext cdc = Context(clipped);
  // The block in column 2 falls between the two rectangles and vanishes; the one in column 4 loses
  // its first row.
  cdc.SetClipRects({{0, 0, 1, 4}, {4, 2, 6, 4}});
  cdc.TextOut(0, 1, "abc", 3);  // opaque: the background is clipped too
  EXPECT_EQ(clipped.Picture(),
            "......\n"
            "#.....\n"
            "#...#o\n"
            "#...#o\n");
}

TEST_P(FixedText, WithoutAFontNothingIsDrawnOrMeasured) {
  TextCanvas c(4, 4, GetParam());
  DrawContext dc(c.view);
  // With the pen set to follow the text, an unmoved pen shows that nothing was measured either.
  dc.SetTextAlign(kAlignUpdateCP);
  dc.TextOut(0, 0, "ab", 2);
  EXPECT_EQ(dc.TextWidth("ab", 2), 0);
  EXPECT_EQ(dc.curX(), 0);
  EXPECT_EQ(c.Picture(), "....\n....\n....\n....\n");
}

INSTANTIATE_TEST_SUITE_P(BothFormats, FixedText, ::testing::Values(PixelFormat::RGB555, PixelFormat::RGB565),
                         [](const auto& info) { return info.param == PixelFormat::RGB555 ? "555" : "565"; });

// --- Installed faces -----------------------------------------------------------

std::string FcMatchFile(const std::string& pattern) {
  // The pattern is put in single quotes for the shell, so it must not contain one. A failed
  // command gives an empty string.
  auto out = testing::RunCommand("fc-match -f '%{file}\\n' '" + pattern + "'");
  return out ? out->substr(0, out->find('\n')) : "";
}

TEST(Faces, TheWidthOfATextIsTheSumOfItsBytesWidths) {
  // Pairs such as AV and To would be drawn closer by kerning and break the sum; the last two bytes
  // lie above ASCII and go through the code page mapping.
  const std::string text = "Hedgefire: AVAWAY To 1,234 \x85\xE9";
  for (const char* face : {"Liberation Sans", "Liberation Serif", "DejaVu Sans"}) {
    for (int weight : {400, 700}) {
      FontSpec spec{face, 13, weight, weight == 700, false, FontFamily::Sans};
      auto font = OpenFont(spec);
      ASSERT_NE(font, nullptr) << face;
      int sum = 0;
      for (char ch : text) sum += font->Width(&ch, 1);
      EXPECT_EQ(font->Width(text.data(), text.size()), sum) << face;
      // Advances that were all zero would pass the equality above, so the text must also average
      // more than 3 pixels a byte.
      EXPECT_GT(sum, static_cast<int>(text.size()) * 3) << face;
      EXPECT_GT(font->ascent(), 8) << face;
    }
  }
}

TEST(Faces, AFaceTheSystemLacksFallsBackByFamilyAndMissingStylesAreSynthesised) {
  if (!testing::HaveCommand("fc-match")) GTEST_SKIP() << "no fc-match";
  EXPECT_TRUE(FontFacePresent("Liberation Sans"));
  EXPECT_TRUE(FontFacePresent("Sans Bold"));  // part of a full name
  EXPECT_TRUE(FontFacePresent(kFixedFontFace));
  EXPECT_FALSE(FontFacePresent("No Such Typeface"));
  EXPECT_FALSE(FontFacePresent(""));
  const struct {
    FontFamily family;
    const char* generic;
  } cases[] = {{FontFamily::Serif, "serif"}, {FontFamily::Sans, "sans-serif"}, {FontFamily::Mono, "monospace"}};
  for (const auto& c : cases) {
    auto font = OpenFont({"No Such Typeface", 12, 700, true, false, c.family});
    ASSERT_NE(font, nullptr) << c.generic;
    // The same file must come from OpenFont's fallback and from asking fc-match for the generic
    // family in bold italic.
    EXPECT_EQ(font->file(), FcMatchFile(std::string(c.generic) + ":weight=bold:slant=italic")) << c.generic;
  }
  // A face with a regular style only gets its bold drawn wider than the regular.
  auto regular = OpenFont({"DejaVu Sans Mono", 20, 400, false, false, FontFamily::Mono});
  ASSERT_NE(regular, nullptr);
  testing::TempFolder temp;
  std::filesystem::create_directory(temp / "fonts");
  // The only file in the fixture folder is the regular style, so a bold request has to match it
  // and be emboldened.
  std::filesystem::copy_file(regular->file(), temp / "fonts/only-regular.ttf");
  std::ofstream(temp / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (temp / "fonts")
                                     << "</dir><cachedir>" << temp.path() << "</cachedir></fontconfig>\n";
  ASSERT_TRUE(UseFontConfigFile(temp / "fonts.conf"));
  auto onlyRegular = OpenFont({"DejaVu Sans Mono", 20, 700, false, false, FontFamily::Mono});
  // The fixture lacks this face, which shows that lookups really use the chosen configuration.
  EXPECT_FALSE(FontFacePresent("Liberation Sans"));
  // Switched back before onlyRegular is checked, because a failing ASSERT leaves the test and
  // later ones would inherit the fixture.
  ASSERT_TRUE(UseFontConfigFile(""));
  EXPECT_TRUE(FontFacePresent("Liberation Sans"));
  ASSERT_NE(onlyRegular, nullptr);
  // The bits are 0 or 1, so their sum is the number of covered pixels; both fonts are 20 pixels
  // high, which makes the counts comparable.
  auto inked = [](const Font& f) {
    int n = 0;
    for (uint8_t b : f.GlyphOf('H').bits) n += b;
    return n;
  };
  EXPECT_EQ(onlyRegular->file(), temp / "fonts/only-regular.ttf");
  EXPECT_GT(inked(*onlyRegular), inked(*regular));
}

}  // namespace
}  // namespace plat
