// The mission side's PCX and TGA readers against ImageMagick's own pixels of
// files it wrote, and on damaged files.
#include "shooter/render/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shooter/system/mem.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/tests/image_tools.h"
#include "tools/lib/image_writers.h"

namespace ks2 {
namespace {

using namespace ks2::testing;  // the picture tools and the files fixture

// Decodes PCX and TGA pictures and compares them with ImageMagick's reading of the same file, with
// bytes built by hand or, for damaged data, with the expected refusal. A test writes its file into
// the fixture's temporary folder and loads it by its bare name, or hands the bytes straight to the
// decoder. The two image structs kept here are reused from one load to the next within a test, so
// a load has to release what the last one left. Comparisons that need convert are skipped when it
// is missing; the hand-built cases do not depend on it.
class ImageTest : public testing::FilesTest {
 protected:
  void TearDown() override {
    // Runs after refused loads and after a test that already called image_Free, so a struct whose
    // pixels are null must be accepted.
    image_Free(&pcx_);
    image_FreeTga(&tga_);
    FilesTest::TearDown();
  }
  // Writes a generated picture as `file` through convert with `options`;
  // false when convert is missing.
  bool Magick(int w, int h, const std::string& options, const std::string& file, uint32_t seed = 3) {
    // Returns before anything is written, so the caller can skip. A convert that runs but fails is
    // recorded by the EXPECT below and still returns true.
    if (!HaveTool("convert")) return false;
    WriteBytes(tmp_ / "in.ppm", testing::TestPicturePpm(w, h, seed));
    EXPECT_TRUE(RunTool("convert " + Quote(tmp_ / "in.ppm") + " " + options + " " + Quote(tmp_ / file)));
    return true;
  }
  // Zeroed at the start, since a load releases the pixels the struct already holds; garbage here
  // would be taken for a block to free.
  Image pcx_{};
  TgaImage tga_{};
};

TEST_F(ImageTest, PcxWrittenByMagickDecodesToItsPixels) {
  // With 11 rows only width 64 gives a pixel count divisible by 4, so the other widths also cover
  // the gap before the palette.
  for (int w : {17, 99, 64, 1, 3}) {
    SCOPED_TRACE(w);
    if (!Magick(w, 11, "-type Palette", "pic.pcx")) GTEST_SKIP() << "convert not installed";
    ASSERT_EQ(image_LoadPcx(&pcx_, "pic.pcx"), kImageLoaded);
    auto ref = MagickRgba(tmp_, tmp_ / "pic.pcx");
    ASSERT_EQ(ref.size(), static_cast<size_t>(w) * 11 * 4);
    ASSERT_EQ(pcx_.width, w);
    ASSERT_EQ(pcx_.height, 11);
    EXPECT_EQ(pcx_.pixelCount, static_cast<uint32_t>(w * 11));
    EXPECT_STREQ(pcx_.name, "pic");
    // The palette lies in the same block as the pixels, at the next multiple of 4: 17 x 11 = 187
    // pixels put it at offset 188.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(pcx_.palette), pcx_.pixels + ((w * 11 + 3) & ~3));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pcx_.pixels) % 32, 0u);
    for (int i = 0; i < w * 11; ++i) {
      // An entry is 0x00RRGGBB with its top byte zero. The reference has four bytes a pixel, red
      // first, and its alpha is not compared.
      uint32_t p = pcx_.palette[pcx_.pixels[i]];
      uint32_t want = uint32_t{ref[4 * i]} << 16 | uint32_t{ref[4 * i + 1]} << 8 | ref[4 * i + 2];
      ASSERT_EQ(p, want) << "pixel " << i;
    }
  }
}

TEST_F(ImageTest, PcxRowsKeepTheirVisibleWidth) {
  // Bytes per line = width + 1: the padding byte of each row is dropped.
  const int w = 5, h = 3, bpl = 6;
  // 0xEE stands only in the padding column, so it must not turn up in the result. 0xC5 has both
  // top bits set, which PCX reads as a run count, so as a pixel value it has to be stored as a run
  // of one.
  std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 0xEE, 6, 6, 6, 6, 6, 0xEE, 7, 8, 0xC5, 9, 1, 0xEE};
  std::vector<uint8_t> pal(768);
  // Neighbouring bytes differ, so swapped channels would show: entry 0 is 0, 7, 14 and must become
  // 0x00070E.
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 7);
  WriteBytes(tmp_ / "pad.pcx", demo::PcxFile8(w, h, bpl, rows, pal));
  ASSERT_EQ(image_LoadPcx(&pcx_, "pad.pcx"), kImageLoaded);
  const uint8_t want[] = {1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 7, 8, 0xC5, 9, 1};
  EXPECT_EQ(std::memcmp(pcx_.pixels, want, sizeof want), 0);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(pcx_.palette[i], uint32_t{pal[3 * i]} << 16 | uint32_t{pal[3 * i + 1]} << 8 | pal[3 * i + 2]);
}

