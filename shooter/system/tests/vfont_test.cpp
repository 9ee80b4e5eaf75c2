// Bitmap fonts: a hand-made sheet cut into glyphs, text measured, aligned,
// blended and shaken, damaged sheets refused, and the demo sheets cut into
// the glyphs their writer laid out.
#include "shooter/system/vfont.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "shooter/system/math.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/vblit.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/font_sheet.h"
#include "tools/lib/image_writers.h"

namespace ks2 {
namespace {

using testing::FilesTest;

// Palette entry i: red i, green 7, blue 3.
std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> rgb(768);
  for (int i = 0; i < 256; ++i) rgb[3 * i] = uint8_t(i), rgb[3 * i + 1] = 7, rgb[3 * i + 2] = 3;
  return rgb;
}

constexpr int kSheetW = 12, kSheetH = 14;

// Two bands. Band 1 (rows 0..6): start mark at column 1; a glyph in columns
// 3..4, rows 3..5; a glyph in columns 6..8 bridged over column 7; a
// background value 5. Band 2 (rows 8..12): start mark at column 2, ink left
// of it in column 1, a glyph in columns 4..5 whose first column is only a
// bridge.
std::vector<uint8_t> HandSheetPixels() {
  std::vector<uint8_t> p(kSheetW * kSheetH, 0);
  auto at = [&](int x, int y) -> uint8_t& { return p[y * kSheetW + x]; };
  at(1, 0) = 2;
  at(3, 3) = 200, at(4, 3) = 200, at(3, 4) = 9, at(4, 5) = 255;
  at(6, 4) = 100, at(7, 4) = 3, at(8, 4) = 255, at(8, 5) = 255, at(8, 6) = 255;
  at(10, 2) = 5;
  at(0, 7) = 1;
  at(2, 9) = 2;
  at(1, 11) = 200;
  at(4, 11) = 3, at(5, 12) = 150;
  at(0, 13) = 1;
  return p;
}

std::vector<uint8_t> SheetFile(const std::vector<uint8_t>& pixels) {
  return demo::PcxFile8(kSheetW, kSheetH, kSheetW, pixels, TestPalette());
}

class VFontTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    screen_.assign(size_t{kVBlitWidth} * kVBlitHeight, 0);
    VBLIT_INITTARGET(screen_.data());
  }
  void TearDown() override {
    VFONT_FREEFONT(font_);
    VBLIT_RESETTARGET();
    FilesTest::TearDown();
  }
  VFont* Load(const std::vector<uint8_t>& file) {
    VFONT_FREEFONT(font_);
    font_ = vfont_FromSheet(file, "test.pcx");
    return font_;
  }
  // Drawn pixels and their values.
  std::map<std::pair<int, int>, uint32_t> Drawn() {
    std::map<std::pair<int, int>, uint32_t> drawn;
    for (int y = 0; y < kVBlitHeight; ++y)
      for (int x = 0; x < kVBlitWidth; ++x)
        if (uint32_t p = screen_[size_t(y) * kVBlitWidth + x]) drawn[{x, y}] = p;
    return drawn;
  }
  std::vector<uint32_t> screen_;
  VFont* font_ = nullptr;
};

TEST_F(VFontTest, CutsTheBandsOfAHandMadeSheet) {
  ASSERT_TRUE(Load(SheetFile(HandSheetPixels())));
  ASSERT_EQ(font_->glyphCount, 3);
  struct Want {
    int left, right, top, bottom, yOffset, width, height;
  } want[] = {{3, 4, 3, 5, 0, 2, 3}, {6, 8, 4, 6, 1, 3, 3}, {4, 5, 11, 12, 0, 2, 2}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const VFontGlyph& g = font_->glyphs[i];
    EXPECT_EQ((std::vector<int>{g.left, g.right, g.top, g.bottom, g.yOffset, g.width, g.height}),
              (std::vector<int>{want[i].left, want[i].right, want[i].top, want[i].bottom, want[i].yOffset,
                                want[i].width, want[i].height}));
  }
  EXPECT_EQ(font_->glyphs[3].width, 0);
  EXPECT_EQ(font_->width, kSheetW);
  EXPECT_EQ(font_->height, kSheetH);
  // Delimiters, bridges and background values are gone after cutting.
  auto px = [&](int x, int y) { return font_->pixels[y * kSheetW + x]; };
  for (const auto& [x, y] : {std::pair{7, 4}, {1, 0}, {0, 7}, {10, 2}, {4, 11}, {2, 9}}) EXPECT_EQ(px(x, y), 0);
  EXPECT_EQ(px(3, 3), 200);
  EXPECT_EQ(px(1, 11), 200);
  // All 256 palette entries, entry 0 included, without alpha.
  EXPECT_EQ(font_->palette[0], 0x00000703u);
  EXPECT_EQ(font_->palette[255], 0x00FF0703u);

  // The last band must be followed by a separator row.
  std::vector<uint8_t> open = HandSheetPixels();
  open[13 * kSheetW] = 0;
  ASSERT_TRUE(Load(SheetFile(open)));
  EXPECT_EQ(font_->glyphCount, 2);
}

