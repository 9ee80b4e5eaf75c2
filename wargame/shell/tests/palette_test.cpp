#include "wargame/shell/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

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

// The palette resource we ship: white first, black last, a grey ramp, twelve
// hue ramps, the pure reds and greens other code finds by colour, the chat
// panel's olive greys, and the interface colours patched over it at start-up.
TEST(OurPalette, MeetsTheColourRules) {
  const std::vector<uint8_t> raw = demo::Hf4Palette();
  ASSERT_EQ(raw.size(), 768u);
  auto rgb = [&](int i) { return std::array<int, 3>{raw[i * 3], raw[i * 3 + 1], raw[i * 3 + 2]}; };
  auto sum = [&](int i) { return rgb(i)[0] + rgb(i)[1] + rgb(i)[2]; };
  using C = std::array<int, 3>;
  EXPECT_EQ(rgb(0), (C{255, 255, 255}));
  EXPECT_EQ(rgb(255), (C{0, 0, 0}));
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(rgb(i)[0] == rgb(i)[1] && rgb(i)[1] == rgb(i)[2]) << "grey " << i;
    if (i > 0) {
      EXPECT_LT(sum(i), sum(i - 1)) << "grey ramp darkens at " << i;
    }
  }
  // Hue of each ramp in degrees: red, orange, yellow, yellow-green, green,
  // green-cyan, cyan, cyan-blue, blue, violet, magenta, pink.
  const double hues[12] = {0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330};
  for (int ramp = 0; ramp < 12; ++ramp) {
    for (int j = 0; j < 16; ++j) {
      const int i = 16 + ramp * 16 + j;
      if (j > 0) {
        EXPECT_LT(sum(i), sum(i - 1)) << "ramp " << ramp << " darkens at " << i;
      }
      const auto [r, g, b] = rgb(i);
      const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
      if (hi - lo < 8) continue;  // too grey to have a hue
      double h = hi == r ? 60.0 * (g - b) / (hi - lo) : hi == g ? 120 + 60.0 * (b - r) / (hi - lo)
                                                                : 240 + 60.0 * (r - g) / (hi - lo);
      if (h < 0) h += 360;
      const double off = std::fabs(h - hues[ramp]);
      EXPECT_LT(std::min(off, 360 - off), 15) << "entry " << i << " hue " << h;
    }
  }
  EXPECT_EQ(rgb(24), (C{255, 0, 0}));
  EXPECT_EQ(rgb(224), (C{255, 0, 0}));
  EXPECT_EQ(rgb(88), (C{0, 255, 0}));
  EXPECT_EQ(rgb(233), (C{0, 255, 0}));
  EXPECT_EQ(rgb(1), (C{239, 239, 239}));
  for (int i = 219; i <= 222; ++i) {
    const auto [r, g, b] = rgb(i);
    EXPECT_LE(std::abs(r - g), 16) << "olive grey " << i;
    EXPECT_GT(std::min(r, g), b) << "olive grey " << i;
    if (i > 219) {
      EXPECT_LT(sum(i), sum(i - 1)) << "olive greys darken at " << i;
    }
  }

  SetDisplay555(false);
  ASSERT_TRUE(BuildPaletteFrom(raw));
  struct Patch {
    int index, r, g, b;
  } patches[] = {{61, 49, 49, 0},     {208, 178, 209, 165}, {209, 238, 192, 9},  {210, 104, 122, 37},
                 {211, 152, 222, 79}, {212, 99, 159, 40},   {240, 159, 159, 159}, {241, 128, 128, 128},
                 {242, 100, 100, 100}, {243, 80, 80, 80},   {244, 63, 63, 63},    {245, 45, 45, 45},
                 {246, 144, 27, 10},  {247, 77, 92, 11},    {248, 161, 212, 246}, {249, 250, 100, 0},
                 {250, 159, 48, 32}};
  for (const Patch& p : patches)
    EXPECT_EQ(PaletteToRGB(p.index), uint32_t(p.r | p.g << 8 | p.b << 16)) << p.index;
  // Nothing before 24 is pure red, nothing before 88 pure green, after the patches too.
  EXPECT_EQ(RGBToPalette(0x0000FF), 24);
  EXPECT_EQ(RGBToPalette(0x00FF00), 88);
  EXPECT_EQ(PaletteToRGB(0), 0xFFFFFFu);
  EXPECT_EQ(PaletteToRGB(255), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Palette, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "555" : "565"; });

}  // namespace
}  // namespace hf4
