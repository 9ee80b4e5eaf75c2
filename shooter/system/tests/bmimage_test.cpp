// BMImage loaders: PCX as the 2D side reads it (one plane, width from the
// bytes per line, palette entry 0 cleared), TGA through the mission side's
// reader, JPEG through the decoder; files on disk and in an archive.
#include "shooter/system/bmimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shooter/JPG/src/jpg.h"
#include "shooter/render/image.h"
#include "shooter/system/mem.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/tests/image_tools.h"
#include "tools/lib/image_writers.h"

namespace ks2 {
namespace {

using namespace ks2::testing;  // the picture tools and the files fixture

// A byte of 0xC0 or above is a run: its low six bits give the count and the next byte the value,
// so 0xC5 3 asks for five threes. Lower bytes, up to 0xBF, stand for themselves. The output starts
// as zeros, so a position the decoder does not reach shows as 0, as when 0xC4 ends the data with
// no value to repeat.
TEST(PcxRle, DecodesRunsAndLiteralsWithinBothBuffers) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    size_t outSize;
    std::vector<uint8_t> want;
  } cases[] = {
      {"literals", {1, 2, 0xBF}, 3, {1, 2, 0xBF}},
      {"0xC0 writes nothing and takes its value", {0xC0, 9, 4}, 1, {4}},
      {"0xFF 0x07 is 63 sevens", {0xFF, 7}, 63, std::vector<uint8_t>(63, 7)},
      {"a run is cut at the end", {0xC5, 3}, 2, {3, 3}},
      {"runs go on across rows", {0xC3, 1, 0xC3, 2}, 6, {1, 1, 1, 2, 2, 2}},
      {"data ending early leaves the rest", {5, 0xC4}, 4, {5, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out(c.outSize, 0);
    pcx_DecodeRle(out, c.data);
    EXPECT_EQ(out, c.want);
  }
}

// Tests load into the shared img_ and compare block counts before and after, which shows what a
// loader kept or freed.
class BMImageTest : public testing::FilesTest {
 protected:
  void TearDown() override {
    // Runs even when an ASSERT has ended the test early, so a test may leave a picture in img_. It
    // comes before the base fixture's own teardown.
    VBLIT_FREEIMAGE(&img_);
    FilesTest::TearDown();
  }
  // False means just that the tool is missing, and callers then skip. A conversion that fails is
  // recorded as a test failure but still returns true.
  bool Magick(int w, int h, const std::string& options, const std::string& file) {
    if (!HaveTool("convert")) return false;
    WriteBytes(tmp_ / "in.ppm", testing::TestPicturePpm(w, h, 11));
    EXPECT_TRUE(RunTool("convert " + Quote(tmp_ / "in.ppm") + " " + options + " " + Quote(tmp_ / file)));
    return true;
  }
  uint32_t BlockCount() {
    uint32_t count = 0, used = 0, gaps = 0;
    mem_GetStats(&count, &used, &gaps);
    return count;
  }
  // Starts zeroed because the loaders free whatever blocks the record already holds; null pointers
  // mean there is nothing to free.
  BMImage img_{};
};

// A padded file: 5 visible columns, 6 bytes per line, index 0 used.
std::vector<uint8_t> PaddedPcx(std::vector<uint8_t>* palette) {
  // Two rows of six bytes. 0xEE is the padding byte, a value no visible pixel has, so it is easy
  // to tell whether a reader kept it. Index 0 sits at offsets 0 and 8.
  std::vector<uint8_t> rows = {0, 2, 3, 4, 5, 0xEE, 6, 6, 0, 6, 6, 0xEE};
  palette->resize(768);
  // Entry 0 becomes 1, 6, 11 rather than black, so a loader that clears it makes a visible change.
  // Entry 1 is 16, 21, 26. The cast wraps values past 255.
  for (int i = 0; i < 768; ++i) (*palette)[i] = static_cast<uint8_t>(i * 5 + 1);
  return demo::PcxFile8(5, 2, 6, rows, *palette);
}

TEST_F(BMImageTest, PcxKeepsThePaddingColumnAndClearsEntryZero) {
  std::vector<uint8_t> pal;
  WriteBytes(tmp_ / "pad.pcx", PaddedPcx(&pal));
  ASSERT_EQ(VBLIT_LOADPCX("pad", "pad.pcx", &img_), 1);
  EXPECT_EQ(img_.width, 6);
  EXPECT_EQ(img_.height, 2);
  EXPECT_EQ(img_.bits, 8);
  const uint8_t want[] = {0, 2, 3, 4, 5, 0xEE, 6, 6, 0, 6, 6, 0xEE};
  EXPECT_EQ(std::memcmp(img_.image, want, sizeof want), 0);
  ASSERT_NE(img_.palette, nullptr);
  EXPECT_EQ(img_.palette[0], 0u);
  for (int i = 1; i < 256; ++i)
    ASSERT_EQ(img_.palette[i], 0xFF000000u | pal[3 * i] << 16 | pal[3 * i + 1] << 8 | pal[3 * i + 2]);

  // Through the mission side's reader the padding is dropped.
  Image mission{};
  ASSERT_EQ(image_LoadPcx(&mission, "pad.pcx"), kImageLoaded);
  EXPECT_EQ(mission.width, 5);
  image_Free(&mission);
}

TEST_F(BMImageTest, Pcx32TurnsIndexZeroTransparent) {
  std::vector<uint8_t> pal;
  WriteBytes(tmp_ / "pad.pcx", PaddedPcx(&pal));
  const uint32_t blocks = BlockCount();
  ASSERT_EQ(VBLIT_LOADPCX32("pad", "pad.pcx", &img_), 1);
  EXPECT_EQ(img_.bits, 32);
  EXPECT_EQ(img_.palette, nullptr);
  EXPECT_EQ(BlockCount(), blocks + 1);  // the 8-bit pixels and palette are gone
  const uint32_t* px = static_cast<const uint32_t*>(img_.image);
  EXPECT_EQ(px[0], 0u);
  EXPECT_EQ(px[8], 0u);
  // Index 2 reads palette bytes 6 to 8, which are 31, 36, 41, so the pixel is 0xFF1F2429.
  EXPECT_EQ(px[1], 0xFF000000u | pal[6] << 16 | pal[7] << 8 | pal[8]);
  // The padding column is converted like the visible ones: index 0xEE gives 0xFFF3F8FD.
  EXPECT_EQ(px[5], 0xFF000000u | pal[3 * 0xEE] << 16 | pal[3 * 0xEE + 1] << 8 | pal[3 * 0xEE + 2]);
}

TEST_F(BMImageTest, LoadingIntoAFilledRecordFreesItsBlocksFirst) {
  std::vector<uint8_t> pal;
  WriteBytes(tmp_ / "pad.pcx", PaddedPcx(&pal));
  WriteBytes(tmp_ / "grey.tga", demo::TgaFile(3, 4, 2, 8, std::vector<uint8_t>(8, 0x80)));
  const uint32_t empty = BlockCount();
  ASSERT_EQ(VBLIT_LOADPCX("pad", "pad.pcx", &img_), 1);
  EXPECT_EQ(BlockCount(), empty + 2);  // pixels and palette
  ASSERT_EQ(VBLIT_LOADPCX("pad", "pad.pcx", &img_), 1);
  EXPECT_EQ(BlockCount(), empty + 2);
  // A 32-bit picture over an 8-bit one: the old palette goes too.
  ASSERT_EQ(VBLIT_LOADTGA("grey", "grey.tga", &img_), 1);
  EXPECT_EQ(BlockCount(), empty + 1);
  EXPECT_EQ(img_.palette, nullptr);
  EXPECT_EQ(static_cast<const uint32_t*>(img_.image)[0], 0xFF808080u);
  // A failed load leaves an empty record behind, whatever failed.
  using Loader = int (*)(const char*, const char*, BMImage*);
  const struct {
    Loader load;
    const char* name;
    const char* file;
  } failures[] = {{VBLIT_LOADJPG, "gone", "missing.jpg"}, {VBLIT_LOADPCX, nullptr, "pad.pcx"},
                  {VBLIT_LOADPCX32, "pad", nullptr},      {VBLIT_LOADTGA, nullptr, "grey.tga"},
                  {VBLIT_LOADJPG, nullptr, "x.jpg"}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.file ? f.file : "no file name");
    // Refills the record on each pass, so the failing loader has two blocks to free; with an empty
    // record the checks below would prove nothing.
    ASSERT_EQ(VBLIT_LOADPCX("pad", "pad.pcx", &img_), 1);
    EXPECT_EQ(f.load(f.name, f.file, &img_), 0);
    EXPECT_EQ(BlockCount(), empty);
    EXPECT_EQ(img_.image, nullptr);
    EXPECT_EQ(img_.palette, nullptr);
    EXPECT_EQ(img_.width, 0);
    EXPECT_EQ(img_.bits, 0);
  }
}

TEST_F(BMImageTest, PcxWrittenByMagickMatchesItsPixels) {
  // Odd widths, since PCX lines are commonly padded to an even byte count, which can make the
  // loader's width differ from w.
  for (int w : {17, 99}) {
    SCOPED_TRACE(w);
    if (!Magick(w, 7, "-type Palette", "m.pcx")) GTEST_SKIP() << "convert not installed";
    auto file = ReadBytes(tmp_ / "m.pcx");
    const int bpl = file[66] | file[67] << 8;
    ASSERT_EQ(VBLIT_LOADPCX32("m", "m.pcx", &img_), 1);
    ASSERT_EQ(img_.width, bpl);
    auto ref = MagickRgba(tmp_, tmp_ / "m.pcx");
    // Loads the same file again as 8-bit, because the expected colour depends on whether the index
    // was 0, which the reference picture cannot tell.
    ASSERT_EQ(VBLIT_LOADPCX("m", "m.pcx", &img_), 1);
    const auto* idx = static_cast<const uint8_t*>(img_.image);
    BMImage wide{};
    ASSERT_EQ(VBLIT_LOADPCX32("m", "m.pcx", &wide), 1);
    const auto* px = static_cast<const uint32_t*>(wide.image);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < w; ++x) {
        // The reference is packed at w pixels per row while both loaded pictures step by bpl, so
        // the two strides must not be mixed.
        const uint8_t* r = &ref[4 * (y * w + x)];
        uint32_t want = idx[y * bpl + x] ? 0xFF000000u | r[0] << 16 | r[1] << 8 | r[2] : 0u;
        ASSERT_EQ(px[y * bpl + x], want) << x << "," << y;
      }
    VBLIT_FREEIMAGE(&wide);
  }
}