TEST_F(ImageTest, PcxInfoNamesSidesAndFlags) {
  struct Case {
    int w, h;
    uint8_t fill;
    const char* file;
    const char* name;
    uint32_t flags;
    int log2w, log2h;
  };
  // The name loses its folder and stops at eight characters or at the first dot, so terrain01
  // becomes terrain0. The logarithms are set only when both sides are powers of two (256 = 2^8,
  // 128 = 2^7) and stay 0 for 100 x 100. A fill of 0 is what raises the index zero flag.
  const Case cases[] = {
      {256, 128, 1, "maps\\terrain01.map.pcx", "terrain0", kImagePowerOfTwo, 8, 7},
      {100, 100, 0, "a.pcx", "a", kImageHasIndexZero, 0, 0},
      {2, 4096, 3, "tall.pcx", "tall", kImagePowerOfTwo, 1, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> rows(static_cast<size_t>(c.w) * c.h, c.fill);
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    std::string disk = std::string(c.file).substr(std::string(c.file).rfind('\\') + 1);
    WriteBytes(tmp_ / disk, demo::PcxFile8(c.w, c.h, c.w, rows, std::vector<uint8_t>(768)));
    ASSERT_EQ(image_DecodePcx(&pcx_, ReadBytes(tmp_ / disk), c.file), kImageLoaded);
    EXPECT_STREQ(pcx_.name, c.name);
    EXPECT_EQ(pcx_.flags, c.flags);
    EXPECT_EQ(pcx_.log2Width, c.log2w);
    EXPECT_EQ(pcx_.log2Height, c.log2h);
    if (c.flags & kImagePowerOfTwo) {
      // A mask of side - 1 wraps a coordinate with a single AND, which holds only for powers of
      // two.
      EXPECT_EQ(pcx_.widthMask, static_cast<uint32_t>(c.w - 1));
      EXPECT_EQ(pcx_.heightMask, static_cast<uint32_t>(c.h - 1));
    }
  }
}

TEST_F(ImageTest, PcxRefusals) {
  EXPECT_EQ(image_LoadPcx(&pcx_, "missing.pcx"), kImageNotFound);

  std::vector<uint8_t> rows(16, 1);
  auto good = demo::PcxFile8(4, 4, 4, rows, std::vector<uint8_t>(768));
  // Each damaged copy changes one header field of the good file, so the result can be put down to
  // that field. Byte 3 is the bits per pixel, byte 65 the plane count, and xmax and ymax are
  // little-endian words at 8 and 10.
  auto depth = good;
  depth[3] = 4;
  auto planes = good;
  planes[65] = 3;
  auto huge = good;
  huge[8] = 0x00;
  huge[9] = 0x10;  // xmax 4096: 4097 wide
  auto negative = good;
  negative[10] = 0xFF;
  // Read as signed, ymax - ymin + 1 = -1 - 0 + 1 = 0 rows.
  negative[11] = 0xFF;  // ymax -1
  // The 128-byte header and 12 more bytes, far less than the 769 of a palette block.
  std::vector<uint8_t> noPalette(good.begin(), good.begin() + 140);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
  } cases[] = {
      {"4 bits per pixel", depth, kImageNot8Bit},
      {"three planes", planes, kImageNot8Bit},
      {"4097 wide", huge, kImageNoMemory},
      {"height 0", negative, kImageNoMemory},
      {"no room for the palette", noPalette, kImageNoMemory},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(image_DecodePcx(&pcx_, c.bytes, "x.pcx"), c.result);
    // A refusal must leave no pixels behind, whichever code it returns.
    EXPECT_EQ(pcx_.pixels, nullptr);
  }
  // Without convert only these two checks drop out; the rest of the test still runs.
  if (Magick(9, 7, "-monochrome", "mono.pcx")) {
    EXPECT_EQ(image_LoadPcx(&pcx_, "mono.pcx"), kImageNot8Bit);
  }
  if (Magick(9, 7, "-type TrueColor", "rgb.pcx")) {
    EXPECT_EQ(image_LoadPcx(&pcx_, "rgb.pcx"), kImageNot8Bit);
  }
  // Cut in its palette block, a file would take its palette from pixel
  // bytes, or from no palette block at all.
  const auto whole = testing::LongDataPcx();
  // The whole file must decode first: it shows that the cuts cause the refusals, and it leaves
  // pixels that the first refused cut has to drop.
  ASSERT_EQ(image_DecodePcx(&pcx_, whole, "whole.pcx"), kImageLoaded);
  for (size_t cut : testing::kPaletteBlockCuts) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(image_DecodePcx(&pcx_, std::span<const uint8_t>(whole.data(), whole.size() - cut), "cut.pcx"),
              kImageNoMemory);
    EXPECT_EQ(pcx_.pixels, nullptr);
  }
  // Every prefix of a file: refused or decoded, never read past its end.
  for (size_t n = 0; n < good.size(); ++n)
    image_DecodePcx(&pcx_, std::span<const uint8_t>(good.data(), n), "cut.pcx");
}

