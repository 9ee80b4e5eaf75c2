/*
 * Checks pixel packing, sub-views, stretched and one-to-one copies, fills, colour keys, clip
 * lists, locking and loss of surfaces. Small cases are drawn as text: FromArt paints the letters
 * into a surface, the operation runs, and ToArt reads the result back to be compared with a golden
 * picture. The SurfaceFormats tests repeat this for each entry of kFormats, so one golden picture
 * serves several pixel layouts. The random test instead works on raw memory and compares
 * BlitPixels byte for byte with ModelBlit, a slow model that decides pixel by pixel. A surface
 * must be unlocked before it is copied or filled, so locks are kept in short scopes.
 */
#include "platform/video/surface.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using plat::ClipList;
using plat::CopyMode;
using plat::PixelFormat;
using plat::PixelView;
using plat::Rect;
using plat::Surface;
using plat::SurfaceLock;
using plat::SurfaceResult;

constexpr PixelFormat kFormats[] = {PixelFormat::RGB555, PixelFormat::RGB565, PixelFormat::XRGB8888};

// Golden pictures are written as one character a pixel: '.' black, 'W' white
// (the wargame's colour key), any other letter or digit a colour of its own.
plat::RGB8 ArtColour(char c) {
  if (c == '.') return {0, 0, 0};
  if (c == 'W') return {255, 255, 255};
  // 'W' is left out of the names because it is handled above. The 61 names give i from 0 to 60.
  static const std::string kNames =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVXYZ0123456789";
  // A character that is not found gives npos, which becomes -1 as an int and fails the check
  // below.
  const int i = static_cast<int>(kNames.find(c));
  EXPECT_GE(i, 0) << "no colour for '" << c << "'";
  // Each channel is a multiple of 8, so its value sits in the upper five bits and survives the
  // 16-bit formats. Within a block of 31 names the red value differs for each name; blue is below
  // 16 << 3 for the first block and at least that for the second, so no two names share a colour.
  // 'a' (i = 0) becomes {8, 0, 0}, which is distinct from black.
  return {uint8_t((i * 7 % 31 + 1) << 3), uint8_t((i * 13 % 31) << 3),
          uint8_t((i * 5 % 15 + 16 * (i / 31)) << 3)};
}

uint32_t ArtPixel(PixelFormat f, char c) { return plat::PackRGB(f, ArtColour(c)); }

// The first row sets the width, so art must not be empty and the other rows must be at least as
// long. A pitch of 0 leaves the choice to Surface.
Surface FromArt(PixelFormat f, const std::vector<std::string>& art, int pitch = 0) {
  Surface s(static_cast<int>(art[0].size()), static_cast<int>(art.size()), f, pitch);
  SurfaceLock lock(s);
  EXPECT_TRUE(lock.ok());
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) lock.view().Set(x, y, ArtPixel(f, art[y][x]));
  return s;
}

// Reads a surface back by packing each known character in the surface's own format and looking for
// an equal pixel. The comparison covers the whole pixel value, so a stray bit outside the colour
// bits shows up as '?' as well.
std::vector<std::string> ToArt(Surface& s) {
  static const std::string kAll =
      ".WabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVXYZ0123456789";
  SurfaceLock lock(s);
  EXPECT_TRUE(lock.ok());
  std::vector<std::string> art;
  for (int y = 0; y < s.height(); ++y) {
    std::string row;
    for (int x = 0; x < s.width(); ++x) {
      const uint32_t p = lock.view().Get(x, y);
      char found = '?';
      for (char c : kAll)
        if (ArtPixel(s.format(), c) == p) found = c;
      row += found;
    }
    art.push_back(row);
  }
  return art;
}

Surface Blank(PixelFormat f, int w, int h) { return FromArt(f, std::vector<std::string>(h, std::string(w, '.'))); }

// The parameter is the pixel format under test; GetParam() returns it in each TEST_P body.
class SurfaceFormats : public ::testing::TestWithParam<PixelFormat> {};
INSTANTIATE_TEST_SUITE_P(AllFormats, SurfaceFormats, ::testing::ValuesIn(kFormats));