TEST_F(BMImageTest, PcxRefusals) {
  std::vector<uint8_t> pal;
  auto good = PaddedPcx(&pal);
  EXPECT_EQ(VBLIT_LOADPCX(nullptr, "pad.pcx", &img_), 0);
  EXPECT_EQ(VBLIT_LOADPCX("x", nullptr, &img_), 0);
  EXPECT_EQ(VBLIT_LOADPCX("x", "missing.pcx", &img_), 0);
  // An 8-bit file too short to hold its palette.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 128 + 767);
  // The header's 128 bytes plus 767, one less than the 768 a palette takes.
  EXPECT_EQ(bmimage_FromPcx(&img_, cut, "cut.pcx", false), 0);
  EXPECT_EQ(img_.image, nullptr);
  auto wide = good;
  wide[66] = 0x01;
  wide[67] = 0x10;  // 4097 bytes per line
  EXPECT_EQ(bmimage_FromPcx(&img_, wide, "wide.pcx", false), 0);
  // Another depth keeps its raw bytes and no palette.
  auto four = good;
  four[3] = 4;
  // The 32-bit conversion is asked for here, yet the depth stays 4: it applies to 8-bit files.
  ASSERT_EQ(bmimage_FromPcx(&img_, four, "four.pcx", true), 1);
  EXPECT_EQ(img_.bits, 4);
  EXPECT_EQ(img_.palette, nullptr);
  // Cut in its palette block, a file would take its palette from pixel
  // bytes, or from no palette block at all.
  const auto whole = testing::LongDataPcx();
  // The uncut file must load, so that the refusals below can be put down to the cut alone.
  ASSERT_EQ(bmimage_FromPcx(&img_, whole, "whole.pcx", false), 1);
  for (size_t cut : testing::kPaletteBlockCuts) {
    for (bool to32 : {false, true}) {
      SCOPED_TRACE(::testing::Message() << cut << (to32 ? " to 32 bits" : ""));
      EXPECT_EQ(bmimage_FromPcx(&img_, std::span<const uint8_t>(whole.data(), whole.size() - cut), "cut.pcx", to32),
                0);
      EXPECT_EQ(img_.image, nullptr);
    }
  }
  // Tries each shorter length from 0 up. Results go unchecked, as the point is that the decoder
  // gets through a file broken off anywhere. Odd lengths do not ask for the 32-bit conversion.
  for (size_t n = 0; n < good.size(); ++n)
    bmimage_FromPcx(&img_, std::span<const uint8_t>(good.data(), n), "cut.pcx", n % 2 == 0);
}

