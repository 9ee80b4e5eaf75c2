// The view's surfaces and lines: map pixels, scrolling, the line drawers
// against scikit-image and the view's edges, dash patterns, dirty boxes.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <utility>

#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/shell/palette.h"

namespace hf4 {
namespace view_surfaces_checks {

using plat::Rect;

// Compares pixels on the view surface with values written out here, read from a fixture or taken
// from the map surface. The drawing tests mostly paint the view one colour, call a drawer or a map
// copy, and read back what changed or which dirty rectangles were reported. Some drawers take a
// raw pixel pointer and pitch, fetched and used between LockViewSurface and UnlockViewSurface. The
// geometry, Map and the dirty list are shared globals, so what one call leaves there affects the
// next.
TEST(MapPixels, TheCentreOfASignedSubCell) {
  const MapHeader saved = Map;
  Map.columns = 12;
  struct Case {
    // Sub-cells are 10 pixels wide, four to a row. As a signed byte 0xFF is -1, one cell left of
    // the tile, at x = -5. 0xFB is -5, one cell left and one up, so tile 14 at 80, 40 gives 75,
    // 35.
    int tile, subCell, x, y;
  } const cases[] = {{0, 0, 5, 5}, {0, 15, 35, 35}, {13, 5, 55, 55}, {0, 0xFF, -5, 5}, {14, 0xFB, 75, 35}};
  for (const Case& c : cases) {
    int x = 0, y = 0;
    MapLocationToPixels(c.tile, c.subCell, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.x, c.y)) << c.tile << "/" << c.subCell;
  }
  Map = saved;
}

class ViewSurfaces : public testing::ViewTest {
 protected:
  uint16_t At(int x, int y) {
    DrawPort* view = GetBattleViewPort();
    return testing::PixelAt(view->surface, x, y);
  }
  void FillView(uint16_t colour) { testing::Paint(GetBattleViewPort()->surface, {0, 0, 800, 600}, colour); }
};

TEST_P(ViewSurfaces, ScrollingStopsAtTheMapEdges) {
  BattleViewGeometry& g = GetViewGeometry();
  g.visible = Rect::XYWH(20, 30, 800, 600);
  // Only 20 of the 50 pixels are left before the edge, so the view moves by those and the answer
  // is true. Once at the edge, a further push moves nothing and answers false.
  EXPECT_TRUE(ScrollView(-50, 0));
  EXPECT_EQ(g.visible.left, 0);
  EXPECT_TRUE(TakeViewMoved());
  EXPECT_FALSE(ScrollView(0, 0));
  EXPECT_FALSE(ScrollView(-5, 0));
  // Held at map size less view size: 1600 - 800 and 1200 - 600.
  EXPECT_TRUE(ScrollView(5000, 5000));
  EXPECT_EQ(g.visible, Rect::XYWH(800, 600, 800, 600));
}

TEST_P(ViewSurfaces, OnePixelLinesAreScikitImageLines) {
  std::ifstream in(HFKS_SOURCE_DIR "/wargame/battle_view/tests/fixtures/skimage_lines.txt");
  ASSERT_TRUE(in) << "fixture missing";
  std::string line;
  int checked = 0;
  const uint16_t ink = PaletteToPixel(24), paper = PaletteToPixel(0);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    int x0, y0, x1, y1;
    char colon;
    row >> x0 >> y0 >> x1 >> y1 >> colon;
    std::set<std::pair<int, int>> expected;
    for (std::string point; row >> point;) {
      const size_t comma = point.find(',');
      expected.insert({std::stoi(point.substr(0, comma)), std::stoi(point.substr(comma + 1))});
    }
    FillView(paper);
    // The offset keeps the lines clear of the view's edges, where clipping would change them. The
    // scan below takes it off again and starts 10 pixels before the fixture's origin, so stray
    // pixels count too.
    DrawLine(x0 + 100, y0 + 100, x1 + 100, y1 + 100, 24, GetBattleViewPort());
    std::set<std::pair<int, int>> drawn;
    for (int y = 90; y < 174; ++y)
      for (int x = 90; x < 174; ++x)
        if (At(x, y) == ink) drawn.insert({x - 100, y - 100});
    EXPECT_EQ(drawn, expected) << line.substr(0, line.find(':'));
    ++checked;
  }
  EXPECT_GT(checked, 40);
}

// Every line drawer, with end points anywhere, leaves the band around the
// map view untouched.
TEST_P(ViewSurfaces, LinesNeverWriteOutsideTheMapView) {
  BattleViewGeometry& g = GetViewGeometry();
  const Rect saved = g.view;
  // Leaves a band of 24 pixels inside the surface, so an overrun shows as a changed sentinel.
  g.view = {24, 24, 776, 576};
  const uint16_t sentinel = 0x1234;
  FillView(sentinel);
  std::mt19937 random(5);
  // Gives -300 to 1099, which puts end points on all sides of the view; the fixed seed repeats the
  // same lines on each run.
  auto coordinate = [&random] { return static_cast<int>(random() % 1400) - 300; };
  for (int i = 0; i < 300; ++i) {
    const int x0 = coordinate(), y0 = coordinate(), x1 = coordinate(), y1 = coordinate();
    DrawMapLineTracked(x0, y0, x1, y1, 24);
    DrawRouteLine(x1, y1, x0, y0, coordinate(), coordinate(), coordinate(), coordinate(), i % 2 ? 5 : 3);
    DrawDottedLine(x0, y0, x1, y1, 56);
    ASSERT_TRUE(LockViewSurface());
    uint16_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(GetViewPixels(&pixels, &pitch));
    DrawDashedLine(pixels, pitch, x0, y0, x1, y1, 0x7C00, i % 5);
    DrawColourCycleLine(pixels, pitch, x0, y0, x1, y1, 0);
    UnlockViewSurface();
    // Keeps the list short of the 400 entries at which thick lines report differently.
    EmptyDirtyList();
  }
  const std::vector<uint16_t> pixels = testing::PortPixels(GetBattleViewPort());
  int inside = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const bool inView = g.view.Contains(x, y);
      if (!inView) {
        ASSERT_EQ(pixels[static_cast<size_t>(y * 800 + x)], sentinel) << x << "," << y;
      }
      if (inView && pixels[static_cast<size_t>(y * 800 + x)] != sentinel) ++inside;
    }
  // Drawers that wrote nothing would leave the band untouched as well.
  EXPECT_GT(inside, 1000);
  g.view = saved;
}