// Full channels go through both directions unchanged: green 255 packs to 31 << 5 = 0x03E0 in
// RGB555 but to 63 << 5 = 0x07E0 in RGB565, and both widen back to 255.
TEST(PixelColours, PackAndUnpackKnownColours) {
  struct Case {
    PixelFormat f;
    plat::RGB8 rgb;
    uint32_t pixel;
  };
  const Case cases[] = {
      {PixelFormat::RGB555, {255, 255, 255}, 0x7FFF}, {PixelFormat::RGB565, {255, 255, 255}, 0xFFFF},
      {PixelFormat::XRGB8888, {255, 255, 255}, 0xFFFFFF}, {PixelFormat::RGB555, {0, 255, 0}, 0x03E0},
      {PixelFormat::RGB565, {0, 255, 0}, 0x07E0}, {PixelFormat::RGB555, {255, 0, 0}, 0x7C00},
      {PixelFormat::RGB565, {255, 0, 0}, 0xF800}, {PixelFormat::RGB565, {0, 0, 255}, 0x001F},
      {PixelFormat::XRGB8888, {0x12, 0x34, 0x56}, 0x123456},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::PackRGB(c.f, c.rgb), c.pixel);
    EXPECT_EQ(plat::UnpackRGB(c.f, c.pixel), c.rgb);
  }
  // Widening repeats the top bits: 5-bit 16 is 132, 6-bit 32 is 130.
  EXPECT_EQ(plat::UnpackRGB(PixelFormat::RGB555, 16 << 10).r, 132);
  EXPECT_EQ(plat::UnpackRGB(PixelFormat::RGB565, 32 << 5).g, 130);
}

// Bit 15 of an RGB555 pixel carries no colour and is lost on the way, so the result is compared
// with the masked pixel: 0xFFFF comes back as 0x7FFF. ASSERT ends the test at the first mismatch,
// which avoids thousands of reports.
TEST(PixelColours, EverySixteenBitPixelSurvivesUnpackAndPack) {
  for (PixelFormat f : {PixelFormat::RGB555, PixelFormat::RGB565})
    for (uint32_t p = 0; p < 0x10000; ++p)
      ASSERT_EQ(plat::PackRGB(f, plat::UnpackRGB(f, p)), p & plat::ColourMask(f)) << p;
}

TEST(PixelView, SubViewIsClippedOnceAndKeepsThePitch) {
  std::vector<uint16_t> mem(10 * 6);
  PixelView v{reinterpret_cast<uint8_t*>(mem.data()), 20, 8, 6, PixelFormat::RGB565};
  // The rectangle is left, top, right, bottom. Clipped to the 8x6 view it runs from x 0 to 4 and y
  // 3 to 6, hence 4 by 3 pixels starting at row 3.
  PixelView sub = v.Sub({-2, 3, 4, 20});
  EXPECT_EQ(sub.width, 4);
  EXPECT_EQ(sub.height, 3);
  EXPECT_EQ(sub.pitch, 20);
  EXPECT_EQ(sub.pixels, v.Row(3));
  sub.Set(1, 1, 0xBEEF);
  // Row 1 of the sub-view is row 4 of the parent, and 20 bytes of pitch are 10 pixels, so the
  // write lands at index 41. A pitch recomputed from the smaller width would miss it.
  EXPECT_EQ(mem[4 * 10 + 1], 0xBEEF);
  // Right edges are exclusive: x = 8 is already outside a view 8 pixels wide.
  EXPECT_TRUE(v.Sub({8, 0, 12, 6}).empty());
}

TEST_P(SurfaceFormats, KeyedStretchWithClipListMatchesGolden) {
  const PixelFormat f = GetParam();
  Surface src = FromArt(f, {"aabW",   //
                            "aWbc",   //
                            "ddWc",   //
                            "Weec"});
  src.SetColourKey(ArtPixel(f, 'W'));
  Surface dst = Blank(f, 10, 10);
  // Together the rectangles admit x 0 to 4 on every row and x 5 to 9 from row 5 down.
  const Rect clip[] = {{0, 0, 5, 10}, {5, 5, 10, 10}};
  dst.SetClipList(clip);
  ASSERT_EQ(dst.Blit({1, 1, 9, 9}, src, {0, 0, 4, 4}, CopyMode::KeySource), SurfaceResult::Ok);
  // Each source pixel covers 2x2 destination pixels starting at (1, 1). Row 5 shows source row
  // "ddWc": dddd at x 1 to 4, the keyed W leaves x 5 and 6 black, cc at 7 and 8. On row 1 the b at
  // x 5 and 6 is cut by the clip list.
  const std::vector<std::string> golden = {
      "..........",  //
      ".aaaa.....",  //
      ".aaaa.....",  //
      ".aa.......",  //
      ".aa.......",  //
      ".dddd..cc.",  //
      ".dddd..cc.",  //
      "...eeeecc.",  //
      "...eeeecc.",  //
      "..........",
  };
  EXPECT_EQ(ToArt(dst), golden);

  // Without the key the white pixels are copied; clearing the clip list
  // lets the whole stretched picture through.
  dst.ClearClipList();
  ASSERT_EQ(dst.Blit({1, 1, 9, 9}, src, {0, 0, 4, 4}), SurfaceResult::Ok);
  EXPECT_EQ(ToArt(dst)[1], ".aaaabbWW.");
  EXPECT_EQ(ToArt(dst)[7], ".WWeeeecc.");
}