TEST_F(BMImageTest, TgaComesThroughTheMissionReader) {
  // Alpha rises from left to right as x / 13, so a loader that lost or misplaced it would fail the
  // comparison.
  if (!Magick(13, 6, "-type TrueColorAlpha -channel A -fx 'i/w' +channel", "a.tga"))
    GTEST_SKIP() << "convert not installed";
  const uint32_t blocks = BlockCount();
  ASSERT_EQ(VBLIT_LOADTGA("a", "a.tga", &img_), 1);
  EXPECT_EQ(BlockCount(), blocks + 1);  // only the copy stays
  EXPECT_EQ(img_.bits, 32);
  EXPECT_EQ(img_.width, 13);
  EXPECT_EQ(img_.height, 6);
  auto ref = MagickRgba(tmp_, tmp_ / "a.tga");
  const auto* px = static_cast<const uint32_t*>(img_.image);
  // Reference bytes come as red, green, blue, alpha; 1, 2, 3, 4 must become 0x04010203.
  for (int i = 0; i < 13 * 6; ++i)
    ASSERT_EQ(px[i], uint32_t{ref[4 * i + 3]} << 24 | ref[4 * i] << 16 | ref[4 * i + 1] << 8 | ref[4 * i + 2]);
  EXPECT_EQ(VBLIT_LOADTGA("a", "missing.tga", &img_), 0);
  EXPECT_EQ(img_.image, nullptr);
  std::vector<uint8_t> cut = ReadBytes(tmp_ / "a.tga");
  cut.resize(cut.size() - 4);
  WriteBytes(tmp_ / "cut.tga", cut);
  EXPECT_EQ(VBLIT_LOADTGA("a", "cut.tga", &img_), 0);
}