TEST_F(VFontTest, GlyphPixelsBlendTheColourByTheirPaletteRed) {
  ASSERT_TRUE(Load(SheetFile(HandSheetPixels())));
  VFONT_BLITTEXT(font_, "\x01\x02", 100, 50, 0x00FFFFFF);
  // Glyph 1 at pen 100 (red 100: weight 50; red 255: weight 127; the bridge
  // shows nothing), glyph 2 at pen 100 + 3 + 2.
  const std::map<std::pair<int, int>, uint32_t> want = {{{100, 51}, 0x00636363},
                                                        {{102, 51}, 0x00FDFDFD},
                                                        {{102, 52}, 0x00FDFDFD},
                                                        {{102, 53}, 0x00FDFDFD},
                                                        {{106, 51}, 0x00959595}};
  EXPECT_EQ(Drawn(), want);
  int32_t w = -1, h = -1;
  VFONT_GETMETRIX(font_, "\x01\x02", &w, &h);
  EXPECT_EQ(w, 5 + 4);
  EXPECT_EQ(h, 3);
  // Glyphs follow the clip rectangle pixel by pixel.
  screen_.assign(screen_.size(), 0);
  VBLIT_SETCLIP(0, 0, 639, 52);
  VFONT_BLITTEXT(font_, "\x01", 100, 50, 0x00FFFFFF);
  EXPECT_EQ(Drawn().size(), 3u);
}

TEST_F(VFontTest, ASheetWithoutAStartMarkHasNoGlyphs) {
  std::vector<uint8_t> pixels = HandSheetPixels();
  pixels[1] = 0;
  ASSERT_TRUE(Load(SheetFile(pixels)));
  EXPECT_EQ(font_->glyphCount, 0);
  VFONT_BLITTEXT(font_, "ab\x01", 10, 10, 0x00FFFFFF);
  EXPECT_TRUE(Drawn().empty());
  int32_t w = -1, h = -1;
  VFONT_GETMETRIX(font_, "ab", &w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 0);
}

// A writer-made sheet of 201 slots: one-pixel bridges, except 'A' (29 x 5
// of full ink), 'a'..'e' (single full pixels) and slot 200 (4 x 2).
std::vector<uint8_t> AlignmentSheet() {
  std::vector<demo::SheetGlyph> glyphs(201, demo::SheetGlyph{1, 1, 0, {0}});
  glyphs['A'] = {29, 5, 0, std::vector<uint8_t>(29 * 5, 255)};
  for (char c = 'a'; c <= 'e'; ++c) glyphs[uint8_t(c)] = {1, 1, 0, {255}};
  glyphs[200] = {4, 2, 1, std::vector<uint8_t>(8, 255)};
  return demo::FontSheetPcx(glyphs, 128);
}