TEST_P(SurfaceFormats, ShrinkClippedAgainstBothSurfacesMatchesGolden) {
  const PixelFormat f = GetParam();
  Surface src = FromArt(f, {"abcdef",  //
                            "ghijkl",  //
                            "mnopqr",  //
                            "stuvwx",  //
                            "yzABCD",  //
                            "EFGHIJ"});
  Surface dst = Blank(f, 4, 4);
  // An 8x8 source rectangle reaching past the 6x6 source onto a 4x4
  // destination rectangle that starts above and left of the destination:
  // destination d takes source 1 + 2 (d + 1); d = -1 is outside the
  // destination and d = 2 maps to source 7, outside the source.
  ASSERT_EQ(dst.Blit({-1, -1, 3, 3}, src, {1, 1, 9, 9}), SurfaceResult::Ok);
  // Destination 0 takes source 3 and destination 1 takes source 5 on both axes, so row 0 reads v
  // and x from "stuvwx" and row 1 reads H and J from "EFGHIJ". Clipping must not change the scale,
  // or other letters would appear.
  const std::vector<std::string> golden = {"vx..", "HJ..", "....", "...."};
  EXPECT_EQ(ToArt(dst), golden);
}

TEST_P(SurfaceFormats, FastKeyedCopyAndFillHonourClipListAndEdges) {
  const PixelFormat f = GetParam();
  Surface src = FromArt(f, {"abc",  //
                            "dWf",  //
                            "ghW"});
  src.SetColourKey(ArtPixel(f, 'W'));
  Surface dst = Blank(f, 6, 5);
  // No clip list is set yet, so only the surface's edges cut this fill, to x 1 to 5 and y 1 to 2.
  ASSERT_EQ(dst.Fill({1, 1, 9, 3}, ArtPixel(f, 'z')), SurfaceResult::Ok);
  // The two rectangles overlap at x 4 and 5 on rows 0 and 1; the golden picture is that of their
  // union.
  const Rect clip[] = {{0, 0, 6, 2}, {4, 0, 6, 5}};
  dst.SetClipList(clip);
  ASSERT_EQ(dst.BlitFast(3, 0, src, {0, 0, 3, 3}, CopyMode::KeySource), SurfaceResult::Ok);
  ASSERT_EQ(dst.BlitFast(-1, 3, src, {0, 0, 3, 3}), SurfaceResult::Ok);  // all outside the clip list
  ASSERT_EQ(dst.Fill({0, 4, 6, 5}, ArtPixel(f, 'y')), SurfaceResult::Ok);
  // Row 1 keeps the z under the keyed W at x 4. On row 2 the g at x 3 falls outside the clip list,
  // h is drawn at x 4 and the keyed W at x 5 leaves its z. The last fill covers a whole row but
  // reaches only x 4 and 5.
  const std::vector<std::string> golden = {
      "...abc",  //
      ".zzdzf",  //
      ".zzzhz",  //
      "......",  //
      "....yy",
  };
  EXPECT_EQ(ToArt(dst), golden);
}

