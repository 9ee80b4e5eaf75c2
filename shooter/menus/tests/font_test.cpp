// Mission fonts: glyphs cut from hand-made and written pictures, text drawn
// plain and anti-aliased under a clip, wrapped, and the demo pictures read
// back by ImageMagick and by the loader out of the archive; menu text boxes
// and hot-key lines drawn with a menu font.
#include "shooter/menus/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/menus/textbox.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/tests/image_tools.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/font_sheet.h"

namespace ks2 {
namespace {

using namespace ks2::testing;  // the picture tools and the files fixture

// Palette entry i: blue i, so an anti-aliased pixel v weighs v / 2.
std::vector<uint8_t> BluePalette() {
  std::vector<uint8_t> rgb(768, 0);
  for (int i = 0; i < 256; ++i) rgb[3 * i + 2] = static_cast<uint8_t>(i);
  return rgb;
}

struct Picture {
  int w, h;
  std::vector<uint8_t> px;
  Picture(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
  uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

// A font of glyphs of the given widths (code i = glyph i, solid ink, 6 rows).
std::vector<demo::SheetGlyph> Glyphs(const std::vector<int>& widths) {
  std::vector<demo::SheetGlyph> glyphs;
  for (int w : widths) glyphs.push_back({w, 6, 0, std::vector<uint8_t>(static_cast<size_t>(w) * 6, 255)});
  return glyphs;
}

class FontTest : public FilesTest {
 protected:
  void TearDown() override {
    font_Free(&font_);
    FilesTest::TearDown();
  }
  void Load(const std::vector<uint8_t>& pcx, int flags) {
    WriteBytes(tmp_ / "f.pcx", pcx);
    ASSERT_EQ(font_Load(&font_, "f.pcx", flags, 0), 1);
  }
  void LoadPicture(Picture& p, int flags = 2) { Load(demo::PcxFile8(p.w, p.h, p.w, p.px, BluePalette()), flags); }
  BitmapFont font_{};
};

TEST_F(FontTest, GlyphsAreCutBandByBand) {
  // Band 0 (rows 0..4): a glyph of ink 9 in columns 2..3 with a baseline
  // mark beside it, a spacing-only glyph in column 5, ink 4 in 7..8. Bands
  // 1..7 are empty (each starts on its separator). Band 8 runs to the
  // picture's end: a glyph in columns 2..4 and a run touching the right edge.
  Picture p(40, 24);
  p.at(2, 1) = 9, p.at(3, 4) = 200, p.at(1, 3) = 2, p.at(5, 2) = 3, p.at(7, 0) = 4, p.at(8, 4) = 4;
  p.at(20, 2) = 6;  // background
  p.at(0, 5) = 1;
  for (int band = 1; band <= 7; ++band) p.at(0, 5 + 2 * band) = 1;
  const int band8 = 5 + 2 * 8;
  p.at(3, band8) = 77, p.at(2, band8 + 1) = 3, p.at(4, band8 + 2) = 8;
  p.at(38, band8) = 50, p.at(39, band8 + 1) = 50;
  LoadPicture(p);

  ASSERT_NE(font_.glyphs, nullptr);
  EXPECT_EQ(font_.flags, kFontGlyphsBuilt);
  struct Want {
    int code, first, width, height, row;
  } const want[] = {{0, 2, 2, 5, 0}, {1, 5, 1, 5, 0}, {2, 7, 2, 5, 0}, {128, 2, 3, 3, band8}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.code);
    const BitmapGlyph& g = font_.glyphs[w.code];
    EXPECT_EQ(g.present, 1);
    EXPECT_EQ(g.firstColumn, w.first);
    EXPECT_EQ(g.width, w.width);
    EXPECT_EQ(g.height, w.height);
    EXPECT_EQ(g.firstRow, w.row);
  }
  for (int code : {3, 16, 112, 129}) EXPECT_EQ(font_.glyphs[code].present, 0) << code;
  EXPECT_EQ(font_.glyphCount, 4);
  EXPECT_EQ(font_.baseline, 3);
  // Baseline marks and spacing are cleared; ink and background stay.
  auto px = [&](int x, int y) { return font_.pixels[y * 40 + x]; };
  EXPECT_EQ(px(1, 3), 0);
  EXPECT_EQ(px(5, 2), 0);
  EXPECT_EQ(px(2, band8 + 1), 0);
  EXPECT_EQ(px(2, 1), 9);
  EXPECT_EQ(px(20, 2), 6);
  // Codes 128..255 measure with their own glyphs, absent codes with glyph 0.
  EXPECT_EQ(font_GetTextWidth(&font_, "\x80\x81"), (3 + 1) + (2 + 1));
}

TEST_F(FontTest, PicturesBeyondTheLayoutStayInsideTheGlyphTable) {
  // 15 empty bands, then two bands of 17 one-column runs each: the 17th
  // run of a band and the 17th band are ignored.
  const int w = 2 + 17 * 2 + 1, bandRows = 2, full = 15 * 2;
  Picture p(w, full + 2 * (bandRows + 2));
  for (int band = 0; band < 15; ++band) p.at(0, 2 * band) = 1;
  for (int band = 0; band < 2; ++band) {
    const int top = full + band * (bandRows + 2);
    for (int run = 0; run < 17; ++run) p.at(2 + 2 * run, top) = static_cast<uint8_t>(8 + run);
    p.at(0, top + bandRows) = 1;
  }
  LoadPicture(p);
  EXPECT_EQ(font_.glyphCount, 16);
  for (int code = 0; code < 256; ++code) {
    const BitmapGlyph& g = font_.glyphs[code];
    ASSERT_EQ(g.present, code >= 240) << code;
    if (g.present) {
      EXPECT_EQ(g.firstColumn, 2 + 2 * (code % 16));
      EXPECT_EQ(g.firstRow, full);
    }
  }
  // A picture whose only band is taller than a glyph entry holds.
  Picture tall(8, 300);
  tall.at(3, 299) = 9;
  LoadPicture(tall);
  EXPECT_EQ(font_.glyphs[0].height, 255);
  const int32_t width = 16;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * 300, 0);
  std::vector<uint32_t*> rows;
  for (int y = 0; y < 300; ++y) rows.push_back(pixels.data() + y * width);
  font_DrawText(&font_, 0, 0, 0, "\x01", rows.data(), nullptr, nullptr, 0xFFFFFFFF, width, 300);
}

TEST_F(FontTest, DrawingBlendsOrWritesUnderTheClip) {
  // One glyph (code 0) of 3 columns x 2 rows with values across the ramp.
  Picture p(8, 3);
  const uint8_t v[2][3] = {{8, 100, 255}, {4, 0, 180}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) p.at(2 + x, y) = v[y][x];
  p.at(0, 2) = 1;
  constexpr int W = 20, H = 6;
  std::vector<uint32_t> colour(W * H), second(W * H, 0);
  std::vector<uint32_t*> rows, secondRows;
  for (int y = 0; y < H; ++y) rows.push_back(&colour[y * W]), secondRows.push_back(&second[y * W]);
  auto fill = [&] {
    for (int i = 0; i < W * H; ++i) colour[i] = 0x80FF0010u + static_cast<uint32_t>(i) * 0x01030507u;
    std::fill(second.begin(), second.end(), 0);
  };
  const uint32_t ink = 0x40106FE0;

  // Anti-aliased: every channel moves towards the ink by (blue of v) / 2
  // over 128, rounding down, within 0..255; the second plane is untouched.
  LoadPicture(p, 3);
  fill();
  const std::vector<uint32_t> before = colour;
  font_DrawText(&font_, 5, 1, 0xABCD, "\x01", rows.data(), secondRows.data(), nullptr, ink, W, H);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t dst = before[(1 + y) * W + 5 + x], got = colour[(1 + y) * W + 5 + x];
      const double a = (v[y][x] / 2) / 128.0;
      for (int shift = 0; shift < 32; shift += 8) {
        const double d = (dst >> shift) & 0xFF, c = (ink >> shift) & 0xFF;
        const double want = std::clamp(std::floor(d + (c - d) * a), 0.0, 255.0);
        EXPECT_EQ((got >> shift) & 0xFF, want) << x << "," << y << " channel " << shift / 8;
      }
    }
  EXPECT_EQ(second, std::vector<uint32_t>(W * H, 0));

