/*
 * Copies, stretches, clips, locks and draws on small wrapped surfaces in both 16-bit pixel formats
 * and reads single pixels back to see what arrived. A test paints its surfaces in colours packed
 * for the format in force, runs one wrapper call and compares pixels. The calls return 1 for
 * success and 0 for failure. A failure that is not repaired leaves its text in the fixture's
 * fatals list and the test goes on, so an empty list shows that nothing went down that path.
 */
#include "wargame/shell/surface_wrapper.h"

#include <gtest/gtest.h>

#include "wargame/shell/ddraw_errors.h"
#include "wargame/shell/tests/display_fixture.h"

namespace hf4 {
namespace {

using testing::DisplayTest;
using testing::Paint;
using testing::PixelAt;

class SurfaceCopies : public DisplayTest {
 protected:
  // Packed at each call because the value depends on the format: full red is 0x7C00 in 5-5-5 and
  // 0xF800 in 5-6-5.
  uint16_t red() const { return PackDisplayPixel(255, 0, 0); }
  uint16_t blue() const { return PackDisplayPixel(0, 0, 255); }
  uint16_t green() const { return PackDisplayPixel(0, 255, 0); }

  // Uses EXPECT_EQ because a gtest ASSERT returns void and so cannot stand in a function that
  // returns a value. After a failure the test therefore still runs on with the wrapper it gets.
  SurfaceWrapper Offscreen(int w, int h) {
    SurfaceWrapper s;
    EXPECT_EQ(CreateOffscreenSurface(s, w, h), 1);
    return s;
  }
};

TEST_P(SurfaceCopies, OffscreenSurfacesKeyOnTheDisplaysWhite) {
  SurfaceWrapper s = Offscreen(3, 2);
  EXPECT_EQ(s.kind, 0);
  EXPECT_EQ(s.width, 3);
  EXPECT_EQ(s.height, 2);
  // Three pixels of two bytes need 6 bytes; a row may be padded, so callers must step by pitch and
  // not by width.
  EXPECT_GE(s.pitch, 6);
  EXPECT_EQ(s.surface->colour_key(), is555() ? 0x7FFFu : 0xFFFFu);
  EXPECT_EQ(s.surface->format(), is555() ? plat::PixelFormat::RGB555 : plat::PixelFormat::RGB565);
}

TEST_P(SurfaceCopies, KeyedCopiesSkipWhite) {
  SurfaceWrapper src = Offscreen(4, 4);
  SurfaceWrapper dst = Offscreen(4, 4);
  Paint(src, {0, 0, 4, 4}, DisplayWhite());
  // Right and bottom are exclusive, so this paints the single pixel (1, 1) and leaves a white,
  // keyed frame around it.
  Paint(src, {1, 1, 2, 2}, red());
  const plat::Rect all{0, 0, 4, 4};

  // Painted blue again before each copy, or pixels left by the copy before could satisfy the
  // checks.
  Paint(dst, all, blue());
  ASSERT_EQ(BlitSurface(dst, all, src, all, kBltFastSrcColorKey), 1);
  EXPECT_EQ(PixelAt(dst, 0, 0), blue());
  EXPECT_EQ(PixelAt(dst, 1, 1), red());

  Paint(dst, all, blue());
  // The same keyed copy through the other entry point, which takes a different set of flag
  // constants.
  ASSERT_EQ(BlitSurfaceFlags(dst, all, src, all, kBltKeySrc), 1);
  EXPECT_EQ(PixelAt(dst, 3, 3), blue());
  EXPECT_EQ(PixelAt(dst, 1, 1), red());

  // Without a key flag the source's colour key has no effect and white is copied like any colour.
  Paint(dst, all, blue());
  ASSERT_EQ(BlitSurface(dst, all, src, all, 0), 1);
  EXPECT_EQ(PixelAt(dst, 0, 0), DisplayWhite());
  EXPECT_TRUE(fatals.empty());
}

TEST_P(SurfaceCopies, DifferentSizesStretch) {
  SurfaceWrapper src = Offscreen(100, 100);
  SurfaceWrapper dst = Offscreen(200, 200);
  Paint(src, {0, 0, 50, 100}, red());
  Paint(src, {50, 0, 100, 100}, green());
  // Twice the size: source column 49 fills columns 98 and 99, and column 50 fills 100 and 101, so
  // the colour edge must fall exactly between 99 and 100.
  ASSERT_EQ(BlitSurface(dst, {0, 0, 200, 200}, src, {0, 0, 100, 100}, kBltFastSrcColorKey), 1);
  EXPECT_EQ(PixelAt(dst, 99, 0), red());
  EXPECT_EQ(PixelAt(dst, 100, 0), green());
  EXPECT_EQ(PixelAt(dst, 199, 199), green());
  EXPECT_EQ(PixelAt(dst, 0, 199), red());
}

TEST_P(SurfaceCopies, ClipListIsHonouredAndFreed) {
  SurfaceWrapper src = Offscreen(20, 20);
  SurfaceWrapper dst = Offscreen(20, 20);
  Paint(src, {0, 0, 20, 20}, red());
  Paint(dst, {0, 0, 20, 20}, blue());
  const ClipRegion region{{0, 0, 5, 5}, {10, 10, 15, 15}};
  EXPECT_GE(SetSurfaceClipRegion(dst, &region), 0);
  ASSERT_NE(dst.clipData, nullptr);
  ASSERT_EQ(BlitSurface(dst, {0, 0, 20, 20}, src, {0, 0, 20, 20}, 0), 1);
  EXPECT_EQ(PixelAt(dst, 4, 4), red());
  EXPECT_EQ(PixelAt(dst, 12, 12), red());
  // (7, 7) lies between the two rectangles but inside their common bounds, so clipping to the
  // bounds alone would fail here.
  EXPECT_EQ(PixelAt(dst, 7, 7), blue());
  EXPECT_EQ(PixelAt(dst, 19, 0), blue());

  // A null region must drop both the wrapper's clip data and the surface's own clip list; a list
  // left behind would still hold back the next copy.
  SetSurfaceClipRegion(dst, nullptr);
  EXPECT_EQ(dst.clipData, nullptr);
  EXPECT_EQ(dst.surface->clip_list(), nullptr);
  ASSERT_EQ(BlitSurface(dst, {0, 0, 20, 20}, src, {0, 0, 20, 20}, 0), 1);
  EXPECT_EQ(PixelAt(dst, 7, 7), red());
}

TEST_P(SurfaceCopies, ScreenCopyDuringRepaintDropsTheCallersFlags) {
  ASSERT_NE(RecreateDisplayPort(GetDisplayRect(), true), nullptr);
  SurfaceWrapper& primary = *GetPrimarySurfaceWrapper();
  SurfaceWrapper src = Offscreen(8, 8);
  Paint(src, {0, 0, 8, 8}, DisplayWhite());
  const ClipRegion region{{0, 0, 4, 8}};
  SetScreenClipRegion(&region);
  ASSERT_NE(primary.clipData, nullptr);
  // One clip object is shared by the primary wrapper and the display port's surface, so clearing
  // the region has to reset both pointers, as checked below.
  EXPECT_EQ(primary.clipData, GetDisplayPort()->surface.clipData);
  const plat::Rect r{0, 0, 8, 8};
  ASSERT_EQ(BlitSurface(primary, r, src, r, kBltFastSrcColorKey), 1);
  EXPECT_EQ(PixelAt(primary, 0, 0), DisplayWhite());  // copied opaquely: the key was dropped
  EXPECT_EQ(PixelAt(primary, 5, 0), PaletteToPixel(255));  // outside the region

  SetScreenClipRegion(nullptr);
  EXPECT_EQ(GetDisplayPort()->surface.clipData, nullptr);
  EXPECT_EQ(primary.clipData, nullptr);
  Paint(src, {0, 0, 8, 8}, DisplayWhite());
  // Columns 0 to 5 stay white and 6 and 7 turn red, so one copy shows a skipped and a copied pixel
  // side by side.
  Paint(src, {6, 0, 8, 8}, red());
  ASSERT_EQ(BlitSurface(primary, r, src, r, kBltFastSrcColorKey), 1);
  EXPECT_EQ(PixelAt(primary, 5, 0), PaletteToPixel(255));  // keyed now
  EXPECT_EQ(PixelAt(primary, 6, 0), red());
}

TEST_P(SurfaceCopies, LostSurfacesAreRestoredAtBothEnds) {
  SurfaceWrapper src = Offscreen(4, 4);
  SurfaceWrapper dst = Offscreen(4, 4);
  const plat::Rect all{0, 0, 4, 4};
  // Only the destination is lost here; the copy has to restore it and still deliver the pixels,
  // without reporting a fatal error.
  dst.surface->MarkLost();
  Paint(src, all, red());
  ASSERT_EQ(BlitSurface(dst, all, src, all, 0), 1);
  EXPECT_FALSE(dst.surface->lost());
  EXPECT_EQ(PixelAt(dst, 2, 2), red());

  // A lost source is restored too (its pixels come back cleared).
  src.surface->MarkLost();
  ASSERT_EQ(BlitSurfaceFlags(dst, all, src, all, 0), 1);
  EXPECT_FALSE(src.surface->lost());
  EXPECT_EQ(PixelAt(dst, 2, 2), 0);

  // Locking and getting a device context restore a lost surface by themselves as well, so callers
  // need no check beforehand.
  dst.surface->MarkLost();
  ASSERT_EQ(LockSurface(dst), 1);
  ASSERT_NE(dst.pixels, nullptr);
  ASSERT_EQ(UnlockSurface(dst), 1);
  dst.surface->MarkLost();
  ASSERT_EQ(GetSurfaceDC(dst), 1);
  ASSERT_EQ(ReleaseSurfaceDC(dst), 1);
  EXPECT_TRUE(fatals.empty());
}

TEST_P(SurfaceCopies, OtherFailuresTakeTheFatalPathWithTheirText) {
  SurfaceWrapper src = Offscreen(4, 4);
  SurfaceWrapper dst = Offscreen(4, 4);
  ASSERT_EQ(LockSurface(src), 1);  // a copy from a locked surface is refused
  // A busy surface is not a lost one, so restoring does not apply: the copy returns 0 and reports
  // once.
  EXPECT_EQ(BlitSurface(dst, {0, 0, 4, 4}, src, {0, 0, 4, 4}, 0), 0);
  ASSERT_EQ(fatals.size(), 1u);
  EXPECT_EQ(fatals[0], DirectDrawErrorText(kDDErrSurfaceBusy));
  ASSERT_EQ(UnlockSurface(src), 1);
  // The list keeps growing through the test, so this second failure is entry 1.
  EXPECT_EQ(UnlockSurface(src), 0);  // not locked any more
  ASSERT_EQ(fatals.size(), 2u);
  EXPECT_EQ(fatals[1], DirectDrawErrorText(kDDErrNotLocked));
}

TEST_P(SurfaceCopies, DeviceContextDrawsIntoTheSurface) {
  SurfaceWrapper s = Offscreen(10, 10);
  Paint(s, {0, 0, 10, 10}, 0);
  ASSERT_EQ(GetSurfaceDC(s), 1);
  ASSERT_NE(s.dc, nullptr);
  // The rectangle covers columns and rows 2 and 3 only, which is why (4, 4) keeps its 0.
  s.dc->FillRect({2, 2, 4, 4}, plat::MakeColorRef(255, 0, 0));
  ASSERT_EQ(ReleaseSurfaceDC(s), 1);
  EXPECT_EQ(s.dc, nullptr);
  EXPECT_EQ(PixelAt(s, 3, 3), red());
  EXPECT_EQ(PixelAt(s, 4, 4), 0);
  int w = 0, h = 0;
  EXPECT_EQ(GetSurfaceSize(s, &w, &h), 1);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(ReleaseSurface(s), 1);
  EXPECT_EQ(s.surface, nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, SurfaceCopies, ::testing::Values(false, true), testing::FormatName);

TEST(DirectDrawErrorText, TableCases) {
  // The texts are read from program resources, so the library has to be set up before the first
  // lookup.
  testing::UseResourceLibrary();
  EXPECT_EQ(DirectDrawErrorText(0x887601C2),
            "Access to this surface is being refused because the surface memory is gone. The "
            "DirectDrawSurface object representing this surface should have Restore called on it.");
  EXPECT_EQ(DirectDrawErrorText(0x12345678), "Unrecognized error value.");
  // Two different codes share one text.
  EXPECT_EQ(DirectDrawErrorText(0x8007000E), DirectDrawErrorText(0x8876017C));
  EXPECT_EQ(DirectDrawErrorText(0x8007000E), "DirectDraw does not have enough memory to perform the operation.");
  EXPECT_EQ(DirectDrawErrorText(0x80004005), DisplayResourceText(30546));
  EXPECT_EQ(DirectDrawErrorText(0x80004002),
            "You must have DirectX 6.0 installed on your machine.  You can install it from the Hedgefire CD.");
  EXPECT_EQ(DirectDrawErrorText(0), "No error.");
}

}  // namespace
}  // namespace hf4