// The colour key compares the colour bits only: bit 15 of a 5-5-5 pixel and
// the top byte of a 32-bit pixel do not count, while on 5-6-5 0x7FFF is an
// ordinary colour.
TEST(SurfaceKey, ComparesColourBitsOfEachFormat) {
  struct Case {
    PixelFormat f;
    uint32_t key;
    uint32_t pixel;
    bool skipped;
  };
  const Case cases[] = {
      {PixelFormat::RGB555, 0x7FFF, 0x7FFF, true},         {PixelFormat::RGB555, 0x7FFF, 0xFFFF, true},
      {PixelFormat::RGB555, 0x7FFF, 0x7FFE, false},        {PixelFormat::RGB565, 0xFFFF, 0x7FFF, false},
      {PixelFormat::RGB565, 0xFFFF, 0xFFFF, true},         {PixelFormat::XRGB8888, 0xFFFFFF, 0xFFFFFFFF, true},
      {PixelFormat::XRGB8888, 0xFFFFFF, 0x00FFFFFE, false}, {PixelFormat::XRGB8888, 0x12345678, 0x00345678, true},
  };
  for (const Case& c : cases) {
    Surface src(3, 1, c.f);
    {
      // The lock must end with this block, because a copy from a locked surface is refused as
      // Busy.
      SurfaceLock lock(src);
      lock.view().Set(0, 0, 1);
      lock.view().Set(1, 0, c.pixel);
      lock.view().Set(2, 0, 2);
    }
    src.SetColourKey(c.key);
    // The one-to-one copy and the doubling copy must apply the key alike, so each case runs
    // through both.
    for (bool stretch : {false, true}) {
      Surface dst(6, 1, c.f);
      ASSERT_EQ(dst.Fill(9), SurfaceResult::Ok);
      ASSERT_EQ(dst.Blit({0, 0, stretch ? 6 : 3, 1}, src, {0, 0, 3, 1}, CopyMode::KeySource), SurfaceResult::Ok);
      SurfaceLock lock(dst);
      // With 3 pixels stretched to 6, source pixel 1 covers destination pixels 2 and 3.
      const int mid = stretch ? 2 : 1;
      // A skipped pixel leaves the 9 of the fill. A drawn one must arrive with its stored value,
      // which is 16 bits wide for the two small formats.
      EXPECT_EQ(lock.view().Get(mid, 0), c.skipped ? 9u : c.pixel & (c.f == PixelFormat::XRGB8888 ? ~0u : 0xFFFFu))
          << "format " << int(c.f) << " pixel " << std::hex << c.pixel;
      EXPECT_EQ(lock.view().Get(0, 0), 1u);
    }
  }
}

// Locks nest by count: a second Lock succeeds and gives the same memory, and the surface becomes
// usable again when the count is back to 0.
TEST(SurfaceLifetime, LockCountGuardsThePixels) {
  Surface a(8, 8, PixelFormat::RGB565);
  Surface b(8, 8, PixelFormat::RGB565);
  PixelView v1, v2;
  EXPECT_EQ(a.Unlock(), SurfaceResult::NotLocked);
  ASSERT_EQ(a.Lock(v1), SurfaceResult::Ok);
  ASSERT_EQ(a.Lock(v2), SurfaceResult::Ok);
  EXPECT_EQ(a.lock_count(), 2);
  EXPECT_EQ(v1.pixels, v2.pixels);
  EXPECT_EQ(v1.pitch, a.pitch());
  // A locked surface takes part in no copy or fill, either side.
  EXPECT_EQ(a.Fill(1), SurfaceResult::Busy);
  EXPECT_EQ(b.Blit(b.Bounds(), a, a.Bounds()), SurfaceResult::Busy);
  EXPECT_EQ(a.BlitFast(0, 0, b, b.Bounds()), SurfaceResult::Busy);
  EXPECT_EQ(a.Unlock(), SurfaceResult::Ok);
  // One of the two locks is still held here, so the fill is still refused.
  EXPECT_EQ(a.Fill(1), SurfaceResult::Busy);
  EXPECT_EQ(a.Unlock(), SurfaceResult::Ok);
  // An Unlock too many is reported and leaves the count at 0 instead of taking it below.
  EXPECT_EQ(a.Unlock(), SurfaceResult::NotLocked);
  EXPECT_EQ(a.lock_count(), 0);
  EXPECT_EQ(a.Fill(1), SurfaceResult::Ok);
  {
    SurfaceLock lock(a);
    ASSERT_TRUE(lock.ok());
    EXPECT_EQ(lock.view().Get(7, 7), 1u);
    EXPECT_EQ(a.lock_count(), 1);
  }
  EXPECT_EQ(a.lock_count(), 0);
}