TEST_F(VFontTest, TextIsAlignedAtAPointAndInABox) {
  ASSERT_TRUE(Load(AlignmentSheet()));
  ASSERT_EQ(font_->glyphCount, 201);
  ASSERT_EQ(VFONT_GETWIDTH(font_, "A"), 31);
  auto span = [&]() {
    const auto drawn = Drawn();
    const int first = drawn.empty() ? -1 : drawn.begin()->first.first;
    const int top = drawn.empty() ? -1 : drawn.begin()->first.second;
    screen_.assign(screen_.size(), 0);
    return std::pair{first, top};
  };
  VFONT_BLITTEXTALIGN(font_, "A", 100, 50, 0x00FFFFFF, kVFontAlignCentre);
  EXPECT_EQ(span(), (std::pair{85, 50}));
  VFONT_BLITTEXTALIGN(font_, "A", 100, 50, 0x00FFFFFF, kVFontAlignRight);
  EXPECT_EQ(span(), (std::pair{69, 50}));
  VFONT_BLITTEXTALIGN(font_, "A", 100, 50, 0x00FFFFFF, 1);
  EXPECT_EQ(span(), (std::pair{100, 50}));
  const int32_t box[4] = {10, 110, 20, 60};
  // y = 20 + (40 - 5) / 2 in every alignment.
  VFONT_BLITTEXTALIGNBOX(font_, "A", box, 0x00FFFFFF, kVFontAlignRight);
  EXPECT_EQ(span(), (std::pair{79, 37}));
  VFONT_BLITTEXTALIGNBOX(font_, "A", box, 0x00FFFFFF, kVFontAlignCentre);
  EXPECT_EQ(span(), (std::pair{44, 37}));
  VFONT_BLITTEXTALIGNBOX(font_, "A", box, 0x00FFFFFF, 1);
  EXPECT_EQ(span(), (std::pair{10, 37}));

  // Bytes from 0x80 index the slots 128..255.
  EXPECT_EQ(VFONT_GETWIDTH(font_, "\xC8"), 6);
  VFONT_BLITTEXT(font_, "\xC8", 300, 300, 0x00FFFFFF);
  EXPECT_EQ(Drawn().size(), 8u);
  EXPECT_EQ(span(), (std::pair{300, 301}));

  // Refused arguments draw and measure nothing.
  int32_t w = 7, h = 7;
  VFONT_GETMETRIX(nullptr, "A", &w, &h);
  VFONT_GETMETRIX(font_, nullptr, &w, &h);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(VFONT_GETWIDTH(font_, nullptr), 0);
  VFONT_BLITTEXT(nullptr, "A", 0, 0, 0x00FFFFFF);
  VFONT_BLITTEXT(font_, nullptr, 0, 0, 0x00FFFFFF);
  VFONT_BLITTEXTALIGNBOX(font_, "A", nullptr, 0x00FFFFFF, 1);
  VFONT_BLITTEXTJITTER(nullptr, "A", 0, 0, 0x00FFFFFF, 1, 1, 2);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(VFontTest, JitterTakesItsOffsetsFromTheLibraryGenerator) {
  // The library generator's well-known opening numbers for seed 1.
  math_SRand(1);
  std::vector<int32_t> first;
  for (int i = 0; i < 5; ++i) first.push_back(math_Rand());
  EXPECT_EQ(first, (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));

  ASSERT_TRUE(Load(AlignmentSheet()));
  const int y0 = 100 + font_->glyphs['a'].yOffset;
  std::map<std::pair<int, int>, uint32_t> want;
  uint32_t state = 8923;
  auto next = [&] {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
  };
  for (int i = 0; i < 5; ++i) {
    const int ox = next() % 2 - 1;
    const int oy = next() % 4 - 2;
    want[{200 + 3 * i + ox, y0 + oy}] = 0x00FDFDFD;
  }
  VFONT_BLITTEXTJITTER(font_, "abcde", 200, 100, 0x00FFFFFF, 8923, 1, 2);
  EXPECT_EQ(Drawn(), want);
  // The same seed shakes the text the same way every frame.
  screen_.assign(screen_.size(), 0);
  VFONT_BLITTEXTJITTER(font_, "abcde", 200, 100, 0x00FFFFFF, 8923, 1, 2);
  EXPECT_EQ(Drawn(), want);
}

TEST_F(VFontTest, DamagedSheetsAreRefused) {
  const std::vector<uint8_t> good = SheetFile(HandSheetPixels());
  const testing::Spoil spoils[] = {
      {"cut inside the header", [](auto& b) { b.resize(100); }},
      {"no room for a palette", [](auto& b) { b.resize(128 + 700); }},
      {"no bytes per line", [](auto& b) { b[66] = b[67] = 0; }},
      {"wider than the limit", [](auto& b) { b[66] = 0x01, b[67] = 0x20; }},
      {"taller than the limit", [](auto& b) { b[10] = 0x01, b[11] = 0x20; }},
      {"ymax below ymin", [](auto& b) { b[6] = 20, b[10] = 2; }},
      {"pixel data cut short", [](auto& b) { b.erase(b.begin() + 140, b.end() - 769); }},
  };
  uint32_t before = 0, used = 0, gaps = 0;
  mem_GetStats(&before, &used, &gaps);
  testing::ExpectAllRefused(good, spoils, "bad.pcx", [](const char* name) {
    VFont* font = VFONT_LOADFONT(name);
    VFONT_FREEFONT(font);
    return font != nullptr;
  });
  EXPECT_EQ(VFONT_LOADFONT("missing.pcx"), nullptr);
  EXPECT_EQ(VFONT_LOADFONT(nullptr), nullptr);
  uint32_t after = 0;
  mem_GetStats(&after, &used, &gaps);
  EXPECT_EQ(after, before);

  // The good sheet loads from a file and frees every block it took.
  ASSERT_TRUE(plat::WriteFileAtomic("good.pcx", good));
  VFont* font = VFONT_LOADFONT("good.pcx");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->glyphCount, 3);
  VFONT_FREEFONT(font);
  mem_GetStats(&after, &used, &gaps);
  EXPECT_EQ(after, before);
}

TEST_F(VFontTest, DemoSheetsCutIntoTheirWritersGlyphs) {
  for (const demo::PffFile& sheet : demo::Ks2FontSheets()) {
    SCOPED_TRACE(sheet.name);
    const double scale = sheet.name == demo::kKs2SmallFont ? 1.5 : 2.5;
    const std::vector<demo::SheetGlyph> glyphs = demo::Ks2FontGlyphs(scale);
    ASSERT_TRUE(Load(sheet.data));
    ASSERT_EQ(font_->glyphCount, int(glyphs.size()));
    for (size_t i = 0; i < glyphs.size(); ++i) {
      ASSERT_EQ(font_->glyphs[i].width, glyphs[i].width) << i;
      ASSERT_LE(font_->glyphs[i].height, glyphs[i].height) << i;
    }
    // Capitals stand on one line, and 'g' reaches below it.
    const VFontGlyph& a = font_->glyphs['A'];
    const VFontGlyph& g = font_->glyphs['g'];
    EXPECT_EQ(a.yOffset + a.height, font_->glyphs['H'].yOffset + font_->glyphs['H'].height);
    EXPECT_GT(g.yOffset + g.height, a.yOffset + a.height);
  }
}

}  // namespace
}  // namespace ks2
