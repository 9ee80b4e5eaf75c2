#include "wargame/shell/palette.h"

#include <gtest/gtest.h>

#include "tools/lib/hf4_palette.h"
#include "wargame/shell/pixel_formats.h"

namespace hf4 {
namespace {

class Palette : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    SetDisplay555(GetParam());
    ASSERT_TRUE(BuildPaletteFrom(demo::Hf4Palette()));
  }
  void TearDown() override { SetDisplay555(false); }
};

TEST_P(Palette, IndexToPixelAndColour) {
  EXPECT_EQ(PaletteToPixel(0), 0xFFFF);
  EXPECT_EQ(PaletteToPixel(255), 0);
  // Entry 1 is (239, 239, 239): 29 per 5-bit channel, green 59 in six bits.
  EXPECT_EQ(PaletteToPixel(1), GetParam() ? (29 << 10 | 29 << 5 | 29) : (29 << 11 | 59 << 5 | 29));
  EXPECT_EQ(RGBToPalette(0x0000FF), 24);  // pure red, first match
  EXPECT_EQ(RGBToPalette(0x000000), 255);
  EXPECT_EQ(RGBToPalette(0xFFFFFF), 0);
  EXPECT_EQ(RGBToPalette(0x00FF00), 88);  // pure green
  EXPECT_EQ(PaletteToRGB(249), 250u | (100u << 8));  // a patched accent
  EXPECT_EQ(RGBToPalette(0x123456), 255);  // not in the palette
}

TEST_P(Palette, ShadeFactorsZeroAndOne) {
  ShadeTable keep(0, 0, 0, 0.0f);
  ShadeTable target(18, 255, 0, 1.0f);
  const uint16_t targetPixel = PackDisplayPixel(18, 255, 0);
  ASSERT_EQ(keep.table.size(), GetParam() ? 32768u : 65536u);
  for (size_t p = 0; p < keep.table.size(); ++p) {
    ASSERT_EQ(keep.table[p], p);
    ASSERT_EQ(target.table[p], targetPixel);
  }
  ShadeTable dark(0, 0, 0, 0.2f);
  EXPECT_EQ(dark[0xFFFF] >> (GetParam() ? 10 : 11) & 0x1F, 24);  // 31 x 0.8 truncated
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Palette, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "555" : "565"; });

}  // namespace
}  // namespace hf4