TEST_P(SurfaceFormats, LostSurfaceIsRestoredBeforeACopy) {
  const PixelFormat f = GetParam();
  Surface src = FromArt(f, {"ab", "cd"});
  Surface dst = FromArt(f, {"zzz", "zzz"});
  dst.MarkLost();
  EXPECT_EQ(dst.Blit({0, 0, 2, 2}, src, src.Bounds()), SurfaceResult::Lost);
  EXPECT_EQ(dst.BlitFast(0, 0, src, src.Bounds()), SurfaceResult::Lost);
  EXPECT_EQ(dst.Fill(0), SurfaceResult::Lost);
  PixelView v;
  // A failed Lock leaves the view empty, so a caller can tell that there are no pixels to touch.
  EXPECT_EQ(dst.Lock(v), SurfaceResult::Lost);
  EXPECT_TRUE(v.empty());
  ASSERT_EQ(dst.Restore(), SurfaceResult::Ok);
  EXPECT_FALSE(dst.lost());
  // The z picture reads back as black after Restore; whoever restores a surface has to draw it
  // again.
  EXPECT_EQ(ToArt(dst), (std::vector<std::string>{"...", "..."}));  // contents are gone
  ASSERT_EQ(dst.BlitFast(1, 0, src, src.Bounds()), SurfaceResult::Ok);
  EXPECT_EQ(ToArt(dst), (std::vector<std::string>{".ab", ".cd"}));

  // A lost source fails the copy too; restoring a surface that is not lost
  // keeps its pixels.
  src.MarkLost();
  EXPECT_EQ(dst.Blit(dst.Bounds(), src, src.Bounds()), SurfaceResult::Lost);
  ASSERT_EQ(dst.Restore(), SurfaceResult::Ok);
  // The unchanged picture shows two things: the copy from the lost source wrote nothing, and
  // Restore on a surface that was not lost did not clear it.
  EXPECT_EQ(ToArt(dst), (std::vector<std::string>{".ab", ".cd"}));

  // A surface lost while locked can still be unlocked.
  ASSERT_EQ(dst.Lock(v), SurfaceResult::Ok);
  dst.MarkLost();
  EXPECT_EQ(dst.Unlock(), SurfaceResult::Ok);
}

// Each refusal has its own result: differing formats or a surface without pixels give Invalid, a
// keyed copy from a source without a key gives NoColourKey, and a rectangle that is inverted or
// out of range gives InvalidRect.
TEST(SurfaceErrors, RefusedOperationsReportWhy) {
  Surface a(4, 4, PixelFormat::RGB555);
  Surface b(4, 4, PixelFormat::RGB565);
  Surface none;
  EXPECT_EQ(a.Blit(a.Bounds(), b, b.Bounds()), SurfaceResult::Invalid);
  EXPECT_EQ(a.Blit(a.Bounds(), none, {0, 0, 1, 1}), SurfaceResult::Invalid);
  EXPECT_EQ(none.Fill(0), SurfaceResult::Invalid);
  EXPECT_EQ(a.Blit({0, 0, 2, 2}, a, {0, 0, 2, 2}, CopyMode::KeySource), SurfaceResult::NoColourKey);
  // The right edge 1 lies left of the left edge 3. An inverted rectangle is an error, while one
  // that merely reaches past the surface is clipped.
  EXPECT_EQ(a.Blit({3, 0, 1, 2}, a, {0, 0, 2, 2}), SurfaceResult::InvalidRect);
  EXPECT_EQ(a.Fill({0, 3, 2, 1}, 0), SurfaceResult::InvalidRect);
  // 1073741824 + 2 still fits an int, yet a position this far out is refused rather than clipped
  // away.
  EXPECT_EQ(a.BlitFast(1 << 30, 0, a, {0, 0, 2, 2}), SurfaceResult::InvalidRect);
  // Each edge fits an int but the width, 4000000000, does not.
  EXPECT_EQ(a.Blit({-2000000000, 0, 2000000000, 4}, a, {0, 0, 2, 2}), SurfaceResult::InvalidRect);
  EXPECT_EQ(none.Restore(), SurfaceResult::Invalid);

  struct Size {
    int w, h, pitch;
    PixelFormat f;
    bool valid;
  };
  // Five RGB565 pixels need 10 bytes: a pitch of 9 is too short, 11 is no whole number of pixels
  // and 12 is accepted. Five XRGB8888 pixels need 20 bytes, so 18 fails. A pitch of 0 asks for the
  // default.
  const Size sizes[] = {
      {0, 4, 0, PixelFormat::RGB565, false},          {4, -1, 0, PixelFormat::RGB565, false},
      {Surface::kMaxSide + 1, 1, 0, PixelFormat::RGB565, false}, {5, 2, 9, PixelFormat::RGB565, false},
      {5, 2, 11, PixelFormat::RGB565, false},          {5, 2, 18, PixelFormat::XRGB8888, false},
      {5, 2, 12, PixelFormat::RGB565, true},           {5, 2, 0, PixelFormat::XRGB8888, true},
  };
  for (const Size& s : sizes) {
    Surface t(s.w, s.h, s.f, s.pitch);
    EXPECT_EQ(t.valid(), s.valid) << s.w << "x" << s.h << " pitch " << s.pitch;
  }
  // The default pitch may be wider than the row: 10 bytes of pixels get 16, and 20 bytes get 32.
  EXPECT_EQ(Surface(5, 2, PixelFormat::RGB565).pitch(), 16);
  EXPECT_EQ(Surface(5, 2, PixelFormat::XRGB8888).pitch(), 32);
}

