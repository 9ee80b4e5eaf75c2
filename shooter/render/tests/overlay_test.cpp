// The overlay toolkit: slot choice and the hit test, click repeat, scroll
// bars (arrow repeat, paging, thumb dragging), wrapped text, panels, and
// pictures and cursors kept on (and clipped to) the surface.
#include "shooter/render/overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shooter/render/tests/cmap_fixture.h"

namespace ks2 {
namespace overlay_checks {
namespace {

std::vector<std::string> g_clicks;
void ClickA(int32_t repeat) { g_clicks.push_back("A" + std::to_string(repeat)); }
void ClickB(int32_t repeat) { g_clicks.push_back("B" + std::to_string(repeat)); }

class OverlayTest : public ks2::testing::CmapFixture {
 protected:
  void SetUp() override {
    CmapFixture::SetUp();
    ovl_ClearHotspots();
    ovl_ClearScrollBars();
    g_clicks.clear();
  }
  // A frame of tracking with the left button as given.
  static void Track(int32_t x, int32_t y, bool left) {
    ovl_State.click = left ? kOverlayLeftClick : 0;
    ovl_TrackMouse(x, y);
    ovl_State.click = 0;
  }
};

TEST_F(OverlayTest, SlotsAreTakenFromTheTopAndTheFirstMadeWinsWhereTheyOverlap) {
  VirtualScreen* s = &Surface().screen;
  OverlayHotspot* a = ovl_AddHotspot(s, "A", 10, 10, ClickA);
  OverlayHotspot* b = ovl_AddHotspot(s, "B", 20, 10, ClickB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a, &ovl_State.hotspots[255]);
  EXPECT_EQ(b, &ovl_State.hotspots[254]);
  ovl_SetSize(a, 40, 20);
  ovl_SetSize(b, 40, 20);
  Track(25, 15, false);
  EXPECT_EQ(ovl_State.hovered, a);
  EXPECT_EQ(a->highlighted, 1);
  EXPECT_EQ(b->highlighted, 0);
  Track(25, 15, true);
  Track(25, 15, true);
  EXPECT_EQ(g_clicks, (std::vector<std::string>{"A0", "A1"}));
  // Past A only B is there.
  Track(55, 15, false);
  Track(55, 15, true);
  EXPECT_EQ(g_clicks.back(), "B0");
  EXPECT_EQ(a->highlighted, 0);
  // A full table gives no hotspot.
  ovl_ClearHotspots();
  for (int i = 0; i < kOverlayHotspots; ++i) ASSERT_NE(ovl_AddHotspot(s, "x", 0, 0, nullptr), nullptr);
  EXPECT_EQ(ovl_AddHotspot(s, "x", 0, 0, nullptr), nullptr);
  EXPECT_EQ(ovl_State.count, kOverlayHotspots);
}

TEST_F(OverlayTest, AHeldArrowStepsOncePausesNineFramesThenStepsEveryFrame) {
  VirtualScreen* s = &Surface().screen;
  OverlayScrollBar* bar = ovl_AddScrollBar(s, 100, 50, 300, nullptr);
  ASSERT_NE(bar, nullptr);
  ovl_SetScrollRange(bar, 0, 100, 10);
  const OverlayHotspot* down = bar->parts[4];
  const int32_t x = (down->x1 + down->x2) / 2, y = (down->y1 + down->y2) / 2;
  Track(x, y, false);
  std::vector<int32_t> positions;
  for (int frame = 0; frame < 13; ++frame) {
    Track(x, y, true);
    positions.push_back(bar->position);
  }
  EXPECT_EQ(positions, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4}));
  // Let go and press again: one step at once.
  Track(x, y, false);
  Track(x, y, true);
  EXPECT_EQ(bar->position, 5);
}

TEST_F(OverlayTest, PagingKeepsThePositionInsideTheRange) {
  VirtualScreen* s = &Surface().screen;
  const struct {
    int32_t maximum, page, start, part, want;
  } cases[] = {
      {10, 16, 0, 3, 0},   // a page larger than the range stays at 0
      {100, 10, 0, 3, 10}, // page down
      {100, 10, 85, 3, 90},
      {100, 10, 5, 1, 0},  // page up stops at 0
      {100, 10, 0, 0, 0},  // the up arrow at the top
  };
  for (const auto& c : cases) {
    ovl_ClearHotspots();
    ovl_ClearScrollBars();
    OverlayScrollBar* bar = ovl_AddScrollBar(s, 100, 50, 400, nullptr);
    ovl_SetScrollRange(bar, 0, c.maximum, c.page);
    ovl_SetScrollPos(bar, c.start);
    ovl_State.current = bar->parts[c.part];
    ovl_ScrollBarClick(0);
    EXPECT_EQ(bar->position, c.want) << c.maximum << " " << c.page << " " << c.start << " part " << c.part;
  }
}

TEST_F(OverlayTest, TheThumbFollowsTheMouse) {
  VirtualScreen* s = &Surface().screen;
  OverlayScrollBar* bar = ovl_AddScrollBar(s, 100, 40, 440, nullptr);
  ovl_SetScrollRange(bar, 0, 100, 10);
  const OverlayHotspot* thumb = bar->parts[2];
  const int32_t x = (thumb->x1 + thumb->x2) / 2;
  int32_t y = (thumb->y1 + thumb->y2) / 2;
  const int32_t grabOffset = y - bar->thumbTop;
  Track(x, y, false);
  Track(x, y, true);
  for (int step = 0; step < 30; ++step) {
    y += 6;
    Track(x, y, true);
    // The thumb stays under the mouse, within the rounding of one position.
    const int32_t travel = bar->trackY2 - bar->trackY1 - 3;
    EXPECT_NEAR(bar->thumbTop + grabOffset, y, travel / 100 + 2) << step;
  }
  EXPECT_GT(bar->position, 40);
  EXPECT_LE(bar->position, 60);
  // Dragged on below, it stops at maximum - page.
  for (int step = 0; step < 100; ++step) Track(x, bar->thumbTop + grabOffset + 6, true);
  EXPECT_EQ(bar->position, 90);
}

TEST_F(OverlayTest, WrappedTextBreaksAtTildesAndCountsLinesItCannotShow) {
  VirtualScreen* s = &Surface().screen;
  std::vector<HudText> drawn;
  ovl_Trace = &drawn;
  OverlayTextBox box{s, "first line~second line\rthird", game_SmallFont, 0, 0, 1024, 768, 0xC06000, 0, 0};
  EXPECT_EQ(ovl_DrawWrappedText(box), 3);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].text, "first line");
  EXPECT_EQ(drawn[1].text, "second line");
  EXPECT_EQ(drawn[2].text, "third");
  // Words wrap inside a narrow box; a long text counts every line and draws
  // only those that fit; skipped lines are counted, not drawn.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
  drawn.clear();
  box = {s, text.c_str(), game_SmallFont, 0, 0, 200, 100, 0xC06000, 0, 0};
  const int32_t lines = ovl_DrawWrappedText(box);
  EXPECT_GT(lines, static_cast<int32_t>(drawn.size()));
  EXPECT_GT(drawn.size(), 1u);
  for (const HudText& t : drawn) EXPECT_LT(ovl_TextWidth(t.text.c_str()), 200 * s->width / 1024) << t.text;
  drawn.clear();
  box.skip = 2;
  EXPECT_EQ(ovl_DrawWrappedText(box), lines);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0].text.rfind("word", 0), 0u);
  // Without wrapping only the end characters cut.
  drawn.clear();
  box = {s, "\rn/a\r", game_SmallFont, 0, 0, 20, 768, 0, 0, 1};
  EXPECT_EQ(ovl_DrawWrappedText(box), 2);
  // A single word wider than the box stands alone.
  drawn.clear();
  box = {s, "a verywidewordthatcannotfit b", game_SmallFont, 0, 0, 40, 768, 0, 0, 0};
  EXPECT_EQ(ovl_DrawWrappedText(box), 3);
  ovl_Trace = nullptr;
}