TEST_F(BMImageTest, JpegFromAnArchive) {
  if (!HaveTool("cjpeg")) GTEST_SKIP() << "cjpeg not installed";
  WriteBytes(tmp_ / "in.ppm", testing::TestPicturePpm(21, 10, 4));
  ASSERT_TRUE(RunTool("cjpeg -sample 2x2 -outfile " + Quote(tmp_ / "p.jpg") + " " + Quote(tmp_ / "in.ppm")));
  ASSERT_TRUE(RunTool("cjpeg -progressive -outfile " + Quote(tmp_ / "q.jpg") + " " + Quote(tmp_ / "in.ppm")));
  auto jpeg = ReadBytes(tmp_ / "p.jpg");
  WriteArchive("pics.pff", {{"P.JPG", jpeg}, {"Q.JPG", ReadBytes(tmp_ / "q.jpg")}});
  // With the loose file gone, p.jpg can come from nowhere but the archive.
  std::filesystem::remove(tmp_ / "p.jpg");
  ASSERT_NE(Mount("pics.pff"), nullptr);

  ASSERT_EQ(VBLIT_LOADJPG("p", "p.jpg", &img_), 1);
  EXPECT_EQ(img_.width, 21);
  EXPECT_EQ(img_.height, 10);
  EXPECT_EQ(img_.bits, 32);
  std::vector<uint32_t> want;
  int w = 0, h = 0;
  ASSERT_EQ(jpg_JPGToRGB(jpeg, &w, &h, &want), 1);
  EXPECT_EQ(std::memcmp(img_.image, want.data(), want.size() * 4), 0);

  // A refused file leaves an empty record and frees its block.
  const uint32_t blocks = BlockCount();
  EXPECT_EQ(VBLIT_LOADJPG("q", "q.jpg", &img_), 0);
  EXPECT_EQ(img_.image, nullptr);
  EXPECT_EQ(img_.width, 0);
  EXPECT_EQ(BlockCount(), blocks - 1);
  EXPECT_EQ(VBLIT_LOADJPG("q", "none.jpg", &img_), 0);
  EXPECT_EQ(VBLIT_LOADJPG(nullptr, "p.jpg", &img_), 0);
}