// Every copy against a plain per-pixel model of the rule in surface.h, over
// random rectangles that reach past both surfaces, padded pitches, keys, clip
// lists and copies within one surface.
void ModelBlit(const PixelView& dst, const Rect& d, const PixelView& src, const Rect& s,
               std::optional<uint32_t> key, const std::vector<Rect>* clip) {
  if (s.empty()) return;  // an empty source rectangle draws nothing
  // The whole source is saved first, so a copy within one surface reads the pixels as they were
  // before any was overwritten.
  std::vector<uint32_t> before(size_t(src.width) * src.height);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) before[size_t(y) * src.width + x] = src.Get(x, y);
  const uint32_t mask = plat::ColourMask(dst.format);
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      // An empty destination rectangle contains no point, so the divisions by its width and height
      // below are never reached with 0.
      if (!d.Contains(x, y)) continue;
      // A null clip means no clipping, while an empty list admits no pixel at all.
      if (clip) {
        bool in = false;
        for (const Rect& c : *clip) in = in || c.Contains(x, y);
        if (!in) continue;
      }
      // The scale comes from the unclipped rectangles. x - d.left is not negative here, so the
      // division rounds down. With d.left -1, d.width 4, s.left 1 and s.width 8, x = 1 takes
      // source 1 + 2 * 8 / 4 = 5.
      const int64_t sx = s.left + int64_t(x - d.left) * s.width() / d.width();
      const int64_t sy = s.top + int64_t(y - d.top) * s.height() / d.height();
      // The source rectangle may start before or end after the source; pixels mapped there are
      // left undrawn.
      if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) continue;
      const uint32_t p = before[size_t(sy) * src.width + size_t(sx)];
      if (key && (p & mask) == (*key & mask)) continue;
      dst.Set(x, y, p);
    }
  }
}