  // Plain: set pixels take the colour, and the second plane its colour.
  LoadPicture(p, 2);
  fill();
  font_DrawText(&font_, 5, 1, 0xABCD, "\x01", rows.data(), secondRows.data(), nullptr, ink, W, H);
  EXPECT_EQ(colour[1 * W + 5], ink);
  EXPECT_EQ(second[1 * W + 5], 0xABCDu);
  EXPECT_EQ(second[2 * W + 6], 0u);  // value 0: not drawn

  // A glyph left of the clip is skipped whole, the pen still moves; a glyph
  // reaching the clip's right edge ends the text. Rows stop at clip bottom.
  fill();
  const std::vector<uint32_t> clean = colour;
  const int32_t clip[4] = {4, 0, 13, 1};
  font_DrawText(&font_, 2, 0, 0, "\x01\x01\x01\x01", rows.data(), nullptr, clip, ink, W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool drawn = y == 0 && (x == 6 || x == 7 || x == 8);  // only the second glyph, its first row
      EXPECT_EQ(colour[y * W + x] != clean[y * W + x], drawn) << x << "," << y;
    }
}

TEST_F(FontTest, WrappingCutsAtTheLastWhitespace) {
  // Code 32 (space) is 1 wide, 'a' 2 and 'b' 4, so "ab" measures 3 + 5.
  std::vector<int> widths(99, 1);
  widths['a'] = 2, widths['b'] = 4;
  Load(demo::MissionFontSheetPcx(Glyphs(widths), 1, true, 420), 2);
  struct Case {
    const char* text;
    int limit;
    int lines;
    std::vector<std::string> parts;
  } const cases[] = {
      {"ab ab", 18, 1, {"ab ab"}},            // as wide as the limit: one line, no cut
      {"abababab", 10, 1, {"abababab"}},      // one word wider than the limit
      {"ab ab", 12, 2, {"ab", "ab"}},
      {"ab ab ab ab", 20, 2, {"ab ab", "ab ab"}},
      // Lines after a cut start two space widths (2) in: 2 + "ab ab" > 18.
      {"ab ab ab ab ab", 18, 3, {"ab ab", "ab", "ab ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
    EXPECT_EQ(font_WrapText(&font_, text.data(), c.limit, 0), c.lines);
    std::vector<std::string> parts;
    for (const char* p = text.data(); p < text.data() + text.size() - 1; p += std::strlen(p) + 1) parts.push_back(p);
    EXPECT_EQ(parts, c.parts);
  }
}

TEST_F(FontTest, DemoFontsReadBackFromTheArchive) {
  const std::vector<demo::PffFile> fonts = demo::Ks2MissionFonts();
  ASSERT_EQ(fonts.size(), 10u);
  // ImageMagick reads the pictures as written.
  if (HaveTool("identify")) {
    WriteBytes(tmp_ / "f_sml640.pcx", fonts[6].data);
    ASSERT_EQ(fonts[6].name, "f_sml640.pcx");
    const auto info = plat::testing::RunCommand("identify -format '%m %z' " + Quote(tmp_ / "f_sml640.pcx"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(*info, "PCX 8");
    plat::DeleteFile(tmp_ / "f_sml640.pcx");
  }
  WriteArchive("ks2.pff", fonts);
  ASSERT_NE(Mount("ks2.pff"), nullptr);
  for (int i = 0; i < 10; ++i) {
    const int width = demo::kKs2MissionFontWidths[i / 2];
    const bool small = i % 2 == 0;
    SCOPED_TRACE(fonts[i].name);
    ASSERT_EQ(font_Load(&font_, fonts[i].name.c_str(), small ? 2 : 3, 0), 1);
    EXPECT_EQ(font_.flags, small ? kFontGlyphsBuilt : kFontGlyphsBuilt | kFontAntiAliased);
    EXPECT_EQ(font_.glyphCount, 127);
    const std::vector<demo::SheetGlyph> glyphs = demo::Ks2MissionFontGlyphs((small ? 1.5 : 2.5) * width / 640.0);
    for (int code : {1, 4, int{'A'}, int{'m'}, int{'~'}}) {
      EXPECT_EQ(font_.glyphs[code].width, glyphs[code].width) << code;
      EXPECT_EQ(font_.glyphs[code].present, 1) << code;
    }
    EXPECT_EQ(font_GetTextWidth(&font_, "Ab"), glyphs['A'].width + glyphs['b'].width + 2);
  }
  EXPECT_EQ(font_Load(&font_, "f_sml1024.pcx", 2, 0), 0);
  EXPECT_EQ(font_.pixels, nullptr);
}

// Menu texts through the 2D library's draw target.
class TextBoxTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    screen_.assign(size_t{kVBlitWidth} * kVBlitHeight, 0);
    VBLIT_INITTARGET(screen_.data());
    const std::vector<demo::PffFile> sheets = demo::Ks2FontSheets();
    font_.vfont = vfont_FromSheet(sheets[0].data, "font_small.pcx");
    ASSERT_NE(font_.vfont, nullptr);
  }
  void TearDown() override {
    VFONT_FREEFONT(font_.vfont);
    VBLIT_RESETTARGET();
    FilesTest::TearDown();
  }
  std::vector<uint32_t> Take() {
    std::vector<uint32_t> shot = screen_;
    std::fill(screen_.begin(), screen_.end(), 0);
    return shot;
  }
  std::vector<uint32_t> screen_;
  MenuFont font_{};
};

TEST_F(TextBoxTest, BoxesWrapCountAndScroll) {
  const VFont* vf = font_.vfont;
  const int32_t wide = VFONT_GETWIDTH(vf, "alpha beta");
  EXPECT_EQ(mnutext_CountLines(400, 0, "alpha beta", vf), 0);
  EXPECT_EQ(mnutext_CountLines(400, 0, "alpha\nbeta", vf), 1);
  EXPECT_EQ(mnutext_CountLines(400, 0, "alpha\r\nbeta\n", vf), 2);
  EXPECT_EQ(mnutext_CountLines(wide - 1, 0, "alpha beta gamma", vf), 2);  // cut at each blank
  EXPECT_EQ(mnutext_CountLines(400, 0, "", vf), 0);

  // From line 2 the third line stands at the box's top.
  EXPECT_EQ(mnutext_DrawBox(10, 20, 400, 300, "one\ntwo\nthree\nfour", &font_, 0x00FFFFFF, 2), 3);
  const std::vector<uint32_t> box = Take();
  VFONT_BLITTEXT(vf, "three", 10, 20, 0x00FFFFFF);
  VFONT_BLITTEXT(vf, "four", 10, 20 + vf->glyphs['A'].height + 4, 0x00FFFFFF);
  EXPECT_EQ(box, Take());

  // A box one line high stops the walk before the second line.
  const int32_t lineBox = vf->glyphs['A'].height + 3;
  EXPECT_EQ(mnutext_DrawBox(10, 20, 400, lineBox, "one\ntwo\nthree", &font_, 0x00FFFFFF, 0), 1);
  const std::vector<uint32_t> oneLine = Take();
  VFONT_BLITTEXT(vf, "one", 10, 20, 0x00FFFFFF);
  EXPECT_EQ(oneLine, Take());

  // A text longer than the line buffer without blanks, in a wide box, and a
  // text without a terminator in its first 3999 characters: lines end at
  // the buffer, the walk at the limit.
  std::string longText(5000, 'i');
  EXPECT_EQ(mnutext_CountLines(1 << 30, 0, longText.c_str(), vf), 3999 / 1023);
  MenuFont none{};
  EXPECT_EQ(mnutext_DrawBox(0, 0, 100, 100, "x", &none, 1, 0), 0);
}

TEST_F(TextBoxTest, HotKeysAreUnderlined) {
  const VFont* vf = font_.vfont;
  const int32_t width = VFONT_GETWIDTH(vf, "Options");
  // Each form against the text and a "_" drawn where it belongs: under
  // character n of the text, which starts at x, x - width / 2 or x - width.
  struct Case {
    int form, hotKey, start, underlineAt;
  } const cases[] = {
      {0, 0, 100, 100},
      {0, 2, 100, 100 + VFONT_GETWIDTH(vf, "Op")},
      {0, 5000, 100, 100 + width},  // past the text: under its end
      {0, -3, 100, 100},
      {1, 3, 100 - (width >> 1), 100 - (width >> 1) + VFONT_GETWIDTH(vf, "Opt")},
      {2, 0, 100 - width, 100 - width},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form * 10000 + c.hotKey);
    const uint32_t ink = 0x00FF0000, under = c.form == 2 ? ink : 0x0000FF00;
    const int32_t drawn = c.form == 0   ? mnutext_DrawHotkeyLeft(100, 50, "Options", vf, c.hotKey, ink, 0x0000FF00)
                          : c.form == 1 ? mnutext_DrawHotkeyCentred(100, 50, "Options", vf, c.hotKey, ink, 0x0000FF00)
                                        : mnutext_DrawHotkeyRight(100, 50, "Options", vf, c.hotKey, ink, 0x0000FF00);
    EXPECT_EQ(drawn, 1);
    const std::vector<uint32_t> got = Take();
    VFONT_BLITTEXT(vf, "Options", c.start, 50, ink);
    VFONT_BLITTEXT(vf, "_", c.underlineAt, 51, under);
    EXPECT_EQ(got, Take());
  }
  EXPECT_EQ(mnutext_DrawHotkeyLeft(100, 50, "", vf, 0, 1, 1), 0);
  EXPECT_EQ(mnutext_DrawHotkeyRight(100, 50, "x", nullptr, 0, 1, 1), 0);
}

}  // namespace
}  // namespace ks2