TEST_F(ImageTest, TgaWrittenByMagickDecodesToItsPixelsTopRowFirst) {
  // The alpha ramps run across in one case and down in the other, so a mirrored or turned picture
  // shows in the alpha too.
  const char* types[] = {"-type TrueColor", "-type TrueColorAlpha -channel A -fx 'i/w' +channel",
                         "-type Palette", "-type Grayscale", "-type TrueColor -compress RLE",
                         "-type TrueColorAlpha -channel A -fx 'j/h' +channel -compress RLE"};
  const int expectType[] = {2, 2, 1, 3, 10, 10};
  for (int t = 0; t < 6; ++t) {
    SCOPED_TRACE(types[t]);
    if (!Magick(19, 13, types[t], "pic.tga", 5 + t)) GTEST_SKIP() << "convert not installed";
    auto file = ReadBytes(tmp_ / "pic.tga");
    // Makes sure convert wrote the type this case is for; otherwise another decoding path would be
    // tested unnoticed.
    ASSERT_EQ(file[2], expectType[t]);
    ASSERT_EQ(file[17] & 0x20, 0);  // bottom-left origin
    ASSERT_EQ(image_LoadTga(&tga_, "pic.tga"), kImageLoaded);
    auto ref = MagickRgba(tmp_, tmp_ / "pic.tga");
    ASSERT_EQ(tga_.width, 19);
    ASSERT_EQ(tga_.height, 13);
    EXPECT_STREQ(tga_.name, "pic");
    ASSERT_EQ(ref.size(), 19u * 13 * 4);
    for (int i = 0; i < 19 * 13; ++i) {
      // Pixels are 0xAARRGGBB, so here the reference's alpha counts as well.
      uint32_t want = uint32_t{ref[4 * i + 3]} << 24 | uint32_t{ref[4 * i]} << 16 | uint32_t{ref[4 * i + 1]} << 8 |
                      ref[4 * i + 2];
      ASSERT_EQ(tga_.pixels[i], want) << "pixel " << i % 19 << "," << i / 19;
    }
  }
}

TEST_F(ImageTest, TgaTypesAndDepthsNotConvertedAreBlack) {
  // Every 16-bit pixel is 0x7F7F, so a zero in the result means it was not converted. The load
  // still succeeds and keeps the size.
  std::vector<uint8_t> px16(6 * 4 * 2, 0x7F);
  for (int type : {2, 9, 11, 3}) {
    SCOPED_TRACE(type);
    WriteBytes(tmp_ / "odd.tga", demo::TgaFile(type, 6, 4, 16, px16));
    ASSERT_EQ(image_LoadTga(&tga_, "odd.tga"), kImageLoaded);
    EXPECT_EQ(tga_.width, 6);
    EXPECT_EQ(tga_.height, 4);
    for (int i = 0; i < 24; ++i) ASSERT_EQ(tga_.pixels[i], 0u);
  }
}