TEST_F(OverlayTest, APanelTilesItsTextureByPixelAndFramesItsEdge) {
  ks2::testing::CmapSurface& surface = Surface();
  ovl_DrawPanel(&surface.screen, 100, 100, 600, 500, 1, 1);
  const OverlayTexture& t = ovl_Pictures.tile;
  int32_t x1 = 100, y1 = 100, x2 = 600, y2 = 500;
  vscreen_VirtualToSurface(&surface.screen, &x1, &y1);
  vscreen_VirtualToSurface(&surface.screen, &x2, &y2);
  for (int32_t y = y1 + 8; y < y2 - 8; y += 37)
    for (int32_t x = x1 + 8; x < x2 - 8; x += 29)
      ASSERT_EQ(surface.At(x, y), t.palette[t.pixels[(y & 127) * 128 + (x & 127)]]) << x << "," << y;
  // The frame's rim lies three pixels outside the rectangle.
  EXPECT_EQ(surface.At(x1 - 3, y1 - 3), ovl_Pictures.corner.palette[6]);
  EXPECT_EQ(surface.At(x1 + 40, y2 + 2), ovl_Pictures.edge.palette[6]);
  // Outside the frame nothing changed.
  EXPECT_EQ(surface.At(x1 - 4, y1 + 40), 0x102030u);
  // A missing texture is grey.
  ASSERT_TRUE(plat::WriteFileAtomic("ctile.pcx", std::vector<uint8_t>{1, 2, 3}));
  ovl_LoadTiles();
  EXPECT_EQ(ovl_Pictures.tile.palette[0], 0x80808080u);
  EXPECT_EQ(ovl_Pictures.tile.pixels[77], 0);
}