TEST_P(SurfaceFormats, RandomCopiesMatchThePerPixelModel) {
  const PixelFormat f = GetParam();
  const int bpp = plat::BytesPerPixel(f);
  // The seed is fixed for each format, so a failing round comes up again on the next run.
  std::mt19937 rng(1234 + int(f));
  // Both ends are included: pick(0, 3) gives 0, 1, 2 or 3.
  auto pick = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
  for (int round = 0; round < 400; ++round) {
    const int w = pick(1, 24), h = pick(1, 24);
    const int pitch = w * bpp + bpp * pick(0, 3);
    const int sw = pick(1, 24), sh = pick(1, 24);
    const int spitch = sw * bpp + bpp * pick(0, 3);
    // Destination and model share the same start; padding must stay 0xA5.
    std::vector<uint8_t> dmem(size_t(pitch) * h + 64, 0xA5), model;
    std::vector<uint8_t> smem(size_t(spitch) * sh);
    PixelView dst{dmem.data(), pitch, w, h, f};
    PixelView src{smem.data(), spitch, sw, sh, f};
    // Small pixel values are used on purpose: with keys and source pixels both drawn from 0 to 5,
    // many pixels hit the key.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) dst.Set(x, y, rng() % 4);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) src.Set(x, y, rng() % 6);
    const bool self = round % 5 == 0;
    // The rectangles below are picked from src.width and src.height, so the source has to be
    // replaced before them.
    if (self) src = dst;
    const Rect d = Rect::XYWH(pick(-8, w), pick(-8, h), pick(0, 40), pick(0, 40));
    // Every third round uses equal sizes, which is a copy without scaling; the others mostly
    // stretch or shrink. A size of 0 is possible too and must draw nothing.
    const Rect s = round % 3 == 0 ? Rect::XYWH(pick(-4, src.width), pick(-4, src.height), d.width(), d.height())
                                  : Rect::XYWH(pick(-8, src.width), pick(-8, src.height), pick(0, 40), pick(0, 40));
    std::optional<uint32_t> key;
    if (round % 2) key = rng() % 6;
    std::vector<Rect> clip;
    const bool useClip = round % 4 >= 2;
    // The count may be 0 while useClip is set, which tests a clip list that is present but empty.
    for (int i = pick(0, 3); useClip && i > 0; --i) clip.push_back(Rect::XYWH(pick(-4, w), pick(-4, h), pick(0, 16), pick(0, 16)));

    // The model's memory is copied after the destination is filled and before either copy runs, so
    // both start from equal bytes.
    model = dmem;
    PixelView mdst{model.data(), pitch, w, h, f};
    // In a copy within one surface the model must read its own memory, not the buffer that
    // BlitPixels writes.
    PixelView msrc = self ? mdst : src;
    ModelBlit(mdst, d, msrc, s, key, useClip ? &clip : nullptr);
    // Success is expected even when clipping leaves nothing to draw.
    ASSERT_TRUE(plat::BlitPixels(dst, d, src, s, key, useClip ? ClipList::Of(clip) : ClipList{}));
    // Comparing the whole buffers also covers the row padding and the 64 bytes after the last row,
    // so a write outside the picture fails the round.
    ASSERT_EQ(dmem, model) << "round " << round << " dst " << w << "x" << h << " pitch " << pitch
                           << " rect " << d.left << "," << d.top << "," << d.right << "," << d.bottom
                           << " src " << src.width << "x" << src.height << " rect " << s.left << ","
                           << s.top << "," << s.right << "," << s.bottom << " self " << self
                           << " key " << key.has_value() << " clip " << useClip << ":" << clip.size();
  }
}

TEST_P(SurfaceFormats, FillStaysInsideRowsOfAPaddedPitch) {
  const PixelFormat f = GetParam();
  const int bpp = plat::BytesPerPixel(f);
  std::vector<uint8_t> mem(size_t(7 * bpp) * 4, 0xA5);
  // The rows are 7 pixels apart but only 5 are visible; the last two of each row are padding that
  // the fill must leave at 0xA5.
  PixelView v{mem.data(), 7 * bpp, 5, 4, f};
  ASSERT_TRUE(plat::FillPixels(v, {-3, -3, 30, 30}, 0));
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 7 * bpp; ++i) EXPECT_EQ(mem[size_t(y * 7 * bpp + i)], i < 5 * bpp ? 0 : 0xA5);
  // Views the routines cannot draw into are refused, untouched.
  PixelView odd{mem.data() + 1, 7 * bpp, 5, 4, f};
  EXPECT_FALSE(plat::FillPixels(odd, v.Bounds(), 1));
  // A pitch of 4 pixels cannot hold rows of 5, so neighbouring rows would overlap.
  PixelView narrow{mem.data(), 4 * bpp, 5, 4, f};
  EXPECT_FALSE(plat::FillPixels(narrow, v.Bounds(), 1));
  // The source's format is chosen to differ from f in each run: RGB565 when f is RGB555, otherwise
  // RGB555.
  EXPECT_FALSE(plat::BlitPixels(v, v.Bounds(), PixelView{mem.data(), 7 * bpp, 5, 4,
                                f == PixelFormat::RGB555 ? PixelFormat::RGB565 : PixelFormat::RGB555},
                                v.Bounds()));
  // The first fill left 0 here, and a fill with 1 through the narrow view would have started at
  // this pixel.
  EXPECT_EQ(mem[0], 0);
}

}  // namespace
