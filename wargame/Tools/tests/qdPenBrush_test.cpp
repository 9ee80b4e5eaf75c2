/*
 * Draws through ports and reads the pixels back to check ports, pens, brushes, fills and copies. A
 * typical test allocates off-screen ports, makes one current, opens its context, draws by palette
 * index, closes the context and samples the surface. The current port is shared state: the last
 * qd_SetGWorld decides where a call without a port argument draws. The suite runs once per pixel
 * format, and Px turns an index into the value that format stores.
 */
#include "wargame/Tools/qdPenBrush.h"

#include <gtest/gtest.h>

#include "wargame/shell/colour_index.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/tests/display_fixture.h"

namespace hf4 {
namespace {

using testing::DisplayTest;
using testing::PixelAt;

class Ports : public DisplayTest {
 protected:
  // The palette's pixel as drawn: 5-5-5 surfaces carry no bit 15.
  uint16_t Px(int index) const { return PaletteToPixel(index) & (is555() ? 0x7FFF : 0xFFFF); }
  // A failed allocation is only recorded, because gtest's ASSERT macros cannot be used in a
  // function that returns a value; the caller then gets the null pointer.
  DrawPort* NewPort(int w, int h) {
    DrawPort* port = AllocOffscreenSurface({0, 0, w, h});
    EXPECT_NE(port, nullptr);
    return port;
  }
};

TEST_P(Ports, CurrentPortRules) {
  DrawPort* a = NewPort(8, 8);
  EXPECT_EQ(qd_GetCurrentPort(), nullptr);  // a new port is not made current
  EXPECT_EQ(a->foreIndex, 0);
  EXPECT_EQ(a->backIndex, 255);
  EXPECT_EQ(a->kind, kPortOffscreen);
  EXPECT_EQ(a->pixMap->port, a);
  EXPECT_EQ(a->pixMap->rowBytes, a->surface.pitch);
  EXPECT_EQ(qd_SetGWorld(a), 1);
  EXPECT_EQ(qd_SetGWorld(a), 1);
  EXPECT_EQ(qd_GetCurrentPort(), a);
  // Setting null returns 0 instead of 1, yet it still clears the current port. `current` starts as
  // a, so the null read back must have been written by qd_GetGWorld.
  EXPECT_EQ(qd_SetGWorld(nullptr), 0);
  DrawPort* current = a;
  EXPECT_EQ(qd_GetGWorld(&current), 0);
  EXPECT_EQ(current, nullptr);
  qd_SetGWorld(a);
  FreeOffscreenSurface(a);
  EXPECT_EQ(qd_GetCurrentPort(), nullptr);  // disposing the current port
  FreeOffscreenSurface(nullptr);
}

TEST_P(Ports, TheThirtyThirdPortFails) {
  std::vector<DrawPort*> ports;
  for (int i = 0; i < kPortSlots; ++i) {
    DrawPort* port = nullptr;
    // qd_NewGWorld returns 0 for success and 1 for failure, the reverse of qd_SetGWorld and
    // qd_OpenPortDC.
    ASSERT_EQ(qd_NewGWorld(&port, 16, {0, 0, 4, 4}), 0) << i;
    ports.push_back(port);
  }
  DrawPort* extra = reinterpret_cast<DrawPort*>(1);
  EXPECT_EQ(qd_NewGWorld(&extra, 16, {0, 0, 4, 4}), 1);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(AllocOffscreenSurface({0, 0, 4, 4}), nullptr);
  FreeOffscreenSurface(ports.back());
  EXPECT_NE(AllocOffscreenSurface({0, 0, 4, 4}), nullptr);  // a freed slot is used again
}

TEST_P(Ports, FrameRectCornersLeaveThePenWhereItWas) {
  DrawPort* port = NewPort(30, 30);
  FillRectIndex({0, 0, 30, 30}, 0, port);
  qd_SetGWorld(port);
  ASSERT_EQ(qd_OpenPortDC(), 1);
  // A new port's foreIndex is 0, the index the port was just filled with, so 255 is set to make
  // the frame stand out from its ground.
  SetTextColorIndex(255);
  qd_MoveTo(3, 4);
  qd_FrameRect({10, 10, 20, 20});
  EXPECT_EQ(qd_GetDC()->curX(), 3);
  EXPECT_EQ(qd_GetDC()->curY(), 4);
  ASSERT_EQ(qd_ClosePortDC(), 1);
  const uint16_t black = Px(255), white = Px(0);
  // The right and bottom edges are exclusive: a rectangle from 10 to 20 has its frame on pixels 10
  // and 19, so 20 stays white. White at (11, 11) shows that the frame is one pixel thick.
  for (auto [x, y] : {std::pair{10, 10}, {19, 10}, {19, 19}, {10, 19}, {15, 10}, {10, 15}})
    EXPECT_EQ(PixelAt(port->surface, x, y), black) << x << "," << y;
  for (auto [x, y] : {std::pair{20, 10}, {10, 20}, {20, 20}, {15, 15}, {11, 11}})
    EXPECT_EQ(PixelAt(port->surface, x, y), white) << x << "," << y;
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(fatals.empty());
}

TEST_P(Ports, LinesAndFramesNeedAContext) {
  DrawPort* port = NewPort(8, 8);
  qd_SetGWorld(port);
  qd_MoveTo(1, 1);
  qd_LineTo(5, 5);
  // The move and the line without a context leave two reports between them and execution goes on,
  // while the frame below is fatal.
  EXPECT_EQ(reports.size(), 2u);
  qd_FrameRect({0, 0, 4, 4});
  ASSERT_EQ(fatals.size(), 1u);
  EXPECT_EQ(fatals[0], DisplayResourceText(30248));
  // Pixels and a context never at once.
  ASSERT_EQ(qd_LockPortPixels(port), 1);
  EXPECT_EQ(qd_OpenPortDC(), 0);
  EXPECT_EQ(qd_UnlockPortPixels(port), 1);
  EXPECT_EQ(port->surface.pixels, nullptr);
  ASSERT_EQ(qd_OpenPortDC(), 1);
  EXPECT_EQ(qd_LockPortPixels(port), 0);
  EXPECT_EQ(qd_ClosePortDC(), 1);
}

TEST_P(Ports, CachedPensAreNeverDeleted) {
  DrawPort* port = NewPort(8, 8);
  qd_SetGWorld(port);
  ASSERT_EQ(qd_OpenPortDC(), 1);
  const int pensBefore = LivePenCount();

  // Index 236 at width 3 comes from the shared cache, so selecting it leaves the live count as it
  // was. The new size is followed by qd_SelectPen, which puts the matching pen in the port.
  qd_SetForeColorIndex(port, 236, 0);
  qd_PenSize(3, 3);
  qd_SelectPen();
  Pen* cachedPen = port->pen;
  EXPECT_TRUE(port->penCached);
  EXPECT_EQ(LivePenCount(), pensBefore);

  qd_PenSize(2, 2);  // 236 at width 2 is not cached: made for the port
  qd_SelectPen();
  EXPECT_FALSE(port->penCached);
  EXPECT_EQ(LivePenCount(), pensBefore + 1);

  qd_PenSize(3, 3);  // replacing the made pen deletes it; the cached one comes back
  qd_SelectPen();
  EXPECT_EQ(port->pen, cachedPen);
  EXPECT_EQ(LivePenCount(), pensBefore);

  qd_PenSize(2, 2);
  qd_SelectPen();
  ASSERT_EQ(qd_ClosePortDC(), 1);  // closing deletes the port's own pen
  EXPECT_EQ(LivePenCount(), pensBefore);
  // The flag tells whether the cache owns the pen. Comparing pointers proves that the port gave up
  // the shared pen without destroying it.
  bool cached = false;
  std::unique_ptr<Pen> made;
  EXPECT_EQ(GetPen(236, 3, &cached, &made), cachedPen);  // still alive in the cache
  EXPECT_TRUE(cached);
}

TEST_P(Ports, ColourChangesForceNewPenAndBrush) {
  DrawPort* port = NewPort(8, 8);
  qd_SetGWorld(port);
  ASSERT_EQ(qd_OpenPortDC(), 1);
  qd_SelectPen();
  qd_SelectBrush();
  ASSERT_TRUE(port->penSelected && port->brushSelected);
  // A new port already has foreground index 0, so the third argument alone decides whether the
  // selections are dropped.
  qd_SetForeColorIndex(port, 0, 0);  // unchanged, not forced
  EXPECT_TRUE(port->penSelected && port->brushSelected);
  qd_SetForeColorIndex(port, 0, 1);  // forced
  EXPECT_FALSE(port->penSelected || port->brushSelected);
  qd_SelectPen();
  qd_SetBackColorIndex(port, 10, 0);  // the background leaves pen and brush alone
  EXPECT_TRUE(port->penSelected);
  qd_SetForeColorIndex(port, 24, 0);
  EXPECT_FALSE(port->penSelected);
  qd_ForeColor(205);  // a colour not in the palette takes black's index
  EXPECT_EQ(port->foreIndex, 255);
  qd_ForeColor(30);
  EXPECT_EQ(port->foreIndex, 0);
  qd_ClosePortDC();
}

TEST_P(Ports, FillRectIndexPutsTheCurrentPortBack) {
  DrawPort* a = NewPort(8, 8);
  DrawPort* b = NewPort(8, 8);
  qd_SetGWorld(a);
  FillRectIndex({0, 0, 8, 8}, 24, b);
  EXPECT_EQ(qd_GetCurrentPort(), a);
  EXPECT_EQ(PixelAt(b->surface, 7, 7), Px(24));
  // A null port means the current one, here a. The two rectangles do not overlap, so (1, 1) and
  // (3, 3) each show one call's result.
  ASSERT_EQ(qd_OpenPortDC(), 1);
  FillRectIndexOpen({0, 0, 2, 2}, 88, nullptr);
  FillRectIndex({2, 2, 4, 4}, 24, nullptr);  // the open context is used as it is
  qd_ClosePortDC();
  EXPECT_EQ(PixelAt(a->surface, 1, 1), Px(88));
  EXPECT_EQ(PixelAt(a->surface, 3, 3), Px(24));
}

TEST_P(Ports, CopiesBetweenPorts) {
  DrawPort* src = NewPort(100, 50);
  DrawPort* dst = NewPort(200, 100);
  FillRectIndex({0, 0, 100, 50}, 0, src);
  FillRectIndex({50, 0, 100, 50}, 24, src);
  FillRectIndex({0, 0, 200, 100}, 88, dst);
  ASSERT_EQ(BlitSurfaceTracked(src, dst, {0, 0, 100, 50}, {0, 0, 200, 100}), 1);
  // Scaled by two, source column 50 lands on column 100, so 99 is the last column of the index 0
  // half.
  EXPECT_EQ(PixelAt(dst->surface, 99, 99), Px(0));  // stretched, no key
  EXPECT_EQ(PixelAt(dst->surface, 100, 0), Px(24));

  FillRectIndex({0, 0, 200, 100}, 88, dst);
  qd_CopyBits(qd_GetGWorldPixMap(src), qd_GetGWorldPixMap(dst), {0, 0, 100, 50}, {0, 0, 100, 50},
              kTransparentMode);
  EXPECT_EQ(PixelAt(dst->surface, 10, 10), Px(88));  // white left out
  EXPECT_EQ(PixelAt(dst->surface, 60, 10), Px(24));
  qd_CopyBits(qd_GetGWorldPixMap(src), qd_GetGWorldPixMap(dst), {0, 0, 100, 50}, {0, 0, 100, 50}, 0);
  EXPECT_EQ(PixelAt(dst->surface, 10, 10), Px(0));
}

TEST_P(Ports, PlainHandlesAreNotPictures) {
  Handle h = nullptr;
  ASSERT_TRUE(NewHandle(&h, 16));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(PictureOf(h), nullptr);
  EXPECT_FALSE(ReleasePicture(h));
  DisposePictureOrHandle(h);  // freed as a plain handle (ASan would see a leak)
  char buffer[6] = "abcde";
  // Source and destination overlap: a plain forward byte loop would spread the first letter and
  // give "aaaaa".
  BlockMove(buffer, buffer + 1, 4);
  EXPECT_STREQ(buffer, "aabcd");
}

TEST_P(Ports, ReleasingEverythingHeldOnTheDisplay) {
  DrawPort* display = RecreateDisplayPort(GetDisplayRect(), true);
  DrawPort* other = NewPort(4, 4);
  ASSERT_EQ(qd_LockPortPixels(other), 1);
  ASSERT_EQ(qd_OpenPortDC(), 1);  // the display port is current
  ReleaseAllPortAccess();
  EXPECT_EQ(display->surface.accessState, kAccessIdle);
  EXPECT_EQ(GetPrimarySurfaceWrapper()->surface->lock_count(), 0);
  EXPECT_EQ(other->surface.accessState, kAccessLocked);  // off-screen ports stay as they are
  // The lock has to go first, since a port with locked pixels refuses a context.
  qd_UnlockPortPixels(other);
  qd_SetGWorld(other);
  ASSERT_EQ(qd_OpenPortDC(), 1);
  ReleaseAllPortDCs();
  EXPECT_EQ(other->surface.accessState, kAccessIdle);
  EXPECT_EQ(other->surface.surface->lock_count(), 0);
}

TEST_P(Ports, RepaintRegionClipsOnlyTheDisplayPort) {
  DrawPort* display = RecreateDisplayPort(GetDisplayRect(), true);
  DrawPort* other = NewPort(8, 8);
  // Right and bottom are exclusive, so (3, 3) is painted and (4, 4) keeps the index 255 it had
  // before the fill.
  const ClipRegion region{{0, 0, 4, 4}};
  SetDisplayClipRegion(&region);
  FillRectIndex({0, 0, 8, 8}, 24, display);
  FillRectIndex({0, 0, 8, 8}, 24, other);  // an off-screen port ignores the region
  SetDisplayClipRegion(nullptr);
  EXPECT_EQ(PixelAt(display->surface, 3, 3), Px(24));
  EXPECT_EQ(PixelAt(display->surface, 4, 4), Px(255));
  EXPECT_EQ(PixelAt(other->surface, 7, 7), Px(24));
  // Without a region the whole display is painted again.
  FillRectIndex({0, 0, 8, 8}, 88, display);
  EXPECT_EQ(PixelAt(display->surface, 7, 7), Px(88));
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Ports, ::testing::Values(false, true), testing::FormatName);

}  // namespace
}  // namespace hf4