// A small surface inside guard pixels.
struct Guarded {
  static constexpr int kMargin = 40;
  int w, h, stride;
  std::vector<uint32_t> pixels;
  VirtualScreen screen{};
  Guarded(int width, int height)
      : w(width), h(height), stride(width + 2 * kMargin), pixels(static_cast<size_t>(stride) * (h + 2 * kMargin), 7) {
    VScreenFrame frame{w, h, stride * 4, &pixels[static_cast<size_t>(kMargin) * stride + kMargin], nullptr};
    vscreen_Attach(&screen, &frame);
  }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y + kMargin) * stride + x + kMargin]; }
  int ChangedOutside() const {
    int n = 0;
    for (int y = -kMargin; y < h + kMargin; ++y)
      for (int x = -kMargin; x < stride - kMargin; ++x)
        if ((x < 0 || y < 0 || x >= w || y >= h) && At(x, y) != 7) ++n;
    return n;
  }
};

TEST_F(OverlayTest, PicturesAndCursorsAreMovedInwardAndClippedToTheSurface) {
  // A cursor at the bottom-right corner is shifted inward whole.
  Guarded big(64, 48);
  const OverlayCursor& arrow = ovl_Pictures.arrow;
  ASSERT_GT(arrow.width, 0);
  ovl_DrawCursor(&big.screen, 63, 47, &arrow);
  EXPECT_EQ(big.ChangedOutside(), 0);
  int coveredRight = 0, coveredBottom = 0;
  for (int y = 0; y < 48; ++y) coveredRight += big.At(64 - arrow.width, y) != 7;
  for (int x = 0; x < 64; ++x) coveredBottom += big.At(x, 48 - arrow.height + 16) != 7;
  EXPECT_GT(coveredRight, 0);
  EXPECT_GT(coveredBottom, 0);
  EXPECT_EQ(big.At(0, 0), 7u);
  // The cursor's colour: green, white while placing waypoints.
  for (const int white : {0, 1}) {
    Guarded one(20, 20);
    ovl_State.cursorWhite = white;
    ovl_DrawCursor(&one.screen, 0, 0, &arrow);
    const uint32_t full = one.At(1, 3), half = one.At(0, 3);
    EXPECT_GE(full >> 8 & 0xFF, 250u);
    EXPECT_EQ((full >> 16 & 0xFF) >= 250, white == 1);
    EXPECT_NEAR(static_cast<int>(half >> 8 & 0xFF), 126, 2);
  }
  ovl_State.cursorWhite = 0;
  // Pictures and cursors larger than the surface draw nothing outside it.
  for (const auto& size : {std::pair{8, 8}, std::pair{3, 30}, std::pair{30, 3}}) {
    Guarded tiny(size.first, size.second);
    ovl_DrawImageFrame(&tiny.screen, 0, 0, &ovl_Pictures.talk, 1);
    ovl_DrawImageFrame(&tiny.screen, 5, 5, &ovl_Pictures.up, 2);
    ovl_DrawCursor(&tiny.screen, 4, 4, &ovl_Pictures.cross);
    EXPECT_EQ(tiny.ChangedOutside(), 0) << size.first << "x" << size.second;
  }
}

TEST_F(OverlayTest, RowsAreFoundOnlyWhileTheButtonIsDown) {
  CmapObjectRow rows[2]{};
  rows[0] = {"a", 10, 10, 50, 20, nullptr};
  rows[1] = {"b", 10, 21, 50, 31, nullptr};
  ovl_State.click = 0;
  EXPECT_EQ(ovl_FindRow(rows, 2, 20, 25), nullptr);
  ovl_State.click = kOverlayLeftClick;
  EXPECT_EQ(ovl_FindRow(rows, 2, 20, 25), &rows[1]);
  EXPECT_EQ(ovl_FindRow(rows, 2, 60, 25), nullptr);
  ovl_State.click = 0;
}

}  // namespace
}  // namespace overlay_checks
}  // namespace ks2
