// The terrain sprite store's images and blend codes, the rectangle shades,
// dimming, blending and snapshots, in both pixel forms.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/bytes.h"
#include "wargame/battle_view/blend_codes.h"
#include "wargame/battle_view/shading.h"
#include "wargame/battle_view/team_classes.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/shell/services_battle.h"

namespace hf4 {
namespace terrain_shading_checks {

using plat::Rect;

// A buffer of w x h pixels with a gradient over every channel.
std::vector<uint16_t> Gradient(int w, int h, bool is555) {
  std::vector<uint16_t> pixels(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int r = (x * 31) / (w - 1), g = (y * 31) / (h - 1), b = ((x + y) * 31) / (w + h - 2);
      pixels[static_cast<size_t>(y * w + x)] =
          static_cast<uint16_t>(is555 ? (r << 10 | g << 5 | b) : (r << 11 | (g * 2 + (x & 1)) << 5 | b));
    }
  return pixels;
}

class TerrainStore : public testing::ViewTest {};

TEST_P(TerrainStore, EveryBlendCodeClassAndTheClipAtTheTopLeft) {
  constexpr int kW = 48, kH = 40;
  std::vector<uint16_t> pixels = Gradient(kW, kH, is555());
  const auto every = GetTerrainImage(73), mark = GetTerrainImage(49), arrow = GetTerrainImage(3);
  ASSERT_TRUE(every && mark && arrow);
  // Clipped at the clip's top-left corner (4, 4): rows and columns cut, not shifted.
  EXPECT_TRUE(DrawStoreImagePixels(pixels.data(), kW, 4, 4, kW, kH, 0, 0, *mark, is555()));
  EXPECT_TRUE(DrawStoreImagePixels(pixels.data(), kW, 4, 4, kW, kH, 28, 6, *every, is555()));
  EXPECT_TRUE(DrawStoreImagePixels(pixels.data(), kW, 4, 4, kW, kH, 20, 30, *arrow, is555()));
  EXPECT_FALSE(DrawStoreImagePixels(pixels.data(), kW, 4, 4, kW, kH, -40, 2, *arrow, is555()));
  testing::ExpectGolden(pixels, kW, kH, is555(), "store_blend_codes");
}

TEST_P(TerrainStore, EachCodeCombinesAsItsClassSaysAndBlendsHoldAtTheLargestValue) {
  const bool f = is555();
  const uint16_t white = f ? 0x7FFF : 0xFFFF, grey = f ? (16 << 10 | 16 << 5 | 16) : (16 << 11 | 32 << 5 | 16);
  const uint32_t colour = BlendWord(10, 20, 30, 0);
  struct Case {
    uint32_t code;
    uint16_t dest, expected;
  } const cases[] = {
      {0, white, static_cast<uint16_t>(f ? (10 << 10 | 10 << 5 | 30) : (10 << 11 | 20 << 5 | 30))},
      {32, grey, grey},
      // Blended: 16 x 16/32 + 10 = 18; 16 x 16/32 + 20 (or 10) ; 16 x 16/32 + 30 = 38, held at 31.
      {16, grey, static_cast<uint16_t>(f ? (18 << 10 | 18 << 5 | 31) : (18 << 11 | 36 << 5 | 31))},
      {31, white, white},
      // Shade 48: each channel of the destination halved.
      {48, white, static_cast<uint16_t>(f ? (15 << 10 | 15 << 5 | 15) : (15 << 11 | 31 << 5 | 15))},
      {32 + 64, grey, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlendStorePixel((colour & 0x00FFFFFF) | c.code << 24, c.dest, f), c.expected) << "code " << c.code;
}

TEST_P(TerrainStore, ImagesOutsideTheFileOrTheViewDrawNothing) {
  // Records past what the file can hold, sizes and offsets outside it.
  plat::ByteWriter w;
  w.Bytes("STM1", 4);
  w.u32(0);
  w.u32(0);
  // The pixels start at 172: image 0 fits exactly, image 1 runs 4 bytes past
  // the end, then a negative and a zero width, a size past any image, an
  // offset inside the header, and hotspots no placement can take away
  // without overflowing.
  const int32_t records[][5] = {{0, 0, 2, 2, 172},           {0, 0, 2, 2, 176},          {0, 0, -2, 2, 172},
                                {0, 0, 0, 2, 172},           {0, 0, 65536, 65536, 172}, {0, 0, 1, 1, 4},
                                {-2147483646, 0, 2, 2, 172}, {0, 2147483647, 2, 2, 172}};
  for (const auto& r : records)
    for (int32_t v : r) w.i32(v);
  for (int i = 0; i < 4; ++i) w.u32(0x00001F00u);
  const std::vector<uint8_t> file = w.Take();
  ASSERT_EQ(file.size(), 12u + 8 * 20 + 16);
  EXPECT_TRUE(TerrainImageOf(file, 0).has_value());
  for (int image : {1, 2, 3, 4, 5, 6, 7, 8, -1}) EXPECT_FALSE(TerrainImageOf(file, image).has_value()) << image;
  EXPECT_FALSE(TerrainImageOf(std::span(file).first(11), 0).has_value());
  // The demo store: 74 images, more would lie past its end.
  EXPECT_TRUE(GetTerrainImage(73).has_value());
  EXPECT_FALSE(GetTerrainImage(TerrainImageCapacity()).has_value());
  EmptyDirtyList();
  EXPECT_FALSE(DrawStoreImage(GetBattleViewPort(), -100, -100, 3));
  EXPECT_FALSE(DrawStoreImage(GetBattleViewPort(), 100, 100, 5000));
  EXPECT_TRUE(DirtyRects().empty());
}

TEST_P(TerrainStore, RectangleShadesLeaveThePixelsAroundThemAlone) {
  constexpr int kW = 40, kH = 30;
  std::vector<uint16_t> pixels = Gradient(kW, kH, is555());
  const std::vector<uint16_t> before = pixels;
  ShadePixelsThreeQuarters(pixels.data(), {4, 5, 20, 25}, kW);
  ShadePixelsThreeEighths(pixels.data(), {22, 3, 37, 12}, kW);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (!Rect{4, 5, 20, 25}.Contains(x, y) && !Rect{22, 3, 37, 12}.Contains(x, y)) {
        ASSERT_EQ(pixels[static_cast<size_t>(y * kW + x)], before[static_cast<size_t>(y * kW + x)]);
      }
  testing::ExpectGolden(pixels, kW, kH, is555(), "rect_shades");
  if (!is555()) {
    std::vector<uint16_t> white{0xFFFF, 0xFFFF};
    ShadePixelsThreeQuarters(white.data(), {0, 0, 1, 1}, 2);
    ShadePixelsThreeEighths(white.data(), {1, 0, 2, 1}, 2);
    EXPECT_EQ(white[0], 22 << 11 | 46 << 5 | 22);
    EXPECT_EQ(white[1], 10 << 11 | 22 << 5 | 10);
  }
}

TEST_P(TerrainStore, DimmingLeavesACheckerAndTheOddLastPixel) {
  std::vector<uint16_t> pixels(5 * 3, 0x1111);
  DimPixels(pixels.data(), 5, 3, 5);
  const std::vector<uint16_t> expected{0, 0x1111, 0, 0x1111, 0,   0x1111, 0, 0x1111,
                                       0, 0x1111, 0, 0x1111, 0, 0x1111, 0};
  EXPECT_EQ(pixels, expected);
}

TEST_P(TerrainStore, BlendLevelFifteenAndASnapshotRoundTrip) {
  constexpr int kW = 32, kH = 24;
  std::vector<uint16_t> dest = Gradient(kW, kH, is555());
  std::vector<uint16_t> source(dest.rbegin(), dest.rend());
  BlendPixels(source.data(), kW, dest.data(), kW, kW, kH, 15, is555());
  testing::ExpectGolden(dest, kW, kH, is555(), "blend_15");

  DrawPort* view = GetBattleViewPort();
  testing::Paint(view->surface, {0, 0, 800, 600}, 0x0421);
  testing::Paint(view->surface, {100, 100, 140, 130}, 0x7C1F);
  const std::vector<uint16_t> original = testing::PortPixels(view);
  ScreenSnapshot* snapshot = SnapshotScreenArea(view, {90, 90, 150, 140});
  ASSERT_NE(snapshot, nullptr);
  testing::Paint(view->surface, {0, 0, 800, 600}, 0x03E0);
  ResetSnapshotWorkCopy(snapshot);
  EmptyDirtyList();
  BlitSnapshotToScreen(snapshot);
  ASSERT_EQ(DirtyRects().size(), 1u);
  EXPECT_EQ(DirtyRects()[0], (Rect{90, 90, 150, 140}));
  const std::vector<uint16_t> after = testing::PortPixels(view);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const size_t i = static_cast<size_t>(y * 800 + x);
      const uint16_t expected = Rect{90, 90, 150, 140}.Contains(x, y) ? original[i] : uint16_t{0x03E0};
      ASSERT_EQ(after[i], expected) << x << "," << y;
    }
  FreeScreenAreaSnapshot(snapshot);
}

// A surface shade of one pixel of channels (r, g5, b), worked out by hand
// for every level with and without grey; green's lowest 5-6-5 bit is set
// going in and always clear coming out.
TEST_P(TerrainStore, SurfaceShadesOfEveryLevelWithAndWithoutGrey) {
  const bool f = is555();
  auto pack = [f](int r, int g5, int b, int low) {
    return static_cast<uint16_t>(f ? (r << 10 | g5 << 5 | b) : (r << 11 | (g5 * 2 + low) << 5 | b));
  };
  const uint16_t in = pack(31, 17, 8, 1);
  struct Case {
    bool grey;
    int level;
    int r, g, b;
  } const cases[] = {
      // Plain: x/2, x/2 + x/4, x/2 + x/4 + x/8, x.
      {false, 0, 15, 8, 4},  {false, 1, 22, 12, 6}, {false, 2, 25, 14, 7}, {false, 3, 31, 17, 8},
      {false, -1, 31, 17, 8}, {false, 9, 31, 17, 8},
      // Grey: t = (31 + 17 + 8) / 8 + 4 = 11; 5, 5 + 2, 5 + 2 + 1, 11.
      {true, 0, 5, 5, 5},    {true, 1, 7, 7, 7},    {true, 2, 8, 8, 8},    {true, 3, 11, 11, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "grey " << c.grey << " level " << c.level);
    EXPECT_EQ(ShadeSurfacePixel(in, c.grey, c.level, f), pack(c.r, c.g, c.b, 0));
  }
  // White grey at full level: t = 93 / 8 + 4 = 15.
  EXPECT_EQ(ShadeSurfacePixel(f ? 0x7FFF : 0xFFFF, true, 3, f), pack(15, 15, 15, 0));

  // On a port, only the rectangle's pixels change, clipped to the port.
  DrawPort* view = GetBattleViewPort();
  testing::Paint(view->surface, {0, 0, 800, 600}, in);
  ShadeSurfaceRect(view, {780, 590, 900, 700}, false, 1);
  ShadeSurfaceRect(nullptr, {0, 0, 10, 10}, false, 1);
  const std::vector<uint16_t> after = testing::PortPixels(view);
  for (int y = 580; y < 600; ++y)
    for (int x = 770; x < 800; ++x)
      ASSERT_EQ(after[static_cast<size_t>(y * 800 + x)], x >= 780 && y >= 590 ? pack(22, 12, 6, 0) : in)
          << x << "," << y;
}

TEST(TeamClasses, RatingClassBoundaries) {
  const std::pair<int32_t, int> cases[] = {{-5, 0}, {0, 0},   {161, 0}, {162, 1}, {228, 1}, {229, 2},
                                           {282, 2}, {283, 3}, {349, 3}, {350, 4}, {100000, 4}};
  for (const auto& [value, rating] : cases) EXPECT_EQ(RatingClass(value), rating) << value;
}

INSTANTIATE_TEST_SUITE_P(Formats, TerrainStore, ::testing::Bool(), testing::FormatName);

}  // namespace terrain_shading_checks
}  // namespace hf4
