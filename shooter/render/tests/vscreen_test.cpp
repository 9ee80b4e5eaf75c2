// The 2D virtual screen: scaling, lines clipped on each edge with their
// depths, a surface smaller than the clip rectangle with guard pixels around
// it, sprites, and screenshots read back by ImageMagick.
#include "shooter/render/vscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/menus/font.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/tests/image_tools.h"
#include "tools/lib/demo_ks2_fonts.h"

namespace ks2 {
namespace vscreen_checks {
namespace {

using namespace ks2::testing;  // the picture tools and the files fixture

// Drives the 2D drawing calls on plain memory and reads the pixels back. The surface tests build a
// Frame and pass it to Attach, which points screen_ at the frame's buffers and resets the clip;
// they then draw and look at colour and depth through the frame. A frame has to outlive the
// drawing done on it, and each new frame needs its own Attach. The screenshot tests go on to read
// the files written to the temporary directory. The scan-line coder is compared with a plain
// reference coder, and the dirty rectangle is checked through its shared global state; neither
// needs a surface.
constexpr uint32_t kGuard = 0xA5A5A5A5;

// A colour and a depth plane of `w` x `h` pixels standing `margin` pixels
// inside larger buffers filled with guard pixels.
struct Frame {
  int w, h, margin, stride;
  std::vector<uint32_t> colour, depth;
  VScreenFrame desc{};
  // desc keeps raw pointers into the two vectors, so a copied Frame would still describe the
  // buffers of the one it came from. Without a depth plane the depth buffer exists all the same;
  // only its pointer in desc is null.
  Frame(int width, int height, int guardMargin = 0, bool withDepth = true)
      : w(width), h(height), margin(guardMargin), stride(width + 2 * guardMargin) {
    // For 320 x 240 with a margin of 8 the stride is 336 and each buffer holds 336 * 256 = 86016
    // pixels. Zeroing just the inner ones afterwards leaves the guard value all around.
    const size_t size = static_cast<size_t>(stride) * (h + 2 * margin);
    colour.assign(size, kGuard);
    depth.assign(size, kGuard);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Pixel(x, y) = 0, Depth(x, y) = 0;
    desc = {w, h, stride * 4, &Pixel(0, 0), withDepth ? &Depth(0, 0) : nullptr};
  }
  // Coordinates from -margin up are valid, so a test can look at the guards: at 320 x 240 with a
  // margin of 8, (-8, -8) is element 0 and (0, 0) is element 8 * 336 + 8 = 2696.
  uint32_t& Pixel(int x, int y) { return colour[static_cast<size_t>(y + margin) * stride + x + margin]; }
  uint32_t& Depth(int x, int y) { return depth[static_cast<size_t>(y + margin) * stride + x + margin]; }
  // A pixel counts as drawn when it is not zero, so tests that use this must draw in a colour
  // other than 0 on a cleared frame.
  std::set<std::pair<int, int>> Set() {
    std::set<std::pair<int, int>> set;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Pixel(x, y)) set.insert({x, y});
    return set;
  }
  void Clear() {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Pixel(x, y) = 0, Depth(x, y) = 0;
  }
};

class VScreenTest : public FilesTest {
 protected:
  void Attach(Frame& f) {
    screen_ = VirtualScreen{};
    // Attaching is expected to return null exactly when the frame has no depth plane. A failed
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(vscreen_Attach(&screen_, &f.desc) == nullptr, f.desc.depth != nullptr);
    vscreen_ResetClip(&screen_);
  }
  VirtualScreen screen_{};
};

TEST_F(VScreenTest, VirtualPointsScaleToTheSurface) {
  Frame f(640, 480, 0, false);
  // A pitch of 0 asks for tightly packed rows; attaching writes the pitch it worked out back into
  // the descriptor.
  f.desc.pitch = 0;
  Attach(f);
  EXPECT_EQ(f.desc.pitch, 640 * 4);
  EXPECT_EQ(screen_.colourRows[479], f.colour.data() + 479 * 640);
  EXPECT_EQ(screen_.colourRows[480], nullptr);
  // Both axes scale by 0.625 here (640 / 1024 and 480 / 768), so 512, 384 becomes 320, 240. These
  // points divide evenly, which is why the way back gives the same numbers.
  for (auto [vx, vy, sx, sy] : {std::tuple{1024, 768, 640, 480}, {512, 384, 320, 240}, {0, 0, 0, 0}}) {
    int32_t x = vx, y = vy;
    vscreen_VirtualToSurface(&screen_, &x, &y);
    EXPECT_EQ(std::pair(x, y), std::pair(sx, sy));
    vscreen_SurfaceToVirtual(&screen_, &x, &y);
    EXPECT_EQ(std::pair(x, y), std::pair(vx, vy));
  }
  // A frame taller than the row tables leaves nothing to draw on.
  std::vector<uint32_t> tall(4 * 1025);
  VScreenFrame big{4, 1025, 0, tall.data(), nullptr};
  EXPECT_EQ(vscreen_Attach(&screen_, &big), nullptr);
  // This line lies wholly inside the 4-pixel-wide frame, so it would leave marks if any row were
  // still attached. The null result alone proves less, since this frame has no depth plane either.
  vscreen_DrawLine(&screen_, 0, 0, 0, 3, 3, 0, 1);
  EXPECT_EQ(tall, std::vector<uint32_t>(4 * 1025, 0));
}

TEST_F(VScreenTest, LinesClipOnEachEdgeAndCarryTheirDepths) {
  Frame f(16, 12);
  Attach(f);
  // The left edge case shows how a row is worked out: from (-5, 4) to (8, 6) the line meets x = 2
  // at y = 4 + 7 * 2 / 13, about 5, and columns 2 to 8 make 7 pixels. The far off ends are
  // 4000000000 apart, more than a signed 32-bit difference can hold.
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    bool clip;
    std::set<std::pair<int, int>> ends;  // both drawn; empty: nothing drawn
    size_t count;
  } const cases[] = {
      {"zero length", 4, 4, 4, 4, false, {}, 0},
      {"horizontal, length 1", 2, 3, 3, 3, false, {{2, 3}, {3, 3}}, 2},
      {"left edge", -5, 4, 8, 6, true, {{2, 5}, {8, 6}}, 7},
      {"right edge", 5, 3, 20, 8, true, {{5, 3}, {12, 6}}, 8},
      {"top edge", 6, -4, 8, 7, true, {{7, 2}, {8, 7}}, 6},
      {"bottom edge", 3, 5, 5, 30, true, {{3, 5}, {4, 9}}, 5},
      {"wholly left", -9, 1, 1, 11, true, {}, 0},
      {"far off ends", -2000000000, 6, 2000000000, 6, true, {{2, 6}, {12, 6}}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.Clear();
    // The clip corners are inclusive: columns 2 to 12 and rows 2 to 9 may be drawn, as the bounds
    // check below has it.
    if (c.clip)
      vscreen_SetClip(&screen_, 2, 2, 12, 9);
    else
      vscreen_ResetClip(&screen_);
    vscreen_DrawLine(&screen_, c.x1, c.y1, 0, c.x2, c.y2, 0, 0x00FFFFFF);
    const auto set = f.Set();
    EXPECT_EQ(set.size(), c.count);
    for (const auto& end : c.ends) EXPECT_TRUE(set.count(end)) << end.first << "," << end.second;
    if (c.clip) {
      for (const auto& [x, y] : set) EXPECT_TRUE(x >= 2 && x <= 12 && y >= 2 && y <= 9) << x << "," << y;
    }
  }

  // The depth is not clipped: it runs from the two given end depths across
  // what is left of the line, not as the whole line would have it there.
  f.Clear();
  vscreen_SetClip(&screen_, 0, 0, 15, 11);
  // The visible part runs from x = 0 to 10 and takes depths 0 to 2000, so x = 5 gets 1000.
  // Interpolated over the whole line, x = 0 would have had 1000 and x = 5 would have had 1500.
  vscreen_DrawLine(&screen_, -10, 5, 0, 10, 5, 2000, 1);
  EXPECT_EQ(f.Depth(0, 5), 0u);
  EXPECT_EQ(f.Depth(5, 5), 1000u);
  EXPECT_EQ(f.Depth(10, 5), 2000u);
  // Depths go into the plane as 16 bits.
  vscreen_DrawLine(&screen_, 0, 1, 0x12345, 6, 1, 0x12345, 1);
  EXPECT_EQ(f.Depth(3, 1), 0x2345u);
  // Virtual ends are clipped in virtual space, then scaled (16 x 12: 1/64).
  f.Clear();
  vscreen_ResetClip(&screen_);
  // Virtual x 64 to 640 becomes columns 1 to 10, ten pixels with both ends drawn, and virtual y
  // 128 becomes row 2.
  vscreen_DrawLineVirtual(&screen_, 64, 128, 0, 640, 128, 0, 7);
  EXPECT_EQ(f.Set().size(), 10u);
  EXPECT_EQ(f.Pixel(1, 2), 7u);
  // Blending halves both per channel and adds them; no depth is written.
  f.Clear();
  // Each half is rounded down before the sum: red is 0x7F + 0x01 = 0x80, where averaging the sum
  // would give 0x81. Blue is 0x40 + 0x40 = 0x80.
  f.Pixel(4, 4) = 0x00FF0081;
  vscreen_BlendLine(&screen_, 3, 4, 5, 4, 0x00030380);
  EXPECT_EQ(f.Pixel(4, 4), 0x00800180u);
  EXPECT_EQ(f.Pixel(3, 4), 0x00010140u);
  EXPECT_EQ(f.Depth(4, 4), 0u);
}

TEST_F(VScreenTest, NothingIsWrittenOutsideASurfaceSmallerThanTheClip) {
  Frame f(320, 240, 8);
  Attach(f);  // clip 0..1023 x 0..767 on a 320 x 240 surface
  BitmapFont font{};
  {
    const std::vector<demo::PffFile> fonts = demo::Ks2MissionFonts();
    // The font is written under tmp_ but loaded by its bare name, so tmp_ has to be the current
    // directory. The screenshot tests rely on the same.
    WriteBytes(tmp_ / "f_LG640.pcx", fonts[7].data);
    ASSERT_EQ(font_Load(&font, "f_LG640.pcx", 2, 0), 1);
  }
  vscreen_DrawLine(&screen_, 10, 10, 5, 900, 700, 9, 0x00FF0000);
  vscreen_DrawLine(&screen_, 310, 0, 0, 330, 600, 0, 0x00FF0000);
  vscreen_DrawLineVirtual(&screen_, 0, 0, 0, 1023, 767, 3, 0x0000FF00);
  vscreen_BlendLine(&screen_, 0, 239, 1000, 239, 0x000000FF);
  const VScreenCircle circle{310, 230, 0, 60, 0x00FFFFFF, 0x00808080};
  vscreen_DrawCircle(&screen_, &circle);
  vscreen_DrawBox(&screen_, 280, 200, 700, 500, 4, 0x00FFFF00, 0x00004040);
  vscreen_DrawCross(&screen_, 319, 239, 0, 40, 1);
  vscreen_DrawTextAt(&screen_, 290, 230, 2, "Text past the corner", &font, 0x00FFFFFF, kVScreenAlignLeft);
  vscreen_DrawTextAt(&screen_, 10, 236, 2, "Text past the bottom", &font, 0x00FFFFFF, kVScreenAlignCentre);
  const std::vector<uint8_t> sprite(25 * 25, 1);
  const uint32_t palette[256] = {0, 0x00102030};
  // The 25 x 25 sprite reaches column 329 and row 249, past the right and bottom edges. The next
  // one starts at -5, -5 and so crosses the left and top edges.
  vscreen_AddSprite(&screen_, 305, 225, sprite.data(), 25, 25, palette);
  vscreen_AddSprite(&screen_, -5, -5, sprite.data(), 25, 25, palette);
  // Freed before the checks below, because a failing ASSERT returns from the test at once.
  font_Free(&font);

  size_t drawn = 0;
  // The loops cover the whole buffer, margins included: rows -8 to 247 and columns -8 to 327.
  for (int y = -8; y < 248; ++y)
    for (int x = -8; x < 328; ++x) {
      const bool inside = x >= 0 && y >= 0 && x < 320 && y < 240;
      if (inside) {
        drawn += f.Pixel(x, y) != 0;
        continue;
      }
      ASSERT_EQ(f.Pixel(x, y), kGuard) << x << "," << y;
      ASSERT_EQ(f.Depth(x, y), kGuard) << x << "," << y;
    }
  // Intact guards would mean little if nothing had been drawn, so a fair number of pixels must be
  // set. The corner pixel shows that clipping does not stop one short of the last row and column.
  EXPECT_GT(drawn, 1000u);
  EXPECT_EQ(f.Pixel(319, 239) != 0, true);
}

TEST_F(VScreenTest, SpritesAddSaturatedAndTakeAnyWidth) {
  Frame f(8, 4);
  Attach(f);
  const uint32_t palette[256] = {0x00000000, 0x00202020, 0x01FF0101};
  const uint8_t pixels[] = {1, 2, 1, 2, 1, 2};
  // The sprite adds 0x01FF0101 here: 0xF0 + 0xFF stops at 0xFF with no carry into the top byte,
  // 0x0F + 0x01 gives 0x10, and 0x10 + 0x01 gives 0x11.
  f.Pixel(1, 0) = 0x00F00F10;
  vscreen_AddSprite(&screen_, 0, 0, pixels, 3, 2, palette);
  EXPECT_EQ(f.Pixel(0, 0), 0x00202020u);
  EXPECT_EQ(f.Pixel(1, 0), 0x01FF1011u);  // saturates at 255 per byte
  EXPECT_EQ(f.Pixel(2, 0), 0x00202020u);  // the odd width's last pixel alone
  EXPECT_EQ(f.Pixel(3, 0), 0u);
  EXPECT_EQ(f.Pixel(0, 1), 0x01FF0101u);
  f.Clear();
  vscreen_AddSprite(&screen_, 0, 0, pixels, 0, 2, palette);
  EXPECT_TRUE(f.Set().empty());
}

TEST_F(VScreenTest, ScreenshotsAreRunLengthPcxOfTheFrame) {
  for (const int width : {640, 33}) {
    SCOPED_TRACE(width);
    const int height = 5;
    Frame f(width, height);
    // Stripes 40 pixels wide alternate between changing red and flat grey, so the coder meets
    // single bytes as well as runs. The red term can spill into the top byte, which the comparison
    // below leaves out.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        f.Pixel(x, y) = (x / 40) % 2 ? 0x00C8C8C8u : 0x00010000u * uint32_t(x * 7 + y) + 0x0000FF00u + uint32_t(y);
    Attach(f);
    // Screenshots take the first free name, so the file of the previous width must go or the next
    // one would be SS0001.pcx.
    plat::DeleteFile("SS0000.pcx");
    vscreen_WriteScreenshot(&screen_);
    const std::vector<uint8_t> file = ReadBytes(tmp_ / "SS0000.pcx");
    ASSERT_GT(file.size(), 128u);
    // PCX lines hold an even number of bytes per plane: 33 pixels take 34 bytes, 640 stay 640.
    const int bytesPerLine = (width + 1) & ~1;
    EXPECT_EQ(file[65], 3);
    EXPECT_EQ(file[66] | file[67] << 8, bytesPerLine);
    // Runs end with their scan line: the first line decodes to exactly
    // three planes of bytes per line.
    size_t at = 128, decoded = 0;
    while (decoded < size_t(3 * bytesPerLine)) {
      const uint8_t b = file[at++];
      // A byte from 0xC0 up is a count followed by its value, so 0xC5 0x20 stands for five bytes;
      // a lower byte stands for itself. A run reaching into the next line would push the sum past
      // the expected size.
      decoded += b >= 0xC0 ? (at++, b - 0xC0u) : 1u;
    }
    EXPECT_EQ(decoded, size_t(3 * bytesPerLine));
    // Skipping returns from the test at once, so the checks that need no outside tool come first.
    if (!HaveTool("convert")) GTEST_SKIP() << "convert not installed";
    ASSERT_TRUE(RunTool("convert " + Quote(tmp_ / "SS0000.pcx") + " -depth 8 rgb:" + Quote(tmp_ / "ss.rgb")));
    const std::vector<uint8_t> rgb = ReadBytes(tmp_ / "ss.rgb");
    ASSERT_EQ(rgb.size(), size_t(3 * width * height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t p = f.Pixel(x, y);
        const uint8_t* got = &rgb[3 * (size_t(y) * width + x)];
        ASSERT_EQ((std::vector<int>{got[0], got[1], got[2]}),
                  (std::vector<int>{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)}))
            << x << "," << y;
      }
  }
}

// The scan-line coder as it was first written, a byte at a time.
size_t ReferenceCodeScanLine(const uint8_t* in, size_t n, uint8_t* out) {
  uint8_t* o = out;
  const uint8_t* const end = in + n;
  for (const uint8_t* p = in; p < end;) {
    const uint8_t b = *p;
    const uint8_t* q = p + 1;
    // The count has six bits, so a run stops at 63: 130 equal bytes become runs of 63, 63 and 4.
    // Comparing the distance first keeps the pointer from being formed past the end of the line.
    const uint8_t* const limit = end - p > 63 ? p + 63 : end;
    while (q < limit && *q == b) ++q;
    const auto run = static_cast<uint8_t>(q - p);
    // A lone byte from 0xC0 up would read as a count, so it is written as a run of one: 0xC8
    // becomes 0xC1 0xC8.
    if (run == 1 && b < 0xC0) {
      *o++ = b;
    } else {
      *o++ = static_cast<uint8_t>(0xC0 + run);
      *o++ = b;
    }
    p = q;
  }
  return static_cast<size_t>(o - out);
}

TEST(ScreenshotCoder, CodesEveryLineAsTheByteAtATimeCoder) {
  // The fixed seed lets a failing round be met again on the next run.
  std::mt19937 random(20261215);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  // Lines of any length (odd ones too) made of stretches of noise over the
  // whole byte range, noise over a few values (chance neighbours), bytes
  // around 191/192, and runs from 1 to past the longest run the coder makes.
  std::vector<uint8_t> line, want, got;
  for (int round = 0; round < 10000; ++round) {
    // The first 300 rounds take each length from 0 to 299 once, the empty line included; later
    // ones pick a length below 2000.
    const size_t length = round < 300 ? static_cast<size_t>(round) : below(2000);
    line.clear();
    while (line.size() < length) {
      const size_t stretch = 1 + below(round % 3 == 0 ? 200 : 40);
      const uint32_t kind = below(5);
      const uint8_t value = static_cast<uint8_t>(below(256));
      for (size_t i = 0; i < stretch && line.size() < length; ++i) {
        switch (kind) {
          case 0: line.push_back(static_cast<uint8_t>(below(256))); break;
          case 1: line.push_back(static_cast<uint8_t>(0x40 * below(4) + below(2))); break;
          case 2: line.push_back(static_cast<uint8_t>(0xBE + below(4))); break;
          case 3: line.push_back(value); break;
          default: line.push_back(below(4) ? value : static_cast<uint8_t>(below(256))); break;
        }
      }
    }
    // Twice the input is the worst case, reached when every byte is 0xC0 or more and differs from
    // its neighbours.
    want.assign(2 * length, 0);
    got.assign(2 * length + 1, 0x5A);  // one byte past the longest output stays untouched
    const size_t wantSize = ReferenceCodeScanLine(line.data(), length, want.data());
    const size_t gotSize = vscreen_CodeScanLine(line.data(), length, got.data());
    ASSERT_EQ(gotSize, wantSize) << "round " << round;
    ASSERT_TRUE(std::equal(want.begin(), want.begin() + wantSize, got.begin())) << "round " << round;
    ASSERT_EQ(got[2 * length], 0x5A) << "round " << round;
  }
}

TEST_F(VScreenTest, ScreenshotsTakeTheFirstFreeNameAndStopAtTheLast) {
  Frame f(4, 2);
  Attach(f);
  // Empty files take up every name from SS0000 to SS9998 but SS0017, so the first shot must fill
  // that gap. The second finds no free name and must neither use SS9999 nor overwrite SS9998.
  for (int n = 0; n <= 9998; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "SS%04d.pcx", n);
    if (n == 17) continue;
    std::FILE* file = std::fopen(name, "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  vscreen_WriteScreenshot(&screen_);
  EXPECT_GT(ReadBytes(tmp_ / "SS0017.pcx").size(), 128u);
  vscreen_WriteScreenshot(&screen_);
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "SS9999.pcx"));
  EXPECT_TRUE(ReadBytes(tmp_ / "SS9998.pcx").empty());
}

TEST(DirtyRect, GrowsToTakeCornersInAnyOrder) {
  // The rectangle is global, so it is reset first, to the single point 320, 200. The first
  // rectangle added has its corners in reverse order; the second lies inside the first and changes
  // nothing.
  dirty_Reset();
  EXPECT_EQ((std::vector<int>{dirty_Get().minX, dirty_Get().maxX, dirty_Get().minY, dirty_Get().maxY}),
            (std::vector<int>{320, 320, 200, 200}));
  dirty_AddRect(400, 250, 10, 20);
  dirty_AddRect(330, 210, 340, 190);
  EXPECT_EQ((std::vector<int>{dirty_Get().minX, dirty_Get().maxX, dirty_Get().minY, dirty_Get().maxY}),
            (std::vector<int>{10, 400, 20, 250}));
}

}  // namespace
}  // namespace vscreen_checks
}  // namespace ks2