TEST_P(ViewSurfaces, DashPatternsRepeatAlongTheLine) {
  // A 1 is a drawn pixel and a 0 a gap. Pattern 4 repeats after ten pixels: three on, three off,
  // two on, two off.
  const std::pair<int, const char*> cases[] = {{0, "1111111111"}, {1, "1111000011110000"}, {2, "110000110000"},
                                               {3, "11100111001110011100"}, {4, "11100011001110001100"}};
  for (const auto& [pattern, expected] : cases) {
    FillView(0);
    ASSERT_TRUE(LockViewSurface());
    uint16_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(GetViewPixels(&pixels, &pitch));
    const int length = static_cast<int>(std::string(expected).size());
    DrawDashedLine(pixels, pitch, 10, 20, 10 + length - 1, 20, 0x7FFF, pattern);
    UnlockViewSurface();
    std::string seen;
    for (int x = 10; x < 10 + length; ++x) seen += At(x, 20) == 0x7FFF ? '1' : '0';
    EXPECT_EQ(seen, expected) << "pattern " << pattern;
  }
}

TEST_P(ViewSurfaces, ThickLinesReportOneRectangleOnceFourHundredAreQueued) {
  DrawMapLineTracked(10, 10, 700, 300, 24);
  EXPECT_GT(DirtyRects().size(), 10u);
  EmptyDirtyList();
  for (int i = 0; i < 400; ++i) AddDirtyRect({0, 0, 2, 2});
  DrawMapLineTracked(10, 10, 700, 300, 24);
  EXPECT_EQ(DirtyRects().size(), 401u);
  // One box round the whole line from 10, 10 to 700, 300, with room for its thickness: 4 pixels
  // before the smaller ends, 6 and 5 beyond the larger.
  EXPECT_EQ(DirtyRects().back(), (Rect{6, 6, 706, 305}));
}

TEST_P(ViewSurfaces, TheRouteLineSwitchesColourAtItsMarkedPoints) {
  FillView(0);
  DrawRouteLine(300, 50, 20, 50, 100, 50, 200, 50, 5);
  std::string runs;
  uint16_t last = 0;
  for (int x = 20; x <= 300; ++x) {
    const uint16_t pixel = At(x, 50);
    // Only changes of colour are noted. A gap or a wrong colour would add a "?" entry, so the
    // string also proves the line unbroken.
    if (pixel != last) runs += std::to_string(x) + ":" + (pixel == PaletteToPixel(28)   ? "A"
                                                          : pixel == PaletteToPixel(88) ? "B"
                                                          : pixel == PaletteToPixel(92) ? "C"
                                                                                        : "?") + " ";
    last = pixel;
  }
  EXPECT_EQ(runs, "20:A 100:B 200:C ");
}

// Beside a map smaller than the view nothing of the map is drawn: what a
// popup box or a label left there must go back to black when the map is
// copied again, by dirty rectangles or whole.
TEST_P(ViewSurfaces, TheMapCopiedAgainLeavesBlackBesideASmallMap) {
  SetBattleViewExtents(400, 320);
  const Rect view = GetViewGeometry().view;
  ASSERT_GT(view.width(), 400);
  ASSERT_GT(view.height(), 320);
  const uint16_t black = PaletteToPixel(255), ink = PaletteToPixel(24);
  const auto mapPixel = [&](int x, int y) { return testing::PixelAt(map_->surface, x - view.left, y - view.top); };
  // A box over the map's right edge and its bottom right corner.
  const Rect box{view.left + 350, view.top + 300, view.left + 450, view.top + 340};
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole" : "dirty rectangles");
    // Ink is neither the map's pixel nor black, so what the copy leaves alone stays recognisable.
    FillView(ink);
    if (whole) {
      CopyMapToView();
    } else {
      CopyDirtyMapToView(std::span<const Rect>(&box, 1));
    }
    // The four points lie inside the box, on either side of the map's edges at 400 and 320: 360,
    // 305 is on the map, the other three beside it.
    EXPECT_EQ(At(box.left + 10, box.top + 5), mapPixel(box.left + 10, box.top + 5)) << "the map under the box";
    EXPECT_EQ(At(view.left + 405, box.top + 5), black) << "right of the map";
    EXPECT_EQ(At(box.left + 10, view.top + 325), black) << "below the map";
    EXPECT_EQ(At(view.left + 420, view.top + 330), black) << "beyond its corner";
    // Outside the dirty rectangle nothing changes; a whole copy reaches the
    // view's edges.
    EXPECT_EQ(At(view.left + 500, view.top + 100), whole ? black : ink);
    EXPECT_EQ(At(view.right - 1, view.bottom - 1), whole ? black : ink);
    EXPECT_EQ(At(view.left + 100, view.top + 100), whole ? mapPixel(view.left + 100, view.top + 100) : ink);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ViewSurfaces, ::testing::Bool(), testing::FormatName);

}  // namespace view_surfaces_checks
}  // namespace hf4
