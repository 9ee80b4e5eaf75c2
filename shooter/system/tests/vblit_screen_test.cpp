// A composed menu-like screen drawn with every kind of 2D operation and both
// demo fonts, against its golden picture.
#include <gtest/gtest.h>

#include <vector>

#include "shooter/system/mem.h"
#include "shooter/system/tests/golden.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"
#include "tools/lib/demo_ks2_fonts.h"

namespace ks2 {
namespace {

TEST(VBlitScreen, ComposedScreenMatchesItsGoldenPicture) {
  ASSERT_EQ(mem_Init(), 0);
  // One 32-bit word a pixel, row after row. The library draws straight into this vector, so it has
  // to live until VBLIT_RESETTARGET.
  std::vector<uint32_t> screen(size_t{kVBlitWidth} * kVBlitHeight, 0);
  VBLIT_INITTARGET(screen.data());
  const std::vector<demo::PffFile> sheets = demo::Ks2FontSheets();
  VFont* small = vfont_FromSheet(sheets[0].data, sheets[0].name.c_str());
  VFont* large = vfont_FromSheet(sheets[1].data, sheets[1].name.c_str());
  ASSERT_TRUE(small && large);

  // Pictures: a 32-bit gradient with a transparent corner, an 8-bit ring
  // through a palette, and a strip of four 32-bit frames.
  std::vector<uint32_t> gradient(64 * 48);
  // The corner where x + y < 12 stays 0, the value the transparent blits skip. Red reaches at most
  // 63 * 4 = 252 and green 47 * 5 = 235, so neither spills into the next channel.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      gradient[y * 64 + x] = x + y < 12 ? 0 : 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 0x60;
  const BMImage picture{64, 48, nullptr, 32, gradient.data()};
  std::vector<uint8_t> ring(40 * 40);
  uint32_t palette[256] = {};
  for (int i = 1; i < 256; ++i) palette[i] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | 0x80;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // Squared distance from (20, 20), which spares a square root: the ring lies between radius
      // 10 and about 19.5.
      const int d = (x - 20) * (x - 20) + (y - 20) * (y - 20);
      // Inside the ring the index runs from 1 + 101 * 254 / 380 = 68 to 254, so it fits a byte and
      // cannot meet the transparent index 0.
      ring[y * 40 + x] = d > 100 && d < 380 ? uint8_t(1 + d * 254 / 380) : 0;
    }
  const BMImage ring8{40, 40, palette, 8, ring.data()};
  std::vector<uint32_t> strip(24 * 96);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 24; ++x)
      strip[y * 24 + x] = (x + y) % 6 < 3 ? 0xFF000000u | uint32_t(0x40 * (y / 24 + 1)) << 8 | 0xE0 : 0;
  const BMImage frames{24, 96, nullptr, 32, strip.data()};

  VBLIT_FILLRECT(0, 0, 640, 480, 0x00101828);
  VBLIT_FILLRECT(20, 20, 300, 200, 0x00304860);
  VBLIT_HALFBLENDRECT(200, 120, 420, 260, 0x00F0F0F0);
  // The fill above excludes its right and bottom coordinates while an outline includes them, so
  // 299 and 199 put the frame on the fill's own last pixels.
  VBLIT_DRAWRECT(20, 20, 299, 199, 0x00E0C060);
  VBLIT_DRAWRECTCLIP(330, 20, 620, 200, 0x00FFFFFF);
  for (int i = 0; i < 8; ++i) VBLIT_DRAWLINE(340, 40 + 18 * i, 340 + 35 * i, 190, 0x0060E0A0);
  // Both ends lie off the screen. The line falls one row in six columns, so it enters near (0,
  // 100) and leaves near (600, 0), across what is already drawn.
  VBLIT_DRAWLINE(-3000, 600, 900, -50, 0x00FF6040);
  VBLIT_DRAWLINETRANS(330, 210, 620, 240, 0x00FFFF00);
  VBLIT_BLITIMAGE(30, 220, &picture);
  VBLIT_BLITIMAGETRANS(110, 220, &picture);
  VBLIT_BLITIMAGEAB(190, 220, &picture, 128);
  VBLIT_BLITIMAGECLIP(610, 450, &picture);
  VBLIT_BLITIMAGETRANS(270, 224, &ring8);
  VBLIT_BLITFRAME8(320, 224, 0, 1, &ring8);
  for (int k = 0; k < 4; ++k) {
    // The arguments are frame count, then frame number; 96 rows in 4 frames make 24 rows each.
    // Steps of 30 keep the 24-wide frames apart.
    VBLIT_BLITFRAME(380 + 30 * k, 280, 4, k, &frames);
    VBLIT_BLITFRAMEHALF(380 + 30 * k, 310, 4, k, &frames);
  }
  VBLIT_BLITFRAME(628, 330, 4, 3, &frames);  // cut at the right edge

  VFONT_BLITTEXT(large, "Kestrane 2: the quick brown fox", 30, 30, 0x00F0E0B0);
  // The three small lines together show the 95 printable ASCII characters once each.
  VFONT_BLITTEXT(small, " !\"#$%&'()*+,-./0123456789:;<=>?@", 30, 70, 0x00FFFFFF);
  VFONT_BLITTEXT(small, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`", 30, 90, 0x00FFFFFF);
  VFONT_BLITTEXT(small, "abcdefghijklmnopqrstuvwxyz{|}~", 30, 110, 0x00FFFFFF);
  VFONT_BLITTEXTALIGN(small, "right-aligned", 290, 140, 0x0080FF80, kVFontAlignRight);
  VFONT_BLITTEXTJITTER(large, "Shaken", 40, 150, 0x00FF8080, 8923, 1, 2);
  // Left, right, top, bottom: the x pair comes first.
  const int32_t box[4] = {20, 620, 400, 470};
  VFONT_BLITTEXTALIGNBOX(large, "Centred in its box", box, 0x0080C0FF, kVFontAlignCentre);
  VFONT_BLITTEXT(small, "Half off the screen", 560, 470, 0x00FFFFFF);

  testing::ExpectGolden({reinterpret_cast<uint8_t*>(screen.data()), kVBlitWidth * 4, kVBlitWidth, kVBlitHeight,
                         plat::PixelFormat::XRGB8888},
                        "vblit_screen");
  // The fonts go before mem_ReleaseAll, and the target is let go while the screen vector still
  // exists.
  VFONT_FREEFONT(small);
  VFONT_FREEFONT(large);
  VBLIT_RESETTARGET();
  mem_ReleaseAll();
}

}  // namespace
}  // namespace ks2