TEST_F(BMImageTest, PcxAndTgaFromAnArchive) {
  std::vector<uint8_t> pal;
  const std::vector<uint8_t> grey = {0x10, 0x20, 0x30, 0x40};
  WriteArchive("pics.pff", {{"PAD.PCX", PaddedPcx(&pal)}, {"GREY.TGA", demo::TgaFile(3, 2, 2, 8, grey)}});
  ASSERT_NE(Mount("pics.pff"), nullptr);
  ASSERT_EQ(VBLIT_LOADPCX("pad", "pad.pcx", &img_), 1);
  EXPECT_EQ(img_.width, 6);
  EXPECT_EQ(static_cast<const uint8_t*>(img_.image)[1], 2);
  ASSERT_EQ(VBLIT_LOADTGA("grey", "grey.tga", &img_), 1);
  EXPECT_EQ(static_cast<const uint32_t*>(img_.image)[0], 0xFF303030u);  // the top row is stored last

  Image mission{};
  ASSERT_EQ(image_LoadPcx(&mission, "pad.pcx"), kImageLoaded);
  EXPECT_EQ(mission.width, 5);
  EXPECT_EQ(mission.pixels[6], 6);
  // This reader's palette has no alpha: entry 2 is 0x001F2429, where the BMImage one has 0xFF on
  // top.
  EXPECT_EQ(mission.palette[2], uint32_t{pal[6]} << 16 | uint32_t{pal[7]} << 8 | pal[8]);
  image_Free(&mission);
  TgaImage tga{};
  ASSERT_EQ(image_LoadTga(&tga, "grey.tga"), kImageLoaded);
  // Rows are turned to top first, so the last pixel is the second byte stored, 0x20.
  EXPECT_EQ(tga.pixels[3], 0xFF202020u);
  image_FreeTga(&tga);
}

// An Exif file without the JFIF header: the decoder would take its pixels,
// but the loader asks for the size first and finds none.
TEST_F(BMImageTest, JpegWithoutJfifHeaderIsRefused) {
  if (!HaveTool("cjpeg")) GTEST_SKIP() << "cjpeg not installed";
  WriteBytes(tmp_ / "in.ppm", testing::TestPicturePpm(12, 8, 2));
  ASSERT_TRUE(RunTool("cjpeg -outfile " + Quote(tmp_ / "p.jpg") + " " + Quote(tmp_ / "in.ppm")));
  auto exif = ReadBytes(tmp_ / "p.jpg");
  // The file opens FF D8 FF E0; the fourth byte picks the application segment, E0 for JFIF and E1
  // for Exif.
  ASSERT_EQ(exif[3], 0xE0);
  exif[3] = 0xE1;
  // Five bytes replace "JFIF" and its zero, so the segment length stays right.
  std::memcpy(&exif[6], "Exif\0", 5);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // Shows that the file can be decoded, so the loader's refusal must come from the size query.
  ASSERT_EQ(jpg_JPGToRGB(exif, &w, &h, &px), 1);
  WriteBytes(tmp_ / "exif.jpg", exif);
  const uint32_t blocks = BlockCount();
  EXPECT_EQ(VBLIT_LOADJPG("e", "exif.jpg", &img_), 0);
  EXPECT_EQ(img_.image, nullptr);
  EXPECT_EQ(BlockCount(), blocks);
}

}  // namespace
}  // namespace ks2