TEST_F(ImageTest, TgaRowsAreTurnedOverWhateverTheOriginSays) {
  // Two rows of one pixel each, stored blue, green, red: 1 2 3 then 4 5 6.
  const std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6};
  for (uint8_t descriptor : {0x00, 0x20}) {
    SCOPED_TRACE(int{descriptor});
    auto file = demo::TgaFile(2, 1, 2, 24, px);
    file[17] = descriptor;
    ASSERT_EQ(image_DecodeTga(&tga_, file, "rows.tga"), kImageLoaded);
    // The file's second row comes first, and 24-bit pixels get full alpha: bytes 4, 5, 6 become
    // 0xFF060504 with either descriptor.
    EXPECT_EQ(tga_.pixels[0], 0xFF060504u);
    EXPECT_EQ(tga_.pixels[1], 0xFF030201u);
  }
  // A colour map of 16-bit entries is not converted: black.
  std::vector<uint8_t> mapped16 = {0, 1, 1, 0, 0, 2, 0, 16, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0,
                                   0xFF, 0x7F, 0xFF, 0x7F, 0, 1};
  ASSERT_EQ(image_DecodeTga(&tga_, mapped16, "map16.tga"), kImageLoaded);
  EXPECT_EQ(tga_.width, 2);
  // Both map entries are 0x7FFF, not black in the file, so the zeros come from the decoder.
  EXPECT_EQ(tga_.pixels[0], 0u);
  EXPECT_EQ(tga_.pixels[1], 0u);
}

TEST_F(ImageTest, TgaDamagedFiles) {
  EXPECT_EQ(image_LoadTga(&tga_, "missing.tga"), kImageNotFound);
  std::vector<uint8_t> px(4 * 3 * 3, 0x40);
  auto good = demo::TgaFile(2, 4, 3, 24, px);
  // Truncated pixels: not loaded, nothing kept.
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  EXPECT_EQ(image_DecodeTga(&tga_, cut, "cut.tga"), kImageNoMemory);
  EXPECT_EQ(tga_.pixels, nullptr);
  // A colour map of 2 entries with indices beyond it: those pixels are black.
  std::vector<uint8_t> mapped = {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 3, 0, 1, 0, 8, 0,
                                 10, 20, 30, 40, 50, 60, 1, 2, 0};
  ASSERT_EQ(image_DecodeTga(&tga_, mapped, "map.tga"), kImageLoaded);
  // The indices are 1, 2, 0. Entry 1 holds 40, 50, 60 as blue, green, red, which gives 0xFF3C3228;
  // index 2 is past the map and gives 0, alpha included.
  EXPECT_EQ(tga_.pixels[0], 0xFF3C3228u);
  EXPECT_EQ(tga_.pixels[1], 0u);
  EXPECT_EQ(tga_.pixels[2], 0xFF1E140Au);
  // A run-length file whose packets end early.
  std::vector<uint8_t> rle = demo::TgaFile(10, 8, 8, 32, std::vector<uint8_t>{0x83, 1, 2, 3, 4, 0x05, 9});
  // 0x83 repeats one pixel four times, then 0x05 announces six raw pixels, 24 bytes, of which one
  // is there.
  EXPECT_EQ(image_DecodeTga(&tga_, rle, "rle.tga"), kImageNoMemory);
  // Every prefix of a file: refused or decoded, never read past its end.
  for (size_t n = 0; n < good.size(); ++n) {
    int r = image_DecodeTga(&tga_, std::span<const uint8_t>(good.data(), n), "cut.tga");
    // Unlike the PCX loop, this one demands a refusal for every prefix, even with a single byte
    // missing.
    EXPECT_EQ(r, kImageNoMemory);
  }
}

TEST_F(ImageTest, ReloadingFreesTheOldPixels) {
  std::vector<uint8_t> rows(64, 2);
  WriteBytes(tmp_ / "a.pcx", demo::PcxFile8(8, 8, 8, rows, std::vector<uint8_t>(768)));
  ASSERT_EQ(image_LoadPcx(&pcx_, "a.pcx"), kImageLoaded);
  uint32_t before = 0, used = 0, gaps = 0;
  mem_GetStats(&before, &used, &gaps);
  ASSERT_EQ(image_LoadPcx(&pcx_, "a.pcx"), kImageLoaded);
  uint32_t after = 0;
  mem_GetStats(&after, &used, &gaps);
  // An equal count means the second load gave back the first one's block.
  EXPECT_EQ(after, before);
  image_Free(&pcx_);
  mem_GetStats(&after, &used, &gaps);
  // One block fewer after the free: pixels and palette are a single allocation.
  EXPECT_EQ(after, before - 1);
  EXPECT_EQ(pcx_.pixels, nullptr);
  EXPECT_EQ(pcx_.width, 0);
}

}  // namespace
}  // namespace ks2
